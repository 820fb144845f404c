// Decimal separator of the user's Windows locale, including a separator the user chose
// in the regional settings (GetLocaleInfoEx reads the user's overrides).
#include <windows.h>

#include "PlatformDetail.h"

namespace nw::detail {

char PlatformDecimalSeparator() {
  wchar_t separator[8] = {};
  int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  // The number text works with one ASCII separator character; anything else (a longer
  // separator, or a failed look-up) falls back to the point.
  if (length == 2 && separator[0] > 0 && separator[0] < 0x80) return char(separator[0]);
  return '.';
}

}  // namespace nw::detail
