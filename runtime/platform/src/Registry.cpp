// TRegistry: path resolution, name limits and typed values over the system's back-end.
#include "nw/platform/Registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "RegistryBackend.h"
#include "nw/platform/LittleEndian.h"

namespace nw {

namespace {

// A predefined root key with its name and the abbreviation the Windows tools accept for
// it (none for the two that they do not abbreviate).
struct RootKeyEntry {
  TRootKey key;
  const char* name;
  std::string_view abbreviation;
};

constexpr std::array<RootKeyEntry, 7> kRootKeys{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_USERS, "HKEY_USERS", "HKU"},
    {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA", ""},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA", ""},
}};

// Characters of UTF-8 text: every byte that is not a continuation byte starts one.
size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// A name for messages: long names are cut so that a message stays readable.
std::string Shown(std::string_view name) {
  constexpr size_t kShownLength = 60;
  if (name.size() <= kShownLength) return std::string(name);
  return std::string(name.substr(0, kShownLength)) + "...";
}

}  // namespace

std::string RegKeyPathProblem(const TRegKeyPath& path) {
  if (path.size() > MaxRegKeyDepth)
    return "Registry key path is deeper than " + std::to_string(MaxRegKeyDepth) + " levels";
  for (const std::string& name : path) {
    if (name.empty()) return "Registry key path contains an empty key name";
    if (name.find('\0') != std::string::npos)
      return "Registry key name '" + Shown(name) + "' contains a NUL character";
    // A name of no more bytes than the limit has no more characters either.
    if (name.size() > MaxRegKeyNameLength && CharacterCount(name) > MaxRegKeyNameLength)
      return "Registry key name '" + Shown(name) + "' is longer than " +
             std::to_string(MaxRegKeyNameLength) + " characters";
  }
  return {};
}

namespace {

// Whether `name` can be a value name: the check of RegValueNameProblem without its message,
// for the reads that only need to know.
bool UsableValueName(std::string_view name) {
  if (name.size() <= MaxRegValueNameLength && std::memchr(name.data(), 0, name.size()) == nullptr)
    return true;
  return RegValueNameProblem(name).empty();
}

}  // namespace

std::string RegValueNameProblem(std::string_view name) {
  // Most names are short and plain: no character count is needed for them.
  if (name.size() <= MaxRegValueNameLength && std::memchr(name.data(), 0, name.size()) == nullptr)
    return {};
  if (name.find('\0') != std::string_view::npos)
    return "Registry value name '" + Shown(name) + "' contains a NUL character";
  if (CharacterCount(name) > MaxRegValueNameLength)
    return "Registry value name '" + Shown(name) + "' is longer than " +
           std::to_string(MaxRegValueNameLength) + " characters";
  return {};
}

namespace {

[[noreturn]] void Raise(std::string message) { throw ERegistryException(std::move(message)); }

[[noreturn]] void RaiseInvalidType(std::string_view name) {
  Raise("Invalid data type for '" + Shown(name) + "'");
}

TRegDataType DataTypeOf(TRegValueType type) {
  switch (type) {
    case TRegValueType::rtSz:
      return TRegDataType::rdString;
    case TRegValueType::rtExpandSz:
      return TRegDataType::rdExpandString;
    case TRegValueType::rtDword:
      return TRegDataType::rdInteger;
    case TRegValueType::rtBinary:
      return TRegDataType::rdBinary;
    default:
      return TRegDataType::rdUnknown;
  }
}

}  // namespace

std::string RootKeyName(TRootKey rootKey) {
  for (const RootKeyEntry& entry : kRootKeys)
    if (entry.key == rootKey) return entry.name;
  return {};
}

std::optional<TRootKey> RootKeyFromName(std::string_view name) {
  for (const RootKeyEntry& entry : kRootKeys)
    if (name == entry.name) return entry.key;
  return std::nullopt;
}

std::optional<TRegKeyName> ParseRegKeyName(std::string_view text, TKeyTextKind kind) {
  const size_t slash = text.find('\\');
  const std::string_view root = text.substr(0, slash);
  TRegKeyName key;
  key.Path = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  for (const RootKeyEntry& entry : kRootKeys) {
    const bool match =
        kind == TKeyTextKind::ktRegFile
            ? SameTextAscii(root, entry.name)
            : root == entry.name || (!entry.abbreviation.empty() && root == entry.abbreviation);
    if (match) {
      key.RootKey = entry.key;
      return key;
    }
  }
  return std::nullopt;
}

std::string TypedRootKeyForms() {
  std::string names;
  std::string abbreviations;
  for (const RootKeyEntry& entry : kRootKeys) {
    names += (names.empty() ? "" : ", ") + std::string(entry.name);
    if (!entry.abbreviation.empty())
      abbreviations += (abbreviations.empty() ? "" : ", ") + std::string(entry.abbreviation);
  }
  return names + " or " + abbreviations;
}

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() {
  try {
    CloseKey();
  } catch (const ERegistryException&) {
    // A destructor cannot report the failed commit; CloseKey is the way to see it.
  }
}

void TRegistry::FollowReplacedStore() {
  if (backend_ && !current_) backend_->FollowReplacedStore();
}

TRegistryBackend& TRegistry::Backend() {
  if (!backend_) backend_ = CreateRegistryBackend();
  return *backend_;
}

void TRegistry::SetRootKey(TRootKey rootKey) {
  CloseKey();
  rootKey_ = rootKey;
}

std::string TRegistry::GetCurrentPath() const {
  std::string path;
  for (const std::string& name : currentPath_) {
    if (!path.empty()) path += '\\';
    path += name;
  }
  return path;
}

void TRegistry::Resolve(std::string_view key, TRegKeyPath& path) const {
  bool fromRoot = !key.empty() && key.front() == '\\';
  if (!fromRoot && current_)
    path = currentPath_;
  else
    path.clear();
  if (fromRoot) key.remove_prefix(1);
  if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  if (key.empty()) return;
  path.reserve(path.size() + size_t(std::count(key.begin(), key.end(), '\\')) + 1);
  size_t start = 0;
  while (true) {
    size_t end = key.find('\\', start);
    path.emplace_back(key.substr(start, end == std::string_view::npos ? key.npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::vector<std::string> TRegistry::Resolve(std::string_view key) const {
  TRegKeyPath path;
  Resolve(key, path);
  return path;
}

bool TRegistry::Open(std::string_view key, bool canCreate, bool readOnly) {
  Resolve(key, openingPath_);
  std::string problem = RegKeyPathProblem(openingPath_);
  CloseKey();
  if (!problem.empty()) {
    if (canCreate) Raise(problem + ": '" + Shown(key) + "'");
    return false;
  }
  current_ = Backend().OpenKey(rootKey_, openingPath_, canCreate, readOnly);
  if (!current_) return false;
  currentPath_.swap(openingPath_);
  currentReadOnly_ = readOnly;
  return true;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  return Open(key, canCreate, false);
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) { return Open(key, false, true); }

void TRegistry::CloseKey() {
  if (!current_) return;
  std::unique_ptr<TRegistryKeyHandle> closing = std::move(current_);
  currentPath_.clear();
  closing->Close();
}

bool TRegistry::KeyExists(std::string_view key) {
  TRegKeyPath path = Resolve(key);
  return RegKeyPathProblem(path).empty() && Backend().KeyExists(rootKey_, path);
}

bool TRegistry::DeleteKey(std::string_view key) {
  TRegKeyPath path = Resolve(key);
  if (path.empty() || !RegKeyPathProblem(path).empty()) return false;
  return Backend().DeleteKey(rootKey_, path);
}

std::optional<TRegValue> TRegistry::ReadValue(std::string_view name) {
  if (!current_ || !UsableValueName(name)) return std::nullopt;
  return current_->ReadValue(std::string(name));
}

bool TRegistry::ValueExists(std::string_view name) {
  return current_ && UsableValueName(name) && current_->HasValue(name);
}

bool TRegistry::DeleteValue(std::string_view name) {
  if (!current_ || currentReadOnly_ || !UsableValueName(name)) return false;
  return current_->DeleteValue(std::string(name));
}

bool TRegistry::GetDataInfo(std::string_view name, TRegDataInfo& info) {
  info = TRegDataInfo{};
  std::optional<TRegValue> value = ReadValue(name);
  if (!value) return false;
  info.RegData = DataTypeOf(value->Type);
  info.DataSize = uint32_t(value->Data.size());
  return true;
}

TRegDataType TRegistry::GetDataType(std::string_view name) {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

bool TRegistry::PeekValue(std::string_view name, TValueView& value) {
  return current_ && UsableValueName(name) && current_->PeekValue(name, value.Type, value.Data);
}

TRegistry::TValueView TRegistry::Require(std::string_view name) {
  TValueView value;
  if (!PeekValue(name, value)) Raise("Failed to get data for '" + Shown(name) + "'");
  return value;
}

int32_t TRegistry::ReadInteger(std::string_view name) {
  TValueView value = Require(name);
  if (value.Type != TRegValueType::rtDword || value.Data.size() != 4) RaiseInvalidType(name);
  return int32_t(uint32_t(FromLittleEndian(value.Data)));
}

std::string TRegistry::ReadString(std::string_view name) {
  TValueView value;
  if (!PeekValue(name, value)) return {};
  if (value.Type != TRegValueType::rtSz && value.Type != TRegValueType::rtExpandSz)
    RaiseInvalidType(name);
  return std::string(value.Data);
}

double TRegistry::ReadFloat(std::string_view name) {
  TValueView value = Require(name);
  double result = 0;
  if (value.Type != TRegValueType::rtBinary || value.Data.size() != sizeof result)
    RaiseInvalidType(name);
  std::memcpy(&result, value.Data.data(), sizeof result);
  return result;
}

int TRegistry::ReadBinaryData(std::string_view name, void* buffer, int bufferSize) {
  TValueView value = Require(name);
  TRegDataType type = DataTypeOf(value.Type);
  if (type != TRegDataType::rdBinary && type != TRegDataType::rdUnknown) RaiseInvalidType(name);
  if (bufferSize < 0 || value.Data.size() > size_t(bufferSize))
    Raise("Data of '" + Shown(name) + "' is " + std::to_string(value.Data.size()) +
          " bytes long and does not fit in " + std::to_string(bufferSize) + " bytes");
  if (!value.Data.empty()) std::memcpy(buffer, value.Data.data(), value.Data.size());
  return int(value.Data.size());
}

TRegistryKeyHandle& TRegistry::Writable(std::string_view name) {
  if (!current_ || currentReadOnly_) Raise("Failed to set data for '" + Shown(name) + "'");
  if (!UsableValueName(name)) Raise(RegValueNameProblem(name));
  return *current_;
}

void TRegistry::WriteValue(std::string_view name, const TRegValue& value) {
  Writable(name).WriteValue(std::string(name), value);
}

bool TRegistry::WriteValueOfType(std::string_view name, const TRegValue& value) {
  return Writable(name).WriteValueOfType(std::string(name), value);
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  WriteValue(name, {TRegValueType::rtDword, LittleEndianBytes(uint32_t(value), 4)});
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  WriteValue(name, {TRegValueType::rtSz, std::string(value)});
}

void TRegistry::WriteExpandString(std::string_view name, std::string_view value) {
  WriteValue(name, {TRegValueType::rtExpandSz, std::string(value)});
}

void TRegistry::WriteFloat(std::string_view name, double value) {
  WriteBinaryData(name, &value, sizeof value);
}

void TRegistry::WriteBinaryData(std::string_view name, const void* buffer, int bufferSize) {
  if (bufferSize < 0) Raise("Failed to set data for '" + Shown(name) + "'");
  WriteValue(name, {TRegValueType::rtBinary,
                    std::string(static_cast<const char*>(buffer), size_t(bufferSize))});
}

void TRegistry::BeginTransaction() {
  CloseKey();
  Backend().BeginTransaction();
}

void TRegistry::CommitTransaction() { Backend().EndTransaction(true); }

void TRegistry::RollBackTransaction() noexcept {
  // The open key's handle goes first; inside the transaction its close commits nothing.
  current_.reset();
  currentPath_.clear();
  try {
    Backend().EndTransaction(false);
  } catch (...) {
    // The caller sees the exception that ended the transaction, not this one.
  }
}

void TRegistry::GetKeyNames(TStrings& list) {
  list.Clear();
  if (!current_) return;
  for (const std::string& name : current_->KeyNames()) list.Add(name);
}

void TRegistry::GetValueNames(TStrings& list) {
  list.Clear();
  if (!current_) return;
  for (const std::string& name : current_->ValueNames()) list.Add(name);
}

}  // namespace nw
