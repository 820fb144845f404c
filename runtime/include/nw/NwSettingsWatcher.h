// Follows the medium of one storage (its INI or XML file, or its registry key) and reloads
// a settings tree when the medium changed, so that an application sees what another
// process saved. It runs in the application's thread: the application puts Handle() into
// its own event loop (a Qt QSocketNotifier, a poll loop, WaitForMultipleObjects) and calls
// Poll() when it is ready, or calls Wait() in a simple program. It starts no thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nw/NwSettings.h"
#include "nw/platform/WaitHandle.h"

namespace nw {

class TChangeWatch;  // the system's change notification of one file or registry key

// What one reload did.
struct TReloadResult {
  // Whether the tree was reloaded at all.
  bool Reloaded = false;
  // Settings that took a new value from the medium, in tree and descriptor order; their
  // groups' change events have fired.
  std::vector<TSettingRef> Changed;
  // Settings the application had changed and not saved while the medium got another
  // value: the application's value stays.
  std::vector<TSettingRef> Conflicts;
};

// Reloads a tree from its storage when the storage's medium changes.
//
// It merges as a save does (see TSettingsStorage): a setting that the application changed
// since the storage's last load or save is an unsaved change, which a reload never
// overwrites; when another process changed the same setting in the medium since, it is
// reported in Conflicts. Every other setting takes the medium's value, and the groups
// whose settings changed fire their change events. The application's own saves are no
// change of the medium, so a setting saved and changed again is no conflict.
//
// Holds a reference to the storage; the tree is not owned and must outlive the watcher
// (and keep its shape: groups added later are taken into account at the next reload).
class NW_API TSettingsWatcher {
 public:
  // Follows the medium of `AStorage`, a TIniSettingsStorage, a TXMLSettingsStorage with a
  // file name or a TRegSettingsStorage, for the tree below `ARoot`, which the application
  // has loaded from it. Raises ESettings for another storage or an XML storage without a
  // file, and EInOutError / ERegistryException when the medium cannot be watched.
  TSettingsWatcher(IPtr<ISettingsStorage> AStorage, TSettingsGroup& ARoot);
  ~TSettingsWatcher();
  TSettingsWatcher(const TSettingsWatcher&) = delete;
  TSettingsWatcher& operator=(const TSettingsWatcher&) = delete;

  // A file descriptor (POSIX) or handle (Windows) that becomes readable or signalled when
  // the medium may have changed; then call Poll.
  TWaitHandle Handle() const noexcept;
  // Takes in what the system reported and, when the medium changed, reloads the tree
  // (see the class comment). Never blocks. When the reload raises (a damaged file), the
  // tree gets back the values it had and the exception passes to the caller.
  TReloadResult Poll();
  // Waits up to `ATimeoutMs` milliseconds (negative: without end) for a change of the
  // medium and reloads the tree; Reloaded is false when the time ran out first.
  TReloadResult Wait(int ATimeoutMs);
  // Reloads the tree now, as Poll does when the medium changed.
  TReloadResult Reload();

 private:
  // The tree's values now, per group.
  using TValues = std::unordered_map<const TSettingsGroup*, std::vector<TPropValue>>;
  TValues Capture() const;

  IPtr<ISettingsStorage> storage_;
  TSettingsStorage* storageObject_;
  TSettingsGroup& root_;
  std::unique_ptr<TChangeWatch> watch_;
};

}  // namespace nw
