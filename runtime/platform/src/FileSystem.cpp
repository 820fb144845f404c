// The current file system, and the parts of reading and saving that do not depend on the
// system.
#include "nw/platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>

#include "FileReading.h"
#include "FileWriting.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/SysUtils.h"

namespace nw {

TFileSystem::~TFileSystem() = default;

namespace {
std::atomic<TFileSystem*> installed{nullptr};
}  // namespace

TFileSystem& CurrentFileSystem() {
  TFileSystem* fileSystem = installed.load(std::memory_order_acquire);
  return fileSystem != nullptr ? *fileSystem : DefaultFileSystem();
}

TFileSystem* SetFileSystem(TFileSystem* fileSystem) {
  TFileSystem* previous = installed.exchange(fileSystem, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &DefaultFileSystem();
}

namespace detail {

namespace {
// What separates folders in a path: Windows also takes the backslash, which POSIX systems
// allow inside a name.
#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif
}  // namespace

TOpenFile::~TOpenFile() {
  if (handle_ != -1) fileSystem_.Close(handle_);
}

int TOpenFile::Open(const std::string& path, TOpenMode mode) {
  TFileHandle handle = -1;
  int error = fileSystem_.Open(path, mode, handle);
  if (error == 0) handle_ = handle;
  return error;
}

int TOpenFile::Close() { return handle_ == -1 ? 0 : fileSystem_.Close(std::exchange(handle_, -1)); }

TFileHandle TOpenFile::Release() { return std::exchange(handle_, -1); }

void WriteOrRaise(TFileSystem& fileSystem, TFileHandle handle, std::string_view data,
                  const std::string& fileName) {
  if (int error = fileSystem.Write(handle, data)) RaiseFileError("Cannot write", fileName, error);
}

namespace {
// "10 s", or "250 ms" for a wait of no whole seconds.
std::string WaitText(int waitMs) {
  return waitMs % 1000 == 0 ? std::to_string(waitMs / 1000) + " s" : std::to_string(waitMs) + " ms";
}
}  // namespace

int LockBefore(TFileSystem& fileSystem, TFileHandle handle,
               std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return fileSystem.Lock(handle, int(std::max<int64_t>(left.count(), 0)));
}

void RaiseLockFailure(int error, int waitMs, const std::string& fileName) {
  if (error == TryAgainCode())
    throw EInOutError(
        "Cannot lock '" + fileName + "': another program has held its lock for " + WaitText(waitMs),
        error);
  RaiseFileError("Cannot lock", fileName, error);
}

void LockWithin(TFileSystem& fileSystem, TFileHandle handle,
                std::chrono::steady_clock::time_point deadline, int waitMs,
                const std::string& fileName) {
  if (int error = LockBefore(fileSystem, handle, deadline))
    RaiseLockFailure(error, waitMs, fileName);
}

void WriteInPlace(TFileSystem& fileSystem, TFileHandle handle, std::string_view contents,
                  std::string_view old, const std::string& fileName) {
  auto write = [&](std::string_view text, const char*& failedStep) {
    int error = 0;
    if ((error = fileSystem.Truncate(handle, 0)) != 0)
      failedStep = "Cannot write";
    else if ((error = fileSystem.Write(handle, text)) != 0)
      failedStep = "Cannot write";
    else if ((error = fileSystem.Flush(handle)) != 0)
      failedStep = "Cannot flush";
    return error;
  };
  const char* failedStep = nullptr;
  int error = write(contents, failedStep);
  if (error == 0) return;
  const char* ignored = nullptr;
  write(old, ignored);
  RaiseFileError(failedStep, fileName, error);
}

std::string TemporaryNameFor(const std::string& target) {
  static std::atomic<uint64_t> counter{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t n = counter.fetch_add(0x9E3779B97F4A7C15ull);
  n ^= n >> 29;
  n *= 0xBF58476D1CE4E5B9ull;
  n ^= n >> 32;
  std::string suffix;
  for (int i = 0; i < 8; ++i, n /= 36) suffix += kDigits[n % 36];
  size_t slash = target.find_last_of(kSeparators);
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + name + "." + suffix + ".tmp";
}

namespace {

// Whether `entry` is a name TemporaryNameFor gives for a file named `name`.
bool IsTemporaryName(std::string_view entry, std::string_view name) {
  constexpr size_t kSuffix = 8;
  if (entry.size() != 1 + name.size() + 1 + kSuffix + 4) return false;
  if (entry[0] != '.' || entry.substr(1, name.size()) != name) return false;
  std::string_view rest = entry.substr(1 + name.size());
  if (rest[0] != '.' || rest.substr(1 + kSuffix) != ".tmp") return false;
  for (char c : rest.substr(1, kSuffix))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

std::string Utf8Of(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

void RemoveStaleTemporaries(TFileSystem& fileSystem, const std::string& target) {
  size_t slash = target.find_last_of(kSeparators);
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::error_code error;
  std::filesystem::directory_iterator entries(
      std::filesystem::path(std::u8string(folder.begin(), folder.end())), error);
  if (error) return;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return;
    std::string entry = Utf8Of(it->path().filename());
    if (IsTemporaryName(entry, name)) fileSystem.Delete(Utf8Of(it->path()));
  }
}

}  // namespace detail

// Four lanes of 8 bytes each, every lane mixed by a multiply and a rotation, so that long
// texts go at several bytes a cycle; the tail and the length are mixed in at the end.
uint64_t ContentsPrint(std::string_view contents) noexcept {
  constexpr uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
  auto round = [](uint64_t lane, uint64_t word) { return std::rotl(lane + word * k2, 31) * k1; };
  auto word = [](const char* at) {
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
  };
  const char* p = contents.data();
  size_t n = contents.size();
  uint64_t a = k1 + k2, b = k2, c = 0, d = 0 - k1;
  for (; n >= 32; p += 32, n -= 32) {
    a = round(a, word(p));
    b = round(b, word(p + 8));
    c = round(c, word(p + 16));
    d = round(d, word(p + 24));
  }
  uint64_t h = std::rotl(a, 1) + std::rotl(b, 7) + std::rotl(c, 12) + std::rotl(d, 18);
  for (; n >= 8; p += 8, n -= 8) h = round(h, word(p));
  for (; n > 0; ++p, --n) h = round(h, uint64_t(uint8_t(*p)));
  h ^= uint64_t(contents.size());
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  return h;
}

TFileStamp GetFileStamp(const std::string& fileName) { return CurrentFileSystem().Stamp(fileName); }

bool ReadFileContents(const std::string& fileName, std::string& contents, TFileStamp& stamp) {
  return ReadFileContents(CurrentFileSystem(), fileName, contents, stamp);
}

bool ReadFileContents(TFileSystem& fileSystem, const std::string& fileName, std::string& contents,
                      TFileStamp& stamp) {
  contents.clear();
  stamp = TFileStamp{};
  detail::TOpenFile file(fileSystem);
  if (int error = file.Open(fileName, TOpenMode::omReadOnly)) {
    if (IsNoSuchFile(error)) return false;
    detail::RaiseFileError("Cannot open", fileName, error);
  }
  TOpenFileInfo info;
  if (int error = fileSystem.Inspect(file.Get(), info))
    detail::RaiseFileError("Cannot read", fileName, error);
  // Devices and pipes report no size; they are read up to the limit.
  const uint64_t size = info.HasSize ? info.Stamp.Size : 0;
  detail::ReadWithinLimit(contents, size, fileName, [&](char* buffer, size_t count) {
    size_t done = 0;
    if (int error = fileSystem.Read(file.Get(), buffer, count, done))
      detail::RaiseFileError("Cannot read", fileName, error);
    return done;
  });
  // The file was read to its end; an error of closing it loses nothing.
  stamp = info.Stamp;
  return true;
}

TFileStamp ReplaceFileContents(const std::string& fileName, std::string_view contents) {
  TFileLock lock(fileName);
  return ReplaceFileContents(lock, contents);
}

bool DeleteFileIfExists(const std::string& fileName) {
  TFileLock lock(fileName);
  return DeleteFileIfExists(lock);
}

}  // namespace nw
