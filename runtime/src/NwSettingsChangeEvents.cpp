// The change event of a settings group: subscribing and unsubscribing handlers, and
// calling them with the names of the settings that changed.
#include <string>
#include <utility>
#include <vector>

#include "nw/NwSettingsGroup.h"

namespace nw {

int TSettingsGroup::SubscribeChanged(TSettingsChangedHandler AHandler) {
  changedHandlers_.emplace_back(nextChangedTicket_, std::move(AHandler));
  return nextChangedTicket_++;
}

void TSettingsGroup::UnsubscribeChanged(int ATicket) {
  std::erase_if(changedHandlers_, [&](const auto& entry) { return entry.first == ATicket; });
}

void TSettingsGroup::NotifyChanged(const std::vector<std::string>& ANames) {
  if (ANames.empty()) return;
  // The handlers subscribed now, so that handlers may change the list while they run.
  auto handlers = changedHandlers_;
  for (auto& [ticket, handler] : handlers) handler(*this, ANames);
}

}  // namespace nw
