// Whole-file reading, atomic file replacement and a cross-process lock, for the files that
// the runtime rewrites as a whole (INI files, XML documents). The operating-system part
// lives in one source file per system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nw/platform/Export.h"

namespace nw {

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

// The stamp of `fileName` now; Exists is false when there is no such file.
NW_API TFileStamp GetFileStamp(const std::string& fileName);

// Reads the whole file into `contents` and its stamp (taken from the same open file) into
// `stamp`. Returns false, with empty contents and a stamp that does not exist, when there
// is no such file. Raises EInOutError when the file exists but cannot be read.
NW_API bool ReadFileContents(const std::string& fileName, std::string& contents,
                             TFileStamp& stamp);

// Replaces the contents of `fileName` with `contents` so that every reader sees either the
// old file or the new one, never a part: the text goes to a temporary file in the same
// folder, is flushed to disk and renamed over the old file, which keeps its permissions
// (and, where allowed, its owner). A symbolic link is followed, so the file it points to is
// replaced. After a crash or power loss the file is the old one or the new one, complete.
// Returns the stamp of the new file. Raises EInOutError and leaves the old file untouched
// when any step fails.
NW_API TFileStamp ReplaceFileContents(const std::string& fileName, std::string_view contents);

// Deletes the file; a missing file is no error. Returns whether a file was deleted.
// Raises EInOutError for other failures.
NW_API bool DeleteFileIfExists(const std::string& fileName);

// Exclusive lock shared by every process that rewrites `fileName`, held from construction
// to destruction. It locks the companion file `fileName` + ".lock" (created when missing
// and never removed, so that all processes always lock the same file); the data file itself
// cannot carry the lock because every write replaces it. Blocks until the lock is free.
// Raises EInOutError when the lock file cannot be opened or locked.
class NW_API TFileLock {
 public:
  explicit TFileLock(const std::string& fileName);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  intptr_t handle_;
};

}  // namespace nw
