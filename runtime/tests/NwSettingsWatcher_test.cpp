// Change notification: a group's change event after Load / LoadAll with the names that
// changed, and TSettingsWatcher following a medium that another process saves, keeping the
// application's unsaved changes. Run against every storage.
#include "nw/NwSettingsWatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ChildProcess.h"
#include "EnvScope.h"
#include "StorageKinds.h"
#include "TempRegistry.h"
#include "TestFiles.h"

#ifndef _WIN32
#include <poll.h>
#endif

using namespace nw;
using namespace nw::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A window group and the change events it received, one list of names per event.
class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  TWindow(std::string AName, TSettingsGroup* AParent) : TSettingsGroup(std::move(AName), AParent) {
    SubscribeChanged([this](TSettingsGroup&, const std::vector<std::string>& names) {
      Events.push_back(names);
    });
  }
  static void Publish(TPublisher<TWindow>& p) {
    p.Field("Width", &TWindow::Width).Field("Height", &TWindow::Height);
    p.Field("Caption", &TWindow::Caption).Field("Recent", &TWindow::Recent);
  }
  int32_t Width = 640;
  int32_t Height = 480;
  std::string Caption = "Main";
  std::vector<std::string> Recent;
  std::vector<std::vector<std::string>> Events;
};

// Settings with a Window sub-group. The top group's event handler records what the
// sub-group holds at that moment, to show that events fire after the whole walk.
class TApp : public TSettingsGroup {
  NW_SETTINGS_GROUP(TApp, TSettingsGroup)
  TApp() : TSettingsGroup("Settings", nullptr), Window("Window", this) {
    SubscribeChanged([this](TSettingsGroup&, const std::vector<std::string>& names) {
      Events.push_back(names);
      WidthSeenByEvent = Window.Width;
    });
  }
  static void Publish(TPublisher<TApp>& p) { p.Field("Theme", &TApp::Theme); }
  std::string Theme = "light";
  TWindow Window;
  std::vector<std::vector<std::string>> Events;
  int32_t WidthSeenByEvent = 0;
};

// A fresh medium of the parameter's kind: a scratch folder and a registry of the test's own.
class ChangesTest : public ::testing::TestWithParam<TStorageKind> {
 protected:
  IPtr<TSettingsStorage> Storage() { return GetParam().Make(dir_.Path().string()); }

  nw::testing::TTempDir dir_;
  TTempRegistry registry_;
};

TEST_P(ChangesTest, LoadFiresTheEventOfEachChangedGroupWithExactlyTheChangedNames) {
  TApp saved;
  Storage()->SaveAll(&saved);

  TApp app;
  Storage()->LoadAll(&app);  // the same values as the defaults: no event
  EXPECT_THAT(app.Events, IsEmpty());
  EXPECT_THAT(app.Window.Events, IsEmpty());

  saved.Theme = "dark";
  saved.Window.Width = 800;
  saved.Window.Recent = {"a.txt"};
  Storage()->SaveAll(&saved);
  Storage()->LoadAll(&app);
  EXPECT_THAT(app.Events, ElementsAre(ElementsAre("Theme")));
  EXPECT_THAT(app.Window.Events, ElementsAre(ElementsAre("Width", "Recent")));
  EXPECT_EQ(app.WidthSeenByEvent, 800) << "the event fires after the whole tree is loaded";

  saved.Window.Caption = "Other";
  Storage()->SaveAll(&saved);
  Storage()->Load(&app.Window);  // one group
  EXPECT_THAT(app.Window.Events.back(), ElementsAre("Caption"));
  EXPECT_EQ(app.Events.size(), 1u);
}

TEST_P(ChangesTest, AnUnsubscribedHandlerHearsNothingAndTheApplicationCanFireTheEvent) {
  TApp saved;
  saved.Theme = "dark";
  Storage()->SaveAll(&saved);
  TApp app;
  int calls = 0;
  int ticket =
      app.SubscribeChanged([&](TSettingsGroup&, const std::vector<std::string>&) { ++calls; });
  app.UnsubscribeChanged(ticket);
  Storage()->LoadAll(&app);
  EXPECT_EQ(calls, 0);
  EXPECT_THAT(app.Events, ElementsAre(ElementsAre("Theme")));

  app.NotifyChanged({"Theme"});
  app.NotifyChanged({});
  EXPECT_EQ(app.Events.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Storages, ChangesTest, ::testing::ValuesIn(kKinds), KindParamName);

// The other process: loads the tree, changes Width and Height, saves.
NW_CHILD_MAIN(SaveWidthAndHeight) {
  [[maybe_unused]] const TParentRegistry registry;
  IPtr<TSettingsStorage> storage = KindNamed(args.at(0)).Make(args.at(1));
  TApp app;
  storage->LoadAll(&app);
  app.Window.Width = 1024;
  app.Window.Height = 768;
  storage->SaveAll(&app);
}

// Waits for the watcher's next reload, for at most a generous time.
TReloadResult WaitForReload(TSettingsWatcher& watcher) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    TReloadResult result = watcher.Wait(1000);
    if (result.Reloaded) return result;
  }
  return {};
}

class WatcherTest : public ChangesTest {};

TEST_P(WatcherTest, AnotherProcessSavesAndOnlyItsChangeArrivesWhileTheUnsavedOneStays) {
  TApp app;
  IPtr<ISettingsStorage> storage = Storage();
  storage->SaveAll(&app);
  storage->LoadAll(&app);
  TSettingsWatcher watcher(storage, app);
  app.Window.Height = 99;  // changed by the application, not saved

  TChildProcess other("SaveWidthAndHeight", {GetParam().Name, dir_.Path().string()});
  ASSERT_EQ(other.Wait(), 0);

  TReloadResult result = WaitForReload(watcher);
  ASSERT_TRUE(result.Reloaded) << "no reload within the time allowed";
  // A save may reach the watcher in more than one notification: collect until it settles.
  while (result.Changed.empty()) {
    TReloadResult next = WaitForReload(watcher);
    ASSERT_TRUE(next.Reloaded);
    result = next;
  }
  EXPECT_THAT(result.Changed, ElementsAre(TSettingRef{&app.Window, "Width"}));
  EXPECT_THAT(result.Conflicts, ElementsAre(TSettingRef{&app.Window, "Height"}));
  EXPECT_THAT(app.Window.Events, ElementsAre(ElementsAre("Width")));
  EXPECT_EQ(app.Window.Width, 1024);
  EXPECT_EQ(app.Window.Height, 99);
  EXPECT_THAT(app.Events, IsEmpty());

  // The application's own save is no change and no conflict.
  storage->SaveAll(&app);
  result = watcher.Reload();
  EXPECT_THAT(result.Changed, IsEmpty());
  EXPECT_THAT(result.Conflicts, IsEmpty());
  EXPECT_EQ(app.Window.Events.size(), 1u);
}

TEST_P(WatcherTest, TheHandleBecomesReadyWhenTheMediumChanges) {
  TApp app;
  IPtr<ISettingsStorage> storage = Storage();
  storage->SaveAll(&app);
  TSettingsWatcher watcher(storage, app);
  EXPECT_FALSE(watcher.Poll().Reloaded) << "nothing changed yet";

  TApp other;
  other.Theme = "dark";
  Storage()->SaveAll(&other);
#ifdef _WIN32
  ASSERT_EQ(WaitForSingleObject(watcher.Handle(), 30000), WAIT_OBJECT_0);
#else
  pollfd entry{watcher.Handle(), POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, 30000), 1);
#endif
  TReloadResult result = WaitForReload(watcher);
  ASSERT_TRUE(result.Reloaded);
  EXPECT_EQ(app.Theme, "dark");
  EXPECT_THAT(app.Events, ElementsAre(ElementsAre("Theme")));
}

// A reload merges as a save does: an unsaved change stays, and is a conflict only when the
// other copy changed the same setting; a setting saved and changed again before the reload
// is neither taken back nor a conflict.
TEST_P(WatcherTest, AConflictIsOnlyASettingBothCopiesChanged) {
  TApp app;
  IPtr<ISettingsStorage> storage = Storage();
  storage->SaveAll(&app);
  TSettingsWatcher watcher(storage, app);
  app.Window.Width = 700;
  storage->SaveAll(&app);
  app.Window.Width = 710;   // saved once, changed again
  app.Window.Height = 500;  // changed, and changed by the other copy too
  app.Theme = "mine";       // changed here only

  TApp other;
  IPtr<TSettingsStorage> otherStorage = Storage();
  otherStorage->LoadAll(&other);
  other.Window.Height = 600;
  other.Window.Caption = "Other";
  otherStorage->SaveAll(&other);

  TReloadResult result = watcher.Reload();
  EXPECT_THAT(result.Changed, ElementsAre(TSettingRef{&app.Window, "Caption"}));
  EXPECT_THAT(result.Conflicts, ElementsAre(TSettingRef{&app.Window, "Height"}));
  EXPECT_EQ(app.Window.Width, 710);
  EXPECT_EQ(app.Window.Height, 500);
  EXPECT_EQ(app.Theme, "mine");
  EXPECT_EQ(app.Window.Caption, "Other");

  // The kept changes are still unsaved: the next save writes them, the other's stays.
  storage->SaveAll(&app);
  TApp final;
  Storage()->LoadAll(&final);
  EXPECT_EQ(final.Window.Width, 710);
  EXPECT_EQ(final.Window.Height, 500);
  EXPECT_EQ(final.Theme, "mine");
  EXPECT_EQ(final.Window.Caption, "Other");
}

#ifndef _WIN32
// Reloads until the tree's Theme is `theme`; false when it does not come within the time.
bool ReloadsUntilTheme(TSettingsWatcher& watcher, const TApp& app, const std::string& theme) {
  for (int i = 0; i < 30 && app.Theme != theme; ++i) watcher.Wait(1000);
  return app.Theme == theme;
}

// The medium replaced under its name: the folder of the file (mv d d.old; mv d2 d), or the
// registry store's file (a restored copy). The watcher follows what now has the name, and
// goes on following it.
TEST_P(WatcherTest, AFolderOrStoreReplacedUnderItsNameIsFollowed) {
  const std::string d = dir_.Path().string() + "/d", d2 = dir_.Path().string() + "/d2";
  std::filesystem::create_directories(d);
  std::filesystem::create_directories(d2);
  const bool registry = GetParam().FileIn(d).empty();
  TApp app;
  IPtr<ISettingsStorage> storage = GetParam().Make(d);
  storage->SaveAll(&app);
  TSettingsWatcher watcher(storage, app);

  TApp other;
  other.Theme = "replaced";
  if (registry) {
    {
      TEnvScope store("NWSETTINGS_REGISTRY", d2 + "/registry.db");
      GetParam().Make(d2)->SaveAll(&other);
    }
    std::filesystem::rename(d2 + "/registry.db", registry_.File());
  } else {
    GetParam().Make(d2)->SaveAll(&other);
    std::filesystem::rename(d, d + ".old");
    std::filesystem::rename(d2, d);
  }
  ASSERT_TRUE(ReloadsUntilTheme(watcher, app, "replaced")) << "the replacement was not seen";

  other.Theme = "again";
  GetParam().Make(d)->SaveAll(&other);
  EXPECT_TRUE(ReloadsUntilTheme(watcher, app, "again"))
      << "a save after the replacement was not seen";
  // The application's own save goes to the new medium.
  app.Window.Width = 1;
  storage->SaveAll(&app);
  TApp final;
  GetParam().Make(d)->LoadAll(&final);
  EXPECT_EQ(final.Window.Width, 1);
  EXPECT_EQ(final.Theme, "again");
}
#endif

INSTANTIATE_TEST_SUITE_P(Storages, WatcherTest, ::testing::ValuesIn(kKinds), KindParamName);

TEST(Watcher, AStorageWithoutAFileCannotBeWatched) {
  TApp app;
  IPtr<ISettingsStorage> memory(new TXMLSettingsStorage(NewXMLDocument(), ""));
  EXPECT_EQ(ErrorOf<ESettings>([&] { TSettingsWatcher watcher(memory, app); }),
            "TSettingsWatcher needs a TXMLSettingsStorage with a file name");
  IPtr<ISettingsStorage> base(new TSettingsStorage());
  EXPECT_EQ(ErrorOf<ESettings>([&] { TSettingsWatcher watcher(base, app); }),
            "TSettingsWatcher cannot follow the medium of TSettingsStorage");
}

TEST(Watcher, ADamagedFileLeavesTheTreeAsItWasAndReportsTheError) {
  nw::testing::TTempDir dir;
  const TStorageKind& xml = KindNamed("Xml");
  TApp app;
  IPtr<ISettingsStorage> storage = xml.Make(dir.Path().string());
  storage->SaveAll(&app);
  TSettingsWatcher watcher(storage, app);
  app.Window.Width = 5;
  nw::testing::WriteText(xml.FileIn(dir.Path().string()),
                         "<Settings Theme=\"dark\"><Window Width=\"7\"");
  EXPECT_THROW(watcher.Reload(), Exception);
  EXPECT_EQ(app.Theme, "light");
  EXPECT_EQ(app.Window.Width, 5);
}

}  // namespace
