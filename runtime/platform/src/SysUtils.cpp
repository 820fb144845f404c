/*
 * Converts numbers to and from text, text between UTF-8 and UTF-16, and splits file names. The Try
 * functions report bad input by returning false; StrToInt, StrToInt64 and StrToFloat turn that
 * false into EConvertError. Integer text passes through ParseInteger, which yields a sign and an
 * unsigned magnitude, then ToSigned, which applies the range of the wanted type. Float conversions
 * take their decimal separator from a TFormatSettings, and the overloads without one use the
 * shared object behind FormatSettings(). The UTF conversions replace malformed input with '?'
 * instead of failing, so callers that must not lose data check IsValidUtf8 or IsValidUtf16 first.
 */
#include "nw/platform/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "PlatformDetail.h"

namespace nw {

EInOutError EInOutError::FromErrno(std::string_view what, std::string_view fileName,
                                   int errorCode) {
  std::string message(what);
  message += " '";
  message += fileName;
  message += "': ";
  message += std::strerror(errorCode);
  return EInOutError(std::move(message), errorCode);
}

// The separator is looked up once, at the first call. The reference is writable and shared: a
// change affects every later conversion without explicit settings, and nothing here guards it
// against conversions running in other threads.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings{DecimalSeparatorFromEnvironment()};
  return settings;
}

char DecimalSeparatorFromEnvironment() { return detail::PlatformDecimalSeparator(); }

// ---- integers -------------------------------------------------------------------------

namespace {

// Parses the integer grammar of TryStrToInt64 into a magnitude and a sign.
bool ParseInteger(std::string_view text, bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  negative = false;
  // The sign comes before the base prefix, so "-$1F" reads as -31.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses text with nothing after the blanks, sign or prefix, such as "-", "$" or "0x".
  if (i >= text.size()) return false;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, magnitude, base);
  // from_chars stops at the first character that is no digit of the base, so the end must be
  // reached: "12a" and "12 " fail, although leading blanks are accepted. A magnitude beyond 64
  // bits fails through ec.
  return ec == std::errc() && end == last;
}

// Applies the sign and the range min..max; value is written only on success.
bool ToSigned(bool negative, uint64_t magnitude, int64_t min, int64_t max, int64_t& value) {
  if (negative) {
    // Negating min directly could overflow, so the limit is built in two steps: for the 32-bit
    // range, -(min + 1) is 2147483647, and adding 1 as unsigned gives 2147483648.
    if (magnitude > uint64_t(-(min + 1)) + 1) return false;
    // Subtracting 1 before the negation and again after it lets the lowest int64_t be formed
    // without an overflow on the way.
    value = magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1;
  } else {
    if (magnitude > uint64_t(max)) return false;
    value = int64_t(magnitude);
  }
  return true;
}

// Does not return, so callers may leave their result variable unset on the failing path.
[[noreturn]] void RaiseNotInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::string IntToStr(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room. It writes no terminating zero, hence the string is built from the pointer range.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  bool negative;
  uint64_t magnitude;
  return ParseInteger(text, negative, magnitude) &&
         ToSigned(negative, magnitude, std::numeric_limits<int64_t>::min(),
                  std::numeric_limits<int64_t>::max(), value);
}

// Parses in 64 bits and then applies the 32-bit range, so "$FFFFFFFF" is refused as 4294967295 and
// does not wrap to -1. On failure value keeps its old content.
bool TryStrToInt(std::string_view text, int32_t& value) {
  bool negative;
  uint64_t magnitude;
  int64_t wide;
  if (!ParseInteger(text, negative, magnitude) ||
      !ToSigned(negative, magnitude, std::numeric_limits<int32_t>::min(),
                std::numeric_limits<int32_t>::max(), wide))
    return false;
  value = int32_t(wide);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t value;
  if (!TryStrToInt(text, value)) RaiseNotInteger(text);
  return value;
}

int64_t StrToInt64(std::string_view text) {
  int64_t value;
  if (!TryStrToInt64(text, value)) RaiseNotInteger(text);
  return value;
}

// ---- floats ---------------------------------------------------------------------------

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& settings) {
  char text[kMaxFloatText];
  return std::string(text, FloatToText(value, text, settings));
}

// Writes at out and returns the position after the last character, without a terminating zero. The
// caller provides room for kMaxFloatText characters.
char* FloatToText(double value, char* out, const TFormatSettings& settings) {
  auto putText = [&](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  };
  // These words are the ones TryStrToFloat reads back; the sign of a NaN is dropped.
  if (std::isnan(value)) return putText("NAN");
  if (std::isinf(value)) return putText(value < 0 ? "-INF" : "INF");
  // From 1E-5 up to below 1E15 the decimal exponent of the shortest digits lies in the
  // range written without exponent, and those digits in plain notation are what the
  // library gives; only its decimal point is replaced.
  if (const double size = std::fabs(value); size == 0 || (size >= 1e-5 && size < 1e15)) {
    char* end = std::to_chars(out, out + kMaxFloatText, value, std::chars_format::fixed).ptr;
    // A whole number such as 100 is written without a point, so the search may find nothing to
    // replace.
    if (settings.DecimalSeparator != '.')
      if (char* point = static_cast<char*>(std::memchr(out, '.', size_t(end - out))))
        *point = settings.DecimalSeparator;
    return end;
  }

  // Shortest round-trip digits, as d.ddddde<exp>, rearranged into the form wanted.
  char sci[64];
  const char* sciEnd =
      std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  // The shortest digits that identify a double are at most 17, so they fit.
  char digits[32];
  size_t count = 0;
  for (; p < sciEnd && *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  // The exponent is read by hand after the 'e': "1.5e+20" leaves the digits "15" and exponent 20.
  int exponent = 0;
  if (p < sciEnd) {
    const char* expText = p + 1;
    bool negativeExponent = false;
    if (expText < sciEnd && (*expText == '+' || *expText == '-'))
      negativeExponent = *expText++ == '-';
    for (; expText < sciEnd; ++expText) exponent = exponent * 10 + (*expText - '0');
    if (negativeExponent) exponent = -exponent;
  }
  while (count > 1 && digits[count - 1] == '0') --count;

  char* w = out;
  auto put = [&](char c) { *w++ = c; };
  auto putDigits = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) put(digits[i]);
  };
  if (negative) put('-');
  const char sep = settings.DecimalSeparator;
  // Written as first digit, separator, remaining digits, 'E' and an exponent without plus sign or
  // padding: 1.5e+20 becomes "1.5E20", and 2.5e-07 becomes "2.5E-7". A single digit gets no
  // separator, as in "1E20".
  if (exponent < -5 || exponent >= 15) {
    put(digits[0]);
    if (count > 1) {
      put(sep);
      putDigits(1, count);
    }
    put('E');
    w = std::to_chars(w, out + kMaxFloatText, exponent).ptr;
  } else if (exponent < 0) {
    put('0');
    put(sep);
    for (int i = 0; i < -exponent - 1; ++i) put('0');
    putDigits(0, count);
  } else {
    const size_t intDigits = size_t(exponent) + 1;
    if (count <= intDigits) {
      putDigits(0, count);
      for (size_t i = count; i < intDigits; ++i) put('0');
    } else {
      putDigits(0, intDigits);
      put(sep);
      putDigits(intDigits, count);
    }
  }
  return w;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, FormatSettings());
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // The limit of 400 keeps the copy below within its 401 characters, as each input character
  // yields at most one.
  if (text.empty() || text.size() > 400) return false;

  // The sign is taken off here because from_chars does not accept a leading '+'.
  bool negative = false;
  std::string_view body = text;
  if (body.front() == '-' || body.front() == '+') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // The words are compared before the character loop, which would refuse their letters.
  if (SameTextAscii(body, "INF")) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return true;
  }
  if (SameTextAscii(body, "NAN")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // Only digits, one decimal separator and an exponent; the separator becomes "."
  // for from_chars.
  char buffer[401];
  size_t n = 0;
  bool seenDigit = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      seenDigit = true;
      buffer[n++] = c;
    } else if (c == settings.DecimalSeparator) {
      // With ',' as separator a '.' in the text is refused, not skipped. A repeated separator gets
      // through here, but from_chars stops at the second point and the end check fails.
      buffer[n++] = '.';
    } else if (c == 'e' || c == 'E' || c == '-' || c == '+') {
      // Signs and exponent letters are copied wherever they stand; from_chars decides whether
      // their place is valid.
      buffer[n++] = c;
    } else {
      return false;
    }
  }
  // Stops a second sign: without this "--5" would reach from_chars as "-5" and be negated to 5.
  // seenDigit is tested first, which ensures that buffer[0] has been written.
  if (!seenDigit || buffer[0] == '-' || buffer[0] == '+') return false;
  double parsed;
  auto [end, ec] = std::from_chars(buffer, buffer + n, parsed, std::chars_format::general);
  // Also refuses numbers outside the range of double, such as "1E999"; value is still untouched
  // then.
  if (ec != std::errc() || end != buffer + n) return false;
  value = negative ? -parsed : parsed;
  return true;
}

// Accepts "1.5" and "1,5" alike, whatever the shared settings say. More than one separator is
// refused, so "1.234,5" and "1,234,567" both fail instead of being read as grouped digits.
bool TryStrToFloatAnySeparator(std::string_view text, double& value) {
  // One pass for both separators: find_first_of would search the set once per character.
  char separator = 0;
  for (char c : text) {
    if (c != '.' && c != ',') continue;
    if (separator != 0) return false;
    separator = c;
  }
  if (separator == 0) return TryStrToFloat(text, value);
  return TryStrToFloat(text, value, TFormatSettings{separator});
}

double StrToFloat(std::string_view text) {
  double value;
  if (!TryStrToFloat(text, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return value;
}

// ---- UTF-8 / UTF-16 -------------------------------------------------------------------

namespace {

// Decodes the UTF-8 sequence at s[i]: true with its code point and length, false when the
// bytes there are no valid UTF-8 (overlong, a surrogate, beyond U+10FFFF, cut short).
bool DecodeUtf8(const unsigned char* s, size_t n, size_t i, char32_t& cp, size_t& length) {
  unsigned char c = s[i];
  if (c < 0x80) {
    cp = c;
    length = 1;
    return true;
  }
  // The lead byte gives the length; a stray continuation byte (0x80 to 0xBF) or a byte from 0xF8
  // up gives 0 and is refused below.
  length = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // Keeps the payload bits of the lead byte; each continuation byte then adds six. E2 82 AC goes
  // from 0x2 through 0x82 to 0x20AC.
  cp = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
  if (length == 0 || i + length > n) return false;
  for (size_t k = 1; k < length; ++k) {
    unsigned char cc = s[i + k];
    if ((cc & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kMin[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // UTF-16 never needs more units than the UTF-8 text has bytes, so out does not grow again.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char32_t cp;
    size_t length;
    if (!DecodeUtf8(s, n, i, cp, length)) {
      // One '?' stands for the whole broken sequence: E2 82 41 becomes "?A". At least one byte is
      // consumed, so the loop always advances.
      out += u'?';
      ++i;
      // Skip the continuation bytes of the broken sequence.
      while (i < n && (s[i] & 0xC0) == 0x80) ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits the code point into two halves of ten bits: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += length;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  char32_t cp;
  size_t length;
  // length is set by each successful decode before the increment uses it; a failed one leaves the
  // function. Empty text is valid.
  for (size_t i = 0; i < text.size(); i += length)
    if (!DecodeUtf8(s, text.size(), i, cp, length)) return false;
  return true;
}

bool IsValidUtf16(std::u16string_view text) noexcept {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
      ++i;
    else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
      return false;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (IsHighSurrogate(cp) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Reverses the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
      // Half a surrogate pair has no valid UTF-8 form; replacing it keeps the output valid.
      out += '?';
      continue;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// ---- file names -----------------------------------------------------------------------

namespace {
// Both slashes and the colon end the directory part on every platform, so "C:a.txt" has its name
// at 2.
size_t NameStart(std::string_view path) {
  size_t pos = path.find_last_of("/\\:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}
// A dot in a directory name does not count: "a.b/c" has no extension and yields the path's size. A
// leading dot in the name does, so ".profile" is all extension.
size_t ExtStart(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos || dot < start ? path.size() : dot;
}
}  // namespace

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

std::string ExtractFileExt(std::string_view path) {
  return std::string(path.substr(ExtStart(path)));
}

// Keeps the final separator, so this result followed by ExtractFileName gives the path again.
std::string ExtractFilePath(std::string_view path) {
  return std::string(path.substr(0, NameStart(path)));
}

// The extension is appended as given, so the caller includes its dot; an empty one removes the old
// extension.
std::string ChangeFileExt(std::string_view path, std::string_view extension) {
  std::string out(path.substr(0, ExtStart(path)));
  out += extension;
  return out;
}

// ---- text helpers ---------------------------------------------------------------------

std::string Trim(std::string_view text) {
  // The casts below keep UTF-8 bytes from 0x80 up, negative where char is signed, from counting as
  // blanks.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace nw
