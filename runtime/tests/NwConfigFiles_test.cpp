// The configuration folders from the environment, the user's file of an application, and
// the folder a save creates.
#include "nw/NwConfigFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "EnvScope.h"
#include "TestFiles.h"
#include "nw/NwSettings.h"

using namespace nw;

namespace {

using test::TEnvScope;

#ifndef _WIN32
// A missing optional stands for an unset variable, which the table keeps apart from one set to an
// empty string; both fall back to HOME.
TEST(ConfigFiles, UserFolderFromXdgConfigHomeElseHome) {
  struct {
    const char* id;
    std::optional<std::string> config, home;
    const char* folder;  // nullptr: raises
  } cases[] = {
      {"XDG_CONFIG_HOME", "/x/conf", "/home/u", "/x/conf"},
      {"relative XDG_CONFIG_HOME is ignored", "conf", "/home/u", "/home/u/.config"},
      {"empty XDG_CONFIG_HOME", "", "/home/u", "/home/u/.config"},
      {"no XDG_CONFIG_HOME", std::nullopt, "/home/u/", "/home/u/.config"},
      {"neither", std::nullopt, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Both variables are fixed in each case because the result can depend on either; the objects
    // last until the end of the iteration.
    TEnvScope config("XDG_CONFIG_HOME", c.config), home("HOME", c.home);
    if (c.folder)
      EXPECT_EQ(UserConfigDir(), c.folder);
    else
      EXPECT_THROW(UserConfigDir(), ESettings);
  }
}

TEST(ConfigFiles, SystemFoldersFromXdgConfigDirsElseEtcXdg) {
  {
    // Of the four parts between colons, "relative" and the empty one are dropped; the other two
    // keep their order, and "/b/" keeps its trailing slash.
    TEnvScope dirs("XDG_CONFIG_DIRS", "/a:relative::/b/");
    EXPECT_EQ(SystemConfigDirs(), (std::vector<std::string>{"/a", "/b/"}));
  }
  // The block above has ended, so the two scopes for this variable never overlap.
  TEnvScope dirs("XDG_CONFIG_DIRS", std::nullopt);
  EXPECT_EQ(SystemConfigDirs(), std::vector<std::string>{"/etc/xdg"});
}

TEST(ConfigFiles, UserFileStaysInsideTheApplicationsFolder) {
  TEnvScope config("XDG_CONFIG_HOME", "/x/conf");
  EXPECT_EQ(UserConfigFile("MyApp", "app.ini"), "/x/conf/MyApp/app.ini");
  // Only the first entry spells out std::pair; the list's element type is deduced from it. Each
  // name is tried empty, as ".." and with a separator inside.
  for (auto [app, file] : {std::pair{"", "app.ini"},
                           {"MyApp", ""},
                           {"..", "app.ini"},
                           {"MyApp", ".."},
                           {"a/b", "app.ini"},
                           {"MyApp", "x\\y.ini"},
                           {"MyApp", "../../etc/passwd"}}) {
    SCOPED_TRACE(std::string(app) + " " + file);
    EXPECT_THROW(UserConfigFile(app, file), ESettings);
  }
}

TEST(ConfigFiles, CreateFileFolderMakesEveryMissingFolderForTheUserOnly) {
  nw::testing::TTempDir folder;
  const std::string file = folder.File("a/b/settings.ini");
  CreateFileFolder(file);
  for (const char* made : {"a", "a/b"}) {
    struct stat info {};
    // An assertion, because the checks below would read an unfilled info if stat failed.
    ASSERT_EQ(stat(folder.File(made).c_str(), &info), 0) << made;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits. Checking "a" as well as "a/b" covers the folders made on
    // the way.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  CreateFileFolder(file);            // exists: nothing to do
  CreateFileFolder("settings.ini");  // no folder part
  // A file where a folder must go: the error names the folder.
  std::ofstream(folder.File("plain")) << "x";
  // Caught by hand rather than with EXPECT_THROW, since the message is checked too.
  try {
    CreateFileFolder(folder.File("plain/sub/settings.ini"));
    FAIL() << "no error";
  } catch (const EInOutError& error) {
    EXPECT_NE(std::string(error.what()).find("plain"), std::string::npos) << error.what();
  }
}
#endif

}  // namespace
