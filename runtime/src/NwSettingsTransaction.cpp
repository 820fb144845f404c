// TSettingsTransaction: changes of a tree held until they are applied or reverted.
#include "nw/NwSettingsTransaction.h"

#include "PropValues.h"
#include "nw/NwSettingsCascade.h"

namespace nw {

// Delegates to the storage constructor with the cascade's user storage, so values are kept and
// groups subscribed there; cascade_ only makes Apply save through the cascade instead.
TSettingsTransaction::TSettingsTransaction(TSettingsGroup& ARoot, TSettingsCascade& ACascade)
    : TSettingsTransaction(ARoot, ACascade.UserStorage()) {
  cascade_ = &ACascade;
}

TSettingsTransaction::TSettingsTransaction(TSettingsGroup& ARoot, IPtr<ISettingsStorage> AStorage)
    : root_(ARoot),
      storage_(std::move(AStorage)),
      storageObject_(dynamic_cast<TSettingsStorage*>(storage_.get())) {
  if (!storage_) throw ESettings("TSettingsTransaction needs a settings storage");
  KeepAll();
  // The callback captures this, so the object must stay at its address while subscribed. Each
  // ticket is stored beside its group's kept values for the destructor, which calls into the
  // groups and so needs them still alive.
  for (TSettingsGroup* group : Groups())
    kept_[group].Ticket = group->SubscribeChanged(
        [this](TSettingsGroup& AGroup, const std::vector<std::string>& ANames) {
          Changed(AGroup, ANames);
        });
}

TSettingsTransaction::~TSettingsTransaction() {
  for (auto& [group, kept] : kept_) group->UnsubscribeChanged(kept.Ticket);
}

std::vector<TSettingsGroup*> TSettingsTransaction::Groups() const {
  std::vector<TSettingsGroup*> groups;
  ForEachGroup(root_, [&](TSettingsGroup& group) { groups.push_back(&group); });
  return groups;
}

// A storage that is not a TSettingsStorage gives none every time, so Changed sees no difference
// and only KeepAll renews the kept values.
std::optional<uint64_t> TSettingsTransaction::SyncedPrint(const TSettingsGroup& AGroup,
                                                          int AIndex) const {
  return storageObject_ ? storageObject_->ValueAtSync(AGroup, AIndex) : std::nullopt;
}

void TSettingsTransaction::Keep(TSettingsGroup& AGroup, TKept& AKept, int AIndex) {
  const auto i = static_cast<size_t>(AIndex);
  AKept.Values[i] = GetPropValue(AGroup.GetPropList()[AIndex], AGroup);
  AKept.Synced[i] = SyncedPrint(AGroup, AIndex);
}

void TSettingsTransaction::KeepAll() {
  for (TSettingsGroup* group : Groups()) {
    // On a repeat run from Apply the entry already exists; only its values and prints are
    // replaced, and its Ticket must survive.
    TKept& kept = kept_[group];
    const auto count = static_cast<size_t>(group->GetPropList().Count());
    kept.Values.assign(count, TPropValue());
    kept.Synced.assign(count, std::nullopt);
    for (size_t i = 0; i < count; ++i) Keep(*group, kept, int(i));
  }
}

// Tells a sync from an edit by the storage's print. With 5 kept, a load that brings 7 alters the
// print and 7 is kept; a later edit to 9 leaves the print alone, so Revert returns to 7.
void TSettingsTransaction::Changed(TSettingsGroup& AGroup, const std::vector<std::string>& ANames) {
  auto found = kept_.find(&AGroup);
  if (found == kept_.end()) return;
  const TPropList& props = AGroup.GetPropList();
  for (const std::string& name : ANames) {
    const int index = props.IndexOf(name);
    if (index < 0 || size_t(index) >= found->second.Values.size()) continue;
    // A load or save of the storage changed what it remembers of the setting: the value
    // is the medium's now.
    if (SyncedPrint(AGroup, index) != found->second.Synced[size_t(index)])
      Keep(AGroup, found->second, index);
  }
}

// Compares live values with the kept ones, so a setting changed and then set back is not listed.
// Groups without a kept entry are skipped, having nothing to compare with.
std::vector<TSettingRef> TSettingsTransaction::Unapplied() const {
  std::vector<TSettingRef> changed;
  for (TSettingsGroup* group : Groups()) {
    auto found = kept_.find(group);
    if (found == kept_.end()) continue;
    const TPropList& props = group->GetPropList();
    const std::vector<TPropValue>& kept = found->second.Values;
    for (int i = 0; i < props.Count() && size_t(i) < kept.size(); ++i)
      if (!SamePropValue(GetPropValue(props[i], *group), kept[size_t(i)]))
        changed.push_back({group, props[i].Name()});
  }
  return changed;
}

bool TSettingsTransaction::HasUnapplied() const { return !Unapplied().empty(); }

void TSettingsTransaction::Apply() {
  root_.ValidateTree();
  if (cascade_)
    cascade_->SaveAll(&root_);
  else
    storage_->SaveAll(&root_);
  // Reached only when validation and saving did not throw, so a failed Apply does not take unsaved
  // edits as the new baseline.
  KeepAll();
}

void TSettingsTransaction::Revert() {
  for (TSettingsGroup* group : Groups()) {
    auto found = kept_.find(group);
    if (found == kept_.end()) continue;
    const TPropList& props = group->GetPropList();
    const std::vector<TPropValue>& kept = found->second.Values;
    std::vector<std::string> names;
    for (int i = 0; i < props.Count() && size_t(i) < kept.size(); ++i) {
      if (SamePropValue(GetPropValue(props[i], *group), kept[size_t(i)])) continue;
      detail::AssignPropValue(props[i], *group, kept[size_t(i)]);
      names.push_back(props[i].Name());
    }
    // Sent once the whole group is restored, though later groups may still hold their edits. The
    // list is empty when nothing differed.
    group->NotifyChanged(names);
  }
}

}  // namespace nw
