// The cascade seen as text, without a settings tree: every stored setting with its
// effective value, where it came from and its lock, and the user's values set and removed
// as a tool does, in agreement with what LoadAll of a tree gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EnvScope.h"
#include "TestFiles.h"
#include "nw/NwSettingsCascade.h"

using namespace nw;
using ::testing::HasSubstr;

namespace {

class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TWindow>& p) {
    p.Field("Width", &TWindow::Width).Field("Height", &TWindow::Height);
  }
  int32_t Width = 640;
  int32_t Height = 480;
};

class TApp : public TSettingsGroup {
  NW_SETTINGS_GROUP(TApp, TSettingsGroup)
  TApp() : TSettingsGroup("Settings", nullptr), Window("Window", this) {}
  static void Publish(TPublisher<TApp>& p) { p.Field("Theme", &TApp::Theme); }
  std::string Theme = "light";
  TWindow Window;
};

#ifndef _WIN32
// Two system-wide folders and a user's folder inside one scratch folder.
class CascadeTextTest : public ::testing::Test {
 protected:
  nw::testing::TTempDir dir_;
  std::string high_ = dir_.File("high"), low_ = dir_.File("low"), user_ = dir_.File("user");
  test::TEnvScope dirs_{"XDG_CONFIG_DIRS", high_ + ":" + low_};
  test::TEnvScope home_{"XDG_CONFIG_HOME", user_};
  test::TEnvScope overrides_{"APP_SETTINGS", std::nullopt};

  void Write(const std::string& folder, const std::string& text, const std::string& file) {
    std::filesystem::create_directories(folder + "/App");
    nw::testing::WriteText(folder + "/App/" + file, text);
  }
  // The folder's name (low, high, user) for one of its files.
  std::string Id(const std::string& file) const {
    for (const std::string* folder : {&low_, &high_, &user_})
      if (file.starts_with(*folder + "/"))
        return std::filesystem::path(*folder).filename().string();
    return file;
  }
  // One line per setting: "Window\Width=5 high" for a value from the file in high, with
  // " locked:low" for a lock of the file in low; "-" for the default.
  std::string View(TSettingsCascade& cascade) {
    std::string text;
    for (const TStoredSetting& s : cascade.StoredSettings()) {
      text += (s.Section == "\\" ? "" : s.Section + "\\") + s.Name + "=" + s.Text + " " +
              (s.Source.Kind == TSettingSource::skDefault ? "-" : Id(s.Source.Where));
      if (s.Locked()) text += " locked:" + Id(s.LockedBy);
      text += "\n";
    }
    return text;
  }
};

// Each lock form, in INI and XML files: the view gives what LoadAll gives the tree, and the
// lock LoadAll sets, for every setting the files hold.
TEST_F(CascadeTextTest, TheViewShowsWhatLoadAllGivesWithItsLocks) {
  struct Case {
    const char* id;
    const char* file;
    const char* low;
    const char* high;
    const char* user;
    const char* view;
  };
  const Case cases[] = {
      {"no lock", "app.ini", "[Window]\nWidth=5\n", "[Window]\nWidth=6\n", "[\\]\nTheme=mine\n",
       "Window\\Width=6 high\nTheme=mine user\n"},
      {"one key", "app.ini", "", "[Window]\nWidth[$i]=5\nWidth=7\nHeight=7\n",
       "[Window]\nWidth=9\nHeight=8\n",
       "Window\\Width=5 high locked:high\nWindow\\Height=8 user\n"},
      {"a lock below holds against the file above", "app.ini", "[Window]\nWidth[$i]=5\n",
       "[Window]\nWidth=6\n", "[Window]\nWidth=9\n", "Window\\Width=5 low locked:low\n"},
      {"a group locked at the default", "app.ini", "[Window][$i]\n", "[Window]\nHeight=6\n",
       "[Window]\nWidth=9\n[\\]\nTheme=mine\n",
       "Window\\Height= - locked:low\nWindow\\Width= - locked:low\nTheme=mine user\n"},
      {"the whole file", "app.ini", "", "[$i]\n[\\]\nTheme=admin\n",
       "[\\]\nTheme=mine\n[Window]\nWidth=9\n",
       "Theme=admin high locked:high\nWindow\\Width= - locked:high\n"},
      {"marks of the user's file count for nothing", "app.ini", "", "",
       "[$i]\n[Window][$i]\nWidth[$i]=9\nHeight=8\n", "Window\\Height=8 user\n"},
      {"XML attribute", "app.xml", "",
       "<Settings Theme=\"admin\" nw-lock=\"Theme\"><Window nw-lock=\"*\" Width=\"5\"/></Settings>",
       "<Settings Theme=\"mine\"><Window Width=\"9\" Height=\"8\"/></Settings>",
       "Theme=admin high locked:high\nWindow\\Width=5 high locked:high\nWindow\\Height= - "
       "locked:high\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path());
    if (*c.low) Write(low_, c.low, c.file);
    if (*c.high) Write(high_, c.high, c.file);
    Write(user_, c.user, c.file);
    const bool xml = std::string(c.file).ends_with(".xml");
    TSettingsCascade cascade("App", c.file,
                             xml ? TSettingsCascade::XmlFiles() : TSettingsCascade::IniFiles());
    EXPECT_EQ(View(cascade), c.view) << c.id;
    // The tree agrees: each value and each lock.
    TApp app;
    cascade.LoadAll(&app);
    for (const TStoredSetting& s : cascade.StoredSettings()) {
      TSettingsGroup& group = s.Section == "\\" ? static_cast<TSettingsGroup&>(app) : app.Window;
      EXPECT_EQ(group.IsLocked(s.Name), s.Locked()) << c.id << ": " << s.Name;
      const std::string value = s.Name == "Theme"   ? app.Theme
                                : s.Name == "Width" ? std::to_string(app.Window.Width)
                                                    : std::to_string(app.Window.Height);
      const std::string defaults = s.Name == "Theme" ? "light" : s.Name == "Width" ? "640" : "480";
      EXPECT_EQ(value, s.Source.Kind == TSettingSource::skDefault ? defaults : s.Text)
          << c.id << ": " << s.Name;
    }
  }
}

TEST_F(CascadeTextTest, AnUnusableSystemFileIsReportedAndPassedOver) {
  Write(low_, "<Settings Theme=\"x\"", "app.xml");
  Write(user_, "<Settings Theme=\"mine\"/>", "app.xml");
  TSettingsCascade cascade("App", "app.xml", TSettingsCascade::XmlFiles());
  EXPECT_EQ(View(cascade), "Theme=mine user\n");
  ASSERT_EQ(cascade.GetLoadProblems().size(), 1u);
  EXPECT_THAT(cascade.GetLoadProblems()[0].Message(), HasSubstr(low_ + "/App/app.xml"));
}

// A tool's changes of the user's file, in INI and XML files: what it sets LoadAll reads, a
// removal brings the system-wide value back, the file keeps what else it held, and a
// locked setting is refused with the locking file named and the file left as it was.
TEST_F(CascadeTextTest, SettingAndRemovingTheUsersValue) {
  struct Case {
    const char* file;
    const char* system;
    const char* user;         // before
    const char* afterSet;     // after Window\Height=300 and Theme=dark
    const char* afterRemove;  // after removing Window\Height
  };
  const Case cases[] = {
      {"app.ini", "[Window]\nWidth[$i]=5\nHeight=7\n", "; mine\n[Window]\nHeight=8\n",
       "; mine\n[Window]\nHeight=300\n\n[\\]\nTheme=dark\n", "; mine\n[\\]\nTheme=dark\n"},
      {"app.xml", "<Settings nw-lock=\"Theme\"><Window Height=\"7\"/></Settings>", "",
       "<?xml version=\"1.0\" standalone=\"no\" ?><App ><Window Height=\"300\" /></App>",
       "<?xml version=\"1.0\" standalone=\"no\" ?><App ><Window /></App>"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path());
    const bool xml = std::string(c.file).ends_with(".xml");
    Write(high_, c.system, c.file);
    const std::string userFile = user_ + "/App/" + c.file;
    if (*c.user) Write(user_, c.user, c.file);
    TSettingsCascade cascade("App", c.file,
                             xml ? TSettingsCascade::XmlFiles() : TSettingsCascade::IniFiles());
    // A running copy of the application, which saves after the tool's change without
    // having changed that setting itself.
    TSettingsCascade running("App", c.file,
                             xml ? TSettingsCascade::XmlFiles() : TSettingsCascade::IniFiles());
    TApp runningApp;
    running.LoadAll(&runningApp);
    cascade.SetUserText("Window", "Height", "300");
    // Theme is locked in the XML case, Width in the INI one.
    const char* locked = xml ? "Theme" : "Width";
    const char* lockedSection = xml ? "\\" : "Window";
    if (!xml) cascade.SetUserText("\\", "Theme", "dark");
    const std::string set = nw::testing::ReadText(userFile);
    EXPECT_EQ(set, c.afterSet) << c.file;
    running.SaveAll(&runningApp);
    EXPECT_EQ(nw::testing::ReadText(userFile), set) << c.file << ": the running copy's save";
    for (bool remove : {false, true}) {
      try {
        if (remove)
          cascade.RemoveUserText(lockedSection, locked);
        else
          cascade.SetUserText(lockedSection, locked, "1");
        ADD_FAILURE() << c.file << ": a locked setting was changed";
      } catch (const ESettings& e) {
        EXPECT_THAT(e.Message(), HasSubstr("is locked by the system-wide file '" + high_ + "/App/" +
                                           c.file + "'"));
      }
    }
    EXPECT_EQ(nw::testing::ReadText(userFile), set) << c.file;
    TApp app;
    cascade.LoadAll(&app);
    EXPECT_EQ(app.Window.Height, 300) << c.file;

    // An INI file's names compare without regard to letter case, an XML file's exactly.
    EXPECT_FALSE(xml && cascade.RemoveUserText("window", "height")) << c.file;
    EXPECT_TRUE(cascade.RemoveUserText(xml ? "Window" : "window", xml ? "Height" : "height"))
        << c.file;
    EXPECT_FALSE(cascade.RemoveUserText("Window", "Height")) << c.file;
    EXPECT_FALSE(cascade.RemoveUserText("No", "Such")) << c.file;
    EXPECT_EQ(nw::testing::ReadText(userFile), c.afterRemove) << c.file;
    cascade.LoadAll(&app);
    EXPECT_EQ(app.Window.Height, 7) << c.file;
  }
}

TEST_F(CascadeTextTest, NamesTheUsersFileCannotHoldAreRefused) {
  TSettingsCascade ini("App", "app.ini", TSettingsCascade::IniFiles());
  TSettingsCascade xml("App", "app.xml", TSettingsCascade::XmlFiles());
  for (const char* name : {"", "Width[$i]", "a=b"})
    EXPECT_THROW(ini.SetUserText("Window", name, "1"), ESettings) << name;
  for (const char* name : {"nw-lock", "a b", "a<b"})
    EXPECT_THROW(xml.SetUserText("Window", name, "1"), ESettings) << name;
  EXPECT_THROW(xml.SetUserText("a b", "Width", "1"), ESettings);
  EXPECT_THROW(ini.SetUserText("Window", "Width", "two\nlines"), Exception);
  EXPECT_FALSE(std::filesystem::exists(user_ + "/App/app.ini"));
  EXPECT_FALSE(std::filesystem::exists(user_ + "/App/app.xml"));
}
#endif

}  // namespace
