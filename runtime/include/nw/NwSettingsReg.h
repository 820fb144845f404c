// Registry settings storage: keeps a settings tree in the registry, one key per group
// below a root path, one value per setting.
//
// Layout, with the root path \Software\MyApp\ and a top group Settings that has a
// sub-group Window: the keys \Software\MyApp\Settings and \Software\MyApp\Settings\Window
// under the root key. Values by property kind:
//   integer, char, enumeration, set (without UseEnumNames)    32-bit number (REG_DWORD)
//   enumeration or set with UseEnumNames, strings              string value (REG_SZ)
//   wide string                                                string value, as UTF-8
//   float                                                      binary, the 8-byte double
//   Int64                                                      binary, 8 bytes, least
//                                                              significant first
// An unsigned 32-bit value is stored as its signed value (4294967295 as the DWORD's bits
// FF FF FF FF, the text -1). A value stored in another data type that the kind can be
// written in keeps that type when a save changes it (a Boolean in a REG_SZ "True" becomes
// REG_SZ "False"); see the typed reads and writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nw/NwSettings.h"
#include "nw/platform/Registry.h"

namespace nw {

// Settings storage on a registry key. It owns its registry object. SetRootPath moves it to
// another medium and so forgets what it remembered of the old one (see TSettingsStorage). A group's
// key is open (and the typed operations act on it) only while that group's Load or Save runs,
// including its hooks; the values a Save writes are committed together when the key
// closes, so a group is never left half saved.
// Hold it through IPtr, like every storage.
class NW_API TRegSettingsStorage : public TSettingsStorage {
  NW_EXPORTED_CLASS(TRegSettingsStorage)
  NW_INTERFACES(TSettingsStorage, ISettingsStorageQuery, ISettingsStorageDelete,
                ISettingsStorageWrite, ISettingsStorageRead)

  // A storage below ARootPath of the predefined root key ARootKey (HKEY_CURRENT_USER...).
  TRegSettingsStorage(TRootKey ARootKey, const std::string& ARootPath);
  ~TRegSettingsStorage() override;

  TRootKey GetRootKey() const noexcept { return registry_->GetRootKey(); }
  // Always begins and ends with "\" (see ValidatePath).
  const std::string& GetRootPath() const noexcept { return rootPath_; }
  // Later loads and saves use the new path.
  void SetRootPath(const std::string& AValue);

  // Typed operations on the current group's key; outside a Load or Save they raise
  // ESettings. Missing values read as 0 or empty. ReadInt64 raises ESettings "Binary data
  // is too short" for fewer than 8 bytes of data. Registry errors (a value of another
  // type, a write during Load) pass through as ERegistryException.
  //
  // A write over a stored value keeps its data type where the written kind can be held in
  // it: WriteInt writes a number text into a REG_SZ or REG_EXPAND_SZ, and keeps a QWORD (the
  // signed value) or a big-endian DWORD; WriteFloat and WriteInt64 write a number text into
  // a string value, WriteInt64 keeps a QWORD; WriteString and WriteWideString keep a
  // REG_EXPAND_SZ. Anything else, and a new value, takes the kind's own data type (above).
  using TSettingsStorage::ReadFloat;
  using TSettingsStorage::ReadInt;
  using TSettingsStorage::ReadInt64;
  using TSettingsStorage::ReadString;
  using TSettingsStorage::ReadWideString;
  int32_t ReadInt(const std::string& AName) override;
  std::string ReadString(const std::string& AName) override;
  std::u16string ReadWideString(const std::string& AName) override;
  double ReadFloat(const std::string& AName) override;
  int64_t ReadInt64(const std::string& AName) override;
  void DeleteSetting(const std::string& AName) override;
  // The value names of the current key, in the order they were first written.
  void GetSettingNames(TStrings& AList) override;
  // The sub-key names of the current key, also of keys that belong to no group object.
  void GetGroupNames(TStrings& AList) override;

  // "registry key '<root key name><root path><group path>'".
  std::string MediumName(const std::string& AGroupPath) const override;

  // Opens the group's key for reading and runs the base Load; the settings of a group whose
  // key is missing get their reference values (their defaults), and its hooks do not run.
  void Load(TSettingsGroup* AGroup) override;
  // The base LoadAll; first, when the registry store's file was replaced under its name
  // (a restored copy), the store that now has the name is taken up.
  void LoadAll(TSettingsGroup* AGroup) override;
  // Opens the group's key, creating it and every missing key above it, and runs the base
  // Save within the key's transaction. A key that cannot be opened or created (a name
  // beyond the registry's limits, access refused) raises ESettings "Could not open registry
  // key '<key>' for writing" with the reason.
  void Save(TSettingsGroup* AGroup) override;
  // Saves the group and every group below it that it can; then, when a group's key could
  // not be opened, raises ESettings "Could not save the settings groups: " followed by each
  // such group path with its reason. Other failures end the walk at once. Off Windows the
  // whole walk is one transaction of the embedded store: a failure that ends it, or a
  // process killed during it, leaves every key as it was; the Windows registry commits each
  // group's key on its own.
  void SaveAll(TSettingsGroup* AGroup) override;
  // Deletes the group's key with everything below it; a missing key is no error. Raises
  // ESettings for a null group and "Failed to delete registry key '<path>'." on failure.
  void DeleteAll(TSettingsGroup* AGroup) override;

 protected:
  // Makes RootPath begin and end with "\"; an empty path becomes "\".
  void ValidatePath();
  // The named value of the current key in the form of its data type. The loads read each
  // kind from the data types it can also be written in: integers a DWORD (either byte
  // order), a QWORD or a number text; floats 8 bytes of binary data or a number text; Int64
  // 8 bytes of binary data, a QWORD or a number text; strings a string value (REG_SZ or
  // REG_EXPAND_SZ). Other data is unusable, and reported as "hex:" and its bytes.
  TMediumValue FindValue(const std::string& AName) override;
  // The typed writes, keeping a stored value's data type as told above.
  void PutValue(const std::string& AName, const TTypedValue& AValue) override;

 private:
  // The registry with the current group's key open; raises ESettings naming `operation`
  // when no group is being loaded or saved.
  TRegistry& CurrentKey(const char* operation);
  // Runs the base Load or Save on the key just opened, and closes the key afterwards also
  // when the base raises (that exception is the one that passes on).
  template <class Body>
  void InOpenKey(Body body);
  std::string KeyPath(const TSettingsGroup& AGroup) const;
  // The key path with the root key's name in front.
  std::string KeyName(const std::string& APath) const;
  // Opens the group's key for writing, creating it; false with the reason in AFailure.
  bool OpenForSave(const TSettingsGroup& AGroup, std::string& AFailure);
  // Saves the group and its subtree, collecting the groups whose key could not be opened.
  void SaveSubtree(TSettingsGroup* AGroup, std::vector<std::string>& AFailed);

  std::unique_ptr<TRegistry> registry_;
  std::string rootPath_;
  // The depth of the running LoadAll walk, which looks for a replaced store at its start only.
  int loadAllDepth_ = 0;
};

}  // namespace nw
