// ASCII letter case: folding single characters and texts, comparing and hashing names
// that ignore the case of A-Z. Bytes outside A-Z and a-z (UTF-8 sequences among them) are
// never changed, so every helper here works byte by byte on 8-bit text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nw/platform/Export.h"

namespace nw {

constexpr char AsciiToLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

constexpr char AsciiToUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The text with A-Z turned to a-z.
NW_API std::string LowerCaseAscii(std::string_view text);
// The text with a-z turned to A-Z (the registry's fold).
NW_API std::string UpperCaseAscii(std::string_view text);

// True when both texts are equal once A-Z are folded to a-z.
NW_API bool SameTextAscii(std::string_view a, std::string_view b) noexcept;
// Orders texts by their lower-case fold: negative, 0 or positive.
NW_API int CompareTextAscii(std::string_view a, std::string_view b) noexcept;
// Orders texts by their upper-case fold, byte by byte as unsigned values: true when `a`
// comes first. The upper fold sorts "_" after the letters, the lower fold before them.
NW_API bool LessUpperCaseAscii(std::string_view a, std::string_view b) noexcept;

// A hash of a name that ignores ASCII letter case, taken eight bytes at a time: each word
// has its A-Z turned to a-z (bytes of UTF-8 sequences are left alone) and is mixed in, and a
// final mix spreads every input bit over the bits that pick a table slot. Names equal by
// SameTextAscii hash alike.
NW_API size_t HashTextAscii(std::string_view text) noexcept;

// Hash and equality functors for unordered containers keyed by names whose case does not
// matter; transparent, so a lookup by string_view makes no copy.
struct TAsciiCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return HashTextAscii(text); }
};
struct TAsciiCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return SameTextAscii(a, b);
  }
};

}  // namespace nw
