// The read limit of settings files and sources, shared by every reader.
#include <atomic>
#include <cerrno>

#include "nw/platform/FileUtils.h"

namespace nw {

namespace {

std::atomic<uint64_t>& CurrentReadLimit() {
  static std::atomic<uint64_t> limit{kReadLimitBytes};
  return limit;
}

// "256 MiB" for whole mebibytes, otherwise the number of bytes.
std::string LimitText(uint64_t limit) {
  constexpr uint64_t kMiB = uint64_t(1) << 20;
  if (limit >= kMiB && limit % kMiB == 0) return std::to_string(limit / kMiB) + " MiB";
  return std::to_string(limit) + (limit == 1 ? " byte" : " bytes");
}

}  // namespace

uint64_t ReadLimit() noexcept { return CurrentReadLimit().load(std::memory_order_relaxed); }

uint64_t SetReadLimit(uint64_t bytes) noexcept {
  if (bytes == 0 || bytes > kReadLimitBytes) bytes = kReadLimitBytes;
  return CurrentReadLimit().exchange(bytes, std::memory_order_relaxed);
}

EReadLimit::EReadLimit(std::string_view fileName, uint64_t limit)
    : EInOutError("Cannot read '" + std::string(fileName) + "': it holds more than " +
                      LimitText(limit) + ", the most that is read of a settings file or source",
                  EFBIG) {}

}  // namespace nw
