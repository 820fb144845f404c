// The byte hash of the library: names for its tables (exact, or with ASCII letter case
// ignored) and the fingerprints of stored texts. One function, read eight bytes at a time,
// so that every table and fingerprint gets the same quality at the same speed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nw {

namespace detail {

// A word of eight bytes with A-Z turned to a-z; the other bytes, those of UTF-8 sequences
// among them, stay as they are. No carry crosses from one byte into the next.
constexpr uint64_t FoldAsciiWord(uint64_t word) noexcept {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t low = word & ~kHigh;
  const uint64_t fromA = low + (0x80 - 'A') * kOnes;
  const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
  return word | ((fromA & ~pastZ & ~word & kHigh) >> 2);
}

// The bytes of a text shorter than eight bytes as one word, the first byte lowest and
// zeros above the last: two overlapping loads of four bytes, or the first, middle and last
// byte, instead of a loop (bytes that two loads both give land in the same place).
inline uint64_t ShortWord(const unsigned char* at, size_t size) noexcept {
  if (size >= 4) {
    uint32_t low, high;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + size - 4, 4);
    return low | uint64_t(high) << (8 * (size - 4));
  }
  if (size == 0) return 0;
  return at[0] | uint64_t(at[size / 2]) << (8 * (size / 2)) |
         uint64_t(at[size - 1]) << (8 * (size - 1));
}

// The hash of `size` bytes: the length first, then each word of eight bytes (folded by
// `Fold`) mixed in by a rotation and a multiplication, the last few bytes as one word (the
// last eight bytes, overlapping the words before, when the text is long enough), and a
// final mix that spreads every input bit over all bits of the result.
template <bool Fold>
inline uint64_t HashWords(const void* data, size_t size) noexcept {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  auto mix = [](uint64_t hash, uint64_t word) {
    return (std::rotl(hash, 23) ^ (Fold ? FoldAsciiWord(word) : word)) * kMultiplier;
  };
  const auto* at = static_cast<const unsigned char*>(data);
  uint64_t hash = size * kMultiplier;
  size_t left = size;
  for (; left >= 8; at += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    hash = mix(hash, word);
  }
  if (left > 0) {
    uint64_t word;
    if (size >= 8)
      std::memcpy(&word, at + left - 8, 8);
    else
      word = ShortWord(at, left);
    hash = mix(hash, word);
  }
  hash ^= hash >> 33;  // MurmurHash3's finisher
  hash *= 0xFF51AFD7ED558CCDull;
  return hash ^ (hash >> 33);
}

}  // namespace detail

// The hash of `size` bytes at `data`, compared exactly.
inline uint64_t HashBytes(const void* data, size_t size) noexcept {
  return detail::HashWords<false>(data, size);
}
inline uint64_t HashBytes(std::string_view text) noexcept {
  return HashBytes(text.data(), text.size());
}

// The hash of a name with A-Z taken as a-z: names equal by SameTextAscii hash alike.
inline uint64_t HashFoldedAscii(std::string_view text) noexcept {
  return detail::HashWords<true>(text.data(), text.size());
}

}  // namespace nw
