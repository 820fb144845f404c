// The SQLite library of the registry store, loaded at the store's first use rather than
// when a program starts: a program that keeps its settings in INI or XML never loads it,
// and no program pays at start-up for binding the library's many symbols.
//
// The store calls the library's functions by their usual names; this file defines those
// names inside our library only (hidden), each passing the call on to the system's
// library, which is loaded by its fixed name on the first call. A program that links
// SQLite itself shares the one loaded copy, so both see the same locks on a database.
#include <dlfcn.h>
#include <sqlite3.h>
#include <stdarg.h>

#include <string>

#include "nw/platform/Registry.h"

#ifndef NW_SQLITE_LIBRARY
#define NW_SQLITE_LIBRARY "libsqlite3.so.0"
#endif

namespace nw {

namespace {

// clang-format off
#define NW_SQLITE_FUNCTIONS(X)  \
  X(bind_blob)                  \
  X(bind_int64)                 \
  X(bind_text)                  \
  X(busy_timeout)               \
  X(changes)                    \
  X(clear_bindings)             \
  X(close)                      \
  X(column_blob)                \
  X(column_bytes)               \
  X(column_int64)               \
  X(column_text)                \
  X(db_config)                  \
  X(errmsg)                     \
  X(errstr)                     \
  X(exec)                       \
  X(extended_result_codes)      \
  X(file_control)               \
  X(finalize)                   \
  X(get_autocommit)             \
  X(last_insert_rowid)          \
  X(open_v2)                    \
  X(prepare_v2)                 \
  X(prepare_v3)                 \
  X(reset)                      \
  X(step)
// clang-format on

// The library's functions that the store calls.
struct TSqliteFunctions {
#define NW_POINTER(name) decltype(&::sqlite3_##name) name = nullptr;
  NW_SQLITE_FUNCTIONS(NW_POINTER)
#undef NW_POINTER
};

[[noreturn]] void CannotLoad(const std::string& what) {
  const char* reason = dlerror();
  throw ERegistryException("Registry database: " + what + " (" +
                           (reason ? reason : "unknown reason") + ")");
}

// Loads the library and finds its functions. Raises ERegistryException when it cannot.
[[gnu::noinline]] TSqliteFunctions LoadFunctions() {
  void* library = dlopen(NW_SQLITE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) CannotLoad("the SQLite library " NW_SQLITE_LIBRARY " cannot be loaded");
  TSqliteFunctions loaded;
#define NW_RESOLVE(name)                                                                   \
  loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, "sqlite3_" #name)); \
  if (!loaded.name) CannotLoad("the SQLite library " NW_SQLITE_LIBRARY " lacks sqlite3_" #name);
  NW_SQLITE_FUNCTIONS(NW_RESOLVE)
#undef NW_RESOLVE
  return loaded;
}

// The functions, from the library loaded at the first call. A failed load raises
// ERegistryException and is tried again at the next call. Inline, so that a call costs
// the store no more than the check of the guard and the call through the pointer.
inline const TSqliteFunctions& Sqlite() {
  static const TSqliteFunctions functions = LoadFunctions();
  return functions;
}

#undef NW_SQLITE_FUNCTIONS

}  // namespace

}  // namespace nw

using nw::Sqlite;

extern "C" {

int sqlite3_bind_blob(sqlite3_stmt* s, int i, const void* d, int n, void (*f)(void*)) {
  return Sqlite().bind_blob(s, i, d, n, f);
}
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) {
  return Sqlite().bind_int64(s, i, v);
}
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* t, int n, void (*f)(void*)) {
  return Sqlite().bind_text(s, i, t, n, f);
}
int sqlite3_busy_timeout(sqlite3* db, int ms) { return Sqlite().busy_timeout(db, ms); }
int sqlite3_changes(sqlite3* db) { return Sqlite().changes(db); }
int sqlite3_clear_bindings(sqlite3_stmt* s) { return Sqlite().clear_bindings(s); }
int sqlite3_close(sqlite3* db) { return Sqlite().close(db); }
const void* sqlite3_column_blob(sqlite3_stmt* s, int c) { return Sqlite().column_blob(s, c); }
int sqlite3_column_bytes(sqlite3_stmt* s, int c) { return Sqlite().column_bytes(s, c); }
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int c) { return Sqlite().column_int64(s, c); }
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int c) {
  return Sqlite().column_text(s, c);
}
// The store sets only options that take an int and an int* for the old value.
int sqlite3_db_config(sqlite3* db, int op, ...) {
  va_list arguments;
  va_start(arguments, op);
  const int value = va_arg(arguments, int);
  int* previous = va_arg(arguments, int*);
  va_end(arguments);
  return Sqlite().db_config(db, op, value, previous);
}
const char* sqlite3_errmsg(sqlite3* db) { return Sqlite().errmsg(db); }
const char* sqlite3_errstr(int rc) { return Sqlite().errstr(rc); }
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**),
                 void* arg, char** error) {
  return Sqlite().exec(db, sql, callback, arg, error);
}
int sqlite3_extended_result_codes(sqlite3* db, int on) {
  return Sqlite().extended_result_codes(db, on);
}
int sqlite3_file_control(sqlite3* db, const char* name, int op, void* arg) {
  return Sqlite().file_control(db, name, op, arg);
}
int sqlite3_finalize(sqlite3_stmt* s) { return Sqlite().finalize(s); }
int sqlite3_get_autocommit(sqlite3* db) { return Sqlite().get_autocommit(db); }
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) { return Sqlite().last_insert_rowid(db); }
int sqlite3_open_v2(const char* file, sqlite3** db, int flags, const char* vfs) {
  return Sqlite().open_v2(file, db, flags, vfs);
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** s, const char** tail) {
  return Sqlite().prepare_v2(db, sql, n, s, tail);
}
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int n, unsigned int flags, sqlite3_stmt** s,
                       const char** tail) {
  return Sqlite().prepare_v3(db, sql, n, flags, s, tail);
}
int sqlite3_reset(sqlite3_stmt* s) { return Sqlite().reset(s); }
int sqlite3_step(sqlite3_stmt* s) { return Sqlite().step(s); }

}  // extern "C"
