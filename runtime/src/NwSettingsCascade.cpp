// TSettingsCascade: system-wide settings files, then the user's, then the overrides of one
// run; administrators' locks hold above them all.
#include "nw/NwSettingsCascade.h"

#include <cstdlib>
#include <filesystem>

#include "LockMarkers.h"
#include "TextValuesStorage.h"
#include "nw/NwConfigFiles.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"
#include "nw/platform/Ascii.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/IniFiles.h"
#include "nw/platform/Registry.h"

namespace nw {

namespace {

using detail::TLockMarkers;
using detail::TTextValuesStorage;

// The same text serves twice: SetArguments looks for it among the arguments, and ApplyOverrides
// records it as the origin of a setting overridden on the command line.
constexpr const char* kSettingOption = "--setting";

// The group of an INI-style section below ARoot ("\" is ARoot itself), or null.
TSettingsGroup* GroupOfSection(TSettingsGroup& ARoot, std::string_view ASection) {
  // Walks down one name at a time: "A\B" looks up "A" in ARoot, then "B" in that group. An empty
  // section gives ARoot too. A leading backslash would look up an empty name first, which is why
  // ParseOverride strips it.
  TSettingsGroup* group = &ARoot;
  while (!ASection.empty() && ASection != "\\") {
    const size_t slash = ASection.find('\\');
    group = group->SubGroupByName(ASection.substr(0, slash));
    if (group == nullptr) return nullptr;
    // Without the npos case, slash + 1 would wrap to 0 and the last name would be looked up again,
    // now below itself.
    ASection = slash == std::string_view::npos ? std::string_view() : ASection.substr(slash + 1);
  }
  return group;
}

// Splits "Group\Sub\Name=value" into the section ("Group\Sub", "\\" for a name without a
// group), the name and the value; false for a text without "=" or without a name.
bool ParseOverride(std::string_view AText, std::string& ASection, std::string& AName,
                   std::string& AValue) {
  // ApplyOverrides splits the environment text at "\n" alone, so a line that ended in "\r\n" still
  // carries its "\r" here.
  if (!AText.empty() && AText.back() == '\r') AText.remove_suffix(1);
  // The first "=" ends the path, so a value may hold more of them: "Net\Url=a=b" gives section
  // "Net", name "Url" and value "a=b". The value keeps its blanks; just the path is trimmed.
  const size_t equals = AText.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view path = AText.substr(0, equals);
  while (!path.empty() && (path.front() == ' ' || path.front() == '\\')) path.remove_prefix(1);
  while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
  const size_t slash = path.rfind('\\');
  AName = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  ASection =
      slash == std::string_view::npos ? std::string("\\") : std::string(path.substr(0, slash));
  AValue = std::string(AText.substr(equals + 1));
  // Refuses "Net\=1" (empty name) and "My Port=1" (blank inside the name), but takes "Port =1",
  // whose blank was trimmed above. The output strings are already overwritten when this gives
  // false.
  return !AName.empty() && AName.find(' ') == std::string::npos;
}

// Chooses the syntax of lock marks by the storage's type, not by the file's extension. Whatever is
// no TXMLSettingsStorage, including a storage from a caller's own factory, has its marks read as
// INI.
bool IsXmlStorage(const IPtr<ISettingsStorage>& AStorage) {
  return dynamic_cast<TXMLSettingsStorage*>(AStorage.get()) != nullptr;
}

// The lock marks of a file's text.
TLockMarkers MarksOfText(const std::string& AContents, const std::string& AFile, bool AXml) {
  return AXml ? detail::ReadXmlLockMarkers(AContents, AFile)
              : detail::ReadIniLockMarkers(AContents);
}

// A file's lock marks, read from its text; none when it cannot be read.
TLockMarkers MarksOf(const std::string& AFile, bool AXml) {
  std::string contents;
  TFileStamp stamp;
  try {
    ReadFileContents(AFile, contents, stamp);
  } catch (const Exception&) {
    return {};
  }
  return MarksOfText(contents, AFile, AXml);
}

// A registry key of an administrator's policies for the application.
struct TPolicyKey {
  TRootKey Root;
  std::string Path;  // "\Software\Policies\<Vendor>\<Application>", maybe "\Recommended"
  std::string Name() const { return RootKeyName(Root) + Path; }
};

// The application's policy keys with ASubKey appended, in the order they load: the user's,
// then the machine's above it. None off Windows, where the registry is the user's own
// store and no administrator's, and none without a vendor.
std::vector<TPolicyKey> PolicyKeys([[maybe_unused]] const std::string& AVendor,
                                   [[maybe_unused]] const std::string& AApplication,
                                   [[maybe_unused]] std::string_view ASubKey) {
#ifdef _WIN32
  if (AVendor.empty()) return {};
  const std::string path =
      "\\Software\\Policies\\" + AVendor + "\\" + AApplication + std::string(ASubKey);
  // The order of the two matters: callers load them in turn, and the later one writes over the
  // earlier.
  return {{HKEY_CURRENT_USER, path}, {HKEY_LOCAL_MACHINE, path}};
#else
  return {};
#endif
}

// Whether one of the problems from AFrom on tells that the group's setting AName held no
// value of its kind, which the layer that reported it left as it was.
bool ReportedUnusable(const std::vector<TLoadProblem>& AProblems, size_t AFrom,
                      const TSettingsGroup& AGroup, const std::string& AName) {
  // AFrom is the size of the problem list before the layer loaded, so a complaint about the same
  // setting from an earlier layer does not count against this one.
  for (size_t i = AFrom; i < AProblems.size(); ++i)
    if (AProblems[i].Setting == AName && AProblems[i].GroupPath == AGroup.GetGroupPath())
      return true;
  return false;
}

// Whether a vendor's name can be the name of one registry key.
bool IsKeyName(std::string_view AName) {
  // The length 2 is given explicitly so that the null character belongs to the searched set; a
  // view made from the bare literal would end before it. A backslash would turn one key name into
  // a path of two.
  return !AName.empty() &&
         AName.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos;
}

}  // namespace

TSettingsCascade::TStorageFactory TSettingsCascade::IniFiles() {
  return
      [](const std::string& file) { return IPtr<ISettingsStorage>(new TIniSettingsStorage(file)); };
}

TSettingsCascade::TStorageFactory TSettingsCascade::XmlFiles() {
  return [](const std::string& file) {
    // Each file gets a document of its own, so one file's content cannot show up in the storage of
    // another.
    return IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
  };
}

// Leaves vendor_ empty, which makes PolicyKeys give no keys: a cascade built this way has no
// policy layers. The user's file is fixed here, while the system-wide files are looked up again on
// each load.
TSettingsCascade::TSettingsCascade(std::string_view AApplication, std::string_view AFileName,
                                   TStorageFactory AFactory)
    : application_(AApplication),
      fileName_(AFileName),
      userFile_(UserConfigFile(AApplication, AFileName)),
      factory_(std::move(AFactory)) {}

TSettingsCascade::TSettingsCascade(std::string_view AVendor, std::string_view AApplication,
                                   std::string_view AFileName, TStorageFactory AFactory)
    : TSettingsCascade(AApplication, AFileName, std::move(AFactory)) {
  // An empty vendor is refused as well; to go without policies, use the constructor that takes
  // none.
  if (!IsKeyName(AVendor))
    throw ESettings("The vendor name '" + std::string(AVendor) +
                    "' is no registry key name of its own");
  vendor_ = AVendor;
}

std::vector<std::string> TSettingsCascade::SystemFiles() const {
  std::vector<std::string> files;
  std::vector<std::string> folders = SystemConfigDirs();
  // Walks the folders backwards because later files load over earlier ones: for folders {A, B} the
  // file in B loads first and the one in A prevails.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    std::string file =
        (std::filesystem::path(*folder) / application_ / fileName_).make_preferred().string();
    if (GetFileStamp(file).Exists) files.push_back(std::move(file));
  }
  return files;
}

// Created on first use and then kept, since SaveAll depends on the reference values and held
// settings that LoadAll put on this very object.
IPtr<ISettingsStorage> TSettingsCascade::UserStorage() {
  if (!userStorage_) {
    userStorage_ = factory_(userFile_);
    if (auto* storage = dynamic_cast<TSettingsStorage*>(userStorage_.get()))
      storage->SetOmitReferenceValues(true);
  }
  return userStorage_;
}

void TSettingsCascade::Report(const TLoadProblem& AProblem) {
  // Stored before the handler runs, so the problem stays in the list even when the handler throws.
  loadProblems_.push_back(AProblem);
  if (!onLoadProblem_) return;
  try {
    onLoadProblem_(loadProblems_.back());
  } catch (...) {
    // Tells the catch blocks of LoadSystemFile and LoadPolicyKey that the exception came from the
    // handler and not from the medium. They then pass it on, where they would otherwise report it
    // as a failed layer and continue.
    handlerFailed_ = true;
    throw;
  }
}

// Loads one file as a layer; false means it failed and was reported, so the caller still treats
// the next file as the first. AFirst leaves the storage's own reference in place, and later files
// get an empty one so that they change just what they hold.
bool TSettingsCascade::LoadSystemFile(const std::string& AFile, TSettingsGroup* AGroup,
                                      bool AFirst) {
  IPtr<ISettingsStorage> storage = factory_(AFile);
  auto* object = dynamic_cast<TSettingsStorage*>(storage.get());
  if (object) {
    object->SetOnLoadProblem([this](const TLoadProblem& problem) { Report(problem); });
    // Above the first file, what a file lacks keeps what the files below gave.
    if (!AFirst)
      object->SetReferenceValues(
          [](const TSettingsGroup&, int) { return std::optional<TPropValue>(); });
    // What a less important file locked, a more important one cannot change.
    object->SetHeldSettings(&TSettingsCascade::IsLockedAt);
  }
  // The storages read an unreadable file as one that holds nothing; it is told here. The
  // text read serves the lock marks too.
  std::string contents;
  try {
    TFileStamp stamp;
    ReadFileContents(AFile, contents, stamp);
    storage->LoadAll(AGroup);
  } catch (const Exception& e) {
    if (handlerFailed_) throw;
    Report(TLoadProblem{"file '" + AFile + "'", "", "", "", e.Message()});
    return false;
  }
  // Sources are noted before the file's own locks are set, because NoteSources skips locked
  // settings: a value that this file both gives and locks would otherwise keep the source of a
  // lower layer.
  if (object) NoteSources(*AGroup, *object, {TSettingSource::skSystemFile, AFile});
  ApplyLocks(AFile, std::move(contents), IsXmlStorage(storage), *AGroup);
  return true;
}

// Gives back the storage so that the caller can ask it which settings the key held. Null stands
// both for an absent key, which is normal and not reported, and for a failed load, which is. AHeld
// decides whether earlier locks hold against this key.
IPtr<TSettingsStorage> TSettingsCascade::LoadPolicyKey(TSettingsGroup& ARoot, uint32_t ARootKey,
                                                       const std::string& APath, bool AFirst,
                                                       TSettingsStorage::THeldSettings AHeld) {
  IPtr<TRegSettingsStorage> storage;
  try {
    {
      // The inner block ends this registry object's life before the storage is made for the same
      // key.
      TRegistry registry;
      registry.SetRootKey(ARootKey);
      if (!registry.KeyExists(APath)) return nullptr;
    }
    storage = new TRegSettingsStorage(ARootKey, APath);
    storage->SetOnLoadProblem([this](const TLoadProblem& problem) { Report(problem); });
    if (!AFirst)
      storage->SetReferenceValues(
          [](const TSettingsGroup&, int) { return std::optional<TPropValue>(); });
    storage->SetHeldSettings(std::move(AHeld));
    storage->LoadAll(&ARoot);
  } catch (const Exception& e) {
    if (handlerFailed_) throw;
    Report(TLoadProblem{"registry key '" + RootKeyName(ARootKey) + APath + "'", "", "", "",
                        e.Message()});
    return nullptr;
  }
  return storage;
}

bool TSettingsCascade::LoadRecommendedPolicies(TSettingsGroup& ARoot, bool AFirst) {
  bool loaded = false;
  // Just the first layer that loads may reset settings it lacks. With no system-wide file and both
  // keys present, the user's key loads as first and the machine's does not; with the machine's
  // alone, that one is first.
  for (const TPolicyKey& key : PolicyKeys(vendor_, application_, "\\Recommended")) {
    // What a system-wide file locked, a recommendation cannot change.
    IPtr<TSettingsStorage> storage =
        LoadPolicyKey(ARoot, key.Root, key.Path, AFirst && !loaded, &TSettingsCascade::IsLockedAt);
    if (!storage) continue;
    loaded = true;
    NoteSources(ARoot, *storage, {TSettingSource::skPolicy, key.Name()});
  }
  return loaded;
}

void TSettingsCascade::ApplyMandatoryPolicies(TSettingsGroup& ARoot) {
  // Each key loads over every lock before it, so the machine's, loaded last, wins.
  for (const TPolicyKey& key : PolicyKeys(vendor_, application_, "")) {
    // Taken before each key loads, so that ReportedUnusable sees the problems of this key alone.
    const size_t reported = loadProblems_.size();
    IPtr<TSettingsStorage> storage = LoadPolicyKey(ARoot, key.Root, key.Path, false, nullptr);
    if (!storage) continue;
    const TSettingSource source{TSettingSource::skPolicy, key.Name()};
    ForEachGroup(ARoot, [&](TSettingsGroup& group) {
      std::vector<TSettingState>& states = (*states_)[&group];
      const TPropList& props = group.GetPropList();
      states.resize(size_t(props.Count()));
      for (int i = 0; i < props.Count(); ++i) {
        // A setting the key does not hold is neither marked nor locked here; it keeps its value
        // and any lock from the layers below.
        if (!storage->MediumAtSync(group, i)) continue;
        // A value that is no value of its setting locks it at what the layers below gave.
        if (!ReportedUnusable(loadProblems_, reported, group, props[i].Name()))
          states[size_t(i)].Source = source;
        Lock(group, i);
      }
    });
  }
}

bool TSettingsCascade::IsLockedAt(const TSettingsGroup& AGroup, int AIndex) {
  // A group without locks has an empty vector, so an index beyond its end means unlocked. So does
  // a negative index, as from a failed name lookup.
  return AIndex >= 0 && size_t(AIndex) < AGroup.locked_.size() && AGroup.locked_[size_t(AIndex)];
}

void TSettingsCascade::Lock(TSettingsGroup& AGroup, int AIndex) {
  // Grows the vector to one entry per property, the new ones unlocked. Existing locks survive, and
  // AIndex must be a valid property index.
  AGroup.locked_.resize(size_t(AGroup.GetPropList().Count()));
  AGroup.locked_[size_t(AIndex)] = true;
}

// Call it after AStorage has loaded, since it asks what that load found. Later layers overwrite
// the source of earlier ones, except at locked settings, which still belong to the layer that
// locked them.
void TSettingsCascade::NoteSources(TSettingsGroup& ARoot, TSettingsStorage& AStorage,
                                   const TSettingSource& ASource) {
  ForEachGroup(ARoot, [&](TSettingsGroup& group) {
    std::vector<TSettingState>& states = (*states_)[&group];
    states.resize(size_t(group.GetPropList().Count()));
    for (size_t i = 0; i < states.size(); ++i) {
      if (IsLockedAt(group, int(i))) continue;
      if (AStorage.MediumAtSync(group, int(i))) states[i].Source = ASource;
    }
  });
}

// Works in two steps: first the values under marked keys are loaded, then the locks are set. The
// other way round, the file's own locks would hold back the values it means to fix. The marks are
// read before AContents is moved into the INI parser.
void TSettingsCascade::ApplyLocks(const std::string& AFile, std::string AContents, bool AXml,
                                  TSettingsGroup& ARoot) {
  const TLockMarkers marks = MarksOfText(AContents, AFile, AXml);
  if (marks.Empty()) return;
  // An INI file gives a locked setting its value under the marked key.
  IPtr<TTextValuesStorage> values(new TTextValuesStorage("file '" + AFile + "'"));
  if (!AXml) {
    std::string contents = std::move(AContents);
    TIniDocument document;
    document.Parse(std::move(contents), AFile);
    // The text is looked up under the key as marked in the file but added under the setting's
    // plain name, by which the group tree knows it.
    for (const TLockMarkers::TSetting& setting : marks.Settings)
      if (auto text = document.Find(setting.Section, setting.Key))
        values->Add(setting.Section, setting.Name, std::string(*text), AFile);
  }
  if (!values->Empty()) {
    values->SetOnLoadProblem([this](const TLoadProblem& problem) { Report(problem); });
    values->SetReferenceValues(
        [](const TSettingsGroup&, int) { return std::optional<TPropValue>(); });
    // A lock from a less important file still holds here, so this file cannot replace a value
    // fixed below it.
    values->SetHeldSettings(&TSettingsCascade::IsLockedAt);
    values->LoadAll(&ARoot);
    NoteSources(ARoot, *values, {TSettingSource::skSystemFile, AFile});
  }
  ForEachGroup(ARoot, [&](TSettingsGroup& group) {
    // Brings the group's path into the form of the marks' section names before they are compared.
    const std::string section = TIniSettingsStorage::LooseDivider(group.GetGroupPath());
    const TPropList& props = group.GetPropList();
    bool wholeGroup = marks.WholeFile;
    for (const std::string& locked : marks.Groups)
      wholeGroup = wholeGroup || detail::SectionAtOrBelow(section, locked);
    for (int i = 0; i < props.Count(); ++i) {
      bool locked = wholeGroup;
      for (const TLockMarkers::TSetting& setting : marks.Settings)
        locked = locked ||
                 (SameText(setting.Section, section) && SameText(setting.Name, props[i].Name()));
      // Locks are just added here, never removed, so those of earlier files remain.
      if (!locked) continue;
      Lock(group, i);
    }
  });
}

// The marks found here lock nothing; each one is reported, so that a user who wrote it learns that
// it has no effect.
void TSettingsCascade::ReportUserMarks() {
  const bool xml = IsXmlStorage(UserStorage());
  const TLockMarkers marks = MarksOf(userFile_, xml);
  const std::string medium = "file '" + userFile_ + "'";
  const std::string reason = "is a lock mark, which counts only in a system-wide file";
  for (const std::string& mark : marks.Marks) Report(TLoadProblem{medium, "", "", mark, reason});
}

// Letters become capitals, digits stay and other characters turn into "_": "My-App 2" gives
// "MY_APP_2_SETTINGS". Different names can share a variable, as "a-b" and "a b" do.
std::string TSettingsCascade::OverrideVariable(std::string_view AApplication) {
  std::string name;
  for (char c : AApplication) {
    const char upper = AsciiToUpper(c);
    name += (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') ? upper : '_';
  }
  return name + "_SETTINGS";
}

// Replaces the arguments of an earlier call and copies the texts, so argv need not outlive it.
// They take effect at the next LoadAll. Arguments of other forms are passed over silently.
void TSettingsCascade::SetArguments(int argc, const char* const* argv) {
  arguments_.clear();
  const std::string_view option = kSettingOption;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == option) {
      // The next argument is taken as the text whatever it looks like, and the loop skips it. A
      // final option without text adds an empty one, which ParseOverride rejects and
      // ApplyOverrides reports.
      if (i + 1 < argc)
        arguments_.emplace_back(argv[++i]);
      else
        arguments_.emplace_back();  // reported: no text
    } else if (argument.starts_with(option) && argument.size() > option.size() &&
               argument[option.size()] == '=') {
      // "--setting=Net\Port=80" leaves "Net\Port=80". The test for "=" right after the option
      // keeps a longer word such as "--settings=x" out.
      arguments_.emplace_back(argument.substr(option.size() + 1));
    }
  }
}

// Each source of overrides is checked text by text, then loaded as one layer. A bad text is
// reported and skipped without stopping the others.
void TSettingsCascade::ApplyOverrides(TSettingsGroup& ARoot) {
  const std::string variable = OverrideVariable(application_);
  std::vector<std::string> fromEnvironment;
  if (const char* text = std::getenv(variable.c_str())) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      // One override per line; blank lines and those starting with "#" are dropped: "#
      // note\nNet\Port=80\r\nA=1" leaves two overrides.
      if (!line.empty() && line != "\r" && line.front() != '#') fromEnvironment.emplace_back(line);
    }
  }
  auto apply = [&](const std::vector<std::string>& texts, const std::string& medium,
                   const std::string& where) {
    if (texts.empty()) return;
    IPtr<TTextValuesStorage> values(new TTextValuesStorage(medium));
    for (const std::string& text : texts) {
      std::string section, name, value;
      if (!ParseOverride(text, section, name, value)) {
        Report(TLoadProblem{medium, "", "", text, "is no Group\\Name=value override"});
        continue;
      }
      TSettingsGroup* group = GroupOfSection(ARoot, section);
      const int index = group ? group->GetPropList().IndexOf(name) : -1;
      if (index < 0) {
        Report(TLoadProblem{medium, "", "", text, "names no setting"});
        continue;
      }
      // Locked settings are sorted out here with a message of their own, so the storage below
      // needs no held settings.
      if (IsLockedAt(*group, index)) {
        Report(TLoadProblem{medium, group->GetGroupPath(), group->GetPropList()[index].Name(),
                            value, "is below a lock: the administrator's value stays"});
        continue;
      }
      values->Add(section, name, value, where);
    }
    if (values->Empty()) return;
    values->SetOnLoadProblem([this](const TLoadProblem& problem) { Report(problem); });
    values->SetReferenceValues(
        [](const TSettingsGroup&, int) { return std::optional<TPropValue>(); });
    const size_t reported = loadProblems_.size();
    values->LoadAll(&ARoot);
    ForEachGroup(ARoot, [&](TSettingsGroup& group) {
      std::vector<TSettingState>& states = (*states_)[&group];
      const TPropList& props = group.GetPropList();
      states.resize(size_t(props.Count()));
      for (int i = 0; i < props.Count(); ++i) {
        // An override that is no value of its setting was reported and changed nothing.
        if (!values->MediumAtSync(group, i) ||
            ReportedUnusable(loadProblems_, reported, group, props[i].Name()))
          continue;
        states[size_t(i)].Source = {TSettingSource::skOverride, where};
        // Keeps the value as the group now holds it, not the text, so that LoadAll's held check
        // can compare like with like. While a port overridden to 8080 stays 8080 it is not saved;
        // once the program sets 9090 it is.
        states[size_t(i)].Override = GetPropValue(props[i], group);
      }
    });
  };
  // The environment goes first, so the command line wins where both name the same setting.
  apply(fromEnvironment, "the environment variable " + variable, variable);
  apply(arguments_, "the command line", kSettingOption);
}

void TSettingsCascade::LoadAll(TSettingsGroup* AGroup) {
  if (AGroup == nullptr)
    throw ESettings("TSettingsCascade cannot load a null settings group object");
  // Traces of an earlier load must go first: old locks would hold back this load's system-wide
  // files, and old overrides would hold back the user's file.
  loadProblems_.clear();
  handlerFailed_ = false;
  states_->clear();
  ForEachGroup(*AGroup, [&](TSettingsGroup& group) {
    group.locked_.clear();
    (*states_)[&group].resize(size_t(group.GetPropList().Count()));
  });
  // Turns true with the first layer that loads, not the first one tried: if the first file fails,
  // the second still loads as first.
  bool layered = false;
  for (const std::string& file : SystemFiles())
    if (LoadSystemFile(file, AGroup, !layered)) layered = true;
  if (LoadRecommendedPolicies(*AGroup, !layered)) layered = true;
  // The result does not count towards layered: what these keys give is locked and so held back
  // from the user's storage anyway.
  ApplyMandatoryPolicies(*AGroup);
  systemValues_->clear();
  if (layered) {
    // Must run before the user's file loads, or the user's own values would become the reference
    // they are compared with. Once taken, a setting missing from the user's file falls back to the
    // system-wide value, not the default.
    ForEachGroup(*AGroup, [&](TSettingsGroup& group) {
      const TPropList& props = group.GetPropList();
      std::vector<TPropValue>& values = (*systemValues_)[&group];
      for (int i = 0; i < props.Count(); ++i) values.push_back(GetPropValue(props[i], group));
    });
  }
  IPtr<ISettingsStorage> user = UserStorage();
  auto* storage = dynamic_cast<TSettingsStorage*>(user.get());
  if (storage) {
    // Without a system-wide file the defaults are the reference; a group added to the tree
    // after this load keeps its values.
    if (layered)
      storage->SetReferenceValues([values = systemValues_](const TSettingsGroup& group, int index) {
        auto found = values->find(&group);
        if (found == values->end() || size_t(index) >= found->second.size())
          return std::optional<TPropValue>();
        return std::optional<TPropValue>(found->second[size_t(index)]);
      });
    else
      storage->SetReferenceValues(nullptr);
    // A locked setting is neither loaded nor saved; one still at its override of this run
    // is not saved (and a reload of the user's file leaves it).
    storage->SetHeldSettings([states = states_](const TSettingsGroup& group, int index) {
      if (IsLockedAt(group, index)) return true;
      auto found = states->find(&group);
      if (found == states->end() || size_t(index) >= found->second.size()) return false;
      const std::optional<TPropValue>& value = found->second[size_t(index)].Override;
      // Compares with the value at the moment of the call, so a setting stops being held as soon
      // as the program changes it. During this first pass over the user's file no override is
      // recorded yet, so locks alone hold.
      return value && SamePropValue(*value, GetPropValue(group.GetPropList()[index], group));
    });
    // Only for this load: the storage may outlive the cascade.
    storage->SetOnLoadProblem([this](const TLoadProblem& problem) { Report(problem); });
    // A destructor does the clearing so that it also happens when the load throws; otherwise the
    // storage would keep a handler pointing to this cascade.
    struct TDropHandler {
      TSettingsStorage* storage;
      ~TDropHandler() { storage->SetOnLoadProblem(nullptr); }
    } drop{storage};
    user->LoadAll(AGroup);
    NoteSources(*AGroup, *storage, {TSettingSource::skUserFile, userFile_});
  } else {
    user->LoadAll(AGroup);
  }
  ReportUserMarks();
  // Comes last so that overrides win over the user's file, and so that the locks they are checked
  // against are complete.
  ApplyOverrides(*AGroup);
}

// Throws for a name the group lacks, but gives null for a group that was not in the tree at the
// last load. The pointer goes into states_, which the next LoadAll clears, so do not keep it.
const TSettingsCascade::TSettingState* TSettingsCascade::StateOf(const TSettingsGroup& AGroup,
                                                                 std::string_view AName) const {
  const int index = AGroup.GetPropList().IndexOf(AName);
  if (index < 0)
    throw ESettings("Property " + std::string(AName) + " does not exist in class " +
                    AGroup.ClassName());
  auto found = states_->find(&AGroup);
  if (found == states_->end() || size_t(index) >= found->second.size()) return nullptr;
  return &found->second[size_t(index)];
}

TSettingSource TSettingsCascade::SourceOf(const TSettingsGroup& AGroup,
                                          std::string_view AName) const {
  const TSettingState* state = StateOf(AGroup, AName);
  // A group unknown to the last load gets a default source, not an error.
  return state ? state->Source : TSettingSource{};
}

// Just locks count: a setting under an override of this run stays writable.
bool TSettingsCascade::IsWritable(const TSettingsGroup& AGroup, std::string_view AName) const {
  StateOf(AGroup, AName);  // raises for an unknown name
  return !AGroup.IsLocked(AName);
}

// Writes the user's file alone. What is left out follows from the reference and held settings of
// the last LoadAll, so load before saving.
void TSettingsCascade::SaveAll(TSettingsGroup* AGroup) {
  if (AGroup == nullptr)
    throw ESettings("TSettingsCascade cannot save a null settings group object");
  // The user's folder may not exist before the first save.
  CreateFileFolder(userFile_);
  UserStorage()->SaveAll(AGroup);
}

}  // namespace nw
