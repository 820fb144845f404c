// The settings tree the storage benchmarks load and save: a top group without settings over
// Groups groups of Settings settings each, with the values of BenchValues.h.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BenchValues.h"
#include "nw/NwSettings.h"

namespace nwbench {

using namespace nw;

// A group of N settings. Every index has a slot in each vector; KindOf says which is used.
template <int N>
class TBenchGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TBenchGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  std::vector<int32_t> ints = std::vector<int32_t>(N);
  std::vector<double> floats = std::vector<double>(N);
  std::vector<std::string> texts = std::vector<std::string>(N);

  static void Publish(TPublisher<TBenchGroup>& p) {
    for (size_t at = 0; at < size_t(N); ++at) {
      switch (KindOf(at)) {
        case TKind::kText:
          p.Property(
              SettingName(at), [at](const TBenchGroup& g) { return g.texts[at]; },
              [at](TBenchGroup& g, std::string v) { g.texts[at] = std::move(v); });
          break;
        case TKind::kFloat:
          p.Property(
              SettingName(at), [at](const TBenchGroup& g) { return g.floats[at]; },
              [at](TBenchGroup& g, double v) { g.floats[at] = v; });
          break;
        case TKind::kInt:
          p.Property(
              SettingName(at), [at](const TBenchGroup& g) { return g.ints[at]; },
              [at](TBenchGroup& g, int32_t v) { g.ints[at] = v; });
          break;
      }
    }
  }
};

// The whole tree; owns its groups. Rounds 0 and 1 give every setting a different value, so
// that a save in another round than the last changes every value.
template <int Groups, int Settings>
class TBenchTree {
 public:
  using TGroup = TBenchGroup<Settings>;
  static constexpr int GroupCount = Groups;
  static constexpr int SettingCount = Settings;
  static constexpr int Total = Groups * Settings;

  TBenchTree() : top_("Settings", nullptr) {
    for (int g = 0; g < Groups; ++g) {
      groups_.push_back(std::make_unique<TGroup>("Group" + std::to_string(g), &top_));
      sections_.push_back("Group" + std::to_string(g));
    }
    for (size_t i = 0; i < size_t(Settings); ++i) keys_.push_back(SettingName(i));
  }
  void Fill(int round) {
    for (size_t g = 0; g < groups_.size(); ++g)
      for (size_t i = 0; i < size_t(Settings); ++i) {
        TGroup& group = *groups_[g];
        group.texts[i] = TextValue(g, i, round);
        group.floats[i] = FloatValue(g, i, round);
        group.ints[i] = IntValue(g, i, round);
      }
  }
  // Whether every value is the one Fill(round) gives.
  bool Holds(int round) const {
    for (size_t g = 0; g < groups_.size(); ++g)
      if (!GroupHolds(*groups_[g], g, round)) return false;
    return true;
  }
  // Sets every value to zero or empty, so that a load has to bring each one back.
  void Clear() {
    for (auto& group : groups_) {
      std::fill(group->ints.begin(), group->ints.end(), 0);
      std::fill(group->floats.begin(), group->floats.end(), 0.0);
      std::fill(group->texts.begin(), group->texts.end(), std::string());
    }
  }
  TSettingsGroup* Top() { return &top_; }
  TGroup& Group(size_t g) { return *groups_[g]; }
  const TGroup& Group(size_t g) const { return *groups_[g]; }
  const std::string& Section(size_t g) const { return sections_[g]; }
  const std::string& Key(size_t i) const { return keys_[i]; }

 private:
  TSettingsGroup top_;
  std::vector<std::unique_ptr<TGroup>> groups_;
  std::vector<std::string> sections_, keys_;
};

}  // namespace nwbench
