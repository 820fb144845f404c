// Defaults of settings groups: capturing them, telling which settings hold them, giving
// settings their defaults again, and the administrator locks a cascade sets.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GroupDefaults.h"
#include "PropValues.h"
#include "nw/NwSettingsGroup.h"

namespace nw {

// --- defaults ---------------------------------------------------------------------------

void TSettingsGroup::CaptureDefaults() {
  // Only the first call builds the object. Later calls keep it, so a value set after that moment
  // does not become a default.
  if (!defaults_) defaults_ = std::make_unique<TDefaults>(*this);
}

TSettingsGroup::TDefaults& TSettingsGroup::Defaults() {
  CaptureDefaults();
  return *defaults_;
}

namespace {
// Raises for an unknown name instead of returning -1, so callers can index with the result
// unchecked.
int RequirePropIndex(const TSettingsGroup& group, std::string_view name) {
  int index = group.GetPropList().IndexOf(name);
  if (index < 0)
    throw ESettings("Property " + std::string(name) + " does not exist in class " +
                    group.ClassName());
  return index;
}
}  // namespace

// Defaults() also captures on first use, so the comparison has a snapshot even when nobody called
// CaptureDefaults.
bool TSettingsGroup::IsDefault(std::string_view AName) {
  const TDefaults& defaults = Defaults();
  int index = RequirePropIndex(*this, AName);
  return SamePropValue(GetPropValue(defaults.Props()[index], *this), defaults.Value(index));
}

bool TSettingsGroup::IsLocked(std::string_view AName) const {
  const auto index = size_t(RequirePropIndex(*this, AName));
  // locked_ may be shorter than the property list, or empty when no locks were set; a property
  // past its end counts as unlocked.
  return index < locked_.size() && locked_[index];
}

std::vector<std::string> TSettingsGroup::GetChangedSettings() {
  const TDefaults& defaults = Defaults();
  std::vector<std::string> names;
  for (int i = 0; i < defaults.Props().Count(); ++i) {
    const TPropInfo& prop = defaults.Props()[i];
    if (!SamePropValue(GetPropValue(prop, *this), defaults.Value(i))) names.push_back(prop.Name());
  }
  return names;
}

void TSettingsGroup::RestoreDefault(std::string_view AName) {
  const TDefaults& defaults = Defaults();
  int index = RequirePropIndex(*this, AName);
  SetPropValue(defaults.Props()[index], *this, defaults.Value(index));
}

void TSettingsGroup::RestoreDefaults() {
  const TDefaults& defaults = Defaults();
  std::vector<std::string> changed;
  for (int i = 0; i < defaults.Props().Count(); ++i) {
    const TPropInfo& prop = defaults.Props()[i];
    const TPropValue& value = defaults.Value(i);
    // Settings already at their default are neither written nor named to the handlers. If none
    // differs, the empty list makes NotifyChanged return at once.
    if (SamePropValue(GetPropValue(prop, *this), value)) continue;
    detail::AssignPropValue(prop, *this, value);
    changed.push_back(prop.Name());
  }
  // One call after the loop, so handlers see the whole group restored and get all the names
  // together.
  NotifyChanged(changed);
}

// The group's own handlers run before its sub-groups are restored, so during that call the groups
// below may still hold changed values.
void TSettingsGroup::RestoreTreeDefaults() {
  RestoreDefaults();
  for (int i = 0; i < GetSubGroupCount(); ++i) GetSubGroups(i)->RestoreTreeDefaults();
}

}  // namespace nw
