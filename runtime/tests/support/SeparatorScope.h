// Test helper: sets the global decimal separator for one scope and puts the old one back
// when the scope ends, also when a test assertion leaves it early.
#pragma once

#include "nw/platform/SysUtils.h"

namespace nw::testing {

class TSeparatorScope {
 public:
  explicit TSeparatorScope(char separator) : saved_(FormatSettings().DecimalSeparator) {
    FormatSettings().DecimalSeparator = separator;
  }
  ~TSeparatorScope() { FormatSettings().DecimalSeparator = saved_; }
  TSeparatorScope(const TSeparatorScope&) = delete;
  TSeparatorScope& operator=(const TSeparatorScope&) = delete;

 private:
  char saved_;
};

}  // namespace nw::testing
