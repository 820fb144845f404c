// The registry store on Windows: the system registry through the wide-character Win32
// registry API. Names and texts are UTF-8 on our side and UTF-16 in the registry.
//
// The system registry writes every value at once, so a group's values are not held back
// until its key closes; closing a key only releases its handle.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "RegistryBackend.h"
#include "Win32Support.h"

namespace nw {

namespace {

using detail::Utf8FromWide;
using detail::WideFromUtf8;

[[noreturn]] void Raise(std::string message) { throw ERegistryException(std::move(message)); }

// The predefined handle of a root key: the Win32 handles are the 32-bit codes sign-extended.
HKEY RootHandle(TRootKey root) {
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(int32_t(root))));
}

std::wstring WidePath(const TRegKeyPath& path) {
  std::string joined;
  for (const std::string& name : path) {
    if (!joined.empty()) joined += '\\';
    joined += name;
  }
  return WideFromUtf8(joined);
}

// All UTF-16 units of `bytes` (registry string data), without the NULs that end it; NULs
// inside the text stay. A trailing odd byte is no character and is dropped.
std::wstring WholeWideText(const std::string& bytes) {
  std::wstring text;
  for (size_t offset = 0; offset + 1 < bytes.size(); offset += 2)
    text += wchar_t(uint8_t(bytes[offset]) | (uint8_t(bytes[offset + 1]) << 8));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// UTF-16 text of `bytes` from `offset` up to the next NUL, which `offset` then passes.
std::wstring WideText(const std::string& bytes, size_t& offset) {
  std::wstring text;
  for (; offset + 1 < bytes.size(); offset += 2) {
    wchar_t c = wchar_t(uint8_t(bytes[offset]) | (uint8_t(bytes[offset + 1]) << 8));
    if (c == L'\0') {
      offset += 2;
      return text;
    }
    text += c;
  }
  offset = bytes.size();
  return text;
}

void AppendWide(std::string& bytes, std::wstring_view text) {
  for (wchar_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char((c >> 8) & 0xFF);
  }
  bytes += '\0';
  bytes += '\0';
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Registry data as the back-end contract lays it out: texts in UTF-8 without their NULs,
// multi-strings as UTF-8 strings each followed by one NUL, everything else as stored.
TRegValue FromRegistryData(DWORD type, std::string raw) {
  TRegValue value;
  value.Type = TRegValueType(type);
  if (IsText(type)) {
    value.Data = Utf8FromWide(WholeWideText(raw));
  } else if (type == REG_MULTI_SZ) {
    for (size_t offset = 0; offset < raw.size();) {
      std::wstring item = WideText(raw, offset);
      if (item.empty()) break;  // the empty string that closes the list
      value.Data += Utf8FromWide(item);
      value.Data += '\0';
    }
  } else {
    value.Data = std::move(raw);
  }
  return value;
}

// The bytes RegSetValueExW stores for `value`: the inverse of FromRegistryData, with the
// NUL terminators the registry's string types carry.
std::string ToRegistryData(const TRegValue& value) {
  const DWORD type = DWORD(value.Type);
  if (IsText(type)) {
    std::string bytes;
    AppendWide(bytes, WideFromUtf8(value.Data));
    return bytes;
  }
  if (type == REG_MULTI_SZ) {
    std::string bytes;
    std::string_view rest = value.Data;
    while (!rest.empty()) {
      size_t end = rest.find('\0');
      AppendWide(bytes, WideFromUtf8(rest.substr(0, end)));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    bytes += std::string(2, '\0');
    return bytes;
  }
  return value.Data;
}

// One open Win32 registry key; owns its handle.
class TWin32KeyHandle final : public TRegistryKeyHandle {
 public:
  explicit TWin32KeyHandle(HKEY key) : key_(key) {}
  ~TWin32KeyHandle() override { Release(); }

  std::optional<TRegValue> ReadValue(const std::string& name) override {
    const std::wstring wideName = WideFromUtf8(name);
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type, nullptr, &size);
    std::string raw;
    // The value may grow between asking for its size and reading it.
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
      raw.resize(size);
      rc = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(raw.data()), &size);
      if (rc == ERROR_SUCCESS) {
        raw.resize(size);
        return FromRegistryData(type, std::move(raw));
      }
    }
    // A deleted key has no values left.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED) return std::nullopt;
    Raise("Failed to get data for '" + name + "': " + detail::Win32ErrorText(DWORD(rc)));
  }

  void WriteValue(const std::string& name, const TRegValue& value) override {
    const std::string bytes = ToRegistryData(value);
    LONG rc = RegSetValueExW(key_, WideFromUtf8(name).c_str(), 0, DWORD(value.Type),
                             reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
    if (rc == ERROR_KEY_DELETED)
      Raise("Failed to set data for '" + name + "': its key has been deleted");
    if (rc != ERROR_SUCCESS)
      Raise("Failed to set data for '" + name + "': " + detail::Win32ErrorText(DWORD(rc)));
  }

  bool DeleteValue(const std::string& name) override {
    return RegDeleteValueW(key_, WideFromUtf8(name).c_str()) == ERROR_SUCCESS;
  }

  std::vector<std::string> KeyNames() override {
    std::vector<std::string> names = Enumerate(&RegEnumKeyExWrapper);
    // The registry's own order is by an upper-case fold; spell it out so every store lists
    // sub-keys in one order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return LessUpperCaseAscii(a, b);
    });
    return names;
  }

  std::vector<std::string> ValueNames() override { return Enumerate(&RegEnumValueWrapper); }

  void Close() override { Release(); }

 private:
  using EnumFunction = LONG (*)(HKEY, DWORD, wchar_t*, DWORD*);
  static LONG RegEnumKeyExWrapper(HKEY key, DWORD index, wchar_t* name, DWORD* length) {
    return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  }
  static LONG RegEnumValueWrapper(HKEY key, DWORD index, wchar_t* name, DWORD* length) {
    return RegEnumValueW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
  }

  // The names the enumeration gives, index by index, in the registry's order.
  std::vector<std::string> Enumerate(EnumFunction next) {
    std::vector<std::string> names;
    // Value names reach 16,383 characters, key names 255.
    std::vector<wchar_t> buffer(16384);
    for (DWORD index = 0;; ++index) {
      DWORD length = DWORD(buffer.size());
      LONG rc = next(key_, index, buffer.data(), &length);
      if (rc == ERROR_NO_MORE_ITEMS || rc == ERROR_KEY_DELETED) break;
      if (rc != ERROR_SUCCESS)
        Raise("Failed to list the contents of a registry key: " +
              detail::Win32ErrorText(DWORD(rc)));
      names.push_back(Utf8FromWide(std::wstring_view(buffer.data(), length)));
    }
    return names;
  }

  void Release() {
    if (key_ != nullptr) RegCloseKey(std::exchange(key_, nullptr));
  }

  HKEY key_;
};

// The Win32 registry. Holds no state: every call opens what it needs.
class TWin32Registry final : public TRegistryBackend {
 public:
  std::unique_ptr<TRegistryKeyHandle> OpenKey(TRootKey root, const TRegKeyPath& path, bool create,
                                              bool readOnly) override {
    const REGSAM access = readOnly ? KEY_READ : KEY_READ | KEY_WRITE;
    const std::wstring widePath = WidePath(path);
    HKEY key = nullptr;
    LONG rc = create ? RegCreateKeyExW(RootHandle(root), widePath.c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                     : RegOpenKeyExW(RootHandle(root), widePath.c_str(), 0, access, &key);
    if (rc != ERROR_SUCCESS) return nullptr;
    return std::make_unique<TWin32KeyHandle>(key);
  }

  bool KeyExists(TRootKey root, const TRegKeyPath& path) override {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(RootHandle(root), WidePath(path).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    // A key this user may not open is there all the same.
    return rc == ERROR_SUCCESS || rc == ERROR_ACCESS_DENIED;
  }

  bool DeleteKey(TRootKey root, const TRegKeyPath& path) override {
    if (path.empty()) return false;
    return RegDeleteTreeW(RootHandle(root), WidePath(path).c_str()) == ERROR_SUCCESS;
  }
};

}  // namespace

std::string RegistryStoreFileName(bool) { return {}; }

std::unique_ptr<TRegistryBackend> CreateRegistryBackend() {
  return std::make_unique<TWin32Registry>();
}

}  // namespace nw
