// A storage over a handful of values given as text, each by group section and setting
// name: what the layers of a cascade apply on top of a tree (values an administrator
// locked, overrides for one run). It reads its texts as an INI file's are read, so a
// value means the same in a system-wide file, on the command line and in the environment;
// a text that is no value of its setting is a load problem like any other.
#pragma once

#include <string>
#include <vector>

#include "nw/NwSettings.h"

namespace nw::detail {

class TTextValuesStorage : public TSettingsStorage {
 public:
  // One value: its group's section (as an INI file names it: "\" for the top group,
  // "Window\Pos" below it), the setting's name, the text, and where it came from.
  struct TEntry {
    std::string Section;
    std::string Name;
    std::string Text;
    std::string Origin;
    bool Used = false;  // read by a load
  };

  // AMedium names the values in reports ("the command line").
  explicit TTextValuesStorage(std::string AMedium) : medium_(std::move(AMedium)) {}

  void Add(std::string ASection, std::string AName, std::string AText, std::string AOrigin);
  bool Empty() const noexcept { return entries_.empty(); }
  // The values, in the order they were added; Used tells which a load read.
  const std::vector<TEntry>& Entries() const noexcept { return entries_; }

  void Load(TSettingsGroup* AGroup) override;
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
  void GetSettingNames(TStrings& AList) override;

 protected:
  std::string MediumName(const std::string& AGroupPath) const override;
  TStoredState ValueStored(const std::string& AName) override;
  bool TryReadInt(const std::string& AName, int32_t& AValue) override;
  bool TryReadString(const std::string& AName, std::string& AValue) override;
  bool TryReadWideString(const std::string& AName, std::u16string& AValue) override;
  bool TryReadFloat(const std::string& AName, double& AValue) override;
  bool TryReadInt64(const std::string& AName, int64_t& AValue) override;
  std::string StoredText(const std::string& AName) override;

 private:
  // The last entry of the current section named AName (a later one wins), or null.
  TEntry* Find(const std::string& AName);

  std::string medium_;
  std::string section_;
  std::vector<TEntry> entries_;
};

}  // namespace nw::detail
