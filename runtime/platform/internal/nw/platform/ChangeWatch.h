// Change notification from the operating system for a file or a registry key that another
// process (or this one) may change: inotify on Linux, change notifications and
// RegNotifyChangeKeyValue on Windows. No thread is started: the caller waits on Handle()
// in its own event loop, or calls Wait, and then TakeChanges.
#pragma once

#include <memory>
#include <string>

#include "nw/platform/Registry.h"
#include "nw/platform/WaitHandle.h"

namespace nw {

// Follows one file or one registry key. Owns its descriptor or handles and closes them
// when it goes. One thread at a time may use an object.
class NW_API TChangeWatch {
 public:
  // Follows the file: its folder is watched, since a save that replaces the file makes a
  // new one. Reports a file that was closed after writing or renamed into place. Raises
  // EInOutError when the folder cannot be watched (for instance when it does not exist).
  explicit TChangeWatch(const std::string& fileName);
  // Follows the key `keyPath` below `rootKey` and everything below it. On Windows the key
  // itself is watched (or, while it does not exist, the nearest key above it that does);
  // elsewhere the embedded store's database file and its write-ahead log.
  TChangeWatch(TRootKey rootKey, const std::string& keyPath);
  ~TChangeWatch();
  TChangeWatch(const TChangeWatch&) = delete;
  TChangeWatch& operator=(const TChangeWatch&) = delete;

  // Readable or signalled when a notification has arrived; valid for the object's life.
  TWaitHandle Handle() const noexcept;
  // Takes in every notification that has arrived, without blocking; true when one of them
  // may concern the watched file or key.
  bool TakeChanges();
  // Blocks until a notification arrives or `timeoutMs` milliseconds have passed (a
  // negative time waits without end); true when one arrived. TakeChanges tells whether it
  // concerns the watched file or key.
  bool Wait(int timeoutMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nw
