/*
 * Reads lock marks out of the text of an INI or XML settings file and tests whether one section
 * path lies under another. The INI reader converts the text to UTF-8, then scans it line by line
 * while carrying the current section. The XML reader loads a document and walks its elements
 * recursively, building the same kind of section path. Both fill a TLockMarkers with copied
 * strings, so the result does not depend on the text that was read.
 */
#include "LockMarkers.h"

#include <utility>

#include "nw/MyXML.h"
#include "nw/NwSettings.h"
#include "nw/platform/SysUtils.h"
#include "nw/platform/Variants.h"

namespace nw::detail {

namespace {

constexpr std::string_view kIniMark = "[$i]";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Lines are split at the line feed only, so the carriage return of a CRLF ending is still there
  // and would keep a mark from matching.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The text as UTF-8: a UTF-16 file after its byte-order mark is converted, a UTF-8 one
// loses its mark.
std::string AsUtf8(std::string_view text) {
  const bool little = text.starts_with("\xFF\xFE"), big = text.starts_with("\xFE\xFF");
  if (!little && !big) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return std::string(text);
  }
  std::u16string wide;
  // Starts behind the two mark bytes; an odd byte at the end is dropped.
  for (size_t at = 2; at + 1 < text.size(); at += 2) {
    const auto first = static_cast<unsigned char>(text[at]),
               second = static_cast<unsigned char>(text[at + 1]);
    wide.push_back(static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second));
  }
  return Utf16ToUtf8(wide);
}

// The section path of an element below the root: the names of the elements from the
// root's child down to it, joined by "\"; "\" for the root.
void CollectXml(const IPtr<IMyXMLNode>& node, const std::string& section, TLockMarkers& marks) {
  IPtr<IMyXMLAttributes> attributes = node->GetAttributes();
  if (const int32_t at = attributes->IndexOfName(kXmlLockAttribute); at >= 0) {
    const std::string value = attributes->GetAttributes(TVariant(at)).AsString();
    marks.Marks.push_back(std::string(kXmlLockAttribute) + "=\"" + value + "\"");
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t blank = rest.find_first_of(" \t");
      std::string_view name = rest.substr(0, blank);
      // Two blanks in a row give an empty name, which is skipped: "Width  Height" yields "Width",
      // "", "Height".
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      if (name.empty()) continue;
      if (name == "*") {
        if (section == "\\")
          marks.WholeFile = true;
        else
          marks.Groups.push_back(section);
      } else {
        marks.Settings.push_back({section, std::string(name), {}});
      }
    }
  }
  IPtr<IMyXMLNodes> children = node->GetChildren();
  for (int32_t i = 0; i < children->GetCount(); ++i) {
    IPtr<IMyXMLNode> child = children->GetXMLNode(TVariant(i));
    // The root's "\" is not put in front of its children: "Window" below the root, then
    // "Window\Pos".
    CollectXml(child, section == "\\" ? child->GetName() : section + "\\" + child->GetName(),
               marks);
  }
}

}  // namespace

TLockMarkers ReadIniLockMarkers(std::string_view bytes) {
  const std::string text = AsUtf8(bytes);
  TLockMarkers marks;
  std::string section;
  bool inSection = false, first = true;
  // The bound includes text.size(), so an empty last line is visited and skipped; the step past
  // its end then stops the loop.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    std::string_view trimmed = Trimmed(line);
    // Cleared before blank and comment lines are skipped, so a "[$i]" after such a line no longer
    // counts as being on the first line.
    const bool firstLine = std::exchange(first, false);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      if (trimmed == kIniMark && firstLine) {
        marks.WholeFile = true;
        marks.Marks.emplace_back(kIniMark);
        continue;
      }
      const size_t close = trimmed.find(']');
      // For "[Window\Pos][$i]" close is 11, so 10 characters from index 1 give the section;
      // without "]" the rest of the line is taken.
      section = std::string(
          Trimmed(trimmed.substr(1, close == std::string_view::npos ? close : close - 1)));
      inSection = true;
      if (close != std::string_view::npos && Trimmed(trimmed.substr(close + 1)) == kIniMark) {
        marks.Groups.push_back(section);
        marks.Marks.emplace_back(trimmed);
      }
      continue;
    }
    const size_t equals = trimmed.find('=');
    // A flag rather than an empty section name tells that no header came yet, as "[]" also gives
    // an empty name.
    if (!inSection || equals == std::string_view::npos) continue;
    std::string_view key = Trimmed(trimmed.substr(0, equals));
    if (!key.ends_with(kIniMark)) continue;
    // "Width[$i]" is stored with the name "Width" and the full key.
    marks.Settings.push_back({section,
                              std::string(Trimmed(key.substr(0, key.size() - kIniMark.size()))),
                              std::string(key)});
    marks.Marks.emplace_back(key);
  }
  return marks;
}

TLockMarkers ReadXmlLockMarkers(std::string text, const std::string& fileName) {
  TLockMarkers marks;
  IPtr<IMyXMLDocument> document = NewXMLDocument();
  try {
    LoadXMLDocumentText(*document, std::move(text), fileName);
  } catch (const Exception&) {
    // Marks are collected only after a successful load, so this result is empty.
    return marks;
  }
  if (IPtr<IMyXMLNode> root = document->GetNode()) CollectXml(root, "\\", marks);
  return marks;
}

bool SectionAtOrBelow(std::string_view ASection, std::string_view AGroup) {
  if (AGroup == "\\") return true;
  if (ASection.size() < AGroup.size() || !SameText(ASection.substr(0, AGroup.size()), AGroup))
    return false;
  // The character after the prefix must be a separator: "Window\Pos" is below "Window", "Windows"
  // is not.
  return ASection.size() == AGroup.size() || ASection[AGroup.size()] == '\\';
}

}  // namespace nw::detail
