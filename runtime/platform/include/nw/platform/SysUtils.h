// Exceptions, locale-aware number text, UTF-8 / UTF-16 conversion and file-name helpers.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "nw/platform/Ascii.h"
#include "nw/platform/System.h"

namespace nw {

// Base exception: carries only its message.
class NW_API Exception : public TObject, public std::exception {
  NW_EXPORTED_CLASS(Exception)
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Declares an exception class of the library that adds nothing but its own class
// identity; the library defines its class information with NW_CLASS_INFO.
#define NW_DECLARE_EXCEPTION(Self, Base) \
  class NW_API Self : public Base {      \
    NW_EXPORTED_CLASS(Self)              \
    using Base::Base;                    \
  };

// Text that is no number of the wanted kind.
NW_DECLARE_EXCEPTION(EConvertError, Exception)
// A list index outside the list.
NW_DECLARE_EXCEPTION(EListError, Exception)
// A variant value that cannot become the wanted type.
NW_DECLARE_EXCEPTION(EVariantError, Exception)

// A file operation failed; ErrorCode is the OS error number and the message names the
// file and the OS reason.
class NW_API EInOutError : public Exception {
  NW_EXPORTED_CLASS(EInOutError)
  EInOutError(std::string message, int errorCode)
      : Exception(std::move(message)), errorCode_(errorCode) {}
  int ErrorCode() const noexcept { return errorCode_; }
  // Builds "<what> '<file>': <OS reason>" from errno-style `errorCode`.
  static EInOutError FromErrno(std::string_view what, std::string_view fileName, int errorCode);

 private:
  int errorCode_;
};

// A save or delete that would follow a symbolic link which another user may have planted
// in a shared folder (sticky, and every user may write it): the message names the link.
NW_DECLARE_EXCEPTION(ESharedFolderLink, EInOutError)

// Locale conventions for number text. One global instance, read from the user's
// environment at first use; tests and applications may change it.
struct TFormatSettings {
  char DecimalSeparator = '.';
};
NW_API TFormatSettings& FormatSettings();
// The decimal separator of the locale the environment names (LC_ALL, LC_NUMERIC, LANG).
NW_API char DecimalSeparatorFromEnvironment();

// Integer text: leading blanks, an optional sign, then decimal digits or "$" / "0x" and hex
// digits. Anything after the number, out-of-range values and empty text fail.
NW_API std::string IntToStr(int64_t value);
NW_API bool TryStrToInt(std::string_view text, int32_t& value);
NW_API bool TryStrToInt64(std::string_view text, int64_t& value);
// Raise EConvertError "'<text>' is not a valid integer value".
NW_API int32_t StrToInt(std::string_view text);
NW_API int64_t StrToInt64(std::string_view text);

// Float text in the shortest form that reads back to the same double, with the locale's
// decimal separator; exponent form ("1E300", "5E-324") when the decimal exponent is below
// -5 or at least 15. Infinities and NaN are "INF", "-INF" and "NAN".
NW_API std::string FloatToStr(double value);
NW_API std::string FloatToStr(double value, const TFormatSettings& settings);
// The text of FloatToStr written at `out`, which has room for kMaxFloatText bytes; gives
// the end of what was written. For writers that put many numbers into one buffer.
inline constexpr size_t kMaxFloatText = 32;
NW_API char* FloatToText(double value, char* out, const TFormatSettings& settings);
// Reads float text with the locale's decimal separator (blanks around it allowed); a "."
// where the locale writes "," fails, and so does every other stray character.
NW_API bool TryStrToFloat(std::string_view text, double& value);
NW_API bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);
// Reads float text written under any locale: "." or "," may be the decimal separator (at
// most one of them, once), with no grouping; otherwise as TryStrToFloat. Storages read
// with it, so a file written under one locale reads under every other.
NW_API bool TryStrToFloatAnySeparator(std::string_view text, double& value);
// Raises EConvertError "'<text>' is not a valid floating point value".
NW_API double StrToFloat(std::string_view text);

// UTF-8 <-> UTF-16. Bytes that are no valid UTF-8 and unpaired surrogates become "?".
NW_API std::u16string Utf8ToUtf16(std::string_view text);
NW_API std::string Utf16ToUtf8(std::u16string_view text);
// Whether the conversions above keep every character: valid UTF-8 (no overlong form, no
// encoded surrogate, nothing beyond U+10FFFF), UTF-16 without unpaired surrogates.
NW_API bool IsValidUtf8(std::string_view text) noexcept;
NW_API bool IsValidUtf16(std::u16string_view text) noexcept;

// File names: "/", "\" and ":" all separate directories.
NW_API std::string ExtractFileName(std::string_view path);
NW_API std::string ExtractFileExt(std::string_view path);  // ".pas", or empty
NW_API std::string ExtractFilePath(
    std::string_view path);  // up to and including the last separator
NW_API std::string ChangeFileExt(std::string_view path, std::string_view extension);

NW_API std::string Trim(std::string_view text);

}  // namespace nw
