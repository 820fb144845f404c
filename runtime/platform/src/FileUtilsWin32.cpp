// Windows implementation of the file helpers: wide-character file names from the UTF-8
// paths, a temporary file that is written through to disk and then moved over the target
// with write-through, and LockFileEx on a companion lock file.
#include <aclapi.h>

#include <atomic>
#include <random>
#include <utility>

#include "Win32Support.h"
#include "nw/platform/FileUtils.h"

namespace nw {

namespace {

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

// A name for a temporary file beside `target`, unlikely to be taken.
std::wstring TemporaryNameFor(const std::wstring& target) {
  static std::atomic<uint64_t> counter{std::random_device{}()};
  static const wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t n = counter.fetch_add(0x9E3779B97F4A7C15ull) ^ uint64_t(GetCurrentProcessId());
  std::wstring suffix;
  for (int i = 0; i < 8; ++i, n /= 36) suffix += kDigits[n % 36];
  size_t slash = target.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  return folder + L"." + name + L"." + suffix + L".tmp";
}

void WriteAll(HANDLE file, std::string_view data, const std::string& fileName) {
  while (!data.empty()) {
    DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : DWORD(data.size());
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr))
      throw Win32FileError("Cannot write", fileName, GetLastError());
    data.remove_prefix(written);
  }
}

// Gives the new file the access rights the old one had. A file made in the folder only
// inherits the folder's rights, which would drop rights set on the file itself.
void CopyAccessRights(const std::wstring& from, HANDLE to, const std::string& fileName) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor);
  // A file system without access rights has none to keep.
  if (error != ERROR_SUCCESS || dacl == nullptr) {
    if (descriptor != nullptr) LocalFree(descriptor);
    return;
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
  if (error != ERROR_SUCCESS)
    throw Win32FileError("Cannot keep the permissions of", fileName, error);
}

// Moves the written temporary file over the target, with write-through. Windows refuses
// to replace a file while any other handle to it is open, so a reader that has the old
// file open for a moment (another program reading it, or asking for its stamp) makes the
// move fail; it is tried again until that reader is done, for a few seconds at most.
void MoveOver(const std::wstring& temporary, const std::wstring& target,
              const std::string& fileName) {
  constexpr DWORD kPatienceMs = 5000;
  const ULONGLONG start = GetTickCount64();
  for (DWORD pause = 1;; pause = pause < 50 ? pause * 2 : pause) {
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return;
    DWORD error = GetLastError();
    bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                error == ERROR_LOCK_VIOLATION;
    if (!busy || GetTickCount64() - start > kPatienceMs)
      throw Win32FileError("Cannot replace", fileName, error);
    Sleep(pause);
  }
}

}  // namespace

TFileStamp GetFileStamp(const std::string& fileName) {
  HandleCloser file(OpenForQuery(WideFromUtf8(fileName)));
  TFileStamp stamp;
  if (file.Get() == INVALID_HANDLE_VALUE || !StampOfHandle(file.Get(), stamp)) return TFileStamp{};
  return stamp;
}

bool ReadFileContents(const std::string& fileName, std::string& contents, TFileStamp& stamp) {
  contents.clear();
  stamp = TFileStamp{};
  HandleCloser file(CreateFileW(WideFromUtf8(fileName).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (IsMissing(error)) return false;
    throw Win32FileError("Cannot open", fileName, error);
  }
  TFileStamp opened;
  if (!StampOfHandle(file.Get(), opened))
    throw Win32FileError("Cannot read", fileName, GetLastError());
  contents.resize(size_t(opened.Size));
  size_t done = 0;
  for (;;) {
    if (done == contents.size()) contents.resize(contents.size() + 4096);
    size_t want = contents.size() - done;
    DWORD chunk = want > 0x40000000u ? 0x40000000u : DWORD(want);
    DWORD read = 0;
    if (!ReadFile(file.Get(), contents.data() + done, chunk, &read, nullptr))
      throw Win32FileError("Cannot read", fileName, GetLastError());
    if (read == 0) break;
    done += read;
  }
  contents.resize(done);
  stamp = opened;
  return true;
}

TFileStamp ReplaceFileContents(const std::string& fileName, std::string_view contents) {
  const std::wstring target = ResolveLink(WideFromUtf8(fileName));
  const DWORD oldAttributes = GetFileAttributesW(target.c_str());
  const bool hadFile = oldAttributes != INVALID_FILE_ATTRIBUTES;
  // A read-only file refuses the replacement, as it refuses any write on Windows (the
  // move below would not be stopped by the attribute on every file system).
  if (hadFile && (oldAttributes & FILE_ATTRIBUTE_READONLY))
    throw Win32FileError("Cannot replace", fileName, ERROR_ACCESS_DENIED);

  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryNameFor(target);
    created = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    DWORD error = GetLastError();
    if (created == INVALID_HANDLE_VALUE &&
        ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100))
      throw Win32FileError("Cannot create a temporary file for", fileName, error);
  }
  HandleCloser file(created);
  try {
    if (hadFile) CopyAccessRights(target, file.Get(), fileName);
    WriteAll(file.Get(), contents, fileName);
    if (!FlushFileBuffers(file.Get()))
      throw Win32FileError("Cannot flush", fileName, GetLastError());
    TFileStamp written;
    if (!StampOfHandle(file.Get(), written))
      throw Win32FileError("Cannot write", fileName, GetLastError());
    if (!CloseHandle(file.Release()))
      throw Win32FileError("Cannot write", fileName, GetLastError());
    // The old file's attributes (hidden, archive ...) carry over.
    if (hadFile)
      SetFileAttributesW(
          temporary.c_str(),
          oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    MoveOver(temporary, target, fileName);
    // The stamp of the file now in place: the move keeps the file's identity and times.
    TFileStamp stamp = GetFileStamp(fileName);
    return stamp.Exists ? stamp : written;
  } catch (...) {
    if (file.Get() != INVALID_HANDLE_VALUE) CloseHandle(file.Release());
    DeleteFileW(temporary.c_str());
    throw;
  }
}

bool DeleteFileIfExists(const std::string& fileName) {
  if (DeleteFileW(WideFromUtf8(fileName).c_str())) return true;
  DWORD error = GetLastError();
  if (IsMissing(error)) return false;
  throw Win32FileError("Cannot delete", fileName, error);
}

TFileLock::TFileLock(const std::string& fileName) : handle_(-1) {
  const std::string lockName = fileName + ".lock";
  std::wstring wideLockName = ResolveLink(WideFromUtf8(fileName)) + L".lock";
  HandleCloser file(CreateFileW(wideLockName.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE)
    throw Win32FileError("Cannot open the lock file", lockName, GetLastError());
  // Blocks until no other process holds the lock; it goes with the handle. A lock that a
  // process held when it was ended is released by the system a moment later, and the wait
  // may fail with a lock violation meanwhile: that is tried again.
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    OVERLAPPED whole = {};
    if (LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) break;
    DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION || GetTickCount64() - start > 10000)
      throw Win32FileError("Cannot lock", lockName, error);
    Sleep(1);
  }
  handle_ = reinterpret_cast<intptr_t>(file.Release());
}

TFileLock::~TFileLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

}  // namespace nw
