// Settings groups: the nodes of a settings tree (TSettingsGroup) with their sub-groups,
// the hooks a storage calls, captured defaults, administrator locks, the change event and
// validation against the published rules; the names a group class has from them, and the
// walk over a tree.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nw/Contnrs.h"
#include "nw/NwSettingsDescriptors.h"
#include "nw/NwSettingsInterfaces.h"
#include "nw/platform/System.h"

namespace nw {

// One setting of a group in a tree.
struct TSettingRef {
  TSettingsGroup* Group = nullptr;
  std::string Name;
  friend bool operator==(const TSettingRef&, const TSettingRef&) = default;
};

// Receives a group's change event: the group and the names of the settings that changed,
// as the group publishes them, in descriptor order.
using TSettingsChangedHandler =
    std::function<void(TSettingsGroup& AGroup, const std::vector<std::string>& ANames)>;

// One node of a settings tree: a name, a parent (none for a top group) and an ordered
// list of sub-groups; its settings are the properties its class publishes.
//
// Ownership: a group does not own its sub-groups; destroying it destroys none of them
// (ClearSubGroups is the one operation that does) and detaches every group that names it
// as Parent, so no group ever refers to a destroyed one. Destroying a group takes it out
// of its parent's list. Groups are neither copied nor moved.
class NW_API TSettingsGroup : public TObject {
  NW_EXPORTED_CLASS(TSettingsGroup)
  // Stores AName, then SetParent(AParent): the group becomes the last sub-group of AParent.
  TSettingsGroup(std::string AName, TSettingsGroup* AParent);
  ~TSettingsGroup() override;
  TSettingsGroup(const TSettingsGroup&) = delete;
  TSettingsGroup& operator=(const TSettingsGroup&) = delete;

  TSettingsGroup* GetParent() const noexcept { return parent_; }
  const std::string& GetName() const noexcept { return name_; }

  // Creates the (empty) sub-group list if there is none yet.
  void EnsureSubGroups();
  // Appends AGroup (unless it is already in the list) and makes this group its parent,
  // which takes it out of its previous parent's list. A null group changes nothing.
  // Raises ESettings, changing nothing, when AGroup is this group or one of its ancestors.
  void AddSubGroup(TSettingsGroup* AGroup);
  // Takes AGroup out of the list; it is not destroyed and keeps this group as Parent.
  void RemoveSubGroup(TSettingsGroup* AGroup);
  // Destroys every direct sub-group, first to last, until the list is empty. A sub-group
  // that is a member of this object is only taken out of the list: its owner's destruction
  // ends it.
  void ClearSubGroups();
  int GetSubGroupCount() const noexcept;
  // The sub-group at AIndex (0-based, in the order of adding); EListError outside.
  TSettingsGroup* GetSubGroups(int AIndex) const;
  // Moves this group to the end of AParent's list (none: to no parent). The current
  // parent changes nothing. Raises ESettings, changing nothing, when AParent is this group
  // or lies below it.
  void SetParent(TSettingsGroup* AParent);
  // The first sub-group whose name equals AName by SameText, or null.
  TSettingsGroup* SubGroupByName(std::string_view AName) const;
  // The names from the top group down to this one, joined by "\".
  std::string GetGroupPath() const;

  // Hooks a storage calls around reading (Loading, Loaded) and writing (Saving, Saved)
  // this group's settings; the storage is positioned on this group meanwhile. They do
  // nothing here.
  virtual void Loading(const IPtr<ISettingsStorage>& AStorage);
  virtual void Loaded(const IPtr<ISettingsStorage>& AStorage);
  virtual void Saving(const IPtr<ISettingsStorage>& AStorage);
  virtual void Saved(const IPtr<ISettingsStorage>& AStorage);

  // The descriptor list of this class (none for TSettingsGroup itself).
  static const TPropList& ClassPropList();
  // The descriptor list of the object's run-time class.
  virtual const TPropList& GetPropList() const { return ClassPropList(); }
  using NwSettingsGroupSelf = TSettingsGroup;

  // Defaults: the values the group's settings hold when they are captured, once: by
  // CaptureDefaults, or else by the first Load or Save of the group through a storage, or
  // by the first call below. Normally that is what the group's constructor gave them; an
  // application that changes settings before it loads them calls CaptureDefaults first.
  void CaptureDefaults();
  // Whether the named setting (ASCII case ignored) holds its default value. Raises
  // ESettings "Property ... does not exist in class ..." for an unknown name.
  bool IsDefault(std::string_view AName);
  // The names of the settings whose values differ from their defaults, in property order.
  std::vector<std::string> GetChangedSettings();
  // Whether an administrator locked the named setting (ASCII case ignored): set by the
  // TSettingsCascade that loaded the group, false otherwise. A locked setting keeps the
  // administrator's value at every load of the cascade, and its saves never write it.
  // Raises ESettings "Property ... does not exist in class ..." for an unknown name.
  bool IsLocked(std::string_view AName) const;
  // Gives the named setting, or every setting of this group, its default value again; the
  // change event fires once with the names of those whose value changed.
  void RestoreDefault(std::string_view AName);
  void RestoreDefaults();
  // RestoreDefaults of this group and of every group below it.
  void RestoreTreeDefaults();

  // The change event. It fires after a Load or LoadAll that changed any of this group's
  // settings (once the whole walk has ended), after a TSettingsWatcher reload, when a value
  // set through the descriptors changed (SetPropValue, Set, RestoreDefault, RestoreDefaults,
  // a TSettingsTransaction's Revert), and when the application calls NotifyChanged. A plain
  // assignment to a member or a call of the class's own setter fires nothing. Subscribe
  // returns a ticket for Unsubscribe; a handler may subscribe and unsubscribe handlers
  // while it runs.
  int SubscribeChanged(TSettingsChangedHandler AHandler);
  void UnsubscribeChanged(int ATicket);
  bool HasChangedHandlers() const noexcept { return !changedHandlers_.empty(); }
  // Calls every handler subscribed now with ANames; nothing for an empty list. An
  // exception from a handler ends the call and passes to the caller.
  void NotifyChanged(const std::vector<std::string>& ANames);

  // Validation against the rules the settings were published with (Range, Allowed). The
  // settings of this group that break their rules, one text each in publishing order:
  // "Width: -5 is outside 100 .. 10000", "Sizes: element 2 (500) is outside 1 .. 100".
  std::vector<std::string> InvalidSettings() const;
  // Raises ESettings "Settings out of range: " followed by every setting that breaks its
  // rule, each as group path, "\", name and what is wrong, joined by "; "; of this group,
  // or with ValidateTree of every group of the tree below it too. Nothing when all keep
  // to their rules. Call it before a save to refuse values the application should not keep.
  void Validate() const;
  void ValidateTree() const;

 protected:
  // The size of the object's run-time class; ClearSubGroups leaves a sub-group alone that
  // lies inside this object (a member), since the object's own destruction ends it.
  virtual size_t InstanceSize() const noexcept { return sizeof(TSettingsGroup); }

 private:
  class TDefaults;
  friend class TSettingsStorage;  // gives settings their defaults when a medium lacks them
  friend class TSettingsCascade;  // locks settings
  TDefaults& Defaults();
  // Whether AGroup is a member of this object rather than an object of its own.
  bool Embeds(const TSettingsGroup* AGroup) const noexcept;

  // Raises ESettings when making AParent the parent of AChild would close a cycle.
  static void CheckNoCycle(const TSettingsGroup* AChild, const TSettingsGroup* AParent);

  TSettingsGroup* parent_ = nullptr;
  std::string name_;
  std::unique_ptr<TObjectList> subGroups_;
  // Every group whose Parent is this one, in its list or taken out by RemoveSubGroup.
  std::vector<TSettingsGroup*> children_;
  // The captured defaults; none until they are captured.
  std::unique_ptr<TDefaults> defaults_;
  std::vector<std::pair<int, TSettingsChangedHandler>> changedHandlers_;
  int nextChangedTicket_ = 0;
  // Per descriptor index, whether the setting is locked; empty when none is.
  std::vector<bool> locked_;
};

// The names a settings group class has from TSettingsGroup, its base TObject and
// NW_SETTINGS_GROUP (their public and protected members and the two class names), and
// Publish, which a group class declares to publish its settings. A member of a group class
// by one of these names would clash with it or hide it from the class's users, so
// generated classes give such a setting another member name. A new public or protected
// member of these classes joins the list.
inline constexpr std::string_view kSettingsGroupMemberNames[] = {
    // TObject and NW_CLASS
    "TObject", "ClassInfo", "ClassType", "ClassName", "InheritsFrom", "ClassInheritsFrom",
    // TSettingsGroup and NW_SETTINGS_GROUP
    "TSettingsGroup", "GetParent", "GetName", "EnsureSubGroups", "AddSubGroup", "RemoveSubGroup",
    "ClearSubGroups", "GetSubGroupCount", "GetSubGroups", "SetParent", "SubGroupByName",
    "GetGroupPath", "Loading", "Loaded", "Saving", "Saved", "ClassPropList", "GetPropList",
    "NwSettingsGroupSelf", "Publish", "CaptureDefaults", "IsDefault", "IsLocked",
    "GetChangedSettings", "RestoreDefault", "RestoreDefaults", "RestoreTreeDefaults",
    "SubscribeChanged", "UnsubscribeChanged", "HasChangedHandlers", "NotifyChanged",
    "InvalidSettings", "Validate", "ValidateTree", "InstanceSize"};

// Calls `visit` with the group and then with every group below it, depth first, each
// group before its sub-groups, in the order of the storages' walk.
template <class Visit>
void ForEachGroup(TSettingsGroup& AGroup, Visit&& visit) {
  visit(AGroup);
  for (int i = 0; i < AGroup.GetSubGroupCount(); ++i) ForEachGroup(*AGroup.GetSubGroups(i), visit);
}

}  // namespace nw
