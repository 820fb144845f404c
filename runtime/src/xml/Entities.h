// Attribute values in XML text: the five entity texts and numeric character references.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nw::detail {

// starts_with for the short tokens of the syntax, without a library call per test.
inline bool StartsWith(std::string_view text, std::string_view token) noexcept {
  if (text.size() < token.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (text[i] != token[i]) return false;
  return true;
}

// Appends the text with the five special characters as entity texts and every character
// below code 32 (tab, line breaks, ...) as a decimal character reference, so that a value
// survives a file round trip in which line breaks become blanks.
void AppendEncoded(std::string& out, std::string_view text);
// The length of the text as AppendEncoded writes it.
size_t EncodedSize(std::string_view text) noexcept;
// Writes the text as AppendEncoded does at `out`, which has room for EncodedSize(text)
// bytes; gives the end of what it wrote.
char* WriteEncoded(char* out, std::string_view text) noexcept;

// The value with the five entity texts and numeric character references replaced by their
// characters, left to right; what a replacement gives is never read again, so the text
// "&amp;lt;" gives "&lt;". An ampersand that starts nothing known stays as it is.
std::string DecodeEntities(std::string_view text);

}  // namespace nw::detail
