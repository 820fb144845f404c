// A "recent files" list, a change event and a watcher: the list is one std::vector setting
// stored as File1 .. FileN; a second storage object stands in for another process that
// saves the file while this one watches it.
//
// Usage: recent_files [FOLDER]   (default: ./recent-files-demo)
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsWatcher.h"

// The recently opened files, newest first.
class TRecentSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TRecentSettings, nw::TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  std::vector<std::string> File;
  int32_t MaxCount = 4;
  static void Publish(nw::TPublisher<TRecentSettings>& p) {
    p.Field("File", &TRecentSettings::File).Field("MaxCount", &TRecentSettings::MaxCount);
  }

  void Add(const std::string& name) {
    std::erase(File, name);
    File.insert(File.begin(), name);
    if (File.size() > size_t(MaxCount)) File.resize(size_t(MaxCount));
  }
};

class TAppSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TAppSettings, nw::TSettingsGroup)
  TAppSettings() : TSettingsGroup("Settings", nullptr), Recent("Recent", this) {}
  TRecentSettings Recent;
};

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "recent-files-demo";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "app.ini").string();
  std::filesystem::remove(file);

  TAppSettings settings;
  nw::IPtr<nw::ISettingsStorage> storage = new nw::TIniSettingsStorage(file);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "b.txt"})
    settings.Recent.Add(name);
  storage->SaveAll(&settings);  // [Recent] File1=b.txt File2=e.txt File3=d.txt File4=c.txt

  // Hear about changes, from this process's loads and from other processes' saves.
  settings.Recent.SubscribeChanged([](nw::TSettingsGroup&, const std::vector<std::string>& names) {
    for (const std::string& name : names) std::cout << "changed: " << name << "\n";
  });
  nw::TSettingsWatcher watcher(storage, settings);

  // Another process clears the list and saves.
  TAppSettings other;
  nw::IPtr<nw::ISettingsStorage> otherStorage = new nw::TIniSettingsStorage(file);
  otherStorage->LoadAll(&other);
  other.Recent.File.clear();
  otherStorage->SaveAll(&other);

  // A simple program waits; an event loop would watch watcher.Handle() and call Poll().
  nw::TReloadResult result = watcher.Wait(10000);
  if (!result.Reloaded || !settings.Recent.File.empty()) {
    std::cerr << "the other process's save did not arrive\n";
    return 1;
  }
  std::cout << "recent files after the reload: " << settings.Recent.File.size() << "\n";
  return 0;
}
