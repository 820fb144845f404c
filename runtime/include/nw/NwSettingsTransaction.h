// Changes of a settings tree that a user interface holds until the user applies them: a
// preferences dialog changes the tree as the user edits (so the application may show them
// at once), Apply checks the whole tree and saves it in one go, Revert puts back what the
// user changed.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "nw/NwSettings.h"

namespace nw {

class TSettingsCascade;

// A transaction over a tree and the storage it was loaded from.
//
// It keeps the value every setting had when the transaction began (or was last applied or
// reverted): a setting whose value differs from it is an unapplied change, however it was
// changed (Set, SetPropValue, RestoreDefault, a member assignment). Values that a load or a
// TSettingsWatcher reload of the same storage brings in are what the medium holds, no
// change of the user's: they become the kept values of their settings.
//
// Apply validates the whole tree (the rules of Range and Allowed) and saves nothing when
// any setting breaks its rule; otherwise it saves the tree with one SaveAll of the storage,
// which writes INI and XML files in one replacement of the file and the embedded registry
// store in one transaction of the store, so that a process killed during Apply leaves all
// old or all new values. The Windows registry has no transaction across keys: there each
// group's key is written on its own.
//
// The tree is not owned and must outlive the transaction, and keep its shape (groups added
// later are not followed). The transaction subscribes to the change event of every group
// of the tree while it lives. Holds a reference to the storage.
//
// For the tree of a TSettingsCascade, begin it over the cascade: Apply then saves to the
// user's file as the cascade's SaveAll does.
class NW_API TSettingsTransaction {
 public:
  // Begins a transaction over the tree below ARoot, saved through AStorage.
  TSettingsTransaction(TSettingsGroup& ARoot, IPtr<ISettingsStorage> AStorage);
  // Begins a transaction over a tree that ACascade loaded: Apply saves it with the
  // cascade's SaveAll (to the user's file, never writing a locked setting). The cascade
  // must outlive the transaction.
  TSettingsTransaction(TSettingsGroup& ARoot, TSettingsCascade& ACascade);
  ~TSettingsTransaction();
  TSettingsTransaction(const TSettingsTransaction&) = delete;
  TSettingsTransaction& operator=(const TSettingsTransaction&) = delete;

  // Whether any setting of the tree holds an unapplied change.
  bool HasUnapplied() const;
  // The settings with unapplied changes, in the order of the tree's walk and of each
  // group's descriptors.
  std::vector<TSettingRef> Unapplied() const;
  // Raises ESettings "Settings out of range: ..." naming every setting that breaks its
  // rule (see TSettingsGroup::ValidateTree), saving nothing and keeping the changes; else
  // saves the tree through the storage and makes its values the kept ones. A failure of
  // the storage passes to the caller and keeps the changes unapplied.
  void Apply();
  // Gives every setting with an unapplied change its kept value again; each group whose
  // settings changed fires its change event once with their names.
  void Revert();

 private:
  // What the transaction keeps of one group: the kept values by descriptor index, and
  // what the storage remembered of each setting when its value was kept (to tell a load,
  // which changes that, from a change of the tree, which does not).
  struct TKept {
    std::vector<TPropValue> Values;
    std::vector<std::optional<uint64_t>> Synced;
    int Ticket = -1;
  };
  // Keeps the current values of every setting of the tree.
  void KeepAll();
  // Keeps the current value of the setting, with what the storage remembers of it.
  void Keep(TSettingsGroup& AGroup, TKept& AKept, int AIndex);
  // The change event of a group: settings that a load or save brought in are kept.
  void Changed(TSettingsGroup& AGroup, const std::vector<std::string>& ANames);
  std::optional<uint64_t> SyncedPrint(const TSettingsGroup& AGroup, int AIndex) const;
  // The groups of the tree in the order of the walk.
  std::vector<TSettingsGroup*> Groups() const;

  TSettingsGroup& root_;
  IPtr<ISettingsStorage> storage_;
  TSettingsCascade* cascade_ = nullptr;  // saves instead of storage_ when set
  TSettingsStorage* storageObject_;      // null for a storage of another kind
  std::unordered_map<TSettingsGroup*, TKept> kept_;
};

}  // namespace nw
