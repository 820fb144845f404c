// Type details of published properties: the identifiers of registered enumerations and
// the text form of sets.
#include "nw/NwSettingsTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nw/platform/Ascii.h"

namespace nw {

bool SameText(std::string_view A, std::string_view B) noexcept { return SameTextAscii(A, B); }

// --- enumerations and sets --------------------------------------------------------------

TEnumInfo TEnumInfo::FromList(std::string_view identifiers) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= identifiers.size()) {
    size_t comma = identifiers.find(',', start);
    if (comma == std::string_view::npos) comma = identifiers.size();
    names.push_back(Trim(identifiers.substr(start, comma - start)));
    start = comma + 1;
  }
  return TEnumInfo(std::move(names));
}

std::string TEnumInfo::GetEnumName(int32_t ordinal) const {
  if (ordinal < 0 || ordinal >= Count()) return {};
  return names_[static_cast<size_t>(ordinal)];
}

int32_t TEnumInfo::GetEnumValue(std::string_view name) const {
  if (name.empty()) return -1;
  for (size_t i = 0; i < names_.size(); ++i)
    if (SameText(names_[i], name)) return static_cast<int32_t>(i);
  return -1;
}

const TEnumInfo& BooleanEnumInfo() {
  static const TEnumInfo info({"False", "True"});
  return info;
}

std::string SetToString(const TEnumInfo& elements, int32_t mask) {
  std::string text;
  const auto bits = static_cast<uint32_t>(mask);
  for (int32_t i = 0; i < 32 && i < elements.Count(); ++i) {
    if ((bits & (uint32_t{1} << i)) == 0) continue;
    if (!text.empty()) text += ',';
    text += elements.GetEnumName(i);
  }
  return text;
}

int32_t StringToSet(const TEnumInfo& elements, std::string_view text) {
  uint32_t mask = 0;
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '[')) ++pos;
  auto isEnd = [](char c) { return c == ' ' || c == ',' || c == ']'; };
  for (;;) {
    size_t start = pos;
    while (pos < text.size() && !isEnd(text[pos])) ++pos;
    std::string_view name = text.substr(start, pos - start);
    while (pos < text.size() && isEnd(text[pos])) ++pos;
    if (name.empty()) break;
    int32_t ordinal = elements.GetEnumValue(name);
    if (ordinal < 0) throw ESettings("Invalid property element " + std::string(text));
    if (ordinal <= 31) mask |= uint32_t{1} << ordinal;
  }
  return static_cast<int32_t>(mask);
}

}  // namespace nw
