// Test helper: lowers the read limit of settings files and sources for one scope, so that
// a test sees the limit work without reading 256 MiB.
#pragma once

#include <cstdint>

#include "nw/platform/FileUtils.h"

namespace nw::test {

class TReadLimitScope {
 public:
  explicit TReadLimitScope(uint64_t bytes) : previous_(SetReadLimit(bytes)) {}
  ~TReadLimitScope() { SetReadLimit(previous_); }
  TReadLimitScope(const TReadLimitScope&) = delete;
  TReadLimitScope& operator=(const TReadLimitScope&) = delete;

 private:
  uint64_t previous_;
};

}  // namespace nw::test
