#include "nw/platform/Ascii.h"

#include <algorithm>
#include <cstring>

#include "nw/platform/Hash.h"

namespace nw {

namespace {
// Byte order of two characters after `fold`, as unsigned values.
template <char (*Fold)(char)>
struct TFoldedLess {
  bool operator()(char x, char y) const noexcept { return uint8_t(Fold(x)) < uint8_t(Fold(y)); }
};

constexpr char Lower(char c) { return AsciiToLower(c); }
constexpr char Upper(char c) { return AsciiToUpper(c); }

// Whether n bytes at p and q are equal once A-Z are folded to a-z.
bool SameFolded(const char* p, const char* q, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != q[i] && AsciiToLower(p[i]) != AsciiToLower(q[i])) return false;
  return true;
}
}  // namespace

std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToUpper(c);
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  // Names mostly match in their case too: eight bytes at a time while they are identical,
  // folding only the blocks that differ.
  const char* p = a.data();
  const char* q = b.data();
  size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    if (x != y && !SameFolded(p, q, 8)) return false;
  }
  return SameFolded(p, q, n);
}

int CompareTextAscii(std::string_view a, std::string_view b) noexcept {
  TFoldedLess<Lower> less;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (less(a[i], b[i])) return -1;
    if (less(b[i], a[i])) return 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool LessUpperCaseAscii(std::string_view a, std::string_view b) noexcept {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), TFoldedLess<Upper>{});
}

size_t HashTextAscii(std::string_view text) noexcept { return size_t(HashFoldedAscii(text)); }

}  // namespace nw
