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
  if (!fUserStorage) {
    fUserStorage = fFactory(fUserFile);
    if (auto* storage = dynamic_cast<TSettingsStorage*>(fUserStorage.get()))
      storage->SetOmitReferenceValues(true);
  }
  return fUserStorage;
}

void TSettingsCascade::Report(const TLoadProblem& AProblem) {
  fLoadProblems.push_back(AProblem);
  if (!fOnLoadProblem) return;
  try {
    fOnLoadProblem(fLoadProblems.back());
  } catch (...) {
    fHandlerFailed = true;
    throw;
  }
}

bool TSettingsCascade::LoadSystemFile(const std::string& AFile, TSettingsGroup* AGroup, bool AFirst) {
  IPtr<ISettingsStorage> storage = fFactory(AFile);
  if (auto* object = dynamic_cast<TSettingsStorage*>(storage.get())) {
    object->SetOnLoadProblem([this](const TLoadProblem& problem) { Report(problem); });
    // Above the first file, what a file lacks keeps what the files below gave.
    if (!AFirst)
      object->SetReferenceValues([](const TSettingsGroup&, int) { return std::optional<TPropValue>(); });
  }
  try {
    // The storages read an unreadable file as one that holds nothing; it is told here.
    std::string contents;
    TFileStamp stamp;
    ReadFileContents(AFile, contents, stamp);
    storage->LoadAll(AGroup);
    return true;
  } catch (const Exception& e) {
    if (fHandlerFailed) throw;
    Report(TLoadProblem{"file '" + AFile + "'", "", "", "", e.Message()});
    return false;
  }
}

void TSettingsCascade::LoadAll(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) throw ESettings("TSettingsCascade cannot load a null settings group object");
  fLoadProblems.clear();
  fHandlerFailed = false;
  bool layered = false;
  for (const std::string& file : SystemFiles())
    if (LoadSystemFile(file, AGroup, !layered)) layered = true;
  fSystemValues->clear();
  if (layered) {
    ForEachGroup(*AGroup, [&](TSettingsGroup& group) {
      const TPropList& props = group.GetPropList();
      std::vector<TPropValue>& values = (*fSystemValues)[&group];
      for (int i = 0; i < props.Count(); ++i) values.push_back(GetPropValue(props[i], group));
    });
  }
  IPtr<ISettingsStorage> user = UserStorage();
  if (auto* storage = dynamic_cast<TSettingsStorage*>(user.get())) {
    // Without a system-wide file the defaults are the reference; a group added to the tree
    // after this load keeps its values.
    if (layered)
      storage->SetReferenceValues([values = fSystemValues](const TSettingsGroup& group, int index) {
        auto found = values->find(&group);
        if (found == values->end() || size_t(index) >= found->second.size())
          return std::optional<TPropValue>();
        return std::optional<TPropValue>(found->second[size_t(index)]);
      });
    else
      storage->SetReferenceValues(nullptr);
    // Only for this load: the storage may outlive the cascade.
    storage->SetOnLoadProblem([this](const TLoadProblem& problem) { Report(problem); });
    struct TDropHandler {
      TSettingsStorage* storage;
      ~TDropHandler() { storage->SetOnLoadProblem(nullptr); }
    } drop{storage};
    user->LoadAll(AGroup);
    return;
  }
  user->LoadAll(AGroup);
}

void TSettingsCascade::SaveAll(TSettingsGroup* AGroup) {
  if (AGroup == nullptr) throw ESettings("TSettingsCascade cannot save a null settings group object");
  CreateFileFolder(fUserFile);
  UserStorage()->SaveAll(AGroup);
}

}  // namespace nw
