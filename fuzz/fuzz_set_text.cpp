// Set and enumeration text: no stored text may crash the parser, a parsed set holds only
// elements that have identifiers, and its text form parses back to the same set.
#include <cstdint>
#include <string_view>

#include "nw/NwSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const nw::TEnumInfo colors({"Red", "Green", "Blue", "x", "Red_2"});
  std::string_view text(reinterpret_cast<const char*>(data), size);
  colors.GetEnumValue(text);
  int32_t mask;
  try {
    mask = nw::StringToSet(colors, text);
  } catch (const nw::ESettings&) {
    return 0;
  }
  if ((static_cast<uint32_t>(mask) >> colors.Count()) != 0) __builtin_trap();
  if (nw::StringToSet(colors, nw::SetToString(colors, mask)) != mask) __builtin_trap();
  return 0;
}
