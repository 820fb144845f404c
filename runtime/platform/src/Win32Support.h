// Helpers shared by the Windows sources of the platform layer: UTF-8 text to and from the
// wide-character strings of the Win32 API, and the system's text for a Win32 error code.
// Included only by *Win32.cpp files.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "nw/platform/SysUtils.h"

namespace nw::detail {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16");

// UTF-8 (file names, key and value names, texts) as the UTF-16 string Win32 calls take.
inline std::wstring WideFromUtf8(std::string_view text) {
  std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string Utf8FromWide(std::wstring_view text) {
  return Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The system's message for a Win32 error code, without the trailing line break; the code
// in decimal when the system has no text for it.
inline std::string Win32ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text = Utf8FromWide(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

// EInOutError "<what> '<file>': <reason>" carrying the Win32 error code.
inline EInOutError Win32FileError(std::string_view what, std::string_view fileName, DWORD code) {
  std::string message(what);
  message += " '";
  message += fileName;
  message += "': ";
  message += Win32ErrorText(code);
  return EInOutError(std::move(message), int(code));
}

}  // namespace nw::detail
