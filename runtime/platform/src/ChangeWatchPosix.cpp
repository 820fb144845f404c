// Linux implementation of TChangeWatch: one inotify descriptor watching the folder of the
// file, and the names in that folder that concern it.
#include "nw/platform/ChangeWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "nw/platform/SysUtils.h"

namespace nw {

namespace {

// Events of a file that a save is done with: closed after writing, or renamed into place.
constexpr uint32_t kSavedMask = IN_CLOSE_WRITE | IN_MOVED_TO;

// A name in the watched folder and the events of it that count as a change.
struct TWatchedName {
  std::string Name;
  uint32_t Mask;
};

}  // namespace

struct TChangeWatch::Impl {
  int Fd = -1;
  std::vector<TWatchedName> Names;

  // Watches the folder of `fileName` for the events of `names` (names in that folder).
  void Start(const std::string& fileName, std::vector<TWatchedName> names) {
    const std::string path = ExtractFilePath(fileName);
    const char* folder = path.empty() ? "." : path.c_str();
    Names = std::move(names);
    Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd < 0) throw EInOutError::FromErrno("Cannot watch the folder of", fileName, errno);
    uint32_t mask = 0;
    for (const TWatchedName& name : Names) mask |= name.Mask;
    if (inotify_add_watch(Fd, folder, mask) < 0) {
      int error = errno;
      close(Fd);
      Fd = -1;
      throw EInOutError::FromErrno("Cannot watch the folder of", fileName, error);
    }
  }

  bool Concerns(const inotify_event& event) const {
    if (event.mask & IN_Q_OVERFLOW) return true;  // events were lost: assume a change
    if (event.len == 0) return false;
    std::string_view name(event.name);
    for (const TWatchedName& watched : Names)
      if ((event.mask & watched.Mask) != 0 && name == watched.Name) return true;
    return false;
  }
};

TChangeWatch::TChangeWatch(const std::string& fileName) : impl_(std::make_unique<Impl>()) {
  impl_->Start(fileName, {{ExtractFileName(fileName), kSavedMask}});
}

TChangeWatch::TChangeWatch(TRootKey, const std::string&) : impl_(std::make_unique<Impl>()) {
  // The store keeps every root key in one database in write-ahead-log mode: a commit
  // writes to the log, which stays open; a checkpoint writes the database itself.
  std::string file = RegistryStoreFileName(true);
  std::string name = ExtractFileName(file);
  impl_->Start(file, {{name, kSavedMask | IN_MODIFY | IN_CREATE},
                      {name + "-wal", kSavedMask | IN_MODIFY},
                      {name + "-journal", kSavedMask | IN_MODIFY}});
}

TChangeWatch::~TChangeWatch() {
  if (impl_->Fd >= 0) close(impl_->Fd);
}

TWaitHandle TChangeWatch::Handle() const noexcept { return impl_->Fd; }

bool TChangeWatch::TakeChanges() {
  bool changed = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t length = read(impl_->Fd, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;  // EAGAIN: nothing more has arrived
    for (ssize_t at = 0; at < length;) {
      const auto& event = *reinterpret_cast<const inotify_event*>(buffer + at);
      changed = changed || impl_->Concerns(event);
      at += ssize_t(sizeof(inotify_event) + event.len);
    }
  }
  return changed;
}

bool TChangeWatch::Wait(int timeoutMs) {
  pollfd entry{impl_->Fd, POLLIN, 0};
  for (;;) {
    int ready = poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace nw
