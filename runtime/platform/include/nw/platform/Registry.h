// TRegistry: access to a hierarchical registry of keys and typed values under predefined
// root keys. On Windows it is the system registry; everywhere else it is an embedded
// database that keeps the registry's model (see RegistrySqlite.cpp for where it lives).
//
// Include this header before <windows.h>: the root key constants below share their names
// with the macros of the Windows headers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nw/platform/Classes.h"
#include "nw/platform/SysUtils.h"

namespace nw {

// A predefined root key, with the numeric values of the Win32 handles.
using TRootKey = uint32_t;
inline constexpr TRootKey HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr TRootKey HKEY_CURRENT_USER = 0x80000001u;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr TRootKey HKEY_USERS = 0x80000003u;
inline constexpr TRootKey HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr TRootKey HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr TRootKey HKEY_DYN_DATA = 0x80000006u;

// The name of a predefined root key ("HKEY_CURRENT_USER"), or empty for any other value.
NW_API std::string RootKeyName(TRootKey rootKey);
// The predefined root key of exactly that name (letter case counts), if there is one.
NW_API std::optional<TRootKey> RootKeyFromName(std::string_view name);

// The file of the embedded registry store ($NWSETTINGS_REGISTRY, else
// $XDG_CONFIG_HOME/nwsettings/registry.db, else ~/.config/nwsettings/registry.db); empty
// on Windows, where the registry is the system's. With `makeFolders`, makes the folders
// above it (mode 0700) when they are missing, so that it can be watched before anything
// is stored. Raises ERegistryException when there is no home folder to keep it in.
NW_API std::string RegistryStoreFileName(bool makeFolders = false);

// Where a key text comes from, which decides the root key names it may use.
enum class TKeyTextKind : uint8_t {
  // Typed by a person (command line, source dialog): a root key name exactly as listed,
  // or one of the abbreviations of the Windows tools, HKCR HKCU HKLM HKU HKCC.
  ktTyped,
  // A key line of a .reg file: a root key name ignoring ASCII letter case, as the
  // registry editor reads it; no abbreviations.
  ktRegFile,
};

// A registry key named by text, "ROOT\path" or a bare "ROOT", split at its first "\".
struct TRegKeyName {
  TRootKey RootKey = HKEY_CURRENT_USER;
  // From the first "\" on (so it begins with "\"), viewing the parsed text; empty for a
  // bare root key.
  std::string_view Path;
};
// Splits `text` into root key and path; no result when the part before the first "\"
// names no root key that `kind` accepts.
NW_API std::optional<TRegKeyName> ParseRegKeyName(std::string_view text, TKeyTextKind kind);
// The root key names a typed key text accepts, for messages: the seven HKEY_... names,
// then "or" and the five abbreviations.
NW_API std::string TypedRootKeyForms();

// Registry limits: characters of one key name, of a value name, and levels of keys below a
// root key. Writing beyond them raises ERegistryException and writes nothing.
inline constexpr size_t MaxRegKeyNameLength = 255;
inline constexpr size_t MaxRegValueNameLength = 16383;
inline constexpr size_t MaxRegKeyDepth = 512;

// Why `path` (the key names below a root key, one per level) cannot be a registry key, or
// why `name` cannot be a value name: too deep, an empty name, a NUL, too long. Empty when
// it can be.
NW_API std::string RegKeyPathProblem(const std::vector<std::string>& path);
NW_API std::string RegValueNameProblem(std::string_view name);

// Data type codes of registry values (the Win32 REG_* numbers). Codes not listed here are
// kept as they are, with their data as bytes.
enum class TRegValueType : uint32_t {
  rtNone = 0,
  rtSz = 1,
  rtExpandSz = 2,
  rtBinary = 3,
  rtDword = 4,
  rtDwordBigEndian = 5,
  rtLink = 6,
  rtMultiSz = 7,
  rtResourceList = 8,
  rtFullResourceDescriptor = 9,
  rtResourceRequirementsList = 10,
  rtQword = 11,
};

// One value's type and data. Data layout by type: rtSz and rtExpandSz hold the 8-bit text
// without a terminating NUL; rtMultiSz holds each string followed by one NUL; rtDword is 4
// bytes and rtQword 8 bytes, least significant first; every other type holds raw bytes.
struct TRegValue {
  TRegValueType Type = TRegValueType::rtNone;
  std::string Data;
  friend bool operator==(const TRegValue&, const TRegValue&) = default;
};

// The coarse kind of a value's data, as GetDataInfo reports it.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// What GetDataInfo tells about a value: its kind and the size of its data in bytes.
struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::rdUnknown;
  uint32_t DataSize = 0;
};

// A registry operation failed: a value of another type than the read expects, a write with
// no writable key open, a name beyond the registry's limits, or a store that cannot be used.
NW_DECLARE_EXCEPTION(ERegistryException, Exception)

class TRegistryBackend;
class TRegistryKeyHandle;

// Registry access object: a root key and at most one open ("current") key. Key paths that
// begin with "\" are resolved from the root key, others from the current key when one is
// open (else from the root key); "\" alone is the root key itself. Key and value names
// are compared without regard to ASCII letter case and keep the case they were written in.
//
// Changes made while a key is open are committed together when it is closed: by CloseKey,
// by opening another key, by SetRootKey, or by the destructor (which cannot report a
// failure; call CloseKey to see one). Value operations act on the current key.
class NW_API TRegistry : public TObject {
  NW_EXPORTED_CLASS(TRegistry)
  // A registry object on HKEY_CURRENT_USER with no key open. The store itself is opened at
  // the first operation that needs it.
  TRegistry();
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKey GetRootKey() const noexcept { return rootKey_; }
  // Closes the current key, then makes later paths resolve under `rootKey`.
  void SetRootKey(TRootKey rootKey);
  // The current key's path below the root key, without a leading "\"; empty when the
  // root key itself or no key is current.
  std::string GetCurrentPath() const;
  bool HasCurrentKey() const noexcept { return current_ != nullptr; }

  // Opens the key and makes it current; with canCreate, creates it and every missing key
  // above it. False when it does not exist (and may not be created) or cannot be opened.
  // Raises ERegistryException when a key to create is beyond the registry's limits.
  bool OpenKey(std::string_view key, bool canCreate);
  // Opens an existing key for reading only and makes it current; false when it does not
  // exist or cannot be opened (no key is current then).
  bool OpenKeyReadOnly(std::string_view key);
  // Commits the current key's changes and closes it; no key is current afterwards.
  void CloseKey();
  // With no key open: when the store's file was replaced or removed under its name since
  // the store was opened (a restored copy), lets the old store go, so that the next
  // operation opens what has the name now. Costs one look at the file; the storages call
  // it at the start of a LoadAll, SaveAll and DeleteAll.
  void FollowReplacedStore();

  bool KeyExists(std::string_view key);
  // Deletes the key with every key and value below it; false when it does not exist or
  // cannot be deleted (a root key cannot).
  bool DeleteKey(std::string_view key);

  bool ValueExists(std::string_view name);
  // Removes the value from the current key; false when it is not there.
  bool DeleteValue(std::string_view name);
  // Fills `info` for the named value; false (and rdUnknown, 0) when it cannot be queried.
  bool GetDataInfo(std::string_view name, TRegDataInfo& info);
  TRegDataType GetDataType(std::string_view name);

  // Typed reads. ReadInteger needs a 32-bit number, ReadString a string or expandable
  // string (a missing value reads as empty), ReadFloat a binary value of 8 bytes.
  // Another type, or a missing value, raises ERegistryException.
  int32_t ReadInteger(std::string_view name);
  std::string ReadString(std::string_view name);
  double ReadFloat(std::string_view name);
  // Copies a binary (or other non-text, non-number) value's data into `buffer` and
  // returns its length; raises when the data is longer than `bufferSize`.
  int ReadBinaryData(std::string_view name, void* buffer, int bufferSize);

  // Typed writes: create or replace the value in the current key, which must have been
  // opened writable. WriteFloat stores the 8 bytes of the double as a binary value.
  void WriteInteger(std::string_view name, int32_t value);
  void WriteString(std::string_view name, std::string_view value);
  void WriteExpandString(std::string_view name, std::string_view value);
  void WriteFloat(std::string_view name, double value);
  void WriteBinaryData(std::string_view name, const void* buffer, int bufferSize);

  // Any value with its type code, as the registry holds it; for import and export.
  std::optional<TRegValue> ReadValue(std::string_view name);
  // A value of the current key as the store holds it, without a copy of its data.
  struct TValueView {
    TRegValueType Type = TRegValueType::rtNone;
    // Valid until the next operation on this registry object.
    std::string_view Data;
  };
  // Fills `value` with the named value of the current key; false when no key is current
  // or it has no such value (or the name cannot be a value name).
  bool PeekValue(std::string_view name, TValueView& value);
  void WriteValue(std::string_view name, const TRegValue& value);
  // Writes the value unless the current key holds the name in another data type: false
  // then, changing nothing. One step on the embedded store.
  bool WriteValueOfType(std::string_view name, const TRegValue& value);

  // Clear `list`, then fill it with the current key's sub-key names (alphabetical, ASCII
  // case ignored) or value names (in the order they were first written). Nothing when no
  // key is current.
  void GetKeyNames(TStrings& list);
  void GetValueNames(TStrings& list);

  // Runs `body` as one transaction of this object's changes where the store supports it
  // (the embedded store): committed together when `body` returns, all dropped when it
  // raises or the program dies on the way. The Windows registry has no such transaction
  // and keeps each change as it is made. No key is current before or after.
  template <class Body>
  void InOneTransaction(Body&& body) {
    BeginTransaction();
    try {
      body();
      CloseKey();
    } catch (...) {
      RollBackTransaction();
      throw;
    }
    CommitTransaction();
  }

 private:
  void BeginTransaction();
  void CommitTransaction();
  void RollBackTransaction() noexcept;
  // The path components of `key` resolved as described above, into `path` (emptied first).
  void Resolve(std::string_view key, std::vector<std::string>& path) const;
  std::vector<std::string> Resolve(std::string_view key) const;
  bool Open(std::string_view key, bool canCreate, bool readOnly);
  TRegistryKeyHandle& Writable(std::string_view name);
  // The value, or an ERegistryException "Failed to get data for '<name>'".
  TValueView Require(std::string_view name);
  TRegistryBackend& Backend();

  TRootKey rootKey_ = HKEY_CURRENT_USER;
  std::vector<std::string> currentPath_;
  // The path a key is being opened at; it becomes currentPath_ when the key opens, and the
  // two swap their buffers, so that opening key after key allocates no new path.
  std::vector<std::string> openingPath_;
  bool currentReadOnly_ = false;
  std::unique_ptr<TRegistryBackend> backend_;
  std::unique_ptr<TRegistryKeyHandle> current_;
};

}  // namespace nw
