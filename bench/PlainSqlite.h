// Plain SQLite as the registry storage's peer: the same values kept in a plain table of
// (group path, name, value) rows, written and read with one transaction and one query per
// group. Shared by reg_bench and the whole-process program sqlite_process.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchValues.h"

namespace nwbench {

// One connection to a plain table of (group path, name, value) rows, in the same journal
// and sync modes as the registry store and opened as the store opens its own: used from
// one thread, so without the connection's mutex, and every statement prepared once, the
// transaction statements too. Owns the connection and its statements.
class TPlainStore {
 public:
  explicit TPlainStore(const std::string& file) {
    Check(sqlite3_open_v2(file.c_str(), &db_,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr));
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = NORMAL");
    Exec(
        "CREATE TABLE IF NOT EXISTS settings(grp TEXT NOT NULL, name TEXT NOT NULL, value,"
        " PRIMARY KEY(grp, name))");
    Check(sqlite3_prepare_v2(db_,
                             "INSERT INTO settings VALUES(?1, ?2, ?3) ON CONFLICT(grp, name) "
                             "DO UPDATE SET value = excluded.value",
                             -1, &insert_, nullptr));
    Check(sqlite3_prepare_v2(db_, "SELECT name, value FROM settings WHERE grp = ?1", -1, &select_,
                             nullptr));
    Check(sqlite3_prepare_v2(db_, "BEGIN", -1, &begin_, nullptr));
    Check(sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &beginWrite_, nullptr));
    Check(sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr));
  }
  ~TPlainStore() {
    for (sqlite3_stmt* stmt : {insert_, select_, begin_, beginWrite_, commit_})
      sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  template <class Group>
  void Save(const std::string& path, const std::vector<std::string>& names, const Group& g) {
    Run(beginWrite_);
    sqlite3_bind_text(insert_, 1, path.data(), int(path.size()), SQLITE_STATIC);
    for (size_t i = 0; i < names.size(); ++i) {
      sqlite3_bind_text(insert_, 2, names[i].data(), int(names[i].size()), SQLITE_STATIC);
      switch (KindOf(i)) {
        case TKind::kText:
          sqlite3_bind_text(insert_, 3, g.texts[i].data(), int(g.texts[i].size()), SQLITE_STATIC);
          break;
        case TKind::kFloat:
          sqlite3_bind_double(insert_, 3, g.floats[i]);
          break;
        case TKind::kInt:
          sqlite3_bind_int(insert_, 3, g.ints[i]);
          break;
      }
      if (sqlite3_step(insert_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
      sqlite3_reset(insert_);
    }
    Run(commit_);
  }

  // `index` gives each setting's place by name, as an application's own table would.
  template <class Group>
  void Load(const std::string& path, const std::unordered_map<std::string_view, size_t>& index,
            Group& g) {
    Run(begin_);
    sqlite3_bind_text(select_, 1, path.data(), int(path.size()), SQLITE_STATIC);
    while (sqlite3_step(select_) == SQLITE_ROW) {
      std::string_view name(reinterpret_cast<const char*>(sqlite3_column_text(select_, 0)),
                            size_t(sqlite3_column_bytes(select_, 0)));
      auto found = index.find(name);
      if (found == index.end()) continue;
      size_t i = found->second;
      switch (KindOf(i)) {
        case TKind::kText:
          g.texts[i].assign(reinterpret_cast<const char*>(sqlite3_column_text(select_, 1)),
                            size_t(sqlite3_column_bytes(select_, 1)));
          break;
        case TKind::kFloat:
          g.floats[i] = sqlite3_column_double(select_, 1);
          break;
        case TKind::kInt:
          g.ints[i] = sqlite3_column_int(select_, 1);
          break;
      }
    }
    sqlite3_reset(select_);
    Run(commit_);
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errstr(rc));
  }
  void Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
  // Steps a statement that gives no rows, and resets it.
  void Run(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(stmt);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* beginWrite_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
};

}  // namespace nwbench
