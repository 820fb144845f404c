// Test helpers for units that load and save settings trees: an owner for the groups of a
// test tree, a group without settings, and a tree with one list setting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nw/NwSettings.h"

namespace nw::testing {

// Owns the groups of a test tree (groups do not own their sub-groups); frees them with
// itself, the last added first.
class TGroupTree {
 public:
  template <class G>
  G* Add(const std::string& name, TSettingsGroup* parent) {
    groups_.push_back(std::make_unique<G>(name, parent));
    return static_cast<G*>(groups_.back().get());
  }
  ~TGroupTree() {
    while (!groups_.empty()) groups_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<TSettingsGroup>> groups_;
};

// A group without settings.
class TNoSettingsGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TNoSettingsGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
};

// A string list in a section of its own: the group Recent under a top group, so that the
// INI storage keeps it apart from whatever else the file holds.
class TRecent : public TSettingsGroup {
  NW_SETTINGS_GROUP(TRecent, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TRecent>& p) { p.Field("File", &TRecent::File); }
  std::vector<std::string> File;
};

class TRecentTree : public TSettingsGroup {
  NW_SETTINGS_GROUP(TRecentTree, TSettingsGroup)
  TRecentTree() : TSettingsGroup("Settings", nullptr), Recent("Recent", this) {}
  TRecent Recent;
};

}  // namespace nw::testing
