// The contract between TRegistry and the store behind it. TRegistry resolves paths, checks
// names against the registry's limits and converts typed values; a back-end only keeps
// keys and raw values. Exactly one back-end is compiled per system: RegistryWin32.cpp on
// Windows, RegistrySqlite.cpp everywhere else; each defines CreateRegistryBackend.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nw/platform/Registry.h"

namespace nw {

// A key path below a root key, one name per level; empty for the root key itself.
using TRegKeyPath = std::vector<std::string>;

// One open key. Values written through it are committed together by Close; destroying an
// open handle commits too but cannot report a failure. Owned by TRegistry, which destroys
// it before the back-end that made it.
class TRegistryKeyHandle {
 public:
  virtual ~TRegistryKeyHandle() = default;

  // The named value, or none when the key has no such value.
  virtual std::optional<TRegValue> ReadValue(const std::string& name) = 0;
  // Whether the key has the named value; a back-end may answer it without copying the data.
  virtual bool HasValue(std::string_view name) { return ReadValue(std::string(name)).has_value(); }
  // The named value's type and data, without a copy where the back-end can: `data` stays
  // valid until the next call on this handle. False when the key has no such value.
  virtual bool PeekValue(std::string_view name, TRegValueType& type, std::string_view& data) {
    peeked_ = ReadValue(std::string(name));
    if (!peeked_) return false;
    type = peeked_->Type;
    data = peeked_->Data;
    return true;
  }
  // Creates or replaces the value; a replaced value keeps its place in the value order.
  virtual void WriteValue(const std::string& name, const TRegValue& value) = 0;
  // Creates the value, or replaces one of the same data type; false, changing nothing, when
  // the key holds the name in another data type.
  virtual bool WriteValueOfType(const std::string& name, const TRegValue& value) {
    TRegValueType type;
    std::string_view data;
    if (PeekValue(name, type, data) && type != value.Type) return false;
    WriteValue(name, value);
    return true;
  }
  virtual bool DeleteValue(const std::string& name) = 0;
  // Sub-key names in alphabetical order ignoring ASCII case; value names in the order in
  // which they were first written.
  virtual std::vector<std::string> KeyNames() = 0;
  virtual std::vector<std::string> ValueNames() = 0;
  // Commits and closes; raises ERegistryException when the changes cannot be kept.
  virtual void Close() = 0;

 private:
  std::optional<TRegValue> peeked_;  // what the default PeekValue hands out
};

// A registry store. Names passed in are already checked against the registry's limits.
// REQUIRES: at most one key handle of a back-end is open at a time.
class TRegistryBackend {
 public:
  virtual ~TRegistryBackend() = default;

  // Opens the key, creating missing levels when `create`; null when the key does not exist
  // (and is not to be created) or cannot be opened. The caller owns the handle.
  virtual std::unique_ptr<TRegistryKeyHandle> OpenKey(TRootKey root, const TRegKeyPath& path,
                                                      bool create, bool readOnly) = 0;
  virtual bool KeyExists(TRootKey root, const TRegKeyPath& path) = 0;
  // Deletes the key and everything below it; false when it does not exist or is a root key.
  virtual bool DeleteKey(TRootKey root, const TRegKeyPath& path) = 0;

  // Between these, every change is part of one transaction, which EndTransaction commits
  // or (with commit false) drops. A store without transactions keeps each change at once.
  // REQUIRES: no key handle is open at either call; transactions do not nest.
  virtual void BeginTransaction() {}
  virtual void EndTransaction(bool /*commit*/) {}
  // See TRegistry::FollowReplacedStore. REQUIRES: no key handle is open.
  virtual void FollowReplacedStore() {}
};

// The back-end of this system. The caller owns it.
std::unique_ptr<TRegistryBackend> CreateRegistryBackend();

}  // namespace nw
