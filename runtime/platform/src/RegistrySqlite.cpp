// The registry store off Windows: an SQLite database that keeps the registry's model.
//
// The file is $NWSETTINGS_REGISTRY, else $XDG_CONFIG_HOME/nwsettings/registry.db, else
// ~/.config/nwsettings/registry.db; missing folders are made with mode 0700 and the file
// with mode 0600. The database runs in WAL mode with a busy timeout, so several processes
// can share it; each open key is one transaction, committed when the key is closed.
//
// Layout: reg_keys holds every key (root keys are rows with parent 0, named after the
// predefined key) and reg_values every value. Both keep a name as written and its ASCII
// upper-case fold; the fold is what names are matched and sub-keys are sorted by.
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "RegistryBackend.h"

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
  kDeleteValue,
  kValueNames,
  kAllValues,
  kSubtreeContains,
  kDeleteSubtreeValues,
  kDeleteSubtreeKeys,
  kBegin,
  kBeginImmediate,
  kCommit,
  kStatementCount
};

#define NW_SUBTREE "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL " \
                   "SELECT k.id FROM reg_keys k JOIN sub ON k.parent = sub.id) "

constexpr std::array<const char*, kStatementCount> kStatementSql{
    "SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2",
    "INSERT INTO reg_keys(parent, name, fold) VALUES(?1, ?2, ?3)",
    "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY fold",
    "SELECT type, data FROM reg_values WHERE key = ?1 AND fold = ?2",
    "INSERT INTO reg_values(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM reg_values WHERE key = ?1 AND fold = ?2",
    "SELECT name FROM reg_values WHERE key = ?1 ORDER BY id",
    "SELECT name, type, data FROM reg_values WHERE key = ?1",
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
  if (fd < 0)
    Raise("Registry database '" + file + "' cannot be opened: " + std::strerror(errno));
  close(fd);
}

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
      return data ? std::string_view(static_cast<const char*>(data), size_t(size)) : std::string_view();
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

  // The key's id, or 0 when it does not exist; creates missing levels when `create`.
  int64_t FindKey(TRootKey root, const TRegKeyPath& path, bool create);

  void Forget(TSqliteKeyHandle* handle) {
    if (open_ == handle) open_ = nullptr;
  }

 private:
  enum class TTransaction { none, read, write };
  friend class TSqliteKeyHandle;

  // Makes sure a database is open: the store's file, or, while the file does not exist and
  // nothing is to be written, an empty store in memory, so that reading never creates it.
  void EnsureOpen(bool forWrite);
  void OpenDatabase();
  void CheckSchema();
  void InsertRootKeys();
  void CloseDatabase() noexcept;

  std::string file_;
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, kStatementCount> statements_{};
  std::map<TRootKey, int64_t> rootIds_;
  TTransaction transaction_ = TTransaction::none;
  TSqliteKeyHandle* open_ = nullptr;
  bool startingUp_ = false;
  bool inMemory_ = false;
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
      const TSnapshotValue* found = FindInSnapshot(name);
      if (!found) return std::nullopt;
      return TRegValue{found->type, std::string(snapshot_->Data(*found))};
    }
    TSqliteRegistry::TQuery query(owner_, kReadValue);
    query.Bind(1, id_).BindText(2, UpperCaseAscii(name));
    if (!query.Step()) return std::nullopt;
    return TRegValue{TRegValueType(uint32_t(query.Int(0))), query.Bytes(1)};
  }

  void WriteValue(const std::string& name, const TRegValue& value) override {
    if (deleted_) Raise("Failed to set data for '" + name + "': its key has been deleted");
    const std::string fold = UpperCaseAscii(name);
    TSqliteRegistry::TQuery query(owner_, kWriteValue);
    query.Bind(1, id_).BindTextInPlace(2, name).BindTextInPlace(3, fold);
    query.Bind(4, int64_t(value.Type)).BindBlobInPlace(5, value.Data);
    query.Step();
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
    const TSnapshotValue* found = FindInSnapshot(name);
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
  void MarkDeleted() noexcept { deleted_ = true; }

 private:
  std::vector<std::string> Names(StatementId id) {
    std::vector<std::string> names;
    if (deleted_) return names;
    TSqliteRegistry::TQuery query(owner_, id);
    query.Bind(1, id_);
    while (query.Step()) names.push_back(query.Bytes(0));
    return names;
  }

  // A value of a key opened for reading: its type, and where its name and data lie in the
  // snapshot's text. Its stored fold is always the fold of its name, so the name is
  // matched by folding it.
  struct TSnapshotValue {
    TRegValueType type;
    size_t nameAt, nameSize, dataAt, dataSize;
  };
  // The values of a key opened for reading, read in one query that needs no sort: their
  // names and data one after the other in one text, and an open-addressing table of their
  // folded names' hashes (entry index + 1; 0 is a free slot).
  struct TSnapshot {
    std::string text;
    std::vector<TSnapshotValue> values;
    std::vector<uint32_t> slots;
    std::string_view Name(const TSnapshotValue& v) const { return {text.data() + v.nameAt, v.nameSize}; }
    std::string_view Data(const TSnapshotValue& v) const { return {text.data() + v.dataAt, v.dataSize}; }
  };

  const TSnapshot& Snapshot() {
    if (snapshot_) return *snapshot_;
    TSnapshot& snapshot = snapshot_.emplace();
    TSqliteRegistry::TQuery query(owner_, kAllValues);
    query.Bind(1, id_);
    while (query.Step()) {
      TSnapshotValue value{TRegValueType(uint32_t(query.Int(1))), 0, 0, 0, 0};
      value.nameAt = snapshot.text.size();
      snapshot.text += query.View(0);
      value.nameSize = snapshot.text.size() - value.nameAt;
      value.dataAt = snapshot.text.size();
      snapshot.text += query.View(2);
      value.dataSize = snapshot.text.size() - value.dataAt;
      snapshot.values.push_back(value);
    }
    size_t size = 8;
    while (size < 2 * snapshot.values.size()) size *= 2;
    snapshot.slots.assign(size, 0);
    for (size_t i = 0; i < snapshot.values.size(); ++i) {
      size_t slot = HashTextAscii(snapshot.Name(snapshot.values[i])) & (size - 1);
      while (snapshot.slots[slot]) slot = (slot + 1) & (size - 1);
      snapshot.slots[slot] = uint32_t(i + 1);
    }
    return snapshot;
  }

  // The snapshot's value of that name (ASCII case ignored), or null. A load asks whether
  // a value is there and then reads it, so the last value found is tried first.
  const TSnapshotValue* FindInSnapshot(std::string_view name) {
    const TSnapshot& snapshot = Snapshot();
    if (lastFound_ && snapshot.Name(*lastFound_) == name) return lastFound_;
    const size_t mask = snapshot.slots.size() - 1;
    for (size_t slot = HashTextAscii(name) & mask; snapshot.slots[slot]; slot = (slot + 1) & mask) {
      const TSnapshotValue& entry = snapshot.values[snapshot.slots[slot] - 1];
      std::string_view stored = snapshot.Name(entry);
      if (stored == name || SameTextAscii(stored, name)) return lastFound_ = &entry;
    }
    return nullptr;
  }

  TSqliteRegistry& owner_;
  int64_t id_;
  bool readOnly_;
  std::optional<TSnapshot> snapshot_;
  const TSnapshotValue* lastFound_ = nullptr;  // in snapshot_
  bool deleted_ = false;
  bool closed_ = false;
};

TSqliteRegistry::TSqliteRegistry() : file_(DatabaseFileName()) {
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
    Raise("Registry database '" + file_ + "' is damaged or is not a registry database (" +
          reason + ")");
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

void TSqliteRegistry::OpenDatabase() {
  rootIds_.clear();
  if (!inMemory_) {
    struct stat info {};
    if (stat(file_.c_str(), &info) != 0) {
      MakeFolders(file_);
      CreateFileIfMissing(file_);
    }
  }
  int rc = sqlite3_open_v2(inMemory_ ? ":memory:" : file_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  sqlite3_extended_result_codes(db_, 1);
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
  sqlite3_stmt* roots = nullptr;
  rc = sqlite3_prepare_v2(db_, "SELECT id, name FROM reg_keys WHERE parent = 0", -1, &roots,
                          nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  while ((rc = sqlite3_step(roots)) == SQLITE_ROW) {
    auto name = reinterpret_cast<const char*>(sqlite3_column_text(roots, 1));
    if (std::optional<TRootKey> key = RootKeyFromName(name ? name : ""))
      rootIds_[*key] = sqlite3_column_int64(roots, 0);
  }
  sqlite3_finalize(roots);
  if (rc != SQLITE_DONE) Fail(rc);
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
  int rc = sqlite3_prepare_v2(db_, "INSERT INTO reg_keys(parent, name, fold) VALUES(0, ?1, ?1)",
                              -1, &insert, nullptr);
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
    auto [applicationId, objects] = QueryInts<2>(
        *this, db_,
        "SELECT (SELECT application_id FROM pragma_application_id),"
        "       (SELECT count(*) FROM sqlite_master)");
    return std::pair(applicationId, objects);
  };
  auto [applicationId, objects] = kind();
  if (applicationId != kApplicationId && objects != 0)
    Raise("Registry database '" + file_ + "' is not a registry database: it holds other data");
  Exec("PRAGMA journal_mode = WAL");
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
}

void TSqliteRegistry::Commit() {
  if (transaction_ == TTransaction::none) return;
  transaction_ = TTransaction::none;
  if (sqlite3_get_autocommit(db_))
    Raise("Registry database '" + file_ + "': the changes were lost after an earlier failure");
  sqlite3_stmt* commit = nullptr;
  try {
    commit = Statement(kCommit);
  } catch (const ERegistryException&) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  int rc = sqlite3_step(commit);
  sqlite3_reset(commit);
  if (rc != SQLITE_DONE) {
    std::string reason = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Raise("Registry database '" + file_ + "': the changes could not be committed (" + reason +
          ")");
  }
}

int64_t TSqliteRegistry::FindKey(TRootKey root, const TRegKeyPath& path, bool create) {
  auto rootId = rootIds_.find(root);
  if (rootId == rootIds_.end()) return 0;
  int64_t id = rootId->second;
  for (const std::string& name : path) {
    std::string fold = UpperCaseAscii(name);
    TQuery find(*this, kFindChild);
    find.Bind(1, id).BindText(2, fold);
    if (find.Step()) {
      id = find.Int(0);
      continue;
    }
    if (!create) return 0;
    TQuery insert(*this, kInsertKey);
    insert.Bind(1, id).BindText(2, name).BindText(3, fold);
    insert.Step();
    id = sqlite3_last_insert_rowid(db_);
  }
  return id;
}

std::unique_ptr<TRegistryKeyHandle> TSqliteRegistry::OpenKey(TRootKey root, const TRegKeyPath& path,
                                                             bool create, bool readOnly) {
  EnsureOpen(!readOnly);
  TQuery(*this, readOnly ? kBegin : kBeginImmediate).Step();
  transaction_ = readOnly ? TTransaction::read : TTransaction::write;
  try {
    int64_t id = FindKey(root, path, create && !readOnly);
    if (id == 0) {
      Commit();
      return nullptr;
    }
    return std::make_unique<TSqliteKeyHandle>(*this, id, readOnly);
  } catch (...) {
    transaction_ = TTransaction::none;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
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
    transaction_ = TTransaction::none;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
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
    return true;
  });
}

}  // namespace

std::unique_ptr<TRegistryBackend> CreateRegistryBackend() {
  return std::make_unique<TSqliteRegistry>();
}

}  // namespace nw
