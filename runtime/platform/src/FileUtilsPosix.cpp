// POSIX implementation of the file helpers: the system's file operations behind TFileSystem
// (open, read, fstat and stat among them), a temporary file renamed over the target (owner,
// mode and extended attributes carried over), the in-place fallback, and flock on the file
// itself.
#include "nw/platform/FileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "FileGuardsPosix.h"
#include "FileWriting.h"
#include "nw/platform/SysUtils.h"

namespace nw {

namespace detail {
void RaiseFileError(std::string_view what, std::string_view fileName, int code) {
  throw EInOutError::FromErrno(what, fileName, code);
}
}  // namespace detail

namespace {

using detail::RaiseFileError;
using detail::TOpenFile;

TFileStamp StampOf(const struct stat& st) {
  TFileStamp stamp;
  stamp.Exists = true;
  stamp.Device = uint64_t(st.st_dev);
  stamp.Inode = uint64_t(st.st_ino);
  stamp.Size = uint64_t(st.st_size);
  stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Connects to the Unix socket `path`, for a stream or, failing that, datagram socket.
int ConnectSocket(const std::string& path, TFileHandle& handle) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int error = ENXIO;
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      handle = fd;
      return 0;
    }
    error = errno;
    ::close(fd);
    if (error != EPROTOTYPE) break;
  }
  return error;
}

// The operating system's file operations.
class TPosixFileSystem final : public TFileSystem {
 public:
  int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) override {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
      case TOpenMode::omReadOnly:
        flags |= O_RDONLY;
        break;
      case TOpenMode::omReadWrite:
        flags |= O_RDWR;
        break;
      case TOpenMode::omCreateNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
      case TOpenMode::omWriteOnly:
        flags |= O_WRONLY;
        break;
      case TOpenMode::omLockOnly:
        flags |= O_RDONLY;
        break;
    }
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int error = errno;
      struct stat st;
      // A socket cannot be opened, only connected to.
      if (error == ENXIO && mode == TOpenMode::omWriteOnly && ::stat(path.c_str(), &st) == 0 &&
          S_ISSOCK(st.st_mode))
        return ConnectSocket(path, handle);
      return error;
    }
    // An open file reached through /proc/<pid>/fd is added to, as its owner would.
    struct stat st;
    if (mode == TOpenMode::omWriteOnly && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    handle = fd;
    return 0;
  }

  int Read(TFileHandle handle, char* buffer, size_t count, size_t& done) override {
    for (;;) {
      ssize_t n = ::read(int(handle), buffer, count);
      if (n >= 0) {
        done = size_t(n);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

  int Inspect(TFileHandle handle, TOpenFileInfo& info) override {
    struct stat st;
    if (::fstat(int(handle), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    info.Stamp = StampOf(st);
    info.HasSize = S_ISREG(st.st_mode);
    return 0;
  }

  TFileStamp Stamp(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : TFileStamp{};
  }

  int Write(TFileHandle handle, std::string_view data) override {
    while (!data.empty()) {
      ssize_t n = ::write(int(handle), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return EIO;
      data.remove_prefix(size_t(n));
    }
    return 0;
  }

  int Truncate(TFileHandle handle, uint64_t size) override {
    if (::ftruncate(int(handle), off_t(size)) != 0) return errno;
    return ::lseek(int(handle), off_t(size), SEEK_SET) < 0 ? errno : 0;
  }

  int Flush(TFileHandle handle) override { return ::fsync(int(handle)) == 0 ? 0 : errno; }

  // Linux releases the descriptor even when close is interrupted, so that is no error.
  int Close(TFileHandle handle) override {
    return ::close(int(handle)) == 0 || errno == EINTR ? 0 : errno;
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Delete(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  int Lock(TFileHandle handle, int waitMs) override {
    int error = TryLock(int(handle));
    return error == EWOULDBLOCK && waitMs > 0 ? WaitForLock(int(handle), waitMs) : error;
  }

 private:
  static int TryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN ? EWOULDBLOCK : errno;
    }
    return 0;
  }

  // Waits for the lock in a blocking flock, which the system hands on to its waiters in
  // turn (polling would let a busy writer take it again and again). The wait runs on a
  // helper thread with its own descriptor of the same open file, so that the caller can
  // give up after `waitMs`: the helper then still takes the lock when it comes and drops
  // it at once by closing the last descriptor.
  static int WaitForLock(int fd, int waitMs) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    struct TWait {
      std::mutex mutex;
      std::condition_variable done;
      bool finished = false;
      int error = 0;
    };
    auto wait = std::make_shared<TWait>();
    try {
      std::thread([wait, copy] {
        int error = 0;
        while (::flock(copy, LOCK_EX) != 0)
          if (errno != EINTR) {
            error = errno;
            break;
          }
        ::close(copy);
        std::lock_guard<std::mutex> guard(wait->mutex);
        wait->finished = true;
        wait->error = error;
        wait->done.notify_all();
      }).detach();
    } catch (const std::system_error& e) {
      ::close(copy);
      return e.code().value();
    }
    std::unique_lock<std::mutex> guard(wait->mutex);
    auto finished = [&] { return wait->finished; };
    if (!wait->done.wait_for(guard, std::chrono::milliseconds(waitMs), finished))
      return EWOULDBLOCK;
    return wait->error;
  }
};

// Follows the symbolic links that `fileName` names, link after link, to the name that is
// no link (it may not exist). `throughProc` tells whether a link of /proc was passed: those
// name open files rather than paths. Returns the error code, 0 on success.
int FollowLinks(const std::string& fileName, std::string& target, bool& throughProc) {
  target = fileName;
  throughProc = false;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    if (hops == 40) return ELOOP;
    if (target.rfind("/proc/", 0) == 0) throughProc = true;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t length;
    while ((length = ::readlink(target.c_str(), link.data(), link.size())) == ssize_t(link.size()))
      link.resize(link.size() * 2);
    if (length < 0) return errno;
    link.resize(size_t(length));
    size_t slash = target.rfind('/');
    if (link.front() != '/' && slash != std::string::npos) link.insert(0, target, 0, slash + 1);
    target = std::move(link);
  }
}

// The folder that holds `path`, for opening.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads what the open file holds, from its start.
std::string ReadAll(int fd, const std::string& fileName) {
  std::string contents;
  char buffer[65536];
  for (off_t offset = 0;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseFileError("Cannot read", fileName, errno);
    }
    if (n == 0) return contents;
    contents.append(buffer, size_t(n));
    offset += n;
  }
}

// The extended attribute names of `path` (links followed), or false when they cannot be
// listed. A file system without extended attributes has none.
bool AttributeNames(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::string list;
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(size_t(size));
    size = ::listxattr(path.c_str(), list.data(), list.size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return errno == ENOTSUP;
    list.resize(size_t(size));
    for (size_t start = 0; start < list.size();) {
      size_t end = list.find('\0', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) names.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    return true;
  }
  return false;
}

// The value of the extended attribute, or false when it cannot be read.
bool AttributeValue(const std::string& path, int fd, const std::string& name, std::string& value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), nullptr, 0)
                           : ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(size_t(size));
    size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value.data(), value.size())
                   : ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return false;
    value.resize(size_t(size));
    return true;
  }
  return false;
}

// Gives the new file `fd` the owner, group, mode and extended attributes (ACLs among
// them) of the old file `old` at `path`. False when one of them cannot be set.
bool CarryAttributes(const struct stat& old, const std::string& path, int fd) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  // After the owner, which clears the set-user and set-group bits.
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  std::vector<std::string> names;
  if (!AttributeNames(path, names)) return false;
  for (const std::string& name : names) {
    std::string value, present;
    if (!AttributeValue(path, -1, name, value)) return false;
    // A new file may carry some of them already, such as its security label.
    if (AttributeValue(path, fd, name, present) && present == value) continue;
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Writes the locked regular file in place: cut, written, flushed.
TFileStamp WriteFileInPlace(const TFileLock& lock, std::string_view contents) {
  TOpenFile file(lock.FileSystem());
  if (int error = file.Open(lock.Target(), TOpenMode::omReadWrite))
    RaiseFileError("Cannot write", lock.FileName(), error);
  const std::string old = ReadAll(int(file.Get()), lock.FileName());
  detail::WriteInPlace(lock.FileSystem(), file.Get(), contents, old, lock.FileName());
  struct stat st;
  if (::fstat(int(file.Get()), &st) != 0) RaiseFileError("Cannot write", lock.FileName(), errno);
  if (int error = file.Close()) RaiseFileError("Cannot write", lock.FileName(), error);
  return StampOf(st);
}

// Writes into a pipe, device, socket or open file, through the name the caller gave.
TFileStamp WriteStream(const TFileLock& lock, std::string_view contents) {
  TOpenFile file(lock.FileSystem());
  if (int error = file.Open(lock.FileName(), TOpenMode::omWriteOnly))
    RaiseFileError("Cannot write", lock.FileName(), error);
  detail::WriteOrRaise(lock.FileSystem(), file.Get(), contents, lock.FileName());
  struct stat st;
  TFileStamp stamp = ::fstat(int(file.Get()), &st) == 0 ? StampOf(st) : TFileStamp{};
  if (int error = file.Close()) RaiseFileError("Cannot write", lock.FileName(), error);
  return stamp;
}

}  // namespace

TFileSystem& DefaultFileSystem() {
  static TPosixFileSystem fileSystem;
  return fileSystem;
}

int TryAgainCode() { return EWOULDBLOCK; }

bool IsNoSuchFile(int error) { return IsMissing(error); }

namespace {

// The lock file beside `target`, "<target>.lock", opened for locking; made with mode 0600
// (and given the target's owner, when root saves another user's file) when it is missing.
// -1 when it cannot be opened or made (a folder that takes no new file, another user's
// lock file, something that is no regular file): the lock on the file itself serves alone.
TFileHandle OpenLockFile(const std::string& target) {
  const std::string name = target + ".lock";
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd;
  do fd = ::open(name.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    struct stat owner;
    if (::geteuid() == 0 && ::stat(target.c_str(), &owner) == 0)
      (void)!::fchown(fd, owner.st_uid, owner.st_gid);
    return fd;
  }
  if (errno != EEXIST) return -1;
  do fd = ::open(name.c_str(), kFlags);
  while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

namespace {

// Whether `fileName`, whose stat is `named`, leads to the same file as `target`, the path its
// links were followed to. Without a link they are one name. Through a link, another writer
// may replace the file between the two looks, so the look is taken again before a
// difference counts: only a link that names no path (an open file) differs every time.
bool LeadsToTarget(const std::string& fileName, struct stat named, const std::string& target) {
  if (target == fileName) return true;
  for (int look = 0; look < 3; ++look) {
    struct stat now;
    if (::stat(target.c_str(), &now) == 0 && SameFile(named, now)) return true;
    if (::stat(fileName.c_str(), &named) != 0) return false;
  }
  return false;
}

// Takes the lock of the open `handle` before `deadline` as LockWithin does. With
// `passOver`, a lock that only processes that may not write `written` hold is not waited
// for (see LockHeldOnlyByNonWriters), neither at once nor when the wait ends: then the
// lock is not had and false is returned.
bool LockOrPassOver(TFileSystem& fileSystem, TFileHandle handle, const std::string& written,
                    bool passOver, std::chrono::steady_clock::time_point deadline, int waitMs,
                    const std::string& fileName) {
  if (!passOver) {
    detail::LockWithin(fileSystem, handle, deadline, waitMs, fileName);
    return true;
  }
  auto heldByNonWriters = [&] { return detail::LockHeldOnlyByNonWriters(int(handle), written); };
  int error = fileSystem.Lock(handle, 0);
  if (error == TryAgainCode()) {
    if (heldByNonWriters()) return false;
    error = detail::LockBefore(fileSystem, handle, deadline);
    if (error == TryAgainCode() && heldByNonWriters()) return false;
  }
  if (error != 0) detail::RaiseLockFailure(error, waitMs, fileName);
  return true;
}

// What a writer of `target` must be able to write: the file, or its folder while there is
// no file.
std::string WrittenFor(const std::string& target) {
  struct stat st;
  return ::stat(target.c_str(), &st) == 0 ? target : FolderOf(target);
}

}  // namespace

TFileLock::TFileLock(const std::string& fileName, int waitMs)
    : TFileLock(CurrentFileSystem(), fileName, waitMs) {}

TFileLock::TFileLock(TFileSystem& fileSystem, const std::string& fileName, int waitMs)
    : fileSystem_(&fileSystem), fileName_(fileName) {
  detail::RefuseLinksPlantedInSharedFolders(fileName);
  bool throughProc = false;
  if (int error = FollowLinks(fileName, target_, throughProc))
    RaiseFileError("Cannot write", fileName, error);
  struct stat named;
  if (::stat(fileName.c_str(), &named) == 0) {
    if (S_ISDIR(named.st_mode)) RaiseFileError("Cannot write", fileName, EISDIR);
    // Anything but a regular file, or a link that names an open file rather than a path.
    stream_ = !S_ISREG(named.st_mode) || throughProc || !LeadsToTarget(fileName, named, target_);
    if (stream_) return;
  } else if (!IsMissing(errno)) {
    RaiseFileError("Cannot write", fileName, errno);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // The lock file is never replaced, so waiters queue on it however often the file is;
  // the lock on the file itself is still taken for writers that know no lock file. A lock
  // that only users who may not write the file hold is passed over, on the lock file (one
  // planted in a shared folder) or, while the lock file is held, on the file itself: one
  // of the two is always had, so writers still take turns.
  lockFile_ = OpenLockFile(target_);
  bool lockFileHeld = false;
  if (lockFile_ != -1) {
    try {
      lockFileHeld = LockOrPassOver(*fileSystem_, lockFile_, WrittenFor(target_), true, deadline,
                                    waitMs, fileName);
    } catch (...) {
      ::close(int(lockFile_));
      lockFile_ = -1;
      throw;
    }
  }
  try {
    LockTarget(deadline, waitMs, lockFileHeld);
  } catch (...) {
    if (lockFile_ != -1) ::close(int(lockFile_));
    lockFile_ = -1;
    throw;
  }
}

void TFileLock::LockTarget(std::chrono::steady_clock::time_point deadline, int waitMs,
                           bool passOver) {
  const std::string& fileName = fileName_;
  // Another writer may replace, delete or create the file between opening and locking;
  // then the name leads elsewhere and the lock is taken again.
  for (;;) {
    TOpenFile locked(*fileSystem_);
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) RaiseFileError("Cannot write", fileName, EISDIR);
      if (!S_ISREG(st.st_mode)) {
        stream_ = true;
        return;
      }
      if (int error = locked.Open(target_, TOpenMode::omReadWrite)) {
        if (IsMissing(error)) continue;
        RaiseFileError("Cannot write", fileName, error);
      }
      LockOrPassOver(*fileSystem_, locked.Get(), target_, passOver, deadline, waitMs, fileName);
      struct stat held, now;
      if (::fstat(int(locked.Get()), &held) == 0 && ::stat(target_.c_str(), &now) == 0 &&
          SameFile(held, now)) {
        handle_ = locked.Release();
        return;
      }
    } else if (IsMissing(errno)) {
      // No file yet: its folder carries the lock until the file is made.
      if (int error = locked.Open(FolderOf(target_), TOpenMode::omLockOnly))
        RaiseFileError("Cannot write", fileName, error);
      LockOrPassOver(*fileSystem_, locked.Get(), FolderOf(target_), passOver, deadline, waitMs,
                     fileName);
      if (::lstat(target_.c_str(), &st) != 0 && IsMissing(errno)) {
        handle_ = locked.Release();
        return;
      }
    } else {
      RaiseFileError("Cannot write", fileName, errno);
    }
  }
}

TFileLock::~TFileLock() {
  if (handle_ != -1) fileSystem_->Close(handle_);
  if (lockFile_ != -1) ::close(int(lockFile_));
}

TFileStamp ReplaceFileContents(const TFileLock& lock, std::string_view contents) {
  if (lock.IsStream()) return WriteStream(lock, contents);
  const std::string& target = lock.Target();
  const std::string& fileName = lock.FileName();
  TFileSystem& fileSystem = lock.FileSystem();
  detail::RemoveStaleTemporaries(fileSystem, target);
  struct stat old;
  const bool hadFile = ::stat(target.c_str(), &old) == 0;
  // A replacement would split the file from its other names.
  if (hadFile && old.st_nlink > 1) return WriteFileInPlace(lock, contents);

  TOpenFile file(fileSystem);
  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = detail::TemporaryNameFor(target);
    int error = file.Open(temporary, TOpenMode::omCreateNew);
    if (error == 0) break;
    if (error == EEXIST && attempt < 100) continue;
    // A folder that takes no new file still lets the file itself be written.
    if (hadFile && (error == EACCES || error == EPERM)) return WriteFileInPlace(lock, contents);
    RaiseFileError("Cannot create a temporary file for", fileName, error);
  }
  if (hadFile && !CarryAttributes(old, target, int(file.Get()))) {
    file.Close();
    fileSystem.Delete(temporary);
    return WriteFileInPlace(lock, contents);
  }
  try {
    detail::WriteOrRaise(fileSystem, file.Get(), contents, fileName);
    if (int error = fileSystem.Flush(file.Get())) RaiseFileError("Cannot flush", fileName, error);
    struct stat st;
    if (::fstat(int(file.Get()), &st) != 0) RaiseFileError("Cannot write", fileName, errno);
    if (int error = file.Close()) RaiseFileError("Cannot write", fileName, error);
    // The folder is not flushed after the rename: the rename swaps the name from the old
    // file to the new, already flushed one in a single step, so whatever a crash or power
    // loss keeps of it, the name leads to one complete file, the old or the new. Losing the
    // rename only loses the save, as if it had come a moment later.
    if (int error = fileSystem.Rename(temporary, target))
      RaiseFileError("Cannot replace", fileName, error);
    return StampOf(st);
  } catch (...) {
    file.Close();
    fileSystem.Delete(temporary);
    throw;
  }
}

bool DeleteFileIfExists(const TFileLock& lock) {
  if (lock.IsStream()) return false;
  int error = lock.FileSystem().Delete(lock.Target());
  if (error == 0) return true;
  if (IsMissing(error)) return false;
  RaiseFileError("Cannot delete", lock.FileName(), error);
}

}  // namespace nw
