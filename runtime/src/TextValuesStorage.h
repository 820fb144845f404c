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
  void GetSettingNames(TStrings& AList) override;

 protected:
  std::string MediumName(const std::string& AGroupPath) const override;
  TMediumValue FindValue(const std::string& AName) override;

 private:
  std::string medium_;
  std::string section_;
  std::vector<TEntry> entries_;
};

}  // namespace nw::detail
