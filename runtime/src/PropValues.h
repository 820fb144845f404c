// Inside the library: the helpers on property kinds and values that the settings core's
// units and the storages share, and the way to put a value into a group's setting without
// firing its change event, for the storages, the watcher and the cascade, which fire the
// events of a whole load themselves once it has ended.
#pragma once

#include "nw/NwSettingsDescriptors.h"

namespace nw {

// The kinds a range applies to (numbers), and those allowed texts apply to (strings).
bool IsNumberKind(TTypeKind kind);
bool IsTextKind(TTypeKind kind);
// The kinds whose values a storage reads and writes: all but class and the kinds that hold
// no value (see TPropValue).
bool IsStorableKind(TTypeKind kind);

// A list element as a property value of its own.
TPropValue ItemValue(const TListItem& item);

}  // namespace nw

namespace nw::detail {

// SetPropValue without the change event.
void AssignPropValue(const TPropInfo& AProp, TSettingsGroup& AGroup, const TPropValue& AValue);

}  // namespace nw::detail
