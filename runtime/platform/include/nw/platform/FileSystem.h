// The file operations that reads and saves go through: open, read, ask about an open or a
// named file, write, truncate, flush, close, rename, delete and lock. Each reader and writer
// of settings files (TIniFile, the XML document and storage, the INI storage, .reg files)
// can be given its own file system; one given none uses the current file system, which is
// the operating system's unless a program installs another one. A test hands the object
// under test a TFileSystemWrapper that makes, say, the Nth write or the first read fail.
// What a save asks about the names along a path (links, owners, modes, extended
// attributes, hard links, the lock file beside the file) is still asked of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nw/platform/Export.h"

namespace nw {

// An open file: a POSIX file descriptor or a Win32 HANDLE, as an integer.
using TFileHandle = intptr_t;

// What the file system reports about a file's current contents. Two equal stamps of the
// same path mean that the file was (practically) not replaced or changed in between.
struct TFileStamp {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Size = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

// What reading an open file needs to know of it.
struct TOpenFileInfo {
  TFileStamp Stamp;
  // A file on a disk, of Stamp.Size bytes; a device or a pipe has no size of its own.
  bool HasSize = false;
};

// What a file is opened for.
enum class TOpenMode {
  omReadOnly,   // an existing file, device or pipe, for reading only
  omReadWrite,  // an existing file, for reading and writing; never creates one
  omCreateNew,  // a new file for writing; fails when the name is taken
  omWriteOnly,  // an existing file, device, pipe or socket, for writing only
  omLockOnly,   // a file (created when missing) or a folder, only to hold a lock on it
};

// The file operations of reads and saves. Each returns 0 on success, otherwise the
// system's error code (errno on POSIX systems, a Win32 error code on Windows); the caller
// builds the message, naming the file the user gave. Handles are owned by the caller, who
// closes each one it opened exactly once, failure or not.
class NW_API TFileSystem {
 public:
  virtual ~TFileSystem();

  // Opens `path`; on success `handle` is the new handle.
  virtual int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) = 0;
  // Reads at most `count` bytes at the current position into `buffer`; `done` is the
  // number read, which may be fewer than asked for, and 0 only at the end.
  virtual int Read(TFileHandle handle, char* buffer, size_t count, size_t& done) = 0;
  // Tells what the open file is; a folder fails with the system's code for one (EISDIR).
  virtual int Inspect(TFileHandle handle, TOpenFileInfo& info) = 0;
  // The stamp of the file `path` names now; Exists is false when there is no such file or
  // it cannot be asked about.
  virtual TFileStamp Stamp(const std::string& path) = 0;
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
// Whether the error code of opening a file says that there is no such file (ENOENT,
// ENOTDIR; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME).
NW_API bool IsNoSuchFile(int error);

// The operating system's file operations. Lives for the whole program.
NW_API TFileSystem& DefaultFileSystem();
// The file system that reads and saves given none of their own use now: the default one
// unless another was installed.
NW_API TFileSystem& CurrentFileSystem();
// Installs `fileSystem` (null for the default one) for every read and save given no file
// system of its own, and returns the one it replaces. The caller keeps ownership and
// keeps it alive while it is installed. Not for use while another thread reads or saves.
NW_API TFileSystem* SetFileSystem(TFileSystem* fileSystem);

// The file system that `fileSystem` points to, or the current one when it is null: what an
// object that was given `fileSystem` (or none) reads and saves through.
inline TFileSystem& FileSystemOf(const std::shared_ptr<TFileSystem>& fileSystem) {
  return fileSystem ? *fileSystem : CurrentFileSystem();
}

// Passes every operation on to another file system; derive from it and override the
// operations to watch or to fail. REQUIRES: `target` outlives the wrapper.
class NW_API TFileSystemWrapper : public TFileSystem {
 public:
  explicit TFileSystemWrapper(TFileSystem& target) : target_(target) {}

  int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) override {
    return target_.Open(path, mode, handle);
  }
  int Read(TFileHandle handle, char* buffer, size_t count, size_t& done) override {
    return target_.Read(handle, buffer, count, done);
  }
  int Inspect(TFileHandle handle, TOpenFileInfo& info) override {
    return target_.Inspect(handle, info);
  }
  TFileStamp Stamp(const std::string& path) override { return target_.Stamp(path); }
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
