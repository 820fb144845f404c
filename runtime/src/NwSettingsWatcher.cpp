// TSettingsWatcher: reloads a tree when its storage's medium changed, keeping the
// application's unsaved changes.
#include "nw/NwSettingsWatcher.h"

#include <chrono>

#include "PropValues.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"
#include "nw/platform/ChangeWatch.h"

namespace nw {

namespace {

// The system watch of the storage's medium.
std::unique_ptr<TChangeWatch> WatchMedium(TSettingsStorage& storage) {
  if (auto* ini = dynamic_cast<TIniSettingsStorage*>(&storage))
    return std::make_unique<TChangeWatch>(ini->GetFileName());
  if (auto* xml = dynamic_cast<TXMLSettingsStorage*>(&storage)) {
    if (xml->GetFileName().empty())
      throw ESettings("TSettingsWatcher needs a TXMLSettingsStorage with a file name");
    return std::make_unique<TChangeWatch>(xml->GetFileName());
  }
  if (auto* reg = dynamic_cast<TRegSettingsStorage*>(&storage))
    return std::make_unique<TChangeWatch>(reg->GetRootKey(), reg->GetRootPath());
  throw ESettings("TSettingsWatcher cannot follow the medium of " + storage.ClassName());
}

TSettingsStorage& StorageObject(const IPtr<ISettingsStorage>& storage) {
  auto* object = dynamic_cast<TSettingsStorage*>(storage.get());
  if (object == nullptr) throw ESettings("TSettingsWatcher needs a settings storage");
  return *object;
}

}  // namespace

TSettingsWatcher::TSettingsWatcher(IPtr<ISettingsStorage> AStorage, TSettingsGroup& ARoot)
    : storage_(std::move(AStorage)),
      storageObject_(&StorageObject(storage_)),
      root_(ARoot),
      watch_(WatchMedium(*storageObject_)) {}

TSettingsWatcher::~TSettingsWatcher() = default;

TWaitHandle TSettingsWatcher::Handle() const noexcept { return watch_->Handle(); }

TSettingsWatcher::TValues TSettingsWatcher::Capture() const {
  TValues values;
  ForEachGroup(root_, [&](TSettingsGroup& group) {
    const TPropList& props = group.GetPropList();
    std::vector<TPropValue>& list = values[&group];
    list.reserve(size_t(props.Count()));
    for (int i = 0; i < props.Count(); ++i) list.push_back(GetPropValue(props[i], group));
  });
  return values;
}

TReloadResult TSettingsWatcher::Poll() {
  if (!watch_->TakeChanges()) return {};
  return Reload();
}

TReloadResult TSettingsWatcher::Wait(int ATimeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    TReloadResult result = Poll();
    if (result.Reloaded) return result;
    int remaining = -1;
    if (ATimeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return {};
      remaining = int(left.count());
    }
    if (!watch_->Wait(remaining)) return {};
  }
}

TReloadResult TSettingsWatcher::Reload() {
  const TValues application = Capture();
  // What the storage knew of each setting before the reload: whether the application
  // changed it since the last load or save (an unsaved change), and what the medium held.
  struct TBefore {
    bool Unsaved;
    std::optional<uint64_t> Medium;
  };
  std::unordered_map<const TSettingsGroup*, std::vector<TBefore>> before;
  ForEachGroup(root_, [&](TSettingsGroup& group) {
    std::vector<TBefore>& list = before[&group];
    for (int i = 0; i < group.GetPropList().Count(); ++i)
      list.push_back(
          {storageObject_->ChangedSinceSync(group, i), storageObject_->MediumAtSync(group, i)});
  });
  // The storage's own change events would report values this reload puts back; the
  // watcher fires the events itself once it has merged.
  storageObject_->changeEventsMuted_ = true;
  try {
    storage_->LoadAll(&root_);
  } catch (...) {
    storageObject_->changeEventsMuted_ = false;
    ForEachGroup(root_, [&](TSettingsGroup& group) {
      auto found = application.find(&group);
      if (found == application.end()) return;
      const TPropList& props = group.GetPropList();
      for (int i = 0; i < props.Count(); ++i)
        detail::AssignPropValue(props[i], group, found->second[size_t(i)]);
    });
    throw;
  }
  storageObject_->changeEventsMuted_ = false;
  TValues medium = Capture();

  TReloadResult result;
  result.Reloaded = true;
  std::vector<std::pair<TSettingsGroup*, std::vector<std::string>>> events;
  ForEachGroup(root_, [&](TSettingsGroup& group) {
    const TPropList& props = group.GetPropList();
    const std::vector<TPropValue>& now = medium[&group];
    auto app = application.find(&group);
    auto known = before.find(&group);
    std::vector<std::string> changed;
    for (int i = 0; i < props.Count(); ++i) {
      const auto at = size_t(i);
      const TPropValue& mine = app->second[at];
      if (SamePropValue(mine, now[at])) continue;
      if (known->second[at].Unsaved) {
        // The application's change stays; a conflict when the medium changed too.
        detail::AssignPropValue(props[i], group, mine);
        if (storageObject_->MediumAtSync(group, i) != known->second[at].Medium)
          result.Conflicts.push_back({&group, props[i].Name()});
      } else {
        changed.push_back(props[i].Name());
        result.Changed.push_back({&group, props[i].Name()});
      }
    }
    if (!changed.empty()) events.emplace_back(&group, std::move(changed));
  });
  for (auto& [group, names] : events) group->NotifyChanged(names);
  return result;
}

}  // namespace nw
