// Transactions over a tree, for every storage: changes held until Apply, which validates
// the whole tree and saves it in one go (or nothing); Revert with change events; what a
// reload brings in is no change of the user's; a process killed during Apply leaves all old
// or all new values.
#include "nw/NwSettingsTransaction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "ChildProcess.h"
#include "EnvScope.h"
#include "StorageKinds.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/NwSettingsCascade.h"
#include "nw/NwSettingsWatcher.h"

using namespace nw;
using nw::test::ErrorOf;
using nw::test::kKinds;
using nw::test::TStorageKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class TWindowPrefs : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindowPrefs, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TWindowPrefs>& p) {
    p.Field("Width", &TWindowPrefs::Width).Range(100, 10000);
    p.Field("Theme", &TWindowPrefs::Theme).Allowed({"light", "dark"});
  }
  int32_t Width = 640;
  std::string Theme = "light";
};

class TEditorPrefs : public TSettingsGroup {
  NW_SETTINGS_GROUP(TEditorPrefs, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TEditorPrefs>& p) {
    p.Field("Tab", &TEditorPrefs::Tab).Range(1, 16);
    p.Field("Font", &TEditorPrefs::Font);
  }
  int32_t Tab = 4;
  std::string Font = "mono";
  // Makes the next save fail in this group's Saving hook, after the groups before it
  // have written their values.
  bool FailNextSave = false;
  void Saving(const IPtr<ISettingsStorage>&) override {
    if (!FailNextSave) return;
    FailNextSave = false;
    throw ESettings("the disk is full");
  }
};

class TPrefs : public TSettingsGroup {
  NW_SETTINGS_GROUP(TPrefs, TSettingsGroup)
  TPrefs() : TSettingsGroup("Settings", nullptr), Window("Window", this), Editor("Editor", this) {}
  TWindowPrefs Window;
  TEditorPrefs Editor;
};

// Records every change event of a group.
struct TEvents {
  explicit TEvents(TSettingsGroup& group) {
    group.SubscribeChanged(
        [this](TSettingsGroup&, const std::vector<std::string>& names) { Calls.push_back(names); });
  }
  std::vector<std::vector<std::string>> Calls;
};

class SettingsTransaction : public ::testing::TestWithParam<TStorageKind> {
 protected:
  IPtr<TSettingsStorage> Storage() { return GetParam().Make(dir_.Path().string()); }
  // The tree as a fresh storage loads it from the medium.
  std::unique_ptr<TPrefs> Stored() {
    auto prefs = std::make_unique<TPrefs>();
    Storage()->LoadAll(prefs.get());
    return prefs;
  }

  nw::testing::TTempDir dir_;
  test::TTempRegistry registry_;
};

TEST_P(SettingsTransaction, ApplySavesTheChangesAndMakesThemApplied) {
  TPrefs prefs;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&prefs);
  TSettingsTransaction transaction(prefs, storage);
  EXPECT_FALSE(transaction.HasUnapplied());
  Set(prefs.Window, "Width", 800);
  Set(prefs.Editor, "Font", "serif");
  prefs.Editor.Tab = 8;  // a member assignment is a change too
  EXPECT_TRUE(transaction.HasUnapplied());
  EXPECT_THAT(transaction.Unapplied(),
              ElementsAre(TSettingRef{&prefs.Window, "Width"}, TSettingRef{&prefs.Editor, "Tab"},
                          TSettingRef{&prefs.Editor, "Font"}));
  // Held: nothing reached the medium yet.
  EXPECT_EQ(Stored()->Window.Width, 640);

  transaction.Apply();
  EXPECT_FALSE(transaction.HasUnapplied());
  std::unique_ptr<TPrefs> stored = Stored();
  EXPECT_EQ(stored->Window.Width, 800);
  EXPECT_EQ(stored->Editor.Tab, 8);
  EXPECT_EQ(stored->Editor.Font, "serif");
}

TEST_P(SettingsTransaction, AnInvalidTreeIsRefusedWholeWithEveryOffenderNamed) {
  TPrefs prefs;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&prefs);
  TSettingsTransaction transaction(prefs, storage);
  Set(prefs.Window, "Width", 50);
  Set(prefs.Window, "Theme", "blue");
  Set(prefs.Editor, "Tab", 99);
  Set(prefs.Editor, "Font", "serif");  // valid, and still not applied
  EXPECT_EQ(ErrorOf<ESettings>([&] { transaction.Apply(); }),
            "Settings out of range: Settings\\Window\\Width: 50 is outside 100 .. 10000; "
            "Settings\\Window\\Theme: 'blue' is none of 'light', 'dark'; "
            "Settings\\Editor\\Tab: 99 is outside 1 .. 16");
  EXPECT_TRUE(transaction.HasUnapplied());
  EXPECT_EQ(Stored()->Editor.Font, "mono");

  // Corrected, the same changes apply.
  Set(prefs.Window, "Width", 500);
  Set(prefs.Window, "Theme", "dark");
  Set(prefs.Editor, "Tab", 2);
  transaction.Apply();
  std::unique_ptr<TPrefs> stored = Stored();
  EXPECT_EQ(stored->Window.Width, 500);
  EXPECT_EQ(stored->Window.Theme, "dark");
  EXPECT_EQ(stored->Editor.Tab, 2);
  EXPECT_EQ(stored->Editor.Font, "serif");
}

TEST_P(SettingsTransaction, RevertPutsBackEveryChangeAndFiresOnceAGroup) {
  TPrefs prefs;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&prefs);
  TSettingsTransaction transaction(prefs, storage);
  Set(prefs.Window, "Width", 700);
  transaction.Apply();

  Set(prefs.Window, "Width", 900);
  Set(prefs.Window, "Theme", "dark");
  prefs.Editor.Font = "serif";
  TEvents window(prefs.Window), editor(prefs.Editor), top(prefs);
  transaction.Revert();
  EXPECT_THAT(window.Calls, ElementsAre(ElementsAre("Width", "Theme")));
  EXPECT_THAT(editor.Calls, ElementsAre(ElementsAre("Font")));
  EXPECT_THAT(top.Calls, IsEmpty());
  // Back to what was applied last, not to the defaults.
  EXPECT_EQ(prefs.Window.Width, 700);
  EXPECT_EQ(prefs.Window.Theme, "light");
  EXPECT_EQ(prefs.Editor.Font, "mono");
  EXPECT_FALSE(transaction.HasUnapplied());
  // Nothing to revert: no event.
  transaction.Revert();
  EXPECT_EQ(window.Calls.size(), 1u);
}

TEST_P(SettingsTransaction, AFailedSaveKeepsTheChangesAndTheNextApplyWritesThem) {
  TPrefs prefs;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&prefs);
  TSettingsTransaction transaction(prefs, storage);
  Set(prefs.Window, "Width", 800);  // saved before Editor's hook fails
  Set(prefs.Editor, "Tab", 8);
  prefs.Editor.FailNextSave = true;
  EXPECT_EQ(ErrorOf<ESettings>([&] { transaction.Apply(); }), "the disk is full");
  EXPECT_TRUE(transaction.HasUnapplied());
  // The XML file and the embedded store keep no part of a save that a failure ended (an
  // INI file keeps what was written before it, as its updates do).
#ifndef _WIN32
  const bool wholeOrNothing = std::string(GetParam().Name) != "Ini";
#else
  const bool wholeOrNothing = std::string(GetParam().Name) == "Xml";
#endif
  if (wholeOrNothing) {
    EXPECT_EQ(Stored()->Window.Width, 640);
  }
  transaction.Apply();
  std::unique_ptr<TPrefs> stored = Stored();
  EXPECT_EQ(stored->Window.Width, 800);
  EXPECT_EQ(stored->Editor.Tab, 8);
}

TEST_P(SettingsTransaction, WhatAReloadBringsInIsNoChangeOfTheUsers) {
  TPrefs prefs;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&prefs);
  TSettingsWatcher watcher(storage, prefs);
  TSettingsTransaction transaction(prefs, storage);
  Set(prefs.Editor, "Tab", 8);  // the user's
  {
    TPrefs other;  // another copy of the application saves a new width
    IPtr<TSettingsStorage> otherStorage = Storage();
    otherStorage->LoadAll(&other);
    other.Window.Width = 1200;
    otherStorage->SaveAll(&other);
  }
  watcher.Reload();
  EXPECT_EQ(prefs.Window.Width, 1200);
  EXPECT_THAT(transaction.Unapplied(), ElementsAre(TSettingRef{&prefs.Editor, "Tab"}));
  transaction.Revert();
  EXPECT_EQ(prefs.Editor.Tab, 4);
  EXPECT_EQ(prefs.Window.Width, 1200);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsTransaction, ::testing::ValuesIn(kKinds),
                         test::KindParamName);

TEST(SettingsTransactionOverACascade, ApplySavesToTheUsersFileAndNeverALockedSetting) {
  nw::testing::TTempDir dir;
  std::filesystem::create_directories(dir.File("system/App"));
  std::filesystem::create_directories(dir.File("user"));  // the user's configuration folder
  nw::testing::WriteText(dir.File("system/App/app.ini"), "[Editor]\nTab[$i]=2\n");
#ifdef _WIN32
  test::TEnvScope system("PROGRAMDATA", dir.File("system"));
  test::TEnvScope user("APPDATA", dir.File("user"));
#else
  test::TEnvScope system("XDG_CONFIG_DIRS", dir.File("system"));
  test::TEnvScope user("XDG_CONFIG_HOME", dir.File("user"));
#endif
  TPrefs prefs;
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  cascade.LoadAll(&prefs);
  TSettingsTransaction transaction(prefs, cascade);
  Set(prefs.Window, "Width", 800);
  Set(prefs.Editor, "Tab", 8);  // locked: kept at the administrator's value on the medium
  transaction.Apply();          // makes the application's folder in the user's
  TPrefs stored;
  TSettingsCascade again("App", "app.ini", TSettingsCascade::IniFiles());
  again.LoadAll(&stored);
  EXPECT_EQ(stored.Window.Width, 800);
  EXPECT_EQ(stored.Editor.Tab, 2);
  const std::string userFile = nw::testing::ReadText(dir.File("user/App/app.ini"));
  EXPECT_THAT(userFile, ::testing::HasSubstr("Width=800"));
  EXPECT_THAT(userFile, ::testing::Not(::testing::HasSubstr("Tab")));
}

// A group stamped with one generation: its own number and every element of a list.
class TStamp : public TSettingsGroup {
  NW_SETTINGS_GROUP(TStamp, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TStamp>& p) {
    p.Field("Generation", &TStamp::Generation);
    p.Field("Values", &TStamp::Values);
  }
  int32_t Generation = 0;
  std::vector<int32_t> Values;
};

// A tree of kGroups stamped groups below a top group.
class TStampTree {
 public:
  static constexpr int kGroups = 8, kValues = 25;
  TStampTree() : top_("Top", nullptr) {
    for (int g = 0; g < kGroups; ++g)
      groups_.push_back(std::make_unique<TStamp>("G" + std::to_string(g), &top_));
  }
  TSettingsGroup& Top() { return top_; }
  // Sets every group's generation through the descriptors.
  void SetGeneration(int32_t generation) {
    for (auto& group : groups_) {
      Set(*group, "Generation", generation);
      Set(*group, "Values", std::vector<int32_t>(kValues, generation));
    }
  }
  // The generation every group holds, or -1 when they differ or a group is torn.
  int32_t CommonGeneration() const {
    const int32_t generation = groups_.front()->Generation;
    for (const auto& group : groups_) {
      if (group->Generation != generation) return -1;
      if (generation != 0 && group->Values != std::vector<int32_t>(kValues, generation)) return -1;
    }
    return generation;
  }

 private:
  TStamp top_;
  std::vector<std::unique_ptr<TStamp>> groups_;
};

// Child: applies generation after generation from args[2] on to the medium of kind
// args[0] in folder args[1], until it is killed; makes the file args[1]/started after its
// first Apply.
NW_CHILD_MAIN(ApplyForever) {
  [[maybe_unused]] const test::TParentRegistry registry;
  const TStorageKind& kind = test::KindNamed(args.at(0));
  TStampTree tree;
  IPtr<TSettingsStorage> storage = kind.Make(args.at(1));
  storage->LoadAll(&tree.Top());
  TSettingsTransaction transaction(tree.Top(), storage);
  for (int32_t generation = std::stoi(args.at(2));; ++generation) {
    tree.SetGeneration(generation);
    transaction.Apply();
    const std::string started = args.at(1) + "/started";
    if (!std::filesystem::exists(started)) nw::testing::WriteText(started, "");
  }
}

class KilledDuringApply : public ::testing::TestWithParam<TStorageKind> {};

TEST_P(KilledDuringApply, LeavesAllOldOrAllNewValues) {
#ifdef _WIN32
  if (std::string(GetParam().Name) == "Registry")
    GTEST_SKIP() << "the Windows registry writes each group's key on its own";
  constexpr int kKills = 10;
#else
  constexpr int kKills = 40;
#endif
  nw::testing::TTempDir dir;
  test::TTempRegistry registry;
  const std::string folder = dir.Path().string();
  std::mt19937 random(4242);
  std::uniform_int_distribution<long> delayMicros(0, 20000);
  int32_t previous = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    std::filesystem::remove(folder + "/started");
    const int32_t first = (kill + 1) * 100000;
    test::TChildProcess child("ApplyForever", {GetParam().Name, folder, std::to_string(first)});
    while (!std::filesystem::exists(folder + "/started")) {
      ASSERT_TRUE(child.Running()) << "the child ended before its first Apply: " << child.Wait();
      test::SleepMicros(100);
    }
    test::SleepMicros(delayMicros(random));
    child.Kill();
    ASSERT_EQ(child.Wait(), test::TChildProcess::kKilled) << "the child ended by itself";

    TStampTree tree;
    GetParam().Make(folder)->LoadAll(&tree.Top());
    const int32_t generation = tree.CommonGeneration();
    ASSERT_NE(generation, -1) << "after kill " << kill << " the groups hold values of two Applies";
    ASSERT_GE(generation, first) << "the first Apply of kill " << kill << " was lost";
    ASSERT_GT(generation, previous);
    previous = generation;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledDuringApply, ::testing::ValuesIn(kKinds),
                         test::KindParamName);

}  // namespace
