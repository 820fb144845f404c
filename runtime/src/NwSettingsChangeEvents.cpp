// The change event of a settings group: subscribing and unsubscribing handlers, and
// calling them with the names of the settings that changed.
#include "nw/NwSettingsGroup.h"

#include <string>
#include <utility>
#include <vector>

namespace nw {

int TSettingsGroup::SubscribeChanged(TSettingsChangedHandler AHandler) {
  fChangedHandlers.emplace_back(fNextChangedTicket, std::move(AHandler));
  return fNextChangedTicket++;
}

void TSettingsGroup::UnsubscribeChanged(int ATicket) {
  std::erase_if(fChangedHandlers, [&](const auto& entry) { return entry.first == ATicket; });
}

void TSettingsGroup::NotifyChanged(const std::vector<std::string>& ANames) {
  if (ANames.empty()) return;
  // The handlers subscribed now, so that handlers may change the list while they run.
  auto handlers = fChangedHandlers;
  for (auto& [ticket, handler] : handlers) handler(*this, ANames);
}

}  // namespace nw
