// Test helper: a file system that makes one chosen operation of the saves fail, the way
// leveldb's fault-injecting Env does, so tests can fail every step of a save in turn.
#pragma once

#include <cerrno>
#include <string>

#include "nw/platform/FileSystem.h"

namespace nw::test {

// The error code the failing operation reports: an input/output error.
#ifdef _WIN32
constexpr int kInjectedError = 29;  // ERROR_WRITE_FAULT
#else
constexpr int kInjectedError = EIO;
#endif

// Installed for its lifetime, it passes every operation on to the system's file system,
// except the `failAt`-th one (counting from 1), which fails with kInjectedError. A failing
// write writes half of its data first, as a full disk would; a failing close still closes.
class TFaultyFileSystem : public TFileSystemWrapper {
 public:
  explicit TFaultyFileSystem(int failAt)
      : TFileSystemWrapper(DefaultFileSystem()), failAt_(failAt), previous_(SetFileSystem(this)) {}
  ~TFaultyFileSystem() override {
    SetFileSystem(previous_ == &DefaultFileSystem() ? nullptr : previous_);
  }
  TFaultyFileSystem(const TFaultyFileSystem&) = delete;
  TFaultyFileSystem& operator=(const TFaultyFileSystem&) = delete;

  // Whether the chosen operation came, and which kind it was ("Write", "Rename" ...).
  bool Injected() const { return !failed_.empty(); }
  const std::string& FailedOperation() const { return failed_; }
  int Operations() const { return count_; }

  int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) override {
    return Fails("Open") ? kInjectedError : Target().Open(path, mode, handle);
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
    if (++count_ != failAt_) return false;
    failed_ = operation;
    return true;
  }

  int failAt_;
  int count_ = 0;
  std::string failed_;
  TFileSystem* previous_;
};

}  // namespace nw::test
