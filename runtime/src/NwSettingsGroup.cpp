// Settings groups as the nodes of a tree: names, parents and sub-groups, the group path,
// and the hooks a storage calls around a load or save.
#include "nw/NwSettingsGroup.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "GroupDefaults.h"

namespace nw {

// --- settings groups --------------------------------------------------------------------

TSettingsGroup::TSettingsGroup(std::string AName, TSettingsGroup* AParent)
    : name_(std::move(AName)) {
  // Going through SetParent enters the group in both of the parent's lists, children_ and
  // subGroups_, and applies the cycle check.
  SetParent(AParent);
}

TSettingsGroup::~TSettingsGroup() {
  // The children lose their parent pointer first, so a child that outlives this group does not
  // reach back into it from its own destructor.
  for (TSettingsGroup* child : children_) child->parent_ = nullptr;
  children_.clear();
  subGroups_.reset();
  SetParent(nullptr);
}

void TSettingsGroup::EnsureSubGroups() {
  if (!subGroups_) subGroups_ = std::make_unique<TObjectList>();
}

// AddSubGroup and SetParent call each other, and either may be called first. Here the group is
// listed before SetParent runs, whose call back ends at the IndexOf test; when SetParent starts,
// parent_ is already set and its second call returns at once. The cycle check precedes any change
// to the list.
void TSettingsGroup::AddSubGroup(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) return;
  CheckNoCycle(AGroup, this);
  EnsureSubGroups();
  if (subGroups_->IndexOf(AGroup) >= 0) return;
  subGroups_->Add(AGroup);
  AGroup->SetParent(this);
}

// Takes the group out of subGroups_ only. Its parent_ and its entry in children_ stay until
// SetParent or a destructor clears them.
void TSettingsGroup::RemoveSubGroup(TSettingsGroup* AGroup) {
  if (subGroups_) subGroups_->Remove(AGroup);
}

void TSettingsGroup::ClearSubGroups() {
  // Each destructor takes its group out of the list; taking it out first as well makes
  // the loop end whatever a destructor does.
  while (GetSubGroupCount() > 0) {
    TSettingsGroup* group = GetSubGroups(0);
    subGroups_->Remove(group);
    // A sub-group that is a member of this object is destroyed with it and must not be deleted
    // here. Any other must have been created with new.
    if (!Embeds(group)) delete group;
  }
}

// The cast to void gives the start of the complete object, whatever base the pointer names, so the
// test covers the members of derived classes too. With a start at 1000 and a size of 200,
// addresses 1000 to 1199 count as embedded.
bool TSettingsGroup::Embeds(const TSettingsGroup* AGroup) const noexcept {
  const auto* start = static_cast<const char*>(dynamic_cast<const void*>(this));
  const auto* address = static_cast<const char*>(dynamic_cast<const void*>(AGroup));
  return address >= start && address < start + InstanceSize();
}

int TSettingsGroup::GetSubGroupCount() const noexcept {
  return subGroups_ ? subGroups_->GetCount() : 0;
}

TSettingsGroup* TSettingsGroup::GetSubGroups(int AIndex) const {
  if (!subGroups_) RaiseListIndexError(AIndex);
  return static_cast<TSettingsGroup*>(subGroups_->GetItem(AIndex));
}

void TSettingsGroup::SetParent(TSettingsGroup* AParent) {
  if (AParent == parent_) return;
  // Checked before the old parent is left, so a refused move keeps the group where it was.
  if (AParent != nullptr) CheckNoCycle(this, AParent);
  if (parent_ != nullptr) {
    parent_->RemoveSubGroup(this);
    auto& siblings = parent_->children_;
    auto self = std::find(siblings.begin(), siblings.end(), this);
    if (self != siblings.end()) siblings.erase(self);
  }
  parent_ = AParent;
  if (AParent != nullptr) {
    AParent->children_.push_back(this);
    AParent->AddSubGroup(this);
  }
}

// Walks from the new parent up to the top. Meeting the child on the way, or as the parent itself,
// would close a loop and make walks such as GetGroupPath endless.
void TSettingsGroup::CheckNoCycle(const TSettingsGroup* AChild, const TSettingsGroup* AParent) {
  for (const TSettingsGroup* g = AParent; g != nullptr; g = g->parent_) {
    if (g == AChild)
      throw ESettings("Settings group " + AChild->GetGroupPath() +
                      " cannot become a sub-group of " + AParent->GetGroupPath() +
                      ", which is the group itself or lies below it");
  }
}

// Looks at direct sub-groups only; the first match wins, and null means none.
TSettingsGroup* TSettingsGroup::SubGroupByName(std::string_view AName) const {
  for (int i = 0; i < GetSubGroupCount(); ++i) {
    TSettingsGroup* group = GetSubGroups(i);
    if (SameText(group->name_, AName)) return group;
  }
  return nullptr;
}

std::string TSettingsGroup::GetGroupPath() const {
  // Sized once from the names, then filled from this group's name back to the top's.
  size_t size = name_.size();
  for (const TSettingsGroup* g = parent_; g != nullptr; g = g->parent_) size += g->name_.size() + 1;
  // Filled with separators at the start, so only the names need copying. For Window below App the
  // size is 10: Window goes to 4 through 9, place 3 keeps its separator, and App goes to 0 through
  // 2.
  std::string path(size, '\\');
  size_t end = size;
  for (const TSettingsGroup* g = this; g != nullptr; g = g->parent_) {
    end -= g->name_.size();
    std::copy(g->name_.begin(), g->name_.end(), path.begin() + std::ptrdiff_t(end));
    // At the top group end is 0, and the test keeps the unsigned value from wrapping.
    if (end > 0) --end;  // past the separator before the name
  }
  return path;
}

void TSettingsGroup::Loading(const IPtr<ISettingsStorage>&) {}
void TSettingsGroup::Loaded(const IPtr<ISettingsStorage>&) {}
void TSettingsGroup::Saving(const IPtr<ISettingsStorage>&) {}
void TSettingsGroup::Saved(const IPtr<ISettingsStorage>&) {}

const TPropList& TSettingsGroup::ClassPropList() {
  static const TPropList none;
  return none;
}

}  // namespace nw
