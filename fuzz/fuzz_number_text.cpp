// Number and UTF text conversions: no input may crash them, and what FloatToStr writes
// must read back to the same double.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "nw/platform/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int32_t i32;
  int64_t i64;
  double d;
  nw::TryStrToInt(text, i32);
  nw::TryStrToInt64(text, i64);
  if (nw::TryStrToFloat(text, d) && d == d) {
    double back = nw::StrToFloat(nw::FloatToStr(d));
    if (std::memcmp(&back, &d, sizeof d) != 0) __builtin_trap();
  }
  nw::Utf16ToUtf8(nw::Utf8ToUtf16(text));
  if (size >= sizeof(double)) {
    std::memcpy(&d, data, sizeof d);
    if (d == d) {
      double back = nw::StrToFloat(nw::FloatToStr(d));
      if (std::memcmp(&back, &d, sizeof d) != 0) __builtin_trap();
    }
  }
  return 0;
}
