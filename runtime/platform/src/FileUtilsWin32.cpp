// Windows implementation of the file helpers: wide-character file names from the UTF-8
// paths, the system's file operations behind TFileSystem, a temporary file that is written
// through to disk and then moved over the target with write-through (in place where the
// replacement cannot keep the file's rights), and LockFileEx on a companion lock file.
#include "nw/platform/FileUtils.h"

#include <aclapi.h>

#include <utility>

#include "FileWriting.h"
#include "Win32Support.h"

namespace nw {

namespace {

using detail::TOpenFile;
using detail::Utf8FromWide;
using detail::WideFromUtf8;
using detail::Win32FileError;

// Closes a Win32 file handle when it goes out of scope.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  HANDLE Get() const { return handle_; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME;
}

// 100-nanosecond ticks of a FILETIME (or LARGE_INTEGER time) as nanoseconds.
int64_t Nanoseconds(uint64_t ticks) { return int64_t(ticks) * 100; }
uint64_t Ticks(const FILETIME& time) {
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The stamp of an open file; the change time is that of the file's metadata.
bool StampOfHandle(HANDLE file, TFileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp = TFileStamp{};
  stamp.Exists = true;
  stamp.Device = info.dwVolumeSerialNumber;
  stamp.Inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.Size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.ModifiedNs = Nanoseconds(Ticks(info.ftLastWriteTime));
  FILE_BASIC_INFO basic;
  stamp.ChangedNs = GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)
                        ? Nanoseconds(uint64_t(basic.ChangeTime.QuadPart))
                        : stamp.ModifiedNs;
  return true;
}

// Opens an existing file or folder only to ask about it (links are followed).
HANDLE OpenForQuery(const std::wstring& name) {
  return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The path a write must replace: the target of a symbolic link, otherwise the path itself.
std::wstring ResolveLink(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return name;
  HandleCloser file(OpenForQuery(name));
  if (file.Get() == INVALID_HANDLE_VALUE) return name;
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(file.Get(), resolved.data(), DWORD(resolved.size()),
                                             FILE_NAME_NORMALIZED);
    if (length == 0) return name;
    if (length < resolved.size()) {
      resolved.resize(length);
      return resolved;
    }
    resolved.resize(length + 1);
  }
}

// Gives the new file the access rights the old one had. A file made in the folder only
// inherits the folder's rights, which would drop rights set on the file itself. False
// when they cannot be set.
bool CopyAccessRights(const std::wstring& from, HANDLE to) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor);
  // A file system without access rights has none to keep.
  if (error != ERROR_SUCCESS || dacl == nullptr) {
    if (descriptor != nullptr) LocalFree(descriptor);
    return true;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  SECURITY_INFORMATION which =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
  error = SetSecurityInfo(to, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return error == ERROR_SUCCESS;
}

HANDLE AsHandle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
TFileHandle AsFileHandle(HANDLE handle) { return reinterpret_cast<TFileHandle>(handle); }

// The operating system's file operations.
class TWin32FileSystem final : public TFileSystem {
 public:
  int Open(const std::string& path, TOpenMode mode, TFileHandle& handle) override {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
      case TOpenMode::omReadOnly:
        access = GENERIC_READ;
        break;
      case TOpenMode::omReadWrite:
        break;
      case TOpenMode::omCreateNew:
        access |= WRITE_DAC;
        share = 0;
        disposition = CREATE_NEW;
        flags |= FILE_FLAG_WRITE_THROUGH;
        break;
      case TOpenMode::omWriteOnly:
        access = GENERIC_WRITE;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
      // The lock file goes when its last handle closes. Reading is enough to lock, so a
      // lock file that another user left, which we may not delete, still serves.
      case TOpenMode::omLockOnly:
        access = GENERIC_READ | DELETE;
        disposition = OPEN_ALWAYS;
        flags |= FILE_FLAG_DELETE_ON_CLOSE;
        break;
    }
    const std::wstring name = WideFromUtf8(path);
    HANDLE file = CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE && mode == TOpenMode::omLockOnly &&
        GetLastError() == ERROR_ACCESS_DENIED)
      file = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return int(GetLastError());
    handle = AsFileHandle(file);
    return 0;
  }

  int Read(TFileHandle handle, char* buffer, size_t count, size_t& done) override {
    DWORD chunk = count > 0x40000000u ? 0x40000000u : DWORD(count);
    DWORD read = 0;
    if (!ReadFile(AsHandle(handle), buffer, chunk, &read, nullptr)) return int(GetLastError());
    done = read;
    return 0;
  }

  // Folders are not opened for reading: CreateFileW refuses them.
  int Inspect(TFileHandle handle, TOpenFileInfo& info) override {
    if (!StampOfHandle(AsHandle(handle), info.Stamp)) return int(GetLastError());
    // Devices and pipes report no size of their own.
    info.HasSize = GetFileType(AsHandle(handle)) == FILE_TYPE_DISK;
    return 0;
  }

  TFileStamp Stamp(const std::string& path) override {
    HandleCloser file(OpenForQuery(WideFromUtf8(path)));
    TFileStamp stamp;
    if (file.Get() == INVALID_HANDLE_VALUE || !StampOfHandle(file.Get(), stamp))
      return TFileStamp{};
    return stamp;
  }

  int Write(TFileHandle handle, std::string_view data) override {
    while (!data.empty()) {
      DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : DWORD(data.size());
      DWORD written = 0;
      if (!WriteFile(AsHandle(handle), data.data(), chunk, &written, nullptr))
        return int(GetLastError());
      if (written == 0) return int(ERROR_WRITE_FAULT);
      data.remove_prefix(written);
    }
    return 0;
  }

  int Truncate(TFileHandle handle, uint64_t size) override {
    LARGE_INTEGER position;
    position.QuadPart = LONGLONG(size);
    if (!SetFilePointerEx(AsHandle(handle), position, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(AsHandle(handle)))
      return int(GetLastError());
    return 0;
  }

  int Flush(TFileHandle handle) override {
    return FlushFileBuffers(AsHandle(handle)) ? 0 : int(GetLastError());
  }

  int Close(TFileHandle handle) override {
    return CloseHandle(AsHandle(handle)) ? 0 : int(GetLastError());
  }

  // Moves with write-through. Windows refuses to replace a file while any other handle to
  // it is open, so a reader that has the old file open for a moment (another program
  // reading it, or asking for its stamp) makes the move fail; it is tried again until that
  // reader is done, for a few seconds at most.
  int Rename(const std::string& from, const std::string& to) override {
    const std::wstring source = WideFromUtf8(from), target = WideFromUtf8(to);
    constexpr DWORD kPatienceMs = 5000;
    const ULONGLONG start = GetTickCount64();
    for (DWORD pause = 1;; pause = pause < 50 ? pause * 2 : pause) {
      if (MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
      DWORD error = GetLastError();
      bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                  error == ERROR_LOCK_VIOLATION;
      if (!busy || GetTickCount64() - start > kPatienceMs) return int(error);
      Sleep(pause);
    }
  }

  int Delete(const std::string& path) override {
    return DeleteFileW(WideFromUtf8(path).c_str()) ? 0 : int(GetLastError());
  }

  // Tries again and again until the wait is over. A lock that a process held when it was
  // ended is released by the system a moment later; meanwhile it reads as held.
  int Lock(TFileHandle handle, int waitMs) override {
    const ULONGLONG start = GetTickCount64();
    for (DWORD pause = 1;; pause = pause < 8 ? pause * 2 : pause) {
      OVERLAPPED whole = {};
      if (LockFileEx(AsHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                     MAXDWORD, MAXDWORD, &whole))
        return 0;
      DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION || GetTickCount64() - start >= ULONGLONG(waitMs))
        return int(error);
      Sleep(pause);
    }
  }
};

// Reads what the open file holds, from its start.
std::string ReadAll(HANDLE file, const std::string& fileName) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
    throw Win32FileError("Cannot read", fileName, GetLastError());
  std::string contents;
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr))
      throw Win32FileError("Cannot read", fileName, GetLastError());
    if (read == 0) return contents;
    contents.append(buffer, read);
  }
}

// Writes the locked file in place: cut, written, flushed.
TFileStamp WriteFileInPlace(const TFileLock& lock, std::string_view contents) {
  TOpenFile file(lock.FileSystem());
  if (int error = file.Open(lock.Target(), TOpenMode::omReadWrite))
    throw Win32FileError("Cannot write", lock.FileName(), DWORD(error));
  const std::string old = ReadAll(AsHandle(file.Get()), lock.FileName());
  detail::WriteInPlace(lock.FileSystem(), file.Get(), contents, old, lock.FileName());
  TFileStamp stamp;
  if (!StampOfHandle(AsHandle(file.Get()), stamp))
    throw Win32FileError("Cannot write", lock.FileName(), GetLastError());
  if (int error = file.Close()) throw Win32FileError("Cannot write", lock.FileName(), DWORD(error));
  return stamp;
}

// Writes into a device or pipe, through the name the caller gave.
TFileStamp WriteStream(const TFileLock& lock, std::string_view contents) {
  TOpenFile file(lock.FileSystem());
  if (int error = file.Open(lock.FileName(), TOpenMode::omWriteOnly))
    throw Win32FileError("Cannot write", lock.FileName(), DWORD(error));
  detail::WriteOrRaise(lock.FileSystem(), file.Get(), contents, lock.FileName());
  if (int error = file.Close()) throw Win32FileError("Cannot write", lock.FileName(), DWORD(error));
  return TFileStamp{};
}

// The number of names (hard links) of the file, 1 when it cannot be asked.
DWORD LinkCount(const std::wstring& name) {
  HandleCloser file(OpenForQuery(name));
  BY_HANDLE_FILE_INFORMATION info;
  if (file.Get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.Get(), &info))
    return 1;
  return info.nNumberOfLinks;
}

}  // namespace

namespace detail {
void RaiseFileError(std::string_view what, std::string_view fileName, int code) {
  throw Win32FileError(what, fileName, DWORD(code));
}
}  // namespace detail

TFileSystem& DefaultFileSystem() {
  static TWin32FileSystem fileSystem;
  return fileSystem;
}

int TryAgainCode() { return int(ERROR_LOCK_VIOLATION); }

bool IsNoSuchFile(int error) { return IsMissing(DWORD(error)); }

TFileLock::TFileLock(const std::string& fileName, int waitMs)
    : TFileLock(CurrentFileSystem(), fileName, waitMs) {}

TFileLock::TFileLock(TFileSystem& fileSystem, const std::string& fileName, int waitMs)
    : fileSystem_(&fileSystem), fileName_(fileName) {
  const std::wstring wide = WideFromUtf8(fileName);
  target_ = Utf8FromWide(ResolveLink(wide));
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw Win32FileError("Cannot write", fileName, ERROR_DIRECTORY);
  // Devices (NUL, CON, COM1) and pipes are no files on a disk. The handle is closed before
  // the wait for the lock: while it is open, the writer holding the lock cannot replace
  // the file.
  {
    HandleCloser named(OpenForQuery(wide));
    stream_ = named.Get() != INVALID_HANDLE_VALUE && GetFileType(named.Get()) != FILE_TYPE_DISK;
  }
  if (stream_) return;
  // The lock file is deleted when the last process holding or waiting for the lock closes
  // it; until then it cannot be opened again, and a new one is made once it is gone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  TOpenFile locked(fileSystem);
  while (int error = locked.Open(target_ + ".lock", TOpenMode::omLockOnly)) {
    if (error != ERROR_ACCESS_DENIED || std::chrono::steady_clock::now() >= deadline)
      throw Win32FileError("Cannot open the lock file", fileName + ".lock", DWORD(error));
    Sleep(1);
  }
  detail::LockWithin(fileSystem, locked.Get(), deadline, waitMs, fileName);
  handle_ = locked.Release();
}

TFileLock::~TFileLock() {
  if (handle_ != -1) fileSystem_->Close(handle_);
}

TFileStamp ReplaceFileContents(const TFileLock& lock, std::string_view contents) {
  if (lock.IsStream()) return WriteStream(lock, contents);
  const std::string& fileName = lock.FileName();
  const std::wstring target = WideFromUtf8(lock.Target());
  TFileSystem& fileSystem = lock.FileSystem();
  detail::RemoveStaleTemporaries(fileSystem, lock.Target());
  const DWORD oldAttributes = GetFileAttributesW(target.c_str());
  const bool hadFile = oldAttributes != INVALID_FILE_ATTRIBUTES;
  // A read-only file refuses the replacement, as it refuses any write on Windows (the
  // move below would not be stopped by the attribute on every file system).
  if (hadFile && (oldAttributes & FILE_ATTRIBUTE_READONLY))
    throw Win32FileError("Cannot replace", fileName, ERROR_ACCESS_DENIED);
  // A replacement would split the file from its other names.
  if (hadFile && LinkCount(target) > 1) return WriteFileInPlace(lock, contents);

  TOpenFile file(fileSystem);
  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = detail::TemporaryNameFor(lock.Target());
    DWORD error = DWORD(file.Open(temporary, TOpenMode::omCreateNew));
    if (error == 0) break;
    if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
    // A folder that takes no new file still lets the file itself be written.
    if (hadFile && error == ERROR_ACCESS_DENIED) return WriteFileInPlace(lock, contents);
    throw Win32FileError("Cannot create a temporary file for", fileName, error);
  }
  if (hadFile && !CopyAccessRights(target, AsHandle(file.Get()))) {
    file.Close();
    fileSystem.Delete(temporary);
    return WriteFileInPlace(lock, contents);
  }
  try {
    detail::WriteOrRaise(fileSystem, file.Get(), contents, fileName);
    if (int error = fileSystem.Flush(file.Get()))
      throw Win32FileError("Cannot flush", fileName, DWORD(error));
    TFileStamp written;
    if (!StampOfHandle(AsHandle(file.Get()), written))
      throw Win32FileError("Cannot write", fileName, GetLastError());
    if (int error = file.Close()) throw Win32FileError("Cannot write", fileName, DWORD(error));
    // The old file's attributes (hidden, archive ...) carry over.
    if (hadFile)
      SetFileAttributesW(
          WideFromUtf8(temporary).c_str(),
          oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    if (int error = fileSystem.Rename(temporary, lock.Target()))
      throw Win32FileError("Cannot replace", fileName, DWORD(error));
    // The stamp of the file now in place: the move keeps the file's identity and times.
    TFileStamp stamp = fileSystem.Stamp(lock.Target());
    return stamp.Exists ? stamp : written;
  } catch (...) {
    file.Close();
    fileSystem.Delete(temporary);
    throw;
  }
}

bool DeleteFileIfExists(const TFileLock& lock) {
  if (lock.IsStream()) return false;
  DWORD error = DWORD(lock.FileSystem().Delete(lock.Target()));
  if (error == 0) return true;
  if (IsMissing(error)) return false;
  throw Win32FileError("Cannot delete", lock.FileName(), error);
}

}  // namespace nw
