// System-wide defaults: a settings tree loaded from the system-wide settings files first
// and from the user's own file last, and saved to the user's file only. With settings that
// a file lacks keeping their values, an administrator's file gives the defaults, and each
// user's file overrides what that user changed.
//
// The files of the application MyApp's file app.ini (folders as NwConfigFiles.h finds them):
//   Linux and other systems: <dir>/MyApp/app.ini for each folder of $XDG_CONFIG_DIRS (the
//   first one wins; /etc/xdg when it is unset), then the user's
//   $XDG_CONFIG_HOME/MyApp/app.ini (else ~/.config/MyApp/app.ini).
//   Windows: %PROGRAMDATA%\MyApp\app.ini, then %APPDATA%\MyApp\app.ini.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nw/NwSettings.h"

namespace nw {

// Loads a tree from the system-wide files and the user's file and saves it to the user's
// file. Holds the user's storage (made on first use) and, after a LoadAll, the values the
// system-wide files gave; it holds nothing else of the tree.
class NW_API TSettingsCascade {
 public:
  // Makes the storage of one file of the cascade.
  using TStorageFactory = std::function<IPtr<ISettingsStorage>(const std::string& AFileName)>;
  // INI files (TIniSettingsStorage) and XML files (TXMLSettingsStorage on a new document).
  static TStorageFactory IniFiles();
  static TStorageFactory XmlFiles();

  // The file AFileName in the folder AApplication of each configuration folder. Raises
  // ESettings, as UserConfigFile does, when a name is empty, "." or "..", or holds a
  // directory separator, and when the environment names no user's folder.
  TSettingsCascade(std::string_view AApplication, std::string_view AFileName,
                   TStorageFactory AFactory);

  // The system-wide files that exist, in the order they are loaded (least important first).
  std::vector<std::string> SystemFiles() const;
  // The user's file, whether it exists or not.
  const std::string& UserFile() const noexcept { return fUserFile; }
  // The storage on the user's file: what SaveAll writes through; give it to a
  // TSettingsWatcher to follow the user's file.
  IPtr<ISettingsStorage> UserStorage();

  // LoadAll of the tree from every system-wide file that exists, then from the user's file
  // when it exists. The first failure ends it.
  void LoadAll(TSettingsGroup* AGroup);
  // SaveAll of the tree to the user's file, making its folders when they are missing. The
  // system-wide files are never written. After a LoadAll, a setting whose value is the one
  // the system-wide files gave it (or its default, when they did not hold it) is left out
  // of the user's file and removed from it, so that the user's file holds only what the
  // user changed and later changes of the system-wide files reach the user.
  void SaveAll(TSettingsGroup* AGroup);

 private:
  std::string fApplication;
  std::string fFileName;
  std::string fUserFile;
  TStorageFactory fFactory;
  IPtr<ISettingsStorage> fUserStorage;
  // The tree's values after the system-wide files, per group object and descriptor index.
  std::unordered_map<const TSettingsGroup*, std::vector<TPropValue>> fSystemValues;
};

}  // namespace nw
