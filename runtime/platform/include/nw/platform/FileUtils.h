// Whole-file reading, atomic file replacement and a cross-process lock, for the files that
// the runtime rewrites as a whole (INI files, XML documents, registry files). Reads and
// saves go through a TFileSystem (FileSystem.h): the one given, else the current one. The
// operating-system part lives in one source file per system.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "nw/platform/Export.h"
#include "nw/platform/FileSystem.h"
#include "nw/platform/SysUtils.h"

namespace nw {

// The stamp of `fileName` now, asked of the current file system (TFileStamp is declared
// in FileSystem.h); Exists is false when there is no such file.
NW_API TFileStamp GetFileStamp(const std::string& fileName);

// A 64-bit print of a file's bytes. Two equal stamps do not prove a file unchanged: a file
// that replaced it may have the same size and get its inode back within one tick of the
// file system's clock. Whoever must know compares the prints of the contents.
NW_API uint64_t ContentsPrint(std::string_view contents) noexcept;

// The most bytes that are read of any settings file or source, 256 MiB: well above any real
// settings file, and a bound on what an endless device (/dev/zero), a pipe that is never
// closed or a huge file can make a program read and hold.
inline constexpr uint64_t kReadLimitBytes = uint64_t(256) << 20;

// The limit that reads keep to now: kReadLimitBytes unless SetReadLimit lowered it.
NW_API uint64_t ReadLimit() noexcept;
// Lowers the limit for the whole process to `bytes` (at most kReadLimitBytes; 0 restores
// it) and returns the one it replaces. For tests and tools that must not read 256 MiB to
// see the limit work. Not for use while another thread reads.
NW_API uint64_t SetReadLimit(uint64_t bytes) noexcept;

// A file or stream that holds more than ReadLimit() bytes. Raised as soon as the reading
// passes the limit: the rest is never read, and no buffer grows past the limit.
class NW_API EReadLimit : public EInOutError {
  NW_EXPORTED_CLASS(EReadLimit)
  // "Cannot read '<file>': it holds more than <limit>, the most that is read of a
  // settings file or source".
  EReadLimit(std::string_view fileName, uint64_t limit);
};

// Reads the whole file into `contents` and its stamp (taken from the same open file) into
// `stamp`. Returns false, with empty contents and a stamp that does not exist, when there
// is no such file. Raises EInOutError when the file exists but cannot be read, and
// EReadLimit when it holds more than ReadLimit() bytes: a device or pipe is read only up
// to the limit. Reads through the current file system.
NW_API bool ReadFileContents(const std::string& fileName, std::string& contents, TFileStamp& stamp);
// The same through `fileSystem`; reads that bring fewer bytes than asked for are read on.
NW_API bool ReadFileContents(TFileSystem& fileSystem, const std::string& fileName,
                             std::string& contents, TFileStamp& stamp);

// Exclusive lock shared by every process that writes `fileName`, held from construction
// to destruction; every save below takes it, so two writers never interleave.
//
// The name is first followed through symbolic links to the file they lead to (a link
// whose target is missing leads to that missing name). On POSIX systems a link anywhere
// in the name that lies in a sticky folder every user may write and belongs neither to
// that folder's owner nor to this process's user is not followed: ESharedFolderLink names
// it, and nothing is locked. On POSIX systems the lock is taken
// first on the lock file `<file>.lock` beside that file (mode 0600, owned by the file's
// owner, made at the first save and never replaced or deleted, so that waiters queue on
// one object however often saves replace the file), then on the file itself, and when
// there is no such file yet, on its folder, as writers that know no lock file take it;
// after that lock is had it is checked that the name still leads to the locked file (a
// writer that came first may have replaced or deleted it), and taken again when not.
// Where the lock file cannot be made (a folder that takes no new file) the second lock
// serves alone. A busy lock that only processes which may not write the file (or its
// folder, while there is none) hold, or whose taker has ended, is not waited for (Linux,
// where /proc/locks names the holders): on the lock file, and on the second lock while
// the lock file is held, so one of them is always had. On Windows, which refuses to
// replace a file while any handle to it is open, the lock is on the companion file
// `<file>.lock`, which the system deletes when the last process that holds or waits for
// the lock closes it.
//
// A name that leads to something other than a regular file (a pipe, a device, a socket,
// a terminal, or an open file named through /proc/<pid>/fd) is a stream: nothing is
// locked, and writes go into it directly. A folder raises EInOutError.
//
// The lock is waited for at most `waitMs` milliseconds; then EInOutError names the file.
// A file that the user may not write raises EInOutError (POSIX systems: it is opened for
// writing to lock it), and so does a lock that cannot be taken for another reason.
//
// The lock, and the saves and deletion under it, go through the file system it was made
// with (the current one when none is given). REQUIRES: that file system outlives the lock.
class NW_API TFileLock {
 public:
  static constexpr int kDefaultWaitMs = 10000;
  explicit TFileLock(const std::string& fileName, int waitMs = kDefaultWaitMs);
  TFileLock(TFileSystem& fileSystem, const std::string& fileName, int waitMs = kDefaultWaitMs);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // The name the lock was made with, and the file it leads to.
  const std::string& FileName() const noexcept { return fileName_; }
  const std::string& Target() const noexcept { return target_; }
  // Whether the name leads to a stream (see above), which nothing can replace.
  bool IsStream() const noexcept { return stream_; }
  // The file system that the lock and the writes under it go through.
  TFileSystem& FileSystem() const noexcept { return *fileSystem_; }

 private:
  // Takes the lock on the file itself, or on its folder while it does not exist (POSIX);
  // with `passOver`, one that only users who may not write them hold is passed over.
  void LockTarget(std::chrono::steady_clock::time_point deadline, int waitMs, bool passOver);

  TFileSystem* fileSystem_;
  std::string fileName_;
  std::string target_;
  bool stream_ = false;
  TFileHandle handle_ = -1;    // the locked file, folder or lock file; -1 for a stream
  TFileHandle lockFile_ = -1;  // POSIX: the lock file beside the file; -1 when none
};

// Replaces the contents of the file that `lock` is held for with `contents`, so that
// every reader sees either the old file or the new one, never a part: the text goes to a
// temporary file in the same folder, is flushed to disk and renamed over the old file.
// The new file gets the old one's permissions, owner and extended attributes (POSIX) or
// access rights and attributes (Windows). A link stays a link; the file it leads to is
// replaced, or created when missing. Temporary files that earlier saves of this file left
// behind when they were killed are removed first.
//
// Where the replacement could not keep what the old file had (its owner or an attribute
// cannot be set on a new file, the file has further hard links, or the folder takes no
// new file), the file is written in place instead: cut, written and flushed under the
// lock. Readers may then see a part, and a crash may leave a part; a write that fails
// puts the old contents back. A stream is written into directly.
//
// Returns the stamp of the new file. Raises EInOutError, with the old file untouched and
// nothing left behind, when any step fails.
NW_API TFileStamp ReplaceFileContents(const TFileLock& lock, std::string_view contents);
// The same under a lock of its own, taken for the call.
NW_API TFileStamp ReplaceFileContents(const std::string& fileName, std::string_view contents);

// Deletes the file that `lock` is held for (through a link: the file the link leads to;
// the link stays). A missing file or a stream is no error and nothing is deleted. Returns
// whether a file was deleted. Raises EInOutError for other failures.
NW_API bool DeleteFileIfExists(const TFileLock& lock);
// The same under a lock of its own, taken for the call.
NW_API bool DeleteFileIfExists(const std::string& fileName);

// The folder of the running program, without a separator at its end; empty when the
// system cannot tell.
NW_API std::string ProgramFolder();
// Portable mode: when a file named "portable" stands in the program's folder, the folder
// that takes the place of the user's configuration folder, <program's folder>/config
// ("\config" on Windows); else empty. Looked up once per process.
NW_API const std::string& PortableConfigDir();

}  // namespace nw
