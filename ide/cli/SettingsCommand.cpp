#include "SettingsCommand.h"

#include <ostream>

#include "CliArgs.h"
#include "NwSettingsCli.h"
#include "StructureTree.h"
#include "nw/NwSettingsCascade.h"
#include "nw/platform/Ascii.h"
#include "nw/platform/SysUtils.h"

namespace nw::cli {

namespace {

constexpr std::string_view kSettingsUsage =
    "usage: nwsettings settings get|reset APP FILE PATH | set APP FILE PATH VALUE | "
    "list|locked APP FILE [GROUP]";
constexpr std::string_view kSettingsHelp =
    "The settings of the application APP in its settings file FILE, as the application's\n"
    "cascade loads them: the system-wide files with the locks that an administrator set\n"
    "there (<dir>/APP/FILE for each folder of $XDG_CONFIG_DIRS, else /etc/xdg; on Windows\n"
    "%PROGRAMDATA%\\APP\\FILE), then the user's file ($XDG_CONFIG_HOME/APP/FILE, else\n"
    "~/.config/APP/FILE; on Windows %APPDATA%\\APP\\FILE). A FILE ending in .xml is an XML\n"
    "file, any other an INI file. PATH is a setting's groups and name joined by \\, as in\n"
    "Window\\Width (a setting of the top group: its name alone); GROUP is such a path of a\n"
    "group. The command has no options: a VALUE may begin with -, as in Zoom -1.\n"
    "\n"
    "  settings get APP FILE PATH        print the setting's value, then where it came from\n"
    "  settings set APP FILE PATH VALUE  store VALUE as the user's value (the text as the\n"
    "                                    file holds it)\n"
    "  settings reset APP FILE PATH      remove the user's value, so that the system-wide\n"
    "                                    value or the application's default applies again\n"
    "  settings list APP FILE [GROUP]    print every setting that the files hold (of GROUP\n"
    "                                    and the groups below it) as PATH=VALUE, then a tab\n"
    "                                    and where the value came from\n"
    "  settings locked APP FILE [GROUP]  the same for the locked settings only\n"
    "\n"
    "Where a value came from: \"user: FILE\" (the user's file), \"system: FILE\" (a\n"
    "system-wide file), \"locked: FILE\" (the system-wide file that locks it) or \"default,\n"
    "locked: FILE\" (locked at the application's default, which no file holds). A setting\n"
    "that no file holds has the application's default, which only the application knows:\n"
    "get fails for it. set and reset of a locked setting fail, naming the file that locks\n"
    "it, and change nothing; reset of a setting that the user's file lacks changes nothing.\n"
    "The overrides of one run (--setting, the variable APP_SETTINGS) belong to a run of the\n"
    "application and are not shown.\n";

// A setting's place as the cascade names it: its group's section and its name.
struct TSettingPlace {
  std::string Section;
  std::string Name;
};

// Splits PATH at its last "\": "Window\Pos\Left" gives Window\Pos and Left, "Left" the top
// group's section "\" and Left. Raises EUsage for a path without a name.
TSettingPlace ParseSettingPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  const size_t slash = path.rfind('\\');
  TSettingPlace place{
      slash == std::string_view::npos ? std::string("\\") : std::string(path.substr(0, slash)),
      std::string(slash == std::string_view::npos ? path : path.substr(slash + 1))};
  if (place.Name.empty()) throw EUsage("the setting path " + Printable(path) + " names no setting");
  return place;
}

// "Window\Width", or "Width" for a setting of the top group.
std::string PathOf(const TStoredSetting& setting) {
  return setting.Section == "\\" ? setting.Name : setting.Section + "\\" + setting.Name;
}

std::string SourceText(const TStoredSetting& setting) {
  if (setting.Locked())
    return (setting.Source.Kind == TSettingSource::skDefault ? "default, locked: " : "locked: ") +
           setting.LockedBy;
  return (setting.Source.Kind == TSettingSource::skUserFile ? "user: " : "system: ") +
         setting.Source.Where;
}

// Whether a group of section `section` lies at or below the group path `group` ("\" or
// empty: the top group, so every group).
bool InGroup(std::string_view section, std::string_view group) {
  while (!group.empty() && group.front() == '\\') group.remove_prefix(1);
  while (!group.empty() && group.back() == '\\') group.remove_suffix(1);
  if (group.empty()) return true;
  if (section.size() < group.size() || !SameTextAscii(section.substr(0, group.size()), group))
    return false;
  return section.size() == group.size() || section[group.size()] == '\\';
}

// Whether the application's file is an XML file: its name ends in .xml (any case).
bool IsXmlName(std::string_view file) {
  return file.size() >= 4 && SameTextAscii(file.substr(file.size() - 4), ".xml");
}

// The cascade of the application's file, of INI or XML files as its name says.
TSettingsCascade CascadeOf(const std::string& application, const std::string& file) {
  return TSettingsCascade(
      application, file,
      IsXmlName(file) ? TSettingsCascade::XmlFiles() : TSettingsCascade::IniFiles());
}

// Whether `setting` is the one at `place`: an INI file's names compare without regard to
// letter case, an XML file's exactly.
bool IsAt(const TStoredSetting& setting, const TSettingPlace& place, bool xml) {
  if (xml) return setting.Section == place.Section && setting.Name == place.Name;
  return SameTextAscii(setting.Section, place.Section) && SameTextAscii(setting.Name, place.Name);
}

// The settings of the cascade, each problem of its files written to `err` as a warning.
std::vector<TStoredSetting> ReadSettings(TSettingsCascade& cascade, std::ostream& err) {
  std::vector<TStoredSetting> settings = cascade.StoredSettings();
  for (const TLoadProblem& problem : cascade.GetLoadProblems())
    err << "nwsettings: warning: " << Printable(problem.Message()) << "\n";
  return settings;
}

// list and locked: every stored setting (the locked ones only with `lockedOnly`) of the
// group `group` and the groups below it, one line each.
void ListSettings(TSettingsCascade& cascade, const std::string& group, bool lockedOnly,
                  std::ostream& out, std::ostream& err) {
  for (const TStoredSetting& setting : ReadSettings(cascade, err)) {
    if ((lockedOnly && !setting.Locked()) || !InGroup(setting.Section, group)) continue;
    out << Printable(PathOf(setting)) << "=" << Printable(setting.Text) << "\t"
        << Printable(SourceText(setting)) << "\n";
  }
}

// get: the value and its source, two lines; raises when no file holds the setting.
void GetSetting(TSettingsCascade& cascade, const std::vector<std::string>& words, std::ostream& out,
                std::ostream& err) {
  const TSettingPlace place = ParseSettingPath(words[3]);
  for (const TStoredSetting& setting : ReadSettings(cascade, err)) {
    if (!IsAt(setting, place, IsXmlName(words[2]))) continue;
    out << Printable(setting.Text) << "\n" << Printable(SourceText(setting)) << "\n";
    return;
  }
  throw Exception("No file of " + Printable(words[1]) + "'s " + Printable(words[2]) +
                  " holds the setting " + Printable(words[3]) +
                  ": it has the application's default");
}

// Raises EUsage unless `words` (the verb first) hold what the verb takes.
void CheckSettingsWords(const std::vector<std::string>& words) {
  if (words.empty()) throw EUsage("missing settings command: get, set, reset, list or locked");
  const std::string& verb = words[0];
  const bool onSetting = verb == "get" || verb == "reset" || verb == "set";
  if (!onSetting && verb != "list" && verb != "locked")
    throw EUsage("unknown settings command " + Printable(verb));
  if (words.size() < 3) throw EUsage("settings " + verb + " needs the application and its file");
  const size_t wanted = verb == "set" ? 5 : onSetting ? 4 : 3;
  if (words.size() != wanted && !(!onSetting && words.size() == 4))
    throw EUsage(verb == "set" ? "settings set takes APP FILE PATH VALUE"
                 : onSetting   ? "settings " + verb + " takes APP FILE PATH"
                               : "settings " + verb + " takes APP FILE [GROUP]");
}

int RunSettings(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  // The command has no options, so that a value may begin with "-" (Zoom -1); "--help"
  // and "-h" ask for the help, and a "--" is passed over as elsewhere.
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (const std::string& word : argv) {
    if (!optionsEnded && (word == "--help" || word == "-h")) {
      out << kSettingsUsage << "\n\n" << kSettingsHelp;
      return kExitOk;
    }
    if (!optionsEnded && word == "--")
      optionsEnded = true;
    else
      words.push_back(word);
  }
  CheckSettingsWords(words);
  const std::string& verb = words[0];
  TSettingsCascade cascade = CascadeOf(words[1], words[2]);
  if (verb == "list" || verb == "locked") {
    ListSettings(cascade, words.size() == 4 ? words[3] : std::string(), verb == "locked", out, err);
  } else if (verb == "get") {
    GetSetting(cascade, words, out, err);
  } else {
    const TSettingPlace place = ParseSettingPath(words[3]);
    if (verb == "set")
      cascade.SetUserText(place.Section, place.Name, words[4]);
    else
      cascade.RemoveUserText(place.Section, place.Name);
  }
  return kExitOk;
}

}  // namespace

const TCommand& SettingsCommand() {
  static const TCommand command{"settings",
                                "show, set and reset an application's settings and locks",
                                kSettingsUsage, RunSettings};
  return command;
}

}  // namespace nw::cli
