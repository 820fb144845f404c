// The layers of a cascade above the defaults: an administrator's locks in system-wide
// files, Windows policies, the overrides of one run, where each value came from, and
// portable mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "EnvScope.h"
#include "ProcessSupport.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/NwConfigFiles.h"
#include "nw/NwSettingsCascade.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/RegText.h"

using namespace nw;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class TPos : public TSettingsGroup {
  NW_SETTINGS_GROUP(TPos, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TPos>& p) { p.Field("X", &TPos::X); }
  int32_t X = 0;
};

class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  TWindow(std::string AName, TSettingsGroup* AParent)
      : TSettingsGroup(std::move(AName), AParent), Pos("Pos", this) {}
  static void Publish(TPublisher<TWindow>& p) {
    p.Field("Width", &TWindow::Width).Field("Height", &TWindow::Height);
  }
  int32_t Width = 640;
  int32_t Height = 480;
  TPos Pos;
};

class TApp : public TSettingsGroup {
  NW_SETTINGS_GROUP(TApp, TSettingsGroup)
  TApp() : TSettingsGroup("Settings", nullptr), Window("Window", this) {}
  static void Publish(TPublisher<TApp>& p) { p.Field("Theme", &TApp::Theme); }
  std::string Theme = "light";
  TWindow Window;
};

}  // namespace

namespace nw {
void PrintTo(const TSettingSource& source, std::ostream* out) {
  *out << "{" << int(source.Kind) << ", " << source.Where << "}";
}
}  // namespace nw

namespace {

// The messages of the cascade's latest load.
std::vector<std::string> Messages(const TSettingsCascade& cascade) {
  std::vector<std::string> messages;
  for (const TLoadProblem& problem : cascade.GetLoadProblems())
    messages.push_back(problem.Message());
  return messages;
}

#ifndef _WIN32
// Two system-wide folders and a user's folder inside one scratch folder.
class LayersTest : public ::testing::Test {
 protected:
  nw::testing::TTempDir dir_;
  std::string high_ = dir_.File("high"), low_ = dir_.File("low"), user_ = dir_.File("user");
  test::TEnvScope dirs_{"XDG_CONFIG_DIRS", high_ + ":" + low_};
  test::TEnvScope home_{"XDG_CONFIG_HOME", user_};
  test::TEnvScope overrides_{"APP_SETTINGS", std::nullopt};

  void Write(const std::string& folder, const std::string& text, const char* file = "app.ini") {
    std::filesystem::create_directories(folder + "/App");
    nw::testing::WriteText(folder + "/App/" + file, text);
  }
  std::string UserText(const char* file = "app.ini") {
    return nw::testing::ReadText(user_ + "/App/" + file);
  }
};

// Each lock form in a system-wide INI file, over a user's file that sets everything: the
// locked settings have the administrator's value (or, locked without one, what the layers
// below gave), the others the user's.
TEST_F(LayersTest, LockMarksHoldSettingsAtTheAdministratorsValue) {
  const std::string user = "[\\]\nTheme=mine\n[Window]\nWidth=9\nHeight=8\n[Window\\Pos]\nX=3\n";
  struct Case {
    const char* id;
    const char* low;
    const char* high;
    std::string values;  // Theme Width Height X after the load
    std::string locked;  // of Theme Width Height X, 1 for locked
  };
  const Case cases[] = {
      {"one key", "", "[Window]\nWidth[$i]=5\nHeight=7\n", "mine 5 8 3", "0100"},
      {"a group and the groups below it", "", "[Window][$i]\nWidth=5\n", "mine 5 480 0", "0111"},
      {"a sub-group only", "", "[Window\\Pos][$i]\n", "mine 9 8 0", "0001"},
      {"the whole file", "", "[$i]\n[\\]\nTheme=admin\n", "admin 640 480 0", "1111"},
      {"a lock below holds against the file above", "[Window]\nWidth[$i]=5\n",
       "[Window]\nWidth=6\n", "mine 5 8 3", "0100"},
      {"[$i] after the first line is no lock", "", "; about\n[$i]\n", "mine 9 8 3", "0000"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path());
    if (*c.low) Write(low_, c.low);
    Write(high_, c.high);
    Write(user_, user);
    TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
    TApp app;
    cascade.LoadAll(&app);
    char values[64];
    std::snprintf(values, sizeof values, "%s %d %d %d", app.Theme.c_str(), app.Window.Width,
                  app.Window.Height, app.Window.Pos.X);
    EXPECT_EQ(values, c.values) << c.id;
    const std::string locked = {
        app.IsLocked("Theme") ? '1' : '0', app.Window.IsLocked("width") ? '1' : '0',
        app.Window.IsLocked("Height") ? '1' : '0', app.Window.Pos.IsLocked("X") ? '1' : '0'};
    EXPECT_EQ(locked, c.locked) << c.id;
    EXPECT_EQ(cascade.IsWritable(app.Window, "Width"), c.locked[1] == '0') << c.id;
    EXPECT_THAT(Messages(cascade), IsEmpty()) << c.id;

    // Changing locked settings and saving leaves the user's file as it was.
    app.Theme = "other";
    app.Window.Width = 1000;
    app.Window.Pos.X = 1000;
    for (int i = 0; i < 4; ++i) {
      if (c.locked[size_t(i)] == '1') continue;
      if (i == 0) app.Theme = "mine";
      if (i == 1) app.Window.Width = 9;
      if (i == 3) app.Window.Pos.X = 3;
    }
    cascade.SaveAll(&app);
    EXPECT_EQ(UserText(), user) << c.id;
    cascade.LoadAll(&app);
    std::snprintf(values, sizeof values, "%s %d %d %d", app.Theme.c_str(), app.Window.Width,
                  app.Window.Height, app.Window.Pos.X);
    EXPECT_EQ(values, c.values) << c.id << ": the next load";
  }
}

TEST_F(LayersTest, RemovingTheLockBringsTheUsersValueBack) {
  Write(high_, "[Window]\nWidth[$i]=5\n");
  Write(user_, "[Window]\nWidth=9\n");
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Window.Width, 5);
  Write(high_, "[Window]\nWidth=5\n");
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Window.Width, 9);
  EXPECT_FALSE(app.Window.IsLocked("Width"));
}

TEST_F(LayersTest, XmlFilesLockWithTheirAttribute) {
  Write(
      high_,
      "<Settings Theme=\"admin\" nw-lock=\"Theme\"><Window nw-lock=\"*\" Width=\"5\"/></Settings>",
      "app.xml");
  Write(user_, "<Settings Theme=\"mine\"><Window Width=\"9\" Height=\"8\"/></Settings>", "app.xml");
  TSettingsCascade cascade("App", "app.xml", TSettingsCascade::XmlFiles());
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Theme, "admin");
  EXPECT_EQ(app.Window.Width, 5);
  EXPECT_EQ(app.Window.Height, 480);
  EXPECT_TRUE(app.Window.Pos.IsLocked("X"));
  EXPECT_THAT(Messages(cascade), IsEmpty());
}

// A user's file cannot lock: its marks count for nothing and are reported, and the value
// under a marked key is not the setting's.
TEST_F(LayersTest, MarksInTheUsersFileAreReportedAndLockNothing) {
  Write(user_, "[$i]\n[Window][$i]\nWidth[$i]=9\nHeight=8\n");
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Window.Width, 640);
  EXPECT_EQ(app.Window.Height, 8);
  EXPECT_FALSE(app.Window.IsLocked("Height"));
  const std::string file = "file '" + user_ + "/App/app.ini': '";
  const std::string reason = "' is a lock mark, which counts only in a system-wide file";
  EXPECT_THAT(Messages(cascade), ElementsAre(file + "[$i]" + reason, file + "[Window][$i]" + reason,
                                             file + "Width[$i]" + reason));
}

// Overrides of one run: arguments over the environment over the user's file, below a
// lock; what does not parse or names no setting is reported; a setting still at its
// override is never saved, one changed afterwards is.
TEST_F(LayersTest, OverridesApplyForOneRunAndAreNotSaved) {
  Write(high_, "[Window\\Pos]\nX[$i]=1\n");
  const std::string user = "[\\]\nTheme=mine\n[Window]\nWidth=9\nHeight=8\n";
  Write(user_, user);
  test::TEnvScope environment("APP_SETTINGS",
                              "Window\\Height=300\n# a comment\n\nno equals sign\n"
                              "Window\\Width=1\nWindow\\Nope=1\n");
  const char* argv[] = {"app",
                        "--setting",
                        "Window\\Width=700",
                        "--verbose",
                        "--setting=Theme=dark",
                        "--setting",
                        "Window\\Pos\\X=5",
                        "--setting=Window\\Height=abc"};
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  EXPECT_EQ(TSettingsCascade::OverrideVariable("App"), "APP_SETTINGS");
  EXPECT_EQ(TSettingsCascade::OverrideVariable("my-app 2"), "MY_APP_2_SETTINGS");
  cascade.SetArguments(int(std::size(argv)), argv);
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Theme, "dark");
  EXPECT_EQ(app.Window.Width, 700);
  EXPECT_EQ(app.Window.Height, 300);  // "abc" is no integer: the environment's value stays
  EXPECT_EQ(app.Window.Pos.X, 1);
  const std::string env = "the environment variable APP_SETTINGS";
  EXPECT_THAT(
      Messages(cascade),
      ElementsAre(env + ": 'no equals sign' is no Group\\Name=value override",
                  env + ": 'Window\\Nope=1' names no setting",
                  "Setting X of group Settings\\Window\\Pos in the command line was not loaded: "
                  "the stored text '5' is below a lock: the administrator's value stays",
                  "Setting Height of group Settings\\Window in the command line was not loaded: "
                  "the stored text 'abc' is no integer"));
  EXPECT_EQ(cascade.SourceOf(app.Window, "Width"),
            (TSettingSource{TSettingSource::skOverride, "--setting"}));
  EXPECT_EQ(cascade.SourceOf(app.Window, "Height"),
            (TSettingSource{TSettingSource::skOverride, "APP_SETTINGS"}));

  cascade.SaveAll(&app);
  EXPECT_EQ(UserText(), user);
  app.Window.Width = 710;
  cascade.SaveAll(&app);
  EXPECT_EQ(UserText(), "[\\]\nTheme=mine\n[Window]\nWidth=710\nHeight=8\n");
}

TEST_F(LayersTest, SourceOfTellsWhichLayerGaveEachValue) {
  Write(low_, "[\\]\nTheme=low\n[Window]\nHeight=7\n");
  Write(high_, "[Window\\Pos]\nX[$i]=1\n");
  Write(user_, "[Window]\nWidth=9\n");
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  TApp app;
  cascade.LoadAll(&app);
  using S = TSettingSource;
  EXPECT_EQ(cascade.SourceOf(app, "Theme"), (S{S::skSystemFile, low_ + "/App/app.ini"}));
  EXPECT_EQ(cascade.SourceOf(app.Window, "Width"), (S{S::skUserFile, user_ + "/App/app.ini"}));
  EXPECT_EQ(cascade.SourceOf(app.Window, "height"), (S{S::skSystemFile, low_ + "/App/app.ini"}));
  EXPECT_EQ(cascade.SourceOf(app.Window.Pos, "X"), (S{S::skSystemFile, high_ + "/App/app.ini"}));
  EXPECT_FALSE(cascade.IsWritable(app.Window.Pos, "X"));
  EXPECT_TRUE(cascade.IsWritable(app.Window, "Width"));
  Write(user_, "");
  cascade.LoadAll(&app);
  EXPECT_EQ(cascade.SourceOf(app.Window, "Width"), S{});
  EXPECT_THROW(cascade.SourceOf(app, "Nope"), ESettings);
}

// Off Windows the registry is the user's own store: a vendor's policy keys there are no
// administrator's, and a cascade with the vendor loads and saves as one without it.
TEST_F(LayersTest, OffWindowsAVendorChangesNothing) {
  test::TTempRegistry registry;
  ImportRegText(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Policies\\Example\\App\\Settings\\Window]\n"
      "\"Width\"=dword:00000005\n\n"
      "[HKEY_CURRENT_USER\\Software\\Policies\\Example\\App\\Settings]\n"
      "\"Theme\"=\"admin\"\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Policies\\Example\\App\\Recommended\\Settings\\Window]\n"
      "\"Height\"=dword:00000007\n");
  const std::string user = "[Window]\nWidth=9\n";
  Write(user_, user);
  TSettingsCascade plain("App", "app.ini", TSettingsCascade::IniFiles());
  TSettingsCascade vendor("Example", "App", "app.ini", TSettingsCascade::IniFiles());
  EXPECT_EQ(vendor.UserFile(), plain.UserFile());
  TApp app;
  vendor.LoadAll(&app);
  EXPECT_EQ(app.Theme, "light");
  EXPECT_EQ(app.Window.Width, 9);
  EXPECT_EQ(app.Window.Height, 480);
  EXPECT_FALSE(app.Window.IsLocked("Width"));
  EXPECT_EQ(vendor.SourceOf(app.Window, "Width"),
            (TSettingSource{TSettingSource::skUserFile, vendor.UserFile()}));
  EXPECT_EQ(vendor.SourceOf(app.Window, "Height"), TSettingSource{});
  EXPECT_THAT(Messages(vendor), IsEmpty());
  app.Window.Width = 5;
  vendor.SaveAll(&app);
  EXPECT_EQ(UserText(), "[Window]\nWidth=5\n");
}

// Portable mode is chosen by a file beside the program: a copy of this test program in a
// folder of its own reports its configuration folders with and without it.
TEST_F(LayersTest, APortableFileBesideTheProgramMovesTheUsersFolder) {
  const std::string folder = dir_.File("stick");
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file("/proc/self/exe", folder + "/program");
  std::filesystem::permissions(folder + "/program", std::filesystem::perms::owner_all);
  auto probe = [&] {
    std::string output;
    EXPECT_EQ(test::RunCommand(
                  test::ShellQuoted(folder + "/program") +
                      " --gtest_also_run_disabled_tests --gtest_filter=Portable.DISABLED_Probe",
                  output),
              0)
        << output;
    const size_t at = output.find("user: ");
    return at == std::string::npos ? output : output.substr(at, output.find('\n', at) - at);
  };
  EXPECT_EQ(probe(), "user: " + user_ + "/App/app.ini");
  nw::testing::WriteText(folder + "/portable", "");
  EXPECT_EQ(probe(), "user: " + folder + "/config/App/app.ini");
}
#endif

// Run only by the test above, from a copy of this program: prints where the cascade's user
// file lies and saves a value there.
TEST(Portable, DISABLED_Probe) {
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  std::printf("user: %s\n", cascade.UserFile().c_str());
  TApp app;
  cascade.LoadAll(&app);
  app.Theme = "portable";
  cascade.SaveAll(&app);
}

#ifdef _WIN32
const std::string kMachinePolicy = "HKEY_LOCAL_MACHINE\\Software\\Policies\\Example\\App";
const std::string kUserPolicy = "HKEY_CURRENT_USER\\Software\\Policies\\Example\\App";

// A scratch %PROGRAMDATA% and %APPDATA%, and a registry of the test's own whose
// HKEY_LOCAL_MACHINE the test may write.
class PolicyTest : public ::testing::Test {
 protected:
  nw::testing::TTempDir dir_;
  std::string system_ = dir_.File("system"), user_ = dir_.File("user");
  test::TEnvScope programData_{"PROGRAMDATA", system_};
  test::TEnvScope appData_{"APPDATA", user_};
  test::TEnvScope overrides_{"APP_SETTINGS", std::nullopt};
  test::TTempRegistry registry_;

  void Write(const std::string& folder, const std::string& text) {
    std::filesystem::create_directories(folder + "\\App");
    nw::testing::WriteText(folder + "\\App\\app.ini", text);
  }
  std::string UserText() { return nw::testing::ReadText(user_ + "\\App\\app.ini"); }
  // Removes every policy key of both root keys.
  static void ClearPolicies() {
    for (TRootKey root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      TRegistry registry;
      registry.SetRootKey(root);
      registry.DeleteKey("\\Software\\Policies");
    }
  }
};

// Theme, Width, Height and X of the tree, and which of them are locked ("0100").
std::string ValuesOf(const TApp& app) {
  char values[64];
  std::snprintf(values, sizeof values, "%s %d %d %d", app.Theme.c_str(), app.Window.Width,
                app.Window.Height, app.Window.Pos.X);
  return values;
}
std::string LocksOf(const TApp& app) {
  return {app.IsLocked("Theme") ? '1' : '0', app.Window.IsLocked("Width") ? '1' : '0',
          app.Window.IsLocked("Height") ? '1' : '0', app.Window.Pos.IsLocked("X") ? '1' : '0'};
}
// Where Theme, Width, Height and X came from, a letter each: d default, s system-wide file,
// u user's file, M and U the machine's and the user's mandatory policy, m and r the
// machine's and the user's Recommended key.
std::string SourcesOf(const TSettingsCascade& cascade, const TApp& app) {
  auto letter = [&](const TSettingsGroup& group, const char* name) {
    const TSettingSource source = cascade.SourceOf(group, name);
    switch (source.Kind) {
      case TSettingSource::skDefault:
        return 'd';
      case TSettingSource::skSystemFile:
        return 's';
      case TSettingSource::skUserFile:
        return 'u';
      case TSettingSource::skPolicy:
        if (source.Where == kMachinePolicy) return 'M';
        if (source.Where == kUserPolicy) return 'U';
        if (source.Where == kMachinePolicy + "\\Recommended") return 'm';
        if (source.Where == kUserPolicy + "\\Recommended") return 'r';
        return '?';
      case TSettingSource::skOverride:
        return 'o';
    }
    return '?';
  };
  return {letter(app, "Theme"), letter(app.Window, "Width"), letter(app.Window, "Height"),
          letter(app.Window.Pos, "X")};
}

// Policy keys over a user's file (and, in some rows, a system-wide file): mandatory values
// are locked, the machine's over the user's and over the files' locks; Recommended ones
// are defaults below the user's file. Saving after changing every locked setting leaves
// the user's file as it was, and without the policies the user's values come back.
TEST_F(PolicyTest, PolicyKeysLockAndRecommendSettings) {
  const std::string user = "[\\]\nTheme=mine\n[Window]\nWidth=9\nHeight=8\n";
  const std::string M = "\n[" + kMachinePolicy, U = "\n[" + kUserPolicy;
  struct Case {
    const char* id;
    std::string system;           // the system-wide file
    std::string policies;         // .reg text of the policy keys
    std::string values;           // Theme Width Height X after the load
    std::string locked;           // of Theme Width Height X, 1 for locked
    std::string sources;          // see SourcesOf
    std::string withoutPolicies;  // the values once the policy keys are gone
  };
  const Case cases[] = {
      {"a mandatory value is locked over the user's file", "",
       M + "\\Settings]\n\"Theme\"=\"admin\"\n" + M +
           "\\Settings\\Window]\n\"Width\"=dword:00000005\n",
       "admin 5 8 0", "1100", "MMud", "mine 9 8 0"},
      {"the user's policy is below the machine's", "",
       U + "\\Settings\\Window]\n\"Width\"=dword:00000006\n\"Height\"=dword:00000007\n" + M +
           "\\Settings\\Window]\n\"Width\"=dword:00000005\n",
       "mine 5 7 0", "0110", "uMUd", "mine 9 8 0"},
      {"a mandatory value is above a system-wide file's lock",
       "[Window]\nWidth[$i]=3\nHeight[$i]=2\n",
       M + "\\Settings\\Window]\n\"Width\"=dword:00000005\n", "mine 5 2 0", "0110", "uMsd",
       "mine 3 2 0"},
      {"a recommended value is a default that the user's file overrides", "",
       M + "\\Recommended\\Settings\\Window]\n\"Width\"=dword:00000005\n" + M +
           "\\Recommended\\Settings\\Window\\Pos]\n\"X\"=dword:00000004\n" + U +
           "\\Recommended\\Settings\\Window\\Pos]\n\"X\"=dword:00000003\n",
       "mine 9 8 4", "0000", "uuum", "mine 9 8 0"},
      {"a recommended value is above the system-wide file and below its lock",
       "[Window\\Pos]\nX=1\n[Window]\nHeight[$i]=2\n",
       U + "\\Recommended\\Settings\\Window]\n\"Height\"=dword:00000004\n" + U +
           "\\Recommended\\Settings\\Window\\Pos]\n\"X\"=dword:00000003\n",
       "mine 9 2 3", "0010", "uusr", "mine 9 2 1"},
      {"empty policy keys and other applications' keys change nothing", "",
       M + "]\n" + U + "\\Recommended]\n" +
           "\n[HKEY_LOCAL_MACHINE\\Software\\Policies\\Other\\App\\Settings\\Window]\n\"Width\"="
           "dword:00000005\n"
           "\n[HKEY_LOCAL_MACHINE\\Software\\Policies\\Example\\Another\\Settings]\n\"Theme\"="
           "\"admin\"\n",
       "mine 9 8 0", "0000", "uuud", "mine 9 8 0"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path());
    ClearPolicies();
    if (!c.system.empty()) Write(system_, c.system);
    Write(user_, user);
    ImportRegText("Windows Registry Editor Version 5.00\n" + c.policies);
    TSettingsCascade cascade("Example", "App", "app.ini", TSettingsCascade::IniFiles());
    TApp app;
    cascade.LoadAll(&app);
    EXPECT_EQ(ValuesOf(app), c.values) << c.id;
    EXPECT_EQ(LocksOf(app), c.locked) << c.id;
    EXPECT_EQ(SourcesOf(cascade, app), c.sources) << c.id;
    EXPECT_EQ(cascade.IsWritable(app.Window, "Width"), c.locked[1] == '0') << c.id;
    EXPECT_THAT(Messages(cascade), IsEmpty()) << c.id;

    if (app.IsLocked("Theme")) app.Theme = "other";
    if (app.Window.IsLocked("Width")) app.Window.Width = 1000;
    if (app.Window.IsLocked("Height")) app.Window.Height = 1000;
    cascade.SaveAll(&app);
    EXPECT_EQ(UserText(), user) << c.id;
    cascade.LoadAll(&app);
    EXPECT_EQ(ValuesOf(app), c.values) << c.id << ": the next load";

    ClearPolicies();
    cascade.LoadAll(&app);
    EXPECT_EQ(ValuesOf(app), c.withoutPolicies) << c.id << ": without the policies";
    TSettingsCascade plain("App", "app.ini", TSettingsCascade::IniFiles());
    TApp files;
    plain.LoadAll(&files);
    EXPECT_EQ(LocksOf(app), LocksOf(files)) << c.id << ": without the policies";
  }
}

// A policy value that is no value of its setting is reported and locks the setting at what
// the layers below gave; the cascade without a vendor reads no policy.
TEST_F(PolicyTest, AnUnusablePolicyValueIsReportedAndLocksTheValueBelow) {
  Write(user_, "[Window]\nWidth=9\n");
  ImportRegText("Windows Registry Editor Version 5.00\n\n[" + kMachinePolicy +
                "\\Settings\\Window]\n\"Width\"=\"wide\"\n\"Height\"=dword:00000007\n");
  TSettingsCascade cascade("Example", "App", "app.ini", TSettingsCascade::IniFiles());
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(ValuesOf(app), "light 640 7 0");
  EXPECT_EQ(LocksOf(app), "0110");
  EXPECT_EQ(SourcesOf(cascade, app), "ddMd");
  EXPECT_THAT(
      Messages(cascade),
      ElementsAre("Setting Width of group Settings\\Window in registry key '" + kMachinePolicy +
                  "\\Settings\\Window' was not loaded: the stored text 'wide' is no integer"));

  TSettingsCascade plain("App", "app.ini", TSettingsCascade::IniFiles());
  plain.LoadAll(&app);
  EXPECT_EQ(ValuesOf(app), "light 9 480 0");
  EXPECT_EQ(LocksOf(app), "0000");
}

// The policy file of the user guide's administrators section does what the guide says.
TEST_F(PolicyTest, TheGuidesPolicyFileLocksAndRecommends) {
  const std::string guide =
      nw::testing::ReadText(std::string(NW_TEST_DATA) + "/../../../docs/user-guide.md");
  const size_t start = guide.find("```reg\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = guide.find("```\n", start + 7);
  ASSERT_NE(end, std::string::npos);
  ImportRegText(guide.substr(start + 7, end - start - 7));
  TSettingsCascade cascade("Example", "MyApp", "app.ini", TSettingsCascade::IniFiles());
  TApp app;
  cascade.LoadAll(&app);
  EXPECT_EQ(app.Window.Width, 1024);
  EXPECT_TRUE(app.Window.IsLocked("Width"));
  EXPECT_EQ(app.Theme, "dark");
  EXPECT_FALSE(app.IsLocked("Theme"));
  EXPECT_EQ(
      cascade.SourceOf(app, "Theme"),
      (TSettingSource{TSettingSource::skPolicy,
                      "HKEY_LOCAL_MACHINE\\Software\\Policies\\Example\\MyApp\\Recommended"}));
  EXPECT_THAT(Messages(cascade), IsEmpty());
}
#endif

// The vendor names one registry key.
TEST(CascadeVendor, AVendorIsOneKeyName) {
  for (std::string_view vendor :
       {std::string_view(""), std::string_view("Example\\Sub"), std::string_view("a\0b", 3)})
    EXPECT_EQ(test::ErrorOf<ESettings>([&] {
                TSettingsCascade(vendor, "App", "app.ini", TSettingsCascade::IniFiles());
              }),
              "The vendor name '" + std::string(vendor) + "' is no registry key name of its own");
}

}  // namespace
