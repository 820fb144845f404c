// System-wide defaults: the order the files load in, saving to the user's file only and
// only what differs from the system-wide files, and names that would leave the folders.
#include "nw/NwSettingsCascade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "EnvScope.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsWatcher.h"

using namespace nw;
using nw::test::ErrorOf;
using ::testing::ElementsAre;

namespace {

class TApp : public TSettingsGroup {
  NW_SETTINGS_GROUP(TApp, TSettingsGroup)
  TApp() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TApp>& p) {
    p.Field("Theme", &TApp::Theme).Field("Width", &TApp::Width).Field("Recent", &TApp::Recent);
  }
  std::string Theme = "light";
  int32_t Width = 640;
  std::vector<std::string> Recent;
};

#ifndef _WIN32
// Two system-wide folders and a user's folder inside one scratch folder.
class CascadeTest : public ::testing::Test {
 protected:
  nw::testing::TTempDir dir_;
  std::string high_ = dir_.File("high"), low_ = dir_.File("low"), user_ = dir_.File("user");
  test::TEnvScope dirs_{"XDG_CONFIG_DIRS", high_ + "::relative:" + low_};
  test::TEnvScope home_{"XDG_CONFIG_HOME", user_};

  void Write(const std::string& folder, const std::string& text) {
    std::filesystem::create_directories(folder + "/App");
    nw::testing::WriteText(folder + "/App/app.ini", text);
  }
};

TEST_F(CascadeTest, TheFirstSystemFolderWinsAndTheUsersFileWinsOverAll) {
  Write(low_, "[\\]\nTheme=low\nWidth=100\nRecent1=low.txt\n");
  Write(high_, "[\\]\nTheme=high\n");
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  EXPECT_THAT(cascade.SystemFiles(), ElementsAre(low_ + "/App/app.ini", high_ + "/App/app.ini"));
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Theme, "high");
  EXPECT_EQ(app.Width, 100);
  EXPECT_THAT(app.Recent, ElementsAre("low.txt"));

  Write(user_, "[\\]\nWidth=300\n");
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Theme, "high");
  EXPECT_EQ(app.Width, 300);
}

TEST_F(CascadeTest, SavingWritesOnlyWhatDiffersIntoTheUsersFile) {
  Write(high_, "[\\]\nTheme=dark\nRecent1=a.txt\n");
  const std::string system = nw::testing::ReadText(high_ + "/App/app.ini");
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  TApp app;
  cascade.LoadAll(&app);
  cascade.SaveAll(&app);  // nothing differs: the user's folder and file are made, empty
  EXPECT_EQ(nw::testing::ReadText(user_ + "/App/app.ini"), "");

  app.Width = 800;
  app.Recent = {"b.txt"};
  cascade.SaveAll(&app);
  EXPECT_EQ(nw::testing::ReadText(user_ + "/App/app.ini"), "[\\]\nWidth=800\nRecent1=b.txt\n");

  // Back to the system-wide values: they leave the user's file again.
  TApp again;
  cascade.LoadAll(&again);
  again.Width = 640;
  again.Recent = {"a.txt"};
  cascade.SaveAll(&again);
  EXPECT_EQ(nw::testing::ReadText(user_ + "/App/app.ini"), "") << "the emptied section goes";
  EXPECT_EQ(nw::testing::ReadText(high_ + "/App/app.ini"), system);
}

// A tree with a sub-group, for the sections a save empties.
class TWindowed : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindowed, TSettingsGroup)
  TWindowed() : TSettingsGroup("Settings", nullptr) {}
  class TWindow : public TSettingsGroup {
    NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
    using TSettingsGroup::TSettingsGroup;
    int32_t Left = 0;
    int32_t Top = 0;
    static void Publish(TPublisher<TWindow>& p) {
      p.Field("Left", &TWindow::Left).Field("Top", &TWindow::Top);
    }
  };
  TWindow Window{"Window", this};
  std::string Theme = "light";
  static void Publish(TPublisher<TWindowed>& p) { p.Field("Theme", &TWindowed::Theme); }
};

// A section that a save leaves without keys goes, unless it holds comments or other
// lines of the user's; one that the save fills again stays where it stood.
TEST_F(CascadeTest, ASectionASaveEmptiedIsRemovedUnlessItHoldsComments) {
  struct Row {
    const char* id;
    std::string user;      // the user's file before the save
    int32_t left, top;     // the values saved (the administrator's: Left 10, Top 20)
    std::string expected;  // the user's file after it
  };
  const Row rows[] = {
      {"emptied section", "[\\]\nTheme=dark\n\n[Window]\nLeft=1\n\n", 10, 20,
       "[\\]\nTheme=dark\n\n"},
      {"the only section", "[Window]\nLeft=1\nTop=2\n", 10, 20, ""},
      {"emptied and filled again", "[Window]\nLeft=1\n[\\]\nTheme=dark\n", 10, 5,
       "[Window]\nTop=5\n[\\]\nTheme=dark\n"},
      {"a comment keeps it", "[Window]\n; placed by hand\nLeft=1\n", 10, 20,
       "[Window]\n; placed by hand\n"},
      {"another line keeps it", "[Window]\nnot a key\nLeft=1\n", 10, 20, "[Window]\nnot a key\n"},
  };
  Write(high_, "[Window]\nLeft=10\nTop=20\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Write(user_, row.user);
    TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
    TWindowed app;
    cascade.LoadAll(&app);
    app.Window.Left = row.left;
    app.Window.Top = row.top;
    cascade.SaveAll(&app);
    EXPECT_EQ(nw::testing::ReadText(user_ + "/App/app.ini"), row.expected);
  }
}

TEST_F(CascadeTest, XmlFilesCascadeAlike) {
  std::filesystem::create_directories(high_ + "/App");
  nw::testing::WriteText(high_ + "/App/app.xml", "<Settings Theme=\"dark\" Width=\"1024\"/>");
  TSettingsCascade cascade("App", "app.xml", TSettingsCascade::XmlFiles());
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Theme, "dark");
  app.Width = 5;
  cascade.SaveAll(&app);
  TApp loaded;
  cascade.LoadAll(&loaded);
  EXPECT_EQ(loaded.Width, 5);
  EXPECT_EQ(loaded.Theme, "dark");
}

// A copy that changed nothing never undoes what another copy saved later, whether it
// saves at exit as it is or after its watcher reloaded the user's file.
TEST_F(CascadeTest, ACopyThatChangedNothingKeepsAnotherCopysLaterSave) {
  for (bool watching : {false, true}) {
    SCOPED_TRACE(watching ? "with a watcher" : "without a watcher");
    Write(high_, "[\\]\nWidth=800\n");
    Write(user_, "[\\]\nWidth=1200\n");
    TSettingsCascade copyA("App", "app.ini", TSettingsCascade::IniFiles());
    TApp a;
    copyA.LoadAll(&a);
    EXPECT_EQ(a.Width, 1200);
    std::optional<TSettingsWatcher> watcher;
    if (watching) watcher.emplace(copyA.UserStorage(), a);

    TSettingsCascade copyB("App", "app.ini", TSettingsCascade::IniFiles());
    TApp b;
    copyB.LoadAll(&b);
    b.Width = 800;  // back to the administrator's value: it leaves the user's file
    copyB.SaveAll(&b);
    EXPECT_EQ(nw::testing::ReadText(user_ + "/App/app.ini"), "");

    if (watching) {
      TReloadResult result = watcher->Reload();
      EXPECT_THAT(result.Changed, ElementsAre(TSettingRef{&a, "Width"}));
      EXPECT_EQ(a.Width, 800);
    }
    copyA.SaveAll(&a);
    EXPECT_EQ(nw::testing::ReadText(user_ + "/App/app.ini"), "");
    TApp fresh;
    TSettingsCascade("App", "app.ini", TSettingsCascade::IniFiles()).LoadAll(&fresh);
    EXPECT_EQ(fresh.Width, 800);
  }
}

// A system-wide file that cannot be used is reported and passed over; the user's values
// load and survive the next save.
TEST_F(CascadeTest, BrokenSystemFilesAreReportedAndTheUsersFileStillLoads) {
  std::filesystem::create_directories(low_ + "/App");
  nw::testing::WriteText(low_ + "/App/app.xml", "<Settings Theme=\"low\" Width=\"100\"/>");
  std::filesystem::create_directories(high_ + "/App/app.xml");  // a folder, not a file
  std::filesystem::create_directories(user_ + "/App");
  nw::testing::WriteText(user_ + "/App/app.xml", "<Settings Width=\"1200\"/>");
  struct {
    const char* id;
    std::function<void()> breakIt;
    const char* reason;
  } cases[] = {
      {"a folder in its place", [] {}, "Is a directory"},
      {"text that does not parse",
       [&] { nw::testing::WriteText(low_ + "/App/app.xml", "<Settings Theme=\"low\""); },
       "Error parsing XML"},
      {"an unusable value",
       [&] {
         nw::testing::WriteText(low_ + "/App/app.xml", "<Settings Theme=\"low\" Width=\"wide\"/>");
       },
       "is no integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    c.breakIt();
    TSettingsCascade cascade("App", "app.xml", TSettingsCascade::XmlFiles());
    std::vector<std::string> heard;
    cascade.SetOnLoadProblem([&](const TLoadProblem& problem) { heard.push_back(problem.Medium); });
    TApp app;
    ASSERT_NO_THROW(cascade.LoadAll(&app));
    EXPECT_EQ(app.Width, 1200);
    std::string messages;
    for (const TLoadProblem& problem : cascade.GetLoadProblems())
      messages += problem.Message() + "\n";
    EXPECT_THAT(messages, ::testing::HasSubstr("The settings in file '" + high_ +
                                               "/App/app.xml' were not loaded: Cannot read"));
    EXPECT_THAT(messages, ::testing::HasSubstr(c.reason));
    EXPECT_EQ(heard.size(), cascade.GetLoadProblems().size());
    cascade.SaveAll(&app);
    TApp saved;
    IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), user_ + "/App/app.xml"))
        ->LoadAll(&saved);
    EXPECT_EQ(saved.Width, 1200);
    EXPECT_EQ(saved.Theme, "light");
  }
}

#endif

TEST(Cascade, NamesMustStayInsideTheApplicationsFolder) {
  for (const char* name : {"", "..", "a/b.ini", "a\\b.ini"}) {
    SCOPED_TRACE(name);
    EXPECT_THAT(
        ErrorOf<ESettings>([&] { TSettingsCascade("App", name, TSettingsCascade::IniFiles()); }),
        ::testing::HasSubstr("is no file name of its own"));
    EXPECT_THAT(ErrorOf<ESettings>(
                    [&] { TSettingsCascade(name, "app.ini", TSettingsCascade::IniFiles()); }),
                ::testing::HasSubstr("is no folder name of its own"));
  }
}

}  // namespace
