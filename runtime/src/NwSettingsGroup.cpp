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
    : fName(std::move(AName)) {
  SetParent(AParent);
}

TSettingsGroup::~TSettingsGroup() {
  for (TSettingsGroup* child : fChildren) child->fParent = nullptr;
  fChildren.clear();
  fSubGroups.reset();
  SetParent(nullptr);
}

void TSettingsGroup::EnsureSubGroups() {
  if (!fSubGroups) fSubGroups = std::make_unique<TObjectList>();
}

void TSettingsGroup::AddSubGroup(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) return;
  CheckNoCycle(AGroup, this);
  EnsureSubGroups();
  if (fSubGroups->IndexOf(AGroup) >= 0) return;
  fSubGroups->Add(AGroup);
  AGroup->SetParent(this);
}

void TSettingsGroup::RemoveSubGroup(TSettingsGroup* AGroup) {
  if (fSubGroups) fSubGroups->Remove(AGroup);
}

void TSettingsGroup::ClearSubGroups() {
  // Each destructor takes its group out of the list; taking it out first as well makes
  // the loop end whatever a destructor does.
  while (GetSubGroupCount() > 0) {
    TSettingsGroup* group = GetSubGroups(0);
    fSubGroups->Remove(group);
    if (!Embeds(group)) delete group;
  }
}

bool TSettingsGroup::Embeds(const TSettingsGroup* AGroup) const noexcept {
  const auto* start = static_cast<const char*>(dynamic_cast<const void*>(this));
  const auto* address = static_cast<const char*>(dynamic_cast<const void*>(AGroup));
  return address >= start && address < start + InstanceSize();
}

int TSettingsGroup::GetSubGroupCount() const noexcept {
  return fSubGroups ? fSubGroups->GetCount() : 0;
}

TSettingsGroup* TSettingsGroup::GetSubGroups(int AIndex) const {
  if (!fSubGroups) RaiseListIndexError(AIndex);
  return static_cast<TSettingsGroup*>(fSubGroups->GetItem(AIndex));
}

void TSettingsGroup::SetParent(TSettingsGroup* AParent) {
  if (AParent == fParent) return;
  if (AParent != nullptr) CheckNoCycle(this, AParent);
  if (fParent != nullptr) {
    fParent->RemoveSubGroup(this);
    auto& siblings = fParent->fChildren;
    auto self = std::find(siblings.begin(), siblings.end(), this);
    if (self != siblings.end()) siblings.erase(self);
  }
  fParent = AParent;
  if (AParent != nullptr) {
    AParent->fChildren.push_back(this);
    AParent->AddSubGroup(this);
  }
}

void TSettingsGroup::CheckNoCycle(const TSettingsGroup* AChild, const TSettingsGroup* AParent) {
  for (const TSettingsGroup* g = AParent; g != nullptr; g = g->fParent) {
    if (g == AChild)
      throw ESettings("Settings group " + AChild->GetGroupPath() +
                      " cannot become a sub-group of " + AParent->GetGroupPath() +
                      ", which is the group itself or lies below it");
  }
}

TSettingsGroup* TSettingsGroup::SubGroupByName(std::string_view AName) const {
  for (int i = 0; i < GetSubGroupCount(); ++i) {
    TSettingsGroup* group = GetSubGroups(i);
    if (SameText(group->fName, AName)) return group;
  }
  return nullptr;
}

std::string TSettingsGroup::GetGroupPath() const {
  // Sized once from the names, then filled from this group's name back to the top's.
  size_t size = fName.size();
  for (const TSettingsGroup* g = fParent; g != nullptr; g = g->fParent) size += g->fName.size() + 1;
  std::string path(size, '\\');
  size_t end = size;
  for (const TSettingsGroup* g = this; g != nullptr; g = g->fParent) {
    end -= g->fName.size();
    std::copy(g->fName.begin(), g->fName.end(), path.begin() + std::ptrdiff_t(end));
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
