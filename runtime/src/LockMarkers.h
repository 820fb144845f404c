// The marks with which an administrator locks settings in a system-wide settings file.
//
//   INI:  Key[$i]=value      locks the setting Key of the section, at that value
//         [Group][$i]        locks every setting of the group and of the groups below it
//         [$i]               alone on the first line: locks every setting of the tree
//   XML:  nw-lock="Width Height" on a group's element locks those settings of the group;
//         nw-lock="*" locks the group with the groups below it (on the root: the tree).
//         No setting can take the name nw-lock, as no setting name holds "-".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nw::detail {

// The XML attribute that marks locks.
inline constexpr std::string_view kXmlLockAttribute = "nw-lock";

// What one file locks. Sections are named as an INI file names them: "\" for the top
// group, "Window\Pos" below it; for an XML file the same path of element names.
struct TLockMarkers {
  struct TSetting {
    std::string Section;
    std::string Name;
    std::string Key;  // the key that holds its value in an INI file ("Width[$i]"); else empty
  };
  bool WholeFile = false;
  std::vector<std::string> Groups;
  std::vector<TSetting> Settings;
  // Each mark as the file spells it, for a report where marks count for nothing.
  std::vector<std::string> Marks;

  bool Empty() const noexcept { return Marks.empty(); }
};

// The marks of an INI file's text (UTF-8, with or without byte-order mark, or UTF-16).
TLockMarkers ReadIniLockMarkers(std::string_view text);
// The marks of an XML file's text; none when it does not parse (its load reports that).
TLockMarkers ReadXmlLockMarkers(std::string text, const std::string& fileName);

// Whether a group of section ASection lies at or below the locked section AGroup.
bool SectionAtOrBelow(std::string_view ASection, std::string_view AGroup);

}  // namespace nw::detail
