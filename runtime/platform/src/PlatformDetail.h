// What each operating system supplies to the portable platform code.
#pragma once

namespace nw::detail {

// Decimal separator of the user's locale.
char PlatformDecimalSeparator();

}  // namespace nw::detail
