// The parts of saving a file that both systems share: writing through a file system with
// messages that name the user's file, the bounded lock wait, the in-place
// write, and the names of temporary files. Each system supplies RaiseFileError.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "nw/platform/FileSystem.h"

namespace nw::detail {

// Raises EInOutError "<what> '<file>': <the system's text for code>".
[[noreturn]] void RaiseFileError(std::string_view what, std::string_view fileName, int code);

// Closes a handle through its file system when it goes out of scope, unless Close was
// called; Close reports the error of closing. REQUIRES: the file system outlives it.
class TOpenFile {
 public:
  explicit TOpenFile(TFileSystem& fileSystem) : fileSystem_(fileSystem) {}
  ~TOpenFile();
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;

  TFileHandle Get() const { return handle_; }
  bool IsOpen() const { return handle_ != -1; }
  // Opens `path`; returns the error code, 0 on success.
  int Open(const std::string& path, TOpenMode mode);
  // Closes the handle; the error code, 0 on success.
  int Close();
  // Gives up ownership of the handle.
  TFileHandle Release();

 private:
  TFileSystem& fileSystem_;
  TFileHandle handle_ = -1;
};

// Writes all of `data`; raises "Cannot write" naming `fileName`.
void WriteOrRaise(TFileSystem& fileSystem, TFileHandle handle, std::string_view data,
                  const std::string& fileName);

// Takes the lock of the open `handle`, waiting until `deadline` for another process to
// release it; raises naming `fileName` and the whole wait `waitMs` when it cannot be had.
void LockWithin(TFileSystem& fileSystem, TFileHandle handle,
                std::chrono::steady_clock::time_point deadline, int waitMs,
                const std::string& fileName);
// The two halves of LockWithin: the wait, which returns the error code (TryAgainCode()
// when another process still holds the lock at `deadline`), and the failure it raises.
int LockBefore(TFileSystem& fileSystem, TFileHandle handle,
               std::chrono::steady_clock::time_point deadline);
[[noreturn]] void RaiseLockFailure(int error, int waitMs, const std::string& fileName);

// Writes `contents` over the open file in place: cuts it, writes, flushes. When a step
// fails, `old` (what the file held) is written back as well as can be, and the failure is
// raised naming `fileName`.
void WriteInPlace(TFileSystem& fileSystem, TFileHandle handle, std::string_view contents,
                  std::string_view old, const std::string& fileName);

// A fresh name for a temporary file beside `target`: "." + its name + "." + eight random
// letters or digits + ".tmp", in the same folder.
std::string TemporaryNameFor(const std::string& target);
// Deletes the temporary files that saves of `target` left behind in its folder (a writer
// killed while it saved). REQUIRES: the caller holds the lock of `target`, so no other
// save of it is under way. Failures are passed over: a leftover does no harm.
void RemoveStaleTemporaries(TFileSystem& fileSystem, const std::string& target);

}  // namespace nw::detail
