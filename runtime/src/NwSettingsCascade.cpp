// TSettingsCascade: system-wide settings files, then the user's.
#include "nw/NwSettingsCascade.h"

#include <filesystem>

#include "nw/NwConfigFiles.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/platform/FileUtils.h"

namespace nw {

TSettingsCascade::TStorageFactory TSettingsCascade::IniFiles() {
  return [](const std::string& file) { return IPtr<ISettingsStorage>(new TIniSettingsStorage(file)); };
}

TSettingsCascade::TStorageFactory TSettingsCascade::XmlFiles() {
  return [](const std::string& file) {
    return IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file));
  };
}

TSettingsCascade::TSettingsCascade(std::string_view AApplication, std::string_view AFileName,
                                   TStorageFactory AFactory)
    : fApplication(AApplication),
      fFileName(AFileName),
      fUserFile(UserConfigFile(AApplication, AFileName)),
      fFactory(std::move(AFactory)) {}

std::vector<std::string> TSettingsCascade::SystemFiles() const {
  std::vector<std::string> files;
  std::vector<std::string> folders = SystemConfigDirs();
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    std::string file =
        (std::filesystem::path(*folder) / fApplication / fFileName).make_preferred().string();
    if (GetFileStamp(file).Exists) files.push_back(std::move(file));
  }
  return files;
}

IPtr<ISettingsStorage> TSettingsCascade::UserStorage() {
  if (!fUserStorage) fUserStorage = fFactory(fUserFile);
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
  if (GetFileStamp(fUserFile).Exists) UserStorage()->LoadAll(AGroup);
}

void TSettingsCascade::SaveAll(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) throw ESettings("TSettingsCascade cannot save a null settings group object");
  CreateFileFolder(fUserFile);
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
