// The registry store off Windows: an SQLite database that keeps the registry's model.
//
// The file is $NWSETTINGS_REGISTRY, else $XDG_CONFIG_HOME/nwsettings/registry.db, else
// ~/.config/nwsettings/registry.db; missing folders are made with mode 0700 and the file
// with mode 0600. The database runs in WAL mode with a busy timeout, so several processes
// can share it; each open key is one transaction, committed when the key is closed, unless
// BeginTransaction groups many keys into one. A file the user may not write is opened for
// reading only.
//
// Layout: reg_keys holds every key (root keys are rows with parent 0, named after the
// predefined key) and reg_values every value. Both keep a name as written and its ASCII
// upper-case fold; the fold is what names are matched and sub-keys are sorted by.
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "RegistryBackend.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/NameIndex.h"

namespace nw {

namespace {

// "NWRG": marks a database as a registry store.
constexpr int32_t kApplicationId = 0x4E575247;
constexpr int32_t kSchemaVersion = 1;
// Waiting time for another process's write transaction, in milliseconds.
constexpr int kBusyTimeoutMs = 60000;

constexpr const char* kSchema =
    "CREATE TABLE reg_keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE reg_values("
    "  id INTEGER PRIMARY KEY,"
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, fold));";

// The cached statements; their texts are in kStatementSql, in the same order.
enum StatementId {
  kFindChild,
  kInsertKey,
  kKeyNames,
  kReadValue,
  kWriteValue,
  kWriteValueOfType,
  kDeleteValue,
  kValueNames,
  kAllValues,
  kChildIds,
  kSubtreeContains,
  kDeleteSubtreeValues,
  kDeleteSubtreeKeys,
  kBegin,
  kBeginImmediate,
  kCommit,
  kStatementCount
};

#define NW_SUBTREE                                  \
  "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL " \
  "SELECT k.id FROM reg_keys k JOIN sub ON k.parent = sub.id) "

constexpr std::array<const char*, kStatementCount> kStatementSql{
    "SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2",
    "INSERT INTO reg_keys(parent, name, fold) VALUES(?1, ?2, ?3)",
    "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY fold",
    "SELECT type, data FROM reg_values WHERE key = ?1 AND fold = ?2",
    "INSERT INTO reg_values(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "INSERT INTO reg_values(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET data = excluded.data "
    "WHERE reg_values.type = excluded.type",
    "DELETE FROM reg_values WHERE key = ?1 AND fold = ?2",
    "SELECT name FROM reg_values WHERE key = ?1 ORDER BY id",
    "SELECT name, type, data FROM reg_values WHERE key = ?1",
    "SELECT id, fold FROM reg_keys WHERE parent = ?1 LIMIT 65536",
    NW_SUBTREE "SELECT 1 FROM sub WHERE id = ?2",
    NW_SUBTREE "DELETE FROM reg_values WHERE key IN sub",
    NW_SUBTREE "DELETE FROM reg_keys WHERE id IN sub",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
};

#undef NW_SUBTREE

[[noreturn]] void Raise(std::string message) { throw ERegistryException(std::move(message)); }

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  Raise("Registry database: no home directory to keep it in (set NWSETTINGS_REGISTRY)");
}

std::string DatabaseFileName() {
  if (const char* file = std::getenv("NWSETTINGS_REGISTRY"); file && *file) return file;
  if (const std::string& portable = PortableConfigDir(); !portable.empty())
    return portable + "/nwsettings/registry.db";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && *config == '/' ? std::string(config) : HomeDirectory() + "/.config";
  return base + "/nwsettings/registry.db";
}

// Makes every missing folder above `file` with mode 0700; existing ones are left as they are.
void MakeFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      Raise("Registry database '" + file + "': cannot make the folder '" + folder +
            "': " + std::strerror(errno));
  }
}

// Creates the file with mode 0600 when it is missing, so SQLite never makes it wider
// (its WAL and shared-memory files take the database file's mode).
void CreateFileIfMissing(const std::string& file) {
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) Raise("Registry database '" + file + "' cannot be opened: " + std::strerror(errno));
  close(fd);
}

// Whether no process has the database open: it has neither a shared-memory file nor a WAL
// file with anything in it.
bool IsClosedWalDatabase(const std::string& file) {
  struct stat info {};
  if (stat((file + "-shm").c_str(), &info) == 0) return false;
  return stat((file + "-wal").c_str(), &info) != 0 || info.st_size == 0;
}

// The path as the path part of an SQLite file URI: every byte but letters, digits and
// "/._-~" percent-encoded.
std::string UriPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The values of a key opened for reading, as one query gave them: their names and data one
// after the other in one text. Keys of groups of one class are asked for the same names in
// the same order, so the snapshot remembers which of its values each lookup of the last key
// found and tries the value at that place first; only a lookup that this guess does not
// answer builds the index of names' hashes (ASCII case ignored) and looks the name up
// there. The connection keeps one and lends it to the key
// it has open for reading, so that its buffers serve key after key.
class TValueSnapshot {
 public:
  struct TEntry {
    TRegValueType type;
    size_t nameAt, nameSize, dataAt, dataSize;
  };

  // Empties it for the next key, keeping its buffers and what the last key's lookups found.
  void Clear() noexcept {
    if (!found_.empty()) std::swap(guesses_, found_);
    found_.clear();
    text_.clear();
    entries_.clear();
    index_.Clear();
  }
  void Add(std::string_view name, TRegValueType type, std::string_view data) {
    TEntry entry{type, text_.size(), name.size(), 0, data.size()};
    text_.append(name);
    entry.dataAt = text_.size();
    text_.append(data);
    entries_.push_back(entry);
  }
  // The value of that name (ASCII case ignored), or null.
  const TEntry* Find(std::string_view name) {
    const size_t ask = found_.size();
    if (ask < guesses_.size() && guesses_[ask] < entries_.size()) {
      const TEntry& guess = entries_[guesses_[ask]];
      std::string_view stored = Name(guess);
      if (stored == name || SameTextAscii(stored, name)) {
        found_.push_back(guesses_[ask]);
        return &guess;
      }
    }
    const size_t index = Lookup(name);
    found_.push_back(uint32_t(index));
    return index < entries_.size() ? &entries_[index] : nullptr;
  }
  std::string_view Name(const TEntry& e) const { return {text_.data() + e.nameAt, e.nameSize}; }
  std::string_view Data(const TEntry& e) const { return {text_.data() + e.dataAt, e.dataSize}; }

 private:
  // The index of the entry of that name in the index of names, built at the first lookup
  // that needs it; entries_.size() when there is none. Every stored fold is the fold of its
  // name, so names are matched by folding them.
  size_t Lookup(std::string_view name) {
    if (entries_.empty()) return 0;
    if (index_.Empty()) {
      index_.Reserve(entries_.size());
      for (size_t i = 0; i < entries_.size(); ++i)
        index_.Add(uint32_t(HashTextAscii(Name(entries_[i]))), uint32_t(i));
    }
    const int64_t found = index_.Any(uint32_t(HashTextAscii(name)), [&](uint32_t i) {
      std::string_view stored = Name(entries_[i]);
      return stored == name || SameTextAscii(stored, name);
    });
    return found < 0 ? entries_.size() : size_t(found);
  }

  std::string text_;
  std::vector<TEntry> entries_;
  // For each lookup of the last key and of this one, in the order they came, the index of
  // the entry it found (an index past the entries when it found none).
  std::vector<uint32_t> guesses_, found_;
  TNameIndex index_;  // of the entries' names; empty until a lookup needs it
};

class TSqliteKeyHandle;

// A lock met while a connection starts up; the start-up is tried again.
struct TStartupBusy : ERegistryException {
  using ERegistryException::ERegistryException;
};

// One connection to the registry database, with its cached statements and the state of
// its transaction. Owns the connection; key handles borrow it.
class TSqliteRegistry final : public TRegistryBackend {
 public:
  TSqliteRegistry();
  ~TSqliteRegistry() override;

  std::unique_ptr<TRegistryKeyHandle> OpenKey(TRootKey root, const TRegKeyPath& path, bool create,
                                              bool readOnly) override;
  bool KeyExists(TRootKey root, const TRegKeyPath& path) override;
  bool DeleteKey(TRootKey root, const TRegKeyPath& path) override;
  void BeginTransaction() override;
  void FollowReplacedStore() override;
  void EndTransaction(bool commit) override;

  // Binds, steps and resets one cached statement.
  class TQuery {
   public:
    TQuery(TSqliteRegistry& owner, StatementId id) : owner_(owner), stmt_(owner.Statement(id)) {}
    ~TQuery() {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
    TQuery& Bind(int index, int64_t value) {
      Check(sqlite3_bind_int64(stmt_, index, value));
      return *this;
    }
    TQuery& BindText(int index, std::string_view text) {
      Check(sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
      return *this;
    }
    TQuery& BindBlob(int index, std::string_view bytes) {
      Check(sqlite3_bind_blob(stmt_, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT));
      return *this;
    }
    // Bind without a copy. REQUIRES: the bytes outlive this query (it resets when it goes).
    TQuery& BindTextInPlace(int index, std::string_view text) {
      Check(sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_STATIC));
      return *this;
    }
    TQuery& BindBlobInPlace(int index, std::string_view bytes) {
      Check(sqlite3_bind_blob(stmt_, index, bytes.data(), int(bytes.size()), SQLITE_STATIC));
      return *this;
    }
    // True while a row is there.
    bool Step() {
      int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_ROW) return true;
      if (rc != SQLITE_DONE) owner_.Fail(rc);
      return false;
    }
    int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string Bytes(int column) { return std::string(View(column)); }
    // The column's bytes, valid until the next step.
    std::string_view View(int column) {
      const void* data = sqlite3_column_blob(stmt_, column);
      int size = sqlite3_column_bytes(stmt_, column);
      return data ? std::string_view(static_cast<const char*>(data), size_t(size))
                  : std::string_view();
    }

   private:
    void Check(int rc) {
      if (rc != SQLITE_OK) owner_.Fail(rc);
    }
    TSqliteRegistry& owner_;
    sqlite3_stmt* stmt_;
  };

  [[noreturn]] void Fail(int rc) const;
  // The cached statement, prepared at its first use.
  sqlite3_stmt* Statement(StatementId id);
  void Exec(const char* sql);
  void Commit();
  // Runs the work of a key deletion inside a write transaction: the open key's one, or one
  // of its own.
  template <class Work>
  auto InWriteTransaction(Work work);

  // The id of the root key's row, or 0 when the store has none for it.
  int64_t RootId(TRootKey root);
  // The key's id, or 0 when it does not exist; creates missing levels when `create`.
  int64_t FindKey(TRootKey root, const TRegKeyPath& path, bool create);
  // Ends the open transaction, dropping its changes.
  void RollBack() noexcept;
  // How a walk down a key path uses the cache of key paths: not at all; filling it from the
  // root; or going on from cached levels, which it first checks (none when they are stale).
  enum class TCacheUse { none, fill, check };
  // The id of `path`, found (or made, with `create`) level by level from level `from` on,
  // whose parent is `id`; 0 when a level does not exist; none when the cached levels it
  // was to check are stale.
  std::optional<int64_t> WalkKeyPath(TRootKey root, int64_t id, const TRegKeyPath& path,
                                     size_t from, bool create, TCacheUse use);
  // The id of the key at `path` taken from the sub-keys of its parent that the cache holds,
  // with the key's values read into the snapshot; 0 when the cache cannot tell it or no
  // longer holds. REQUIRES: a read transaction that has read nothing yet.
  int64_t CachedKeyWithValues(TRootKey root, const TRegKeyPath& path);
  // Once two keys below the same parent have been found in turn, reads that parent's
  // sub-keys into the cache, so that the ones after them need no query of their own.
  void NoteParentOf(const TRegKeyPath& path);
  // Reads the values of the key into the snapshot and returns it.
  TValueSnapshot& ReadValues(int64_t id);
  // The database's data version, or none when SQLite cannot tell it.
  std::optional<unsigned> DataVersion();
  void ForgetKeyPaths() noexcept;

  void Forget(TSqliteKeyHandle* handle) {
    if (open_ == handle) open_ = nullptr;
  }
  // The snapshot for the open key, emptied. REQUIRES: only the open key uses it.
  TValueSnapshot& LendSnapshot() noexcept {
    snapshot_.Clear();
    return snapshot_;
  }

 private:
  enum class TTransaction { none, read, write };
  friend class TSqliteKeyHandle;

  // Makes sure a database is open: the store's file, or, while the file does not exist and
  // nothing is to be written, an empty store in memory, so that reading never creates it.
  void EnsureOpen(bool forWrite);
  void OpenDatabase();
  void CheckSchema();
  void CheckSchemaObjects();
  void InsertRootKeys();
  void CloseDatabase() noexcept;

  std::string file_;
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, kStatementCount> statements_{};
  std::map<TRootKey, int64_t> rootIds_;  // read at their first use
  // The ids of the levels of the key path found last, and the data version of the database
  // (SQLITE_FCNTL_DATA_VERSION, which every commit of any connection changes) they hold
  // for, counting this connection's own changes of the open transaction. A key path that
  // begins with the same levels takes their ids from here once its first level has been
  // read in the transaction and the version is still the same, instead of one query per
  // level. Dropped when a key is deleted or a transaction is rolled back.
  //
  // It also keeps the ids of the sub-keys of one key by their folds (`children`, of the key
  // `childrenOf`, read at the data version `childrenVersion`), read once keys below that
  // key are opened one after the other, as a load of a tree does: a sibling opened for
  // reading then needs no query of its own while the version is still the same. Its values
  // are then the first read of the transaction, and the data version after it tells whether
  // the id still names that key.
  struct TKeyPathCache {
    bool valid = false;
    bool seenInTransaction = false;  // found or checked in the open transaction
    TRootKey root = 0;
    unsigned version = 0;
    std::vector<std::string> folds;
    std::vector<int64_t> ids;
    int64_t lastParent = 0;  // of the key found last
    int64_t childrenOf = 0;  // 0 when `children` holds nothing
    unsigned childrenVersion = 0;
    std::unordered_map<std::string, int64_t, TAsciiCaseHash, TAsciiCaseEqual> children;
  };
  TKeyPathCache keyCache_;
  TTransaction transaction_ = TTransaction::none;
  TSqliteKeyHandle* open_ = nullptr;
  TValueSnapshot snapshot_;  // lent to the key open for reading
  int64_t valuesOf_ = 0;     // the key whose values CachedKeyWithValues read into snapshot_
  bool startingUp_ = false;
  bool inMemory_ = false;
  bool grouped_ = false;       // inside BeginTransaction: keys open and close within it
  bool readOnlyFile_ = false;  // the user may not write the file
  struct stat openedFile_ {};  // the device and inode of the file that db_ has open
};

// One open key: a key id inside the connection's open transaction. A key opened for
// reading reads all its values at the first value read and answers from them, since its
// transaction sees no other change.
class TSqliteKeyHandle final : public TRegistryKeyHandle {
 public:
  TSqliteKeyHandle(TSqliteRegistry& owner, int64_t id, bool readOnly)
      : owner_(owner), id_(id), readOnly_(readOnly) {
    owner_.open_ = this;
  }
  ~TSqliteKeyHandle() override {
    if (closed_) return;
    try {
      Close();
    } catch (const ERegistryException&) {
      // The owner calls Close when it wants to know; a destructor cannot report.
    }
  }

  std::optional<TRegValue> ReadValue(const std::string& name) override {
    if (deleted_) return std::nullopt;
    if (readOnly_) {
      const TValueSnapshot::TEntry* found = FindInSnapshot(name);
      if (!found) return std::nullopt;
      return TRegValue{found->type, std::string(snapshot_->Data(*found))};
    }
    TSqliteRegistry::TQuery query(owner_, kReadValue);
    query.Bind(1, id_).BindText(2, UpperCaseAscii(name));
    if (!query.Step()) return std::nullopt;
    return TRegValue{TRegValueType(uint32_t(query.Int(0))), query.Bytes(1)};
  }

  void WriteValue(const std::string& name, const TRegValue& value) override {
    Write(kWriteValue, name, value);
  }

  // One statement: the insert, or the update when the stored type is the same.
  bool WriteValueOfType(const std::string& name, const TRegValue& value) override {
    Write(kWriteValueOfType, name, value);
    return sqlite3_changes(owner_.db_) > 0;
  }

  bool DeleteValue(const std::string& name) override {
    if (deleted_) return false;
    TSqliteRegistry::TQuery query(owner_, kDeleteValue);
    query.Bind(1, id_).BindText(2, UpperCaseAscii(name));
    query.Step();
    return sqlite3_changes(owner_.db_) > 0;
  }

  std::vector<std::string> KeyNames() override { return Names(kKeyNames); }
  bool HasValue(std::string_view name) override {
    if (readOnly_ && !deleted_) return FindInSnapshot(name) != nullptr;
    return ReadValue(std::string(name)).has_value();
  }

  bool PeekValue(std::string_view name, TRegValueType& type, std::string_view& data) override {
    if (!readOnly_ || deleted_) return TRegistryKeyHandle::PeekValue(name, type, data);
    const TValueSnapshot::TEntry* found = FindInSnapshot(name);
    if (!found) return false;
    type = found->type;
    data = snapshot_->Data(*found);
    return true;
  }

  // A key opened for reading lists its names from the same read transaction as its
  // snapshot, so both show the same values.
  std::vector<std::string> ValueNames() override { return Names(kValueNames); }

  void Close() override {
    closed_ = true;
    owner_.Forget(this);
    owner_.Commit();
  }

  int64_t Id() const noexcept { return id_; }
  // Takes the key's values as the owner has just read them. REQUIRES: opened for reading.
  void TakeSnapshot(TValueSnapshot& snapshot) noexcept { snapshot_ = &snapshot; }
  void MarkDeleted() noexcept { deleted_ = true; }

 private:
  void Write(StatementId statement, const std::string& name, const TRegValue& value) {
    if (deleted_) Raise("Failed to set data for '" + name + "': its key has been deleted");
    const std::string fold = UpperCaseAscii(name);
    TSqliteRegistry::TQuery query(owner_, statement);
    query.Bind(1, id_).BindTextInPlace(2, name).BindTextInPlace(3, fold);
    query.Bind(4, int64_t(value.Type)).BindBlobInPlace(5, value.Data);
    query.Step();
  }

  std::vector<std::string> Names(StatementId id) {
    std::vector<std::string> names;
    if (deleted_) return names;
    TSqliteRegistry::TQuery query(owner_, id);
    query.Bind(1, id_);
    while (query.Step()) names.push_back(query.Bytes(0));
    return names;
  }

  // The key's values, read at the first use.
  TValueSnapshot& Snapshot() {
    if (!snapshot_) snapshot_ = &owner_.ReadValues(id_);
    return *snapshot_;
  }

  // The snapshot's value of that name (ASCII case ignored), or null. A load asks whether
  // a value is there and then reads it, so the last value found is tried first.
  const TValueSnapshot::TEntry* FindInSnapshot(std::string_view name) {
    TValueSnapshot& snapshot = Snapshot();
    // Only the same name text is worth comparing: a name at another place is most likely
    // another setting's.
    if (lastFound_ && name.data() == lastName_ && snapshot.Name(*lastFound_) == name)
      return lastFound_;
    const TValueSnapshot::TEntry* found = snapshot.Find(name);
    if (found) {
      lastFound_ = found;
      lastName_ = name.data();
    }
    return found;
  }

  TSqliteRegistry& owner_;
  int64_t id_;
  bool readOnly_;
  TValueSnapshot* snapshot_ = nullptr;                 // the owner's, once read
  const TValueSnapshot::TEntry* lastFound_ = nullptr;  // in snapshot_
  const char* lastName_ = nullptr;                     // where its name was asked from
  bool deleted_ = false;
  bool closed_ = false;
};

TSqliteRegistry::TSqliteRegistry() : file_(DatabaseFileName()) {
  // A store's file is opened and checked at once, so that a damaged or foreign file shows
  // at the first use of the registry. Without one, nothing is opened until an operation
  // needs it: a write makes the file, a read takes the empty store in memory.
  struct stat info {};
  if (stat(file_.c_str(), &info) != 0) return;
  try {
    EnsureOpen(false);
  } catch (...) {
    CloseDatabase();
    throw;
  }
}

TSqliteRegistry::~TSqliteRegistry() { CloseDatabase(); }

void TSqliteRegistry::CloseDatabase() noexcept {
  for (sqlite3_stmt*& stmt : statements_) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void TSqliteRegistry::Fail(int rc) const {
  std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY && startingUp_)
    throw TStartupBusy("Registry database '" + file_ + "': " + reason);
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
    Raise("Registry database '" + file_ + "' is damaged or is not a registry database (" + reason +
          ")");
  Raise("Registry database '" + file_ + "': " + reason);
}

sqlite3_stmt* TSqliteRegistry::Statement(StatementId id) {
  if (!statements_[id]) {
    int rc = sqlite3_prepare_v3(db_, kStatementSql[id], -1, SQLITE_PREPARE_PERSISTENT,
                                &statements_[id], nullptr);
    if (rc != SQLITE_OK) Fail(rc);
  }
  return statements_[id];
}

void TSqliteRegistry::Exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
}

void TSqliteRegistry::EnsureOpen(bool forWrite) {
  if (db_ && !inMemory_) return;
  struct stat info {};
  const bool fileExists = stat(file_.c_str(), &info) == 0;
  if (db_) {
    // The empty store in memory serves until the file appears or a write needs it; it is
    // never swapped under an open key.
    if ((!forWrite && !fileExists) || open_) return;
    CloseDatabase();
  }
  inMemory_ = !forWrite && !fileExists;
  OpenDatabase();
}

void TSqliteRegistry::FollowReplacedStore() {
  if (!db_ || inMemory_ || open_ || transaction_ != TTransaction::none || grouped_) return;
  struct stat info {};
  if (stat(file_.c_str(), &info) == 0 && info.st_dev == openedFile_.st_dev &&
      info.st_ino == openedFile_.st_ino)
    return;
  // The old store's write-ahead log still has the store's name beside it, and SQLite
  // keeps it when it closes a moved database: emptied first, it cannot be read as part of
  // the new store. The next operation opens what has the name now.
  sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  CloseDatabase();
}

void TSqliteRegistry::OpenDatabase() {
  rootIds_.clear();
  ForgetKeyPaths();
  if (!inMemory_) {
    struct stat info {};
    if (stat(file_.c_str(), &info) != 0) {
      MakeFolders(file_);
      CreateFileIfMissing(file_);
    }
  }
  // A store the user may read but not write is opened for reading only, so that reading
  // it needs no write access; writes then fail with SQLite's "readonly database".
  readOnlyFile_ = !inMemory_ && access(file_.c_str(), W_OK) != 0;
  std::string name = inMemory_ ? ":memory:" : file_;
  int flags = (readOnlyFile_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  if (readOnlyFile_ && IsClosedWalDatabase(file_)) {
    // Without its shared-memory file SQLite can read a WAL database only as an immutable
    // file; with no WAL file left, the database file holds every committed change.
    name = "file:" + UriPath(file_) + "?immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  openedFile_ = {};
  if (!inMemory_) stat(file_.c_str(), &openedFile_);
  sqlite3_extended_result_codes(db_, 1);
  // Nothing the file holds may change what this program's statements do: no writes to the
  // schema behind SQLite's back, no functions called from the schema, no triggers or views.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr));
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, static_cast<int*>(nullptr));
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, static_cast<int*>(nullptr));
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, static_cast<int*>(nullptr));
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A setting of this connection only: commits in WAL mode survive a crash of the program
  // without waiting for the disk; only a crash of the whole system may lose the last ones.
  Exec("PRAGMA synchronous = NORMAL");

  // Changing the journal mode and creating the tables take locks that SQLite does not wait
  // for when another process is starting up at the same moment; those steps are retried.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  startingUp_ = true;
  while (true) {
    try {
      CheckSchema();
      break;
    } catch (const TStartupBusy&) {
      if (std::chrono::steady_clock::now() > deadline) {
        startingUp_ = false;
        throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  startingUp_ = false;
}

// A root key is the row with parent 0 named (and folded) after the predefined key. Its id
// never changes, since root keys cannot be deleted.
int64_t TSqliteRegistry::RootId(TRootKey root) {
  if (auto known = rootIds_.find(root); known != rootIds_.end()) return known->second;
  const std::string name = RootKeyName(root);
  if (name.empty()) return 0;
  TQuery find(*this, kFindChild);
  find.Bind(1, 0).BindTextInPlace(2, name);
  if (!find.Step()) return 0;
  return rootIds_[root] = find.Int(0);
}

// Reads the integers of the first row of `sql` into `values` (zeros when there is none).
template <size_t N>
std::array<int64_t, N> QueryInts(TSqliteRegistry& owner, sqlite3* db, const char* sql) {
  std::array<int64_t, N> values{};
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) owner.Fail(rc);
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW)
    for (size_t i = 0; i < N; ++i) values[i] = sqlite3_column_int64(stmt, int(i));
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) owner.Fail(rc);
  return values;
}

// One row per predefined root key, named after it.
void TSqliteRegistry::InsertRootKeys() {
  sqlite3_stmt* insert = nullptr;
  int rc = sqlite3_prepare_v2(db_, "INSERT INTO reg_keys(parent, name, fold) VALUES(0, ?1, ?1)", -1,
                              &insert, nullptr);
  for (TRootKey key = HKEY_CLASSES_ROOT; rc == SQLITE_OK && key <= HKEY_DYN_DATA; ++key) {
    std::string name = RootKeyName(key);
    sqlite3_bind_text(insert, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(insert);
    if (rc == SQLITE_DONE) rc = sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (rc != SQLITE_OK) Fail(rc);
}

// Accepts a registry database of this version, turns an empty file into one, and refuses
// everything else, so a foreign database is never written to.
void TSqliteRegistry::CheckSchema() {
  // One statement, so that both come from the same state of the file.
  auto kind = [&] {
    auto [applicationId, objects] =
        QueryInts<2>(*this, db_,
                     "SELECT (SELECT application_id FROM pragma_application_id),"
                     "       (SELECT count(*) FROM sqlite_master)");
    return std::pair(applicationId, objects);
  };
  auto [applicationId, objects] = kind();
  if (applicationId != kApplicationId && objects != 0)
    Raise("Registry database '" + file_ + "' is not a registry database: it holds other data");
  if (readOnlyFile_) {
    if (applicationId != kApplicationId)
      Raise("Registry database '" + file_ + "' is empty and cannot be written");
  } else {
    Exec("PRAGMA journal_mode = WAL");
  }
  if (applicationId == 0 && objects == 0) {
    Exec("BEGIN IMMEDIATE");
    try {
      std::tie(applicationId, objects) = kind();
      if (applicationId == 0 && objects == 0) {
        Exec(kSchema);
        InsertRootKeys();
        Exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        applicationId = kApplicationId;
      }
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  if (applicationId != kApplicationId)
    Raise("Registry database '" + file_ + "' is not a registry database: it holds other data");
  int64_t version = QueryInts<1>(*this, db_, "PRAGMA user_version")[0];
  if (version != kSchemaVersion)
    Raise("Registry database '" + file_ + "' has format version " + std::to_string(version) +
          ", which this program does not know");
  CheckSchemaObjects();
}

// A store handed in from elsewhere could hold a trigger that runs inside this program's
// writes, a view or a table of its own: only the objects this program makes pass, the two
// tables as it creates them and the indexes of their UNIQUE constraints, beside SQLite's own
// tables (sqlite_sequence, sqlite_stat1 ...).
void TSqliteRegistry::CheckSchemaObjects() {
  std::string_view schema(kSchema);
  std::vector<std::string_view> tables;  // the CREATE TABLE texts, as SQLite keeps them
  for (size_t start = 0, end; (end = schema.find(';', start)) != schema.npos; start = end + 1)
    tables.push_back(schema.substr(start, end - start));
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT type, name, sql FROM sqlite_master", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  std::string stranger;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto text = [&](int column) {
      const unsigned char* value = sqlite3_column_text(stmt, column);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    const std::string type = text(0), name = text(1), sql = text(2);
    const bool own =
        (type == "table" && name.starts_with("sqlite_")) ||
        (type == "table" && ((name == "reg_keys" && sql == tables[0]) ||
                             (name == "reg_values" && sql == tables[1]))) ||
        (type == "index" && sqlite3_column_text(stmt, 2) == nullptr &&
         (name == "sqlite_autoindex_reg_keys_1" || name == "sqlite_autoindex_reg_values_1"));
    if (!own) {
      stranger = type + " '" + name + "'";
      break;
    }
  }
  sqlite3_finalize(stmt);
  if (!stranger.empty())
    Raise("Registry database '" + file_ + "' is refused: it holds the " + stranger +
          ", which this program does not make");
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
}

void TSqliteRegistry::Commit() {
  if (grouped_ || transaction_ == TTransaction::none) return;
  transaction_ = TTransaction::none;
  if (sqlite3_get_autocommit(db_)) {
    ForgetKeyPaths();
    Raise("Registry database '" + file_ + "': the changes were lost after an earlier failure");
  }
  sqlite3_stmt* commit = nullptr;
  try {
    commit = Statement(kCommit);
  } catch (const ERegistryException&) {
    RollBack();
    throw;
  }
  int rc = sqlite3_step(commit);
  sqlite3_reset(commit);
  if (rc != SQLITE_DONE) {
    std::string reason = sqlite3_errmsg(db_);
    RollBack();
    Raise("Registry database '" + file_ + "': the changes could not be committed (" + reason + ")");
  }
  // The cached key paths were found in this transaction, whose own commit is the one
  // change since: they hold for the version it made.
  if (keyCache_.valid && keyCache_.seenInTransaction) {
    // Sub-keys read for the version before hold after it too: this connection deletes no
    // key without forgetting them.
    const bool childrenHeld = keyCache_.childrenVersion == keyCache_.version;
    std::optional<unsigned> version = DataVersion();
    keyCache_.valid = version.has_value();
    keyCache_.version = version.value_or(0);
    if (childrenHeld) keyCache_.childrenVersion = keyCache_.version;
  }
  keyCache_.seenInTransaction = false;
}

std::optional<unsigned> TSqliteRegistry::DataVersion() {
  unsigned version = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
    return std::nullopt;
  return version;
}

int64_t TSqliteRegistry::FindKey(TRootKey root, const TRegKeyPath& path, bool create) {
  const int64_t rootId = RootId(root);
  if (rootId == 0) return 0;
  // Only inside a transaction does one data version describe every level read; a
  // transaction SQLite has already ended after a failure counts as none.
  if (transaction_ == TTransaction::none || sqlite3_get_autocommit(db_))
    return *WalkKeyPath(root, rootId, path, 0, create, TCacheUse::none);
  TKeyPathCache& cache = keyCache_;
  // The levels the path shares with the cached one, leaving at least one to read: that
  // read is what tells whether the cache still holds.
  size_t shared = 0;
  if (cache.valid && cache.root == root)
    while (shared + 1 < path.size() && shared < cache.ids.size() &&
           SameTextAscii(cache.folds[shared], path[shared]))
      ++shared;
  if (shared > 0)
    if (std::optional<int64_t> id =
            WalkKeyPath(root, cache.ids[shared - 1], path, shared, create, TCacheUse::check))
      return *id;
  return *WalkKeyPath(root, rootId, path, 0, create, TCacheUse::fill);
}

std::optional<int64_t> TSqliteRegistry::WalkKeyPath(TRootKey root, int64_t id,
                                                    const TRegKeyPath& path, size_t from,
                                                    bool create, TCacheUse use) {
  TKeyPathCache& cache = keyCache_;
  if (use != TCacheUse::none) {
    cache.folds.resize(from);
    cache.ids.resize(from);
  }
  for (size_t level = from; level < path.size(); ++level) {
    const std::string& name = path[level];
    std::string fold = UpperCaseAscii(name);
    bool found;
    {
      TQuery find(*this, kFindChild);
      find.Bind(1, id).BindTextInPlace(2, fold);
      found = find.Step();
      if (found) id = find.Int(0);
    }
    if (level == from && use != TCacheUse::none) {
      // The first read of a transaction fixes the state it sees, and so its data version.
      std::optional<unsigned> version = DataVersion();
      if (use == TCacheUse::check && (!version || *version != cache.version)) {
        cache.valid = false;
        return std::nullopt;
      }
      cache.valid = version.has_value();
      cache.version = version.value_or(0);
      cache.root = root;
      cache.seenInTransaction = cache.valid;
    }
    if (!found) {
      if (!create) return 0;
      TQuery insert(*this, kInsertKey);
      insert.Bind(1, id).BindTextInPlace(2, name).BindTextInPlace(3, fold);
      insert.Step();
      id = sqlite3_last_insert_rowid(db_);
    }
    if (use != TCacheUse::none) {
      cache.folds.push_back(std::move(fold));
      cache.ids.push_back(id);
    }
  }
  return id;
}

TValueSnapshot& TSqliteRegistry::ReadValues(int64_t id) {
  TValueSnapshot& snapshot = LendSnapshot();
  TQuery query(*this, kAllValues);
  query.Bind(1, id);
  while (query.Step())
    snapshot.Add(query.View(0), TRegValueType(uint32_t(query.Int(1))), query.View(2));
  return snapshot;
}

int64_t TSqliteRegistry::CachedKeyWithValues(TRootKey root, const TRegKeyPath& path) {
  TKeyPathCache& cache = keyCache_;
  const size_t parentLevel = path.size() - 1;
  if (!cache.valid || cache.root != root || path.size() < 2 || cache.childrenOf == 0 ||
      cache.childrenVersion != cache.version || cache.ids.size() < path.size() - 1 ||
      cache.ids[parentLevel - 1] != cache.childrenOf)
    return 0;
  for (size_t level = 0; level < parentLevel; ++level)
    if (!SameTextAscii(cache.folds[level], path[level])) return 0;
  auto child = cache.children.find(std::string_view(path.back()));
  if (child == cache.children.end()) return 0;
  ReadValues(child->second);
  std::optional<unsigned> version = DataVersion();
  if (!version || *version != cache.version) {
    // Another connection has committed since: the id may name another key by now, or none.
    ForgetKeyPaths();
    return 0;
  }
  cache.seenInTransaction = true;
  valuesOf_ = child->second;
  return child->second;
}

void TSqliteRegistry::NoteParentOf(const TRegKeyPath& path) {
  TKeyPathCache& cache = keyCache_;
  // Only ids found or checked in this transaction hold for the version the sub-keys are
  // read at.
  if (!cache.valid || !cache.seenInTransaction || path.size() < 2 ||
      cache.ids.size() != path.size())
    return;
  const int64_t parent = cache.ids[path.size() - 2];
  if (parent == cache.lastParent &&
      (parent != cache.childrenOf || cache.childrenVersion != cache.version)) {
    cache.children.clear();
    TQuery query(*this, kChildIds);
    query.Bind(1, parent);
    while (query.Step()) cache.children.emplace(query.View(1), query.Int(0));
    cache.childrenOf = parent;
    cache.childrenVersion = cache.version;
  }
  cache.lastParent = parent;
}

void TSqliteRegistry::ForgetKeyPaths() noexcept {
  keyCache_.valid = false;
  keyCache_.seenInTransaction = false;
  keyCache_.lastParent = 0;
  keyCache_.childrenOf = 0;
  keyCache_.children.clear();
}

void TSqliteRegistry::RollBack() noexcept {
  transaction_ = TTransaction::none;
  ForgetKeyPaths();
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::unique_ptr<TRegistryKeyHandle> TSqliteRegistry::OpenKey(TRootKey root, const TRegKeyPath& path,
                                                             bool create, bool readOnly) {
  EnsureOpen(!readOnly);
  if (!grouped_) {
    TQuery(*this, readOnly ? kBegin : kBeginImmediate).Step();
    transaction_ = readOnly ? TTransaction::read : TTransaction::write;
  }
  try {
    valuesOf_ = 0;
    // A fresh read transaction has read nothing yet, as the cached sub-keys need.
    const bool fresh = readOnly && !grouped_;
    int64_t id = fresh ? CachedKeyWithValues(root, path) : 0;
    if (id == 0) {
      id = FindKey(root, path, create && !readOnly);
      if (id == 0) {
        Commit();
        return nullptr;
      }
      if (fresh) NoteParentOf(path);
    }
    auto handle = std::make_unique<TSqliteKeyHandle>(*this, id, readOnly);
    if (valuesOf_ == id) handle->TakeSnapshot(snapshot_);
    return handle;
  } catch (...) {
    if (!grouped_) RollBack();
    throw;
  }
}

void TSqliteRegistry::BeginTransaction() {
  EnsureOpen(true);
  TQuery(*this, kBeginImmediate).Step();
  transaction_ = TTransaction::write;
  grouped_ = true;
}

void TSqliteRegistry::EndTransaction(bool commit) {
  grouped_ = false;
  if (commit) {
    Commit();
    return;
  }
  RollBack();
}

bool TSqliteRegistry::KeyExists(TRootKey root, const TRegKeyPath& path) {
  EnsureOpen(false);
  return FindKey(root, path, false) != 0;
}

template <class Work>
auto TSqliteRegistry::InWriteTransaction(Work work) {
  if (transaction_ == TTransaction::write) return work();
  if (transaction_ == TTransaction::read) {
    // The open key only read so far: end its snapshot and let it go on in a write
    // transaction, which its Close commits.
    Commit();
    TQuery(*this, kBeginImmediate).Step();
    transaction_ = TTransaction::write;
    return work();
  }
  TQuery(*this, kBeginImmediate).Step();
  transaction_ = TTransaction::write;
  try {
    auto result = work();
    Commit();
    return result;
  } catch (...) {
    RollBack();
    throw;
  }
}

bool TSqliteRegistry::DeleteKey(TRootKey root, const TRegKeyPath& path) {
  if (path.empty()) return false;
  EnsureOpen(false);
  return InWriteTransaction([&] {
    int64_t id = FindKey(root, path, false);
    if (id == 0) return false;
    if (open_) {
      TQuery contains(*this, kSubtreeContains);
      contains.Bind(1, id).Bind(2, open_->Id());
      if (contains.Step()) open_->MarkDeleted();
    }
    TQuery(*this, kDeleteSubtreeValues).Bind(1, id).Step();
    TQuery(*this, kDeleteSubtreeKeys).Bind(1, id).Step();
    ForgetKeyPaths();
    return true;
  });
}

}  // namespace

std::unique_ptr<TRegistryBackend> CreateRegistryBackend() {
  return std::make_unique<TSqliteRegistry>();
}

std::string RegistryStoreFileName(bool makeFolders) {
  std::string file = DatabaseFileName();
  if (makeFolders) MakeFolders(file);
  return file;
}

}  // namespace nw
