// POSIX implementation of the file helpers: open/fstat/read, a temporary file renamed over
// the target, and flock on a companion lock file.
#include "nw/platform/FileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "nw/platform/SysUtils.h"

namespace nw {

namespace {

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

// Closes a descriptor when it goes out of scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The path a write must replace: the target of a symbolic link, otherwise the path itself.
std::string ResolveLink(const std::string& fileName) {
  struct stat st;
  if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return fileName;
  char resolved[PATH_MAX];
  if (::realpath(fileName.c_str(), resolved) == nullptr) return fileName;
  return resolved;
}

// A name for a temporary file beside `target`, hidden and unlikely to be taken.
std::string TemporaryNameFor(const std::string& target) {
  static std::atomic<uint64_t> counter{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t n = counter.fetch_add(0x9E3779B97F4A7C15ull) ^ uint64_t(::getpid());
  std::string suffix;
  for (int i = 0; i < 8; ++i, n /= 36) suffix += kDigits[n % 36];
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + "." + suffix + ".tmp";
}

void WriteAll(int fd, std::string_view data, const std::string& fileName) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::FromErrno("Cannot write", fileName, errno);
    }
    data.remove_prefix(size_t(n));
  }
}

}  // namespace

TFileStamp GetFileStamp(const std::string& fileName) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0) return TFileStamp{};
  return StampOf(st);
}

bool ReadFileContents(const std::string& fileName, std::string& contents, TFileStamp& stamp) {
  contents.clear();
  stamp = TFileStamp{};
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (IsMissing(errno)) return false;
    throw EInOutError::FromErrno("Cannot open", fileName, errno);
  }
  FdCloser closer(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw EInOutError::FromErrno("Cannot read", fileName, errno);
  if (S_ISDIR(st.st_mode)) throw EInOutError::FromErrno("Cannot read", fileName, EISDIR);
  contents.resize(size_t(st.st_size));
  size_t done = 0;
  for (;;) {
    if (done == contents.size()) contents.resize(contents.size() + 4096);
    ssize_t n = ::read(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::FromErrno("Cannot read", fileName, errno);
    }
    if (n == 0) break;
    done += size_t(n);
  }
  contents.resize(done);
  stamp = StampOf(st);
  return true;
}

TFileStamp ReplaceFileContents(const std::string& fileName, std::string_view contents) {
  const std::string target = ResolveLink(fileName);
  struct stat old;
  const bool hadFile = ::stat(target.c_str(), &old) == 0;

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = TemporaryNameFor(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100))
      throw EInOutError::FromErrno("Cannot create a temporary file for", fileName, errno);
  }
  FdCloser closer(fd);
  try {
    if (hadFile) {
      if (::fchmod(fd, old.st_mode & 07777) != 0)
        throw EInOutError::FromErrno("Cannot keep the permissions of", fileName, errno);
      // Keeping the owner needs privileges most callers lack; the permissions still hold.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      }
    }
    WriteAll(fd, contents, fileName);
    if (::fsync(fd) != 0) throw EInOutError::FromErrno("Cannot flush", fileName, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) throw EInOutError::FromErrno("Cannot write", fileName, errno);
    if (::close(closer.Release()) != 0)
      throw EInOutError::FromErrno("Cannot write", fileName, errno);
    // The folder is not flushed after the rename: the rename swaps the name from the old
    // file to the new, already flushed one in a single step, so whatever a crash or power
    // loss keeps of it, the name leads to one complete file, the old or the new. Losing the
    // rename only loses the save, as if it had come a moment later.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
      throw EInOutError::FromErrno("Cannot replace", fileName, errno);
    return StampOf(st);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

bool DeleteFileIfExists(const std::string& fileName) {
  if (::unlink(fileName.c_str()) == 0) return true;
  if (IsMissing(errno)) return false;
  throw EInOutError::FromErrno("Cannot delete", fileName, errno);
}

TFileLock::TFileLock(const std::string& fileName) : handle_(-1) {
  const std::string lockName = ResolveLink(fileName) + ".lock";
  int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw EInOutError::FromErrno("Cannot open the lock file", lockName, errno);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd);
    throw EInOutError::FromErrno("Cannot lock", lockName, error);
  }
  handle_ = fd;
}

TFileLock::~TFileLock() { ::close(int(handle_)); }

}  // namespace nw
