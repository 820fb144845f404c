#include "nw/platform/Ascii.h"

#include <algorithm>

namespace nw {

namespace {
// Byte order of two characters after `fold`, as unsigned values.
template <char (*Fold)(char)>
struct TFoldedLess {
  bool operator()(char x, char y) const noexcept {
    return uint8_t(Fold(x)) < uint8_t(Fold(y));
  }
};

constexpr char Lower(char c) { return AsciiToLower(c); }
constexpr char Upper(char c) { return AsciiToUpper(c); }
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
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  return true;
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
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      TFoldedLess<Upper>{});
}

}  // namespace nw
