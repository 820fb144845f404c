// System-wide defaults: a settings tree loaded from the system-wide settings files first
// and from the user's own file last, and saved to the user's file only. With settings that
// a file lacks keeping what the files below gave them, an administrator's file gives the
// defaults, and each user's file overrides what that user changed.
//
// The files of the application MyApp's file app.ini (folders as NwConfigFiles.h finds them):
//   Linux and other systems: <dir>/MyApp/app.ini for each folder of $XDG_CONFIG_DIRS (the
//   first one wins; /etc/xdg when it is unset), then the user's
//   $XDG_CONFIG_HOME/MyApp/app.ini (else ~/.config/MyApp/app.ini).
//   Windows: %PROGRAMDATA%\MyApp\app.ini, then %APPDATA%\MyApp\app.ini.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nw/NwSettings.h"

namespace nw {

// Loads a tree from the system-wide files and the user's file and saves it to the user's
// file. Holds the user's storage (made on first use) and, after a LoadAll, the values the
// system-wide files gave, which the user's storage takes as its reference values: what a
// setting the user's file lacks loads, also when a TSettingsWatcher reloads the user's
// storage, and what a save leaves out of the user's file. It holds nothing else of the tree.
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

  // LoadAll of the tree from every system-wide file that exists, each leaving what the files
  // below it gave to the settings it lacks (the first one: the defaults), then from the
  // user's file, whether it exists or not, so that a save always knows what it held. A
  // system-wide file that cannot be read or does not parse is reported as a load problem
  // naming it and passed over; unusable values of every file are reported too. A failure
  // of the user's file passes to the caller.
  void LoadAll(TSettingsGroup* AGroup);
  // SaveAll of the tree to the user's file, making its folders when they are missing. The
  // system-wide files are never written. A setting whose value is the one the system-wide
  // files gave it (or its default, when they did not hold it) is left out of the user's
  // file and removed from it unless another process changed it there since, so that the
  // user's file holds only what the user changed and later changes of the system-wide
  // files reach the user.
  void SaveAll(TSettingsGroup* AGroup);

  // The problems of the latest LoadAll, in the order they were found: one for each
  // system-wide file that could not be used (its Reason is the error's message), and one
  // for each unusable stored value of any file.
  const std::vector<TLoadProblem>& GetLoadProblems() const noexcept { return fLoadProblems; }
  // Called with each problem as it is found; an exception from it ends the LoadAll.
  void SetOnLoadProblem(TSettingsStorage::TLoadProblemHandler AHandler) {
    fOnLoadProblem = std::move(AHandler);
  }

 private:
  // The tree's values after the system-wide files, per group object and descriptor index.
  using TLayerValues = std::unordered_map<const TSettingsGroup*, std::vector<TPropValue>>;
  // Adds a problem to the list and passes it to the handler.
  void Report(const TLoadProblem& AProblem);
  // Loads the tree from one system-wide file; false, reported, when the file cannot be used.
  bool LoadSystemFile(const std::string& AFile, TSettingsGroup* AGroup, bool AFirst);

  std::string fApplication;
  std::string fFileName;
  std::string fUserFile;
  TStorageFactory fFactory;
  IPtr<ISettingsStorage> fUserStorage;
  // Shared with the user's storage, which may outlive the cascade.
  std::shared_ptr<TLayerValues> fSystemValues = std::make_shared<TLayerValues>();
  std::vector<TLoadProblem> fLoadProblems;
  TSettingsStorage::TLoadProblemHandler fOnLoadProblem;
  // Set while a handler's own exception leaves a load, which then passes it on.
  bool fHandlerFailed = false;
};

}  // namespace nw
