// TSettingsCascade: system-wide settings files, then the user's.
#include "nw/NwSettingsCascade.h"

#include <cstdlib>
#include <filesystem>

#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/platform/FileUtils.h"

namespace nw {

namespace {

// The environment variable's value; empty when it is unset.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Folders of the environment may only be absolute: a relative one would depend on the
// program's working folder.
bool IsAbsoluteFolder(const std::string& folder) {
  return !folder.empty() && std::filesystem::path(folder).is_absolute();
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  return (std::filesystem::path(folder) / std::filesystem::path(relative)).make_preferred().string();
}

}  // namespace

TSettingsCascade::TStorageFactory TSettingsCascade::IniFiles() {
  return [](const std::string& file) { return IPtr<ISettingsStorage>(new TIniSettingsStorage(file)); };
}

TSettingsCascade::TStorageFactory TSettingsCascade::XmlFiles() {
  return [](const std::string& file) {
    return IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
  };
}

TSettingsCascade::TSettingsCascade(std::string ARelativeName, TStorageFactory AFactory)
    : fRelativeName(std::move(ARelativeName)), fFactory(std::move(AFactory)) {
  for (char& c : fRelativeName)
    if (c == '\\') c = '/';
  std::filesystem::path relative(fRelativeName);
  bool escapes = false;
  for (const auto& step : relative) escapes = escapes || step == "..";
  if (fRelativeName.empty() || relative.has_root_path() || relative.has_root_name() ||
      fRelativeName.front() == '/' || escapes || !relative.has_filename())
    throw ESettings("The settings file name '" + fRelativeName +
                    "' must be a relative name inside the configuration folders");
}

std::vector<std::string> TSettingsCascade::SystemConfigDirs() {
#ifdef _WIN32
  std::string programData = Environment("PROGRAMDATA");
  if (IsAbsoluteFolder(programData)) return {programData};
  return {};
#else
  std::vector<std::string> folders;
  const std::string list = Environment("XDG_CONFIG_DIRS");
  for (size_t start = 0; start <= list.size();) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    std::string folder = list.substr(start, colon - start);
    if (IsAbsoluteFolder(folder)) folders.push_back(folder);
    start = colon + 1;
  }
  if (folders.empty()) folders.push_back("/etc/xdg");
  return folders;
#endif
}

std::string TSettingsCascade::UserConfigDir() {
#ifdef _WIN32
  std::string appData = Environment("APPDATA");
  if (IsAbsoluteFolder(appData)) return appData;
  throw ESettings("The user's settings folder is unknown: %APPDATA% is not set");
#else
  std::string config = Environment("XDG_CONFIG_HOME");
  if (IsAbsoluteFolder(config)) return config;
  std::string home = Environment("HOME");
  if (IsAbsoluteFolder(home)) return JoinPath(home, ".config");
  throw ESettings("The user's settings folder is unknown: neither $XDG_CONFIG_HOME nor $HOME is set");
#endif
}

std::vector<std::string> TSettingsCascade::SystemFiles() const {
  std::vector<std::string> files;
  std::vector<std::string> folders = SystemConfigDirs();
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    std::string file = JoinPath(*folder, fRelativeName);
    if (GetFileStamp(file).Exists) files.push_back(std::move(file));
  }
  return files;
}

std::string TSettingsCascade::UserFile() const { return JoinPath(UserConfigDir(), fRelativeName); }

IPtr<ISettingsStorage> TSettingsCascade::UserStorage() {
  if (!fUserStorage) fUserStorage = fFactory(UserFile());
  return fUserStorage;
}

void TSettingsCascade::LoadAll(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) throw ESettings("TSettingsCascade cannot load a null settings group object");
  fSystemValues.clear();
  for (const std::string& file : SystemFiles()) fFactory(file)->LoadAll(AGroup);
  ForEachGroup(*AGroup, [&](TSettingsGroup& group) {
    const TPropList& props = group.GetPropList();
    std::vector<TPropValue>& values = fSystemValues[&group];
    for (int i = 0; i < props.Count(); ++i) values.push_back(GetPropValue(props[i], group));
  });
  if (GetFileStamp(UserFile()).Exists) UserStorage()->LoadAll(AGroup);
}

void TSettingsCascade::SaveAll(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) throw ESettings("TSettingsCascade cannot save a null settings group object");
  std::filesystem::path folder = std::filesystem::path(UserFile()).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    throw EInOutError("Cannot make the folder '" + folder.string() + "': " + error.message(),
                      error.value());
  IPtr<ISettingsStorage> storage = UserStorage();
  if (auto* filtered = dynamic_cast<TSettingsStorage*>(storage.get())) {
    filtered->SetSaveFilter([this](const TSettingsGroup& group, const TPropInfo& prop) {
      auto found = fSystemValues.find(&group);
      const int index = group.GetPropList().IndexOf(prop.Name());
      if (found == fSystemValues.end() || index < 0 || size_t(index) >= found->second.size())
        return true;
      return !SamePropValue(GetPropValue(prop, group), found->second[size_t(index)]);
    });
  }
  storage->SaveAll(AGroup);
}

}  // namespace nw
