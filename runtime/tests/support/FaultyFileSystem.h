// Test helper: file systems that make one chosen operation fail, or read in short pieces,
// the way leveldb's fault-injecting Env does. A test hands one to the object under test
// (an INI file, an XML document, a storage, a .reg export), so it can fail every step of a
// save, or a read, in turn.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "nw/platform/FileSystem.h"

namespace nw::test {

// The error code the failing operation reports: an input/output error.
#ifdef _WIN32
constexpr int kInjectedError = 29;  // ERROR_WRITE_FAULT
#else
constexpr int kInjectedError = EIO;
#endif

// Passes every operation on to the system's file system, except the `failAt`-th one
// (counting from 1; with `only`, counting only the operations of that kind, such as
// "Read"), which fails with kInjectedError. A failing write writes half of its data first,
// as a full disk would; a failing close still closes. Stamps of named files are passed on
// uncounted: they report no error that could be injected.
class TFaultyFileSystem : public TFileSystemWrapper {
 public:
  explicit TFaultyFileSystem(int failAt, std::string only = {})
      : TFileSystemWrapper(DefaultFileSystem()), failAt_(failAt), only_(std::move(only)) {}

  // Whether the chosen operation came, and which kind it was ("Write", "Rename" ...).
  bool Injected() const { return !failed_.empty(); }
  const std::string& FailedOperation() const { return failed_; }
  int Operations() const { return count_; }

  int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) override {
    return Fails("Open") ? kInjectedError : Target().Open(path, mode, handle);
  }
  int Read(TFileHandle handle, char* buffer, size_t count, size_t& done) override {
    return Fails("Read") ? kInjectedError : Target().Read(handle, buffer, count, done);
  }
  int Inspect(TFileHandle handle, TOpenFileInfo& info) override {
    return Fails("Inspect") ? kInjectedError : Target().Inspect(handle, info);
  }
  int Write(TFileHandle handle, std::string_view data) override {
    if (!Fails("Write")) return Target().Write(handle, data);
    Target().Write(handle, data.substr(0, data.size() / 2));
    return kInjectedError;
  }
  int Truncate(TFileHandle handle, uint64_t size) override {
    return Fails("Truncate") ? kInjectedError : Target().Truncate(handle, size);
  }
  int Flush(TFileHandle handle) override {
    return Fails("Flush") ? kInjectedError : Target().Flush(handle);
  }
  int Close(TFileHandle handle) override {
    int error = Target().Close(handle);
    return Fails("Close") ? kInjectedError : error;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Fails("Rename") ? kInjectedError : Target().Rename(from, to);
  }
  int Delete(const std::string& path) override {
    return Fails("Delete") ? kInjectedError : Target().Delete(path);
  }
  int Lock(TFileHandle handle, int waitMs) override {
    return Fails("Lock") ? kInjectedError : Target().Lock(handle, waitMs);
  }

 private:
  bool Fails(const char* operation) {
    if (!only_.empty() && only_ != operation) return false;
    if (++count_ != failAt_) return false;
    failed_ = operation;
    return true;
  }

  int failAt_;
  std::string only_;
  int count_ = 0;
  std::string failed_;
};

// Passes every operation on to the system's file system, but gives each read at most
// `most` bytes, as a pipe, a network file system or an interrupted read may.
class TShortReadingFileSystem : public TFileSystemWrapper {
 public:
  explicit TShortReadingFileSystem(size_t most)
      : TFileSystemWrapper(DefaultFileSystem()), most_(most) {}

  int Read(TFileHandle handle, char* buffer, size_t count, size_t& done) override {
    ++reads_;
    return Target().Read(handle, buffer, std::min(count, most_), done);
  }
  // How many reads were asked for.
  int Reads() const { return reads_; }

 private:
  size_t most_;
  int reads_ = 0;
};

}  // namespace nw::test
