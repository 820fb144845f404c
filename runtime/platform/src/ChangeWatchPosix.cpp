// Linux implementation of TChangeWatch: one inotify descriptor watching the folder of the
// file for the names in it that concern it, and the folder above for the folder itself
// being moved away or replaced, after which the folder now under that name is watched.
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
  std::string FileName;    // the watched file, for messages
  std::string Folder;      // the folder of the watched names
  std::string Parent;      // the folder above it, where it may be replaced; empty for "/"
  std::string FolderName;  // its name in Parent
  uint32_t Mask = 0;       // the events of the watched names
  int FolderWd = -1;       // -1 while the folder is gone
  int ParentWd = -1;       // -1 when the folder above cannot be watched
  std::vector<TWatchedName> Names;

  // Watches the folder of `fileName` for the events of `names` (names in that folder),
  // and the folder above it for the folder being moved, removed or put back.
  void Start(const std::string& fileName, std::vector<TWatchedName> names) {
    FileName = fileName;
    const std::string path = ExtractFilePath(fileName);
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    Folder = end == 0 ? std::string(".") : path.substr(0, end);
    const size_t slash = Folder.find_last_of('/');
    if (Folder != "/") {
      Parent =
          slash == std::string::npos ? std::string(".") : Folder.substr(0, slash == 0 ? 1 : slash);
      FolderName = slash == std::string::npos ? Folder : Folder.substr(slash + 1);
    }
    Names = std::move(names);
    for (const TWatchedName& name : Names) Mask |= name.Mask;
    Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Fd < 0) throw EInOutError::FromErrno("Cannot watch the folder of", fileName, errno);
    if (!WatchFolder()) {
      int error = errno;
      close(Fd);
      Fd = -1;
      throw EInOutError::FromErrno("Cannot watch the folder of", fileName, error);
    }
    // "." and ".." name no folder that can be replaced under its name.
    if (!Parent.empty() && FolderName != "." && FolderName != "..")
      ParentWd = inotify_add_watch(
          Fd, Parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
  }

  // (Re)starts the watch of the folder under its name; false with errno set when there is
  // no folder of that name now.
  bool WatchFolder() {
    FolderWd =
        inotify_add_watch(Fd, Folder.c_str(), Mask | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR);
    return FolderWd >= 0;
  }

  // After the folder was moved or removed, or a folder appeared under its name: watches
  // whatever folder has the name now, and says whether there is one (its file may differ
  // from the one seen before). Raises EInOutError when the folder is gone and nothing
  // tells when it comes back.
  bool Rearm() {
    if (FolderWd >= 0) inotify_rm_watch(Fd, FolderWd);
    if (WatchFolder()) return true;
    if (ParentWd >= 0) return false;  // a folder put under the name later is seen there
    throw EInOutError::FromErrno("Cannot watch the folder of", FileName, errno);
  }

  // Whether the event concerns the watched names; sets `rearm` instead for an event that
  // moved or replaced the folder itself.
  bool Concerns(const inotify_event& event, bool& rearm) const {
    if (event.mask & IN_Q_OVERFLOW) {  // events were lost: assume a change, look again
      rearm = true;
      return true;
    }
    if (event.wd == ParentWd) {
      if (event.len != 0 && std::string_view(event.name) == FolderName) rearm = true;
      return false;
    }
    if (event.wd != FolderWd) return false;  // a watch of a folder left behind
    if (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
      rearm = true;
      return false;
    }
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
  bool rearm = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t length = read(impl_->Fd, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;  // EAGAIN: nothing more has arrived
    for (ssize_t at = 0; at < length;) {
      const auto& event = *reinterpret_cast<const inotify_event*>(buffer + at);
      if (impl_->Concerns(event, rearm)) changed = true;
      at += ssize_t(sizeof(inotify_event) + event.len);
    }
  }
  // A folder now under the name is a change, as a file saved into place is; a folder
  // gone is not, as a file deleted is not.
  if (rearm && impl_->Rearm()) changed = true;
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
