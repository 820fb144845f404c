// The file operations that saves go through: open, write, truncate, flush, close, rename,
// delete and lock. The runtime calls them on the current file system, which is the
// operating system's unless a program (a test, mostly) installs another one, for instance
// a TFileSystemWrapper that makes the Nth write fail. Reading files and asking about them
// (size, owner, attributes) go to the system directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nw/platform/Export.h"

namespace nw {

// An open file: a POSIX file descriptor or a Win32 HANDLE, as an integer.
using TFileHandle = intptr_t;

// What a file is opened for.
enum class TOpenMode {
  omReadWrite,  // an existing file, for reading and writing; never creates one
  omCreateNew,  // a new file for writing; fails when the name is taken
  omWriteOnly,  // an existing file, device, pipe or socket, for writing only
  omLockOnly,   // a file (created when missing) or a folder, only to hold a lock on it
};

// The file operations of saves. Each returns 0 on success, otherwise the system's error
// code (errno on POSIX systems, a Win32 error code on Windows); the caller builds the
// message, naming the file the user gave. Handles are owned by the caller, who closes
// each one it opened exactly once, failure or not.
class NW_API TFileSystem {
 public:
  virtual ~TFileSystem();

  // Opens `path`; on success `handle` is the new handle.
  virtual int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) = 0;
  // Writes all of `data` at the current position.
  virtual int Write(TFileHandle handle, std::string_view data) = 0;
  // Cuts the file to `size` bytes and moves the position there.
  virtual int Truncate(TFileHandle handle, uint64_t size) = 0;
  // Brings what was written to the disk.
  virtual int Flush(TFileHandle handle) = 0;
  // Closes the handle; it is gone even when this reports an error.
  virtual int Close(TFileHandle handle) = 0;
  // Renames `from` to `to`, replacing a file named `to` in one step.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Deletes the file `path`.
  virtual int Delete(const std::string& path) = 0;
  // Takes the exclusive lock of the open file or folder, waiting at most `waitMs`
  // milliseconds for another process to release it; returns TryAgainCode() when it is
  // still held then. The lock goes with the handle.
  virtual int Lock(TFileHandle handle, int waitMs) = 0;
};

// The error code of a lock that another process holds (EWOULDBLOCK, ERROR_LOCK_VIOLATION).
NW_API int TryAgainCode();

// The operating system's file operations. Lives for the whole program.
NW_API TFileSystem& DefaultFileSystem();
// The file system every save uses now: the default one unless another was installed.
NW_API TFileSystem& CurrentFileSystem();
// Installs `fileSystem` (null for the default one) and returns the one it replaces. The
// caller keeps ownership and keeps it alive while it is installed. Not for use while
// another thread saves.
NW_API TFileSystem* SetFileSystem(TFileSystem* fileSystem);

// Passes every operation on to another file system; derive from it and override the
// operations to watch or to fail. REQUIRES: `target` outlives the wrapper.
class NW_API TFileSystemWrapper : public TFileSystem {
 public:
  explicit TFileSystemWrapper(TFileSystem& target) : target_(target) {}

  int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) override {
    return target_.Open(path, mode, handle);
  }
  int Write(TFileHandle handle, std::string_view data) override {
    return target_.Write(handle, data);
  }
  int Truncate(TFileHandle handle, uint64_t size) override {
    return target_.Truncate(handle, size);
  }
  int Flush(TFileHandle handle) override { return target_.Flush(handle); }
  int Close(TFileHandle handle) override { return target_.Close(handle); }
  int Rename(const std::string& from, const std::string& to) override {
    return target_.Rename(from, to);
  }
  int Delete(const std::string& path) override { return target_.Delete(path); }
  int Lock(TFileHandle handle, int waitMs) override { return target_.Lock(handle, waitMs); }

  TFileSystem& Target() const { return target_; }

 private:
  TFileSystem& target_;
};

}  // namespace nw
