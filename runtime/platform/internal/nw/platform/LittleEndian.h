// Integers as little-endian bytes, the order of the registry's DWORD and binary data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nw/platform/Export.h"

namespace nw {

// The lowest `count` bytes of `value`, lowest first.
inline std::string LittleEndianBytes(uint64_t value, size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The number whose little-endian bytes are `bytes` (at most eight are meaningful).
inline uint64_t FromLittleEndian(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | uint8_t(bytes[i]);
  return value;
}

}  // namespace nw
