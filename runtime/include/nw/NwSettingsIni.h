// INI file storage: keeps a settings tree in one INI file, one section per group and one
// key per setting.
//
// Layout: the top group's section is "\"; every other group's section is its group path
// without the top group's name (Window, Window\Pos, ...). The top group's name is not
// written. Sub-groups are not mentioned in their parent's section. Values are written as
// text: integers, enumerations and sets as signed 32-bit decimals (or identifiers with
// UseEnumNames), floats as the shortest text that reads back to the same double with the
// locale's decimal separator (reading takes "." and "," alike), wide strings as UTF-8,
// Int64 as decimal text. The typed reads give 0 or empty for a missing key; Load gives the
// property of a missing key its reference value (its default).
// A section that a save leaves without keys (its last value removed, as the cascade
// removes a value set back to the administrator's) goes with it, unless it holds comments
// or other lines of the user's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nw/NwSettings.h"
#include "nw/platform/IniFiles.h"

namespace nw {

// Settings storage on one INI file. Owns its INI file object; keeps no values of its own
// (only the fingerprints of what it loaded and saved, see TSettingsStorage), so every write
// is in the file when the call returns (one file write per Save, SaveAll or DeleteAll of a
// tree, however many values it writes) and destroying it needs no flush.
// The typed operations act on the current section: the one of the group whose Load or
// Save runs (hooks included); afterwards the section of the last group loaded or saved;
// before the first Load or Save the empty name.
class NW_API TIniSettingsStorage : public TSettingsStorage {
  NW_EXPORTED_CLASS(TIniSettingsStorage)
  NW_INTERFACES(TSettingsStorage, ISettingsStorageQuery, ISettingsStorageDelete,
                ISettingsStorageWrite, ISettingsStorageRead)
  // Keeps the file name and the file system that the file is read and written through
  // (shared with the caller; the current one when null, see FileSystem.h); the file is not
  // touched.
  explicit TIniSettingsStorage(const std::string& AFileName,
                               std::shared_ptr<TFileSystem> AFileSystem = nullptr);
  ~TIniSettingsStorage() override;

  const std::string& GetFileName() const noexcept;

  // The section of a group path: "\" for the top group (Settings, or the empty path),
  // otherwise the path without its first name (Settings\Window\Pos gives Window\Pos). A
  // path that begins with "\" (a top group without a name) loses that "\" first.
  static std::string LooseDivider(std::string_view APath);

  // Position on the group's section, then the base Load / Save. A whole Load or Save (and
  // LoadAll, SaveAll) reads the file at most once and writes it at most once.
  void Load(TSettingsGroup* AGroup) override;
  void Save(TSettingsGroup* AGroup) override;
  void LoadAll(TSettingsGroup* AGroup) override;
  void SaveAll(TSettingsGroup* AGroup) override;
  // Erases the group's section with all its keys; the current section is not changed.
  // Raises ESettings for a null group.
  void Delete(TSettingsGroup* AGroup);
  // With a group: DeleteAll of each sub-group, then Delete of the group itself, so every
  // section of the tree goes bottom-up in one file write; sections that belong to no group
  // object stay. With no group: deletes the file (a missing file is no error; a file that
  // cannot be deleted raises EInOutError).
  void DeleteAll(TSettingsGroup* AGroup) override;

  // The typed operations are the base's over the file's texts; ReadInt64 raises
  // EConvertError, naming the place, when the stored text is no 64-bit integer.
  void DeleteSetting(const std::string& AName) override;
  void DeleteSettings(const std::vector<std::string>& ANames) override;
  // The key names of the current section, in file order.
  void GetSettingNames(TStrings& AList) override;
  // The sections below the current one, deeper ones included, each named relative to it
  // (for Window: Pos and Pos\Deep from Window\Pos and Window\Pos\Deep). A section is below
  // only when the current name is followed by "\" (WindowX is not below Window). For the
  // top group (section "\", or before the first Load or Save) every other section of the
  // file, with its whole name.
  void GetGroupNames(TStrings& AList) override;

  // "file '<file name>'".
  std::string MediumName(const std::string& AGroupPath) const override;

 protected:
  // The key of the current section, as text in place.
  TMediumValue FindValue(const std::string& AName) override;
  // Integers and Int64 as decimal text, floats as FloatToStr gives them, wide strings as UTF-8.
  void PutValue(const std::string& AName, const TTypedValue& AValue) override;
  void ReadFailed(const std::string& AName, TTypedRead ARead, const TMediumValue& AValue) override;

 private:
  // Runs a save of one group or a tree as one update of the file, under the lock with the
  // file read afresh first, so that the merge (see TSettingsStorage) sees the file as other
  // processes left it and nothing can change it before the save is in.
  template <class Body>
  void SaveUpdate(Body body);

  std::unique_ptr<TIniFile> iniFile_;
  std::string section_;
  // Whether a save runs, and the sections it removed keys from, to be removed when left
  // empty.
  bool saving_ = false;
  std::vector<std::string> deletedFrom_;
};

}  // namespace nw
