// Layers of settings: a settings tree loaded from the system-wide settings files first, the
// user's own file next and the overrides of this run last, and saved to the user's file
// only. With settings that a file lacks keeping what the layers below gave them, an
// administrator's file gives the defaults, each user's file overrides what that user
// changed, and an administrator's lock (see LockMarkers below) holds a setting at the
// administrator's value whatever the layers above say.
//
// The files of the application MyApp's file app.ini (folders as NwConfigFiles.h finds them):
//   Linux and other systems: <dir>/MyApp/app.ini for each folder of $XDG_CONFIG_DIRS (the
//   first one wins; /etc/xdg when it is unset), then the user's
//   $XDG_CONFIG_HOME/MyApp/app.ini (else ~/.config/MyApp/app.ini).
//   Windows: %PROGRAMDATA%\MyApp\app.ini, then %APPDATA%\MyApp\app.ini.
//   Portable mode (a file named "portable" beside the program): the user's file is
//   <program's folder>/config/MyApp/app.ini; the system-wide files stay.
//
// Locks, in system-wide files only (a user's file cannot lock anything; its marks are
// reported and count for nothing):
//   INI:  Key[$i]=value   locks the setting at that value; [Group][$i] locks the group and
//         the groups below it; [$i] alone on the first line locks the whole file's tree.
//   XML:  nw-lock="Width Height" on a group's element locks those settings; nw-lock="*"
//         locks the group and the groups below it (on the root element: the whole tree).
// A lock in a less important file holds against the more important ones too.
//
// Overrides for one run: SetArguments takes "--setting Group\Name=value" (or
// "--setting=Group\Name=value"), and the environment variable OverrideVariable(application)
// (MYAPP_SETTINGS for MyApp) holds lines of the same "Group\Name=value" form; a name
// without a group is a setting of the top group. The environment's come first, the
// arguments' after them (a later one wins). They apply after the user's file and below a
// lock; a setting still at its override is never saved, so the user's stored value stays.
//
// Policies (Windows only), for a cascade made with the application's vendor: the registry
// keys HKEY_LOCAL_MACHINE\Software\Policies\<Vendor>\<Application> and the same key of
// HKEY_CURRENT_USER are mandatory: every setting they hold is locked at their value, the
// machine's above the user's, and above the locks of the system-wide files. Their sub-keys
// Recommended give defaults the user may change: they load after the system-wide files
// (the user's key first, the machine's above it) and below the user's file. Each key holds
// the tree as TRegSettingsStorage lays it out below its root path (one key per group:
// ...\<Application>\Settings\Window for the group Window of the top group Settings). A
// missing key changes nothing. Elsewhere no policy is read: there the registry is the
// user's own store, no administrator's, and the system-wide files are the way to lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nw/NwSettings.h"

namespace nw {

// Where a setting's value came from in the latest LoadAll.
struct NW_API TSettingSource {
  enum TKind {
    skDefault,     // no layer held it: the group's default
    skSystemFile,  // a system-wide file (Where names it)
    skUserFile,    // the user's file (Where names it)
    skPolicy,      // a policy of the system's registry (Where names the key)
    skOverride     // an override of this run (Where: "--setting" or the variable's name)
  };
  TKind Kind = skDefault;
  std::string Where;
  friend bool operator==(const TSettingSource&, const TSettingSource&) = default;
};

// One setting as the files of a cascade hold it, read as text without a settings tree:
// what a tool shows of an application's settings. Sections are named as an INI file names
// them ("\" for the top group, "Window\Pos" below it); an XML file's are the paths of
// element names below the root.
struct NW_API TStoredSetting {
  std::string Section;
  std::string Name;
  // The effective text: a lock's value, else the user's, else that of the most important
  // system-wide file that holds it. Empty with Source skDefault for a setting locked at
  // the application's default (no file up to the locking one holds it).
  std::string Text;
  // skSystemFile, skUserFile or skDefault; Where names the file.
  TSettingSource Source;
  // The system-wide file that locks the setting; empty when it is not locked.
  std::string LockedBy;
  bool Locked() const noexcept { return !LockedBy.empty(); }
};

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
  // The same for an application named by its vendor too ("Example", "MyApp"), whose
  // policies the cascade reads on Windows (see above); the files are the same. Raises
  // ESettings, besides, for an empty vendor name and one that holds "\" or a NUL.
  TSettingsCascade(std::string_view AVendor, std::string_view AApplication,
                   std::string_view AFileName, TStorageFactory AFactory);

  // The system-wide files that exist, in the order they are loaded (least important first).
  std::vector<std::string> SystemFiles() const;
  // The user's file, whether it exists or not.
  const std::string& UserFile() const noexcept { return userFile_; }
  // The storage on the user's file: what SaveAll writes through; give it to a
  // TSettingsWatcher to follow the user's file.
  IPtr<ISettingsStorage> UserStorage();

  // LoadAll of the tree from every system-wide file that exists, each leaving what the files
  // below it gave to the settings it lacks (the first one: the defaults), then from the
  // Recommended policies and the mandatory ones (see Policies above), then from the user's
  // file, whether it exists or not, so that a save always knows what it held. A
  // system-wide file or policy key that cannot be read or does not parse is reported as a
  // load problem naming it and passed over; unusable values of every layer are reported
  // too. A failure of the user's file passes to the caller.
  void LoadAll(TSettingsGroup* AGroup);
  // SaveAll of the tree to the user's file, making its folders when they are missing. The
  // system-wide files are never written. A setting whose value is the one the system-wide
  // files gave it (or its default, when they did not hold it) is left out of the user's
  // file and removed from it unless another process changed it there since, so that the
  // user's file holds only what the user changed and later changes of the system-wide
  // files reach the user.
  void SaveAll(TSettingsGroup* AGroup);

  // The overrides of this run from a program's arguments: every "--setting X=Y" and
  // "--setting=X=Y" of argv[1..argc-1]; other arguments are passed over. Replaces the
  // arguments given before; used by the next LoadAll.
  void SetArguments(int argc, const char* const* argv);
  // The environment variable of an application's overrides: its name in capitals, every
  // character other than A-Z and 0-9 made "_", and "_SETTINGS" (MyApp: MYAPP_SETTINGS).
  static std::string OverrideVariable(std::string_view AApplication);

  // Where the setting's value came from in the latest LoadAll. Raises ESettings for a
  // name the group does not publish.
  TSettingSource SourceOf(const TSettingsGroup& AGroup, std::string_view AName) const;
  // Whether a save can change the setting: false when an administrator locked it.
  bool IsWritable(const TSettingsGroup& AGroup, std::string_view AName) const;

  // The problems of the latest LoadAll, in the order they were found: one for each
  // system-wide file or policy key that could not be used (its Reason is the error's
  // message), and one for each unusable stored value of any layer, one for each lock mark
  // of the user's file, and one for each override that does not parse, names no setting or
  // meets a lock.
  const std::vector<TLoadProblem>& GetLoadProblems() const noexcept { return loadProblems_; }
  // Every setting that the system-wide files and the user's file hold, as text, with where
  // its effective value came from and the file that locks it, in the order of the files
  // (the least important first, the user's last) and of their sections and keys. Locks
  // are read as LoadAll reads them: from system-wide files only, a lock in a less important
  // file holding against the more important ones; a user's file's lock marks and the values
  // under marked keys count for nothing. Needs no tree, so a tool can show the settings of
  // any application. A system-wide file that cannot be used is passed over and reported
  // in GetLoadProblems, as LoadAll does; a failure of the user's file passes on.
  std::vector<TStoredSetting> StoredSettings();
  // Stores AText as the user's value of the setting AName of the section ASection (as in
  // TStoredSetting) in the user's file, making the file and its folders when they are
  // missing; the file keeps every other line. Raises ESettings, naming the system-wide file
  // that locks it, for a locked setting, and for a name the user's file cannot hold.
  void SetUserText(std::string_view ASection, std::string_view AName, std::string_view AText);
  // Removes the user's value of the setting, so that the system-wide files' value or the
  // default applies again; false, with the file untouched, when the user's file holds
  // none. Raises ESettings, naming the file that locks it, for a locked setting.
  bool RemoveUserText(std::string_view ASection, std::string_view AName);

  // Called with each problem as it is found; an exception from it ends the LoadAll.
  void SetOnLoadProblem(TSettingsStorage::TLoadProblemHandler AHandler) {
    onLoadProblem_ = std::move(AHandler);
  }

 private:
  // The tree's values after the system-wide files, per group object and descriptor index.
  using TLayerValues = std::unordered_map<const TSettingsGroup*, std::vector<TPropValue>>;
  // What the layers hold of each setting, per group object and descriptor index: where its
  // value came from, and the value an override gave it.
  struct TSettingState {
    TSettingSource Source;
    std::optional<TPropValue> Override;
  };
  using TLayerStates = std::unordered_map<const TSettingsGroup*, std::vector<TSettingState>>;
  // Marks the settings that the storage's medium held as coming from ASource.
  void NoteSources(TSettingsGroup& ARoot, TSettingsStorage& AStorage,
                   const TSettingSource& ASource);
  // Applies the lock marks of one system-wide file from its text AContents (XML or INI):
  // the values it gives locked keys, then the locks themselves.
  void ApplyLocks(const std::string& AFile, std::string AContents, bool AXml,
                  TSettingsGroup& ARoot);
  // Whether the setting at AIndex of the group is locked; locks it.
  static bool IsLockedAt(const TSettingsGroup& AGroup, int AIndex);
  static void Lock(TSettingsGroup& AGroup, int AIndex);
  // Reports every lock mark of the user's file, which count for nothing.
  void ReportUserMarks();
  // Applies the overrides of the environment and the arguments.
  void ApplyOverrides(TSettingsGroup& ARoot);
  const TSettingState* StateOf(const TSettingsGroup& AGroup, std::string_view AName) const;
  // Adds a problem to the list and passes it to the handler.
  void Report(const TLoadProblem& AProblem);
  // The system-wide file that locks the setting, or empty; passes over unreadable files.
  std::string LockingFile(std::string_view ASection, std::string_view AName) const;
  // Loads the tree from one system-wide file; false, reported, when the file cannot be used.
  bool LoadSystemFile(const std::string& AFile, TSettingsGroup* AGroup, bool AFirst);
  // Loads the Recommended policy keys that exist above the layers below (AFirst: there are
  // none, so what a key lacks gets its default); true when one was loaded.
  bool LoadRecommendedPolicies(TSettingsGroup& ARoot, bool AFirst);
  // Loads the mandatory policy keys that exist and locks every setting they hold.
  void ApplyMandatoryPolicies(TSettingsGroup& ARoot);
  // The registry storage on one policy key after loading the tree from it; null when the
  // key does not exist, or, reported, cannot be read. AHeld: the settings it leaves.
  IPtr<TSettingsStorage> LoadPolicyKey(TSettingsGroup& ARoot, uint32_t ARootKey,
                                       const std::string& APath, bool AFirst,
                                       TSettingsStorage::THeldSettings AHeld);

  std::string vendor_;  // empty: no policies
  std::string application_;
  std::string fileName_;
  std::string userFile_;
  TStorageFactory factory_;
  IPtr<ISettingsStorage> userStorage_;
  // Shared with the user's storage, which may outlive the cascade.
  std::shared_ptr<TLayerValues> systemValues_ = std::make_shared<TLayerValues>();
  std::shared_ptr<TLayerStates> states_ = std::make_shared<TLayerStates>();
  std::vector<std::string> arguments_;  // the "Group\Name=value" texts of SetArguments
  std::vector<TLoadProblem> loadProblems_;
  TSettingsStorage::TLoadProblemHandler onLoadProblem_;
  // Set while a handler's own exception leaves a load, which then passes it on.
  bool handlerFailed_ = false;
};

}  // namespace nw
