// Inside the library: puts a value into a group's setting without firing its change event,
// for the storages, the watcher and the cascade, which fire the events of a whole load
// themselves once it has ended.
#pragma once

#include "nw/NwSettings.h"

namespace nw::detail {

// SetPropValue without the change event.
void AssignPropValue(const TPropInfo& AProp, TSettingsGroup& AGroup, const TPropValue& AValue);

}  // namespace nw::detail
