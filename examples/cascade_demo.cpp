// System-wide defaults: an administrator's file in the system-wide configuration folder
// gives the defaults, the user's file overrides them, and saving writes the user's file
// only.
//
// Usage: cascade_demo [FOLDER]   (default: ./cascade-demo)
// The demo points $XDG_CONFIG_DIRS and $XDG_CONFIG_HOME (%PROGRAMDATA% and %APPDATA% on
// Windows) at folders inside FOLDER, so that it touches no real configuration.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "nw/NwSettingsCascade.h"

class TAppSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TAppSettings, nw::TSettingsGroup)
  TAppSettings() : TSettingsGroup("Settings", nullptr) {}
  std::string Theme = "light";
  int32_t Width = 640;
  int32_t Height = 480;
  static void Publish(nw::TPublisher<TAppSettings>& p) {
    p.Field("Theme", &TAppSettings::Theme)
        .Field("Width", &TAppSettings::Width)
        .Field("Height", &TAppSettings::Height);
  }
};

namespace {

void SetEnvironment(const char* name, const std::filesystem::path& value) {
#ifdef _WIN32
  _putenv_s(name, value.string().c_str());
#else
  setenv(name, value.string().c_str(), 1);
#endif
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      std::filesystem::absolute(argc > 1 ? argv[1] : "cascade-demo");
  std::filesystem::remove_all(folder);
#ifdef _WIN32
  SetEnvironment("PROGRAMDATA", folder / "system");
  SetEnvironment("APPDATA", folder / "user");
#else
  SetEnvironment("XDG_CONFIG_DIRS", folder / "system");
  SetEnvironment("XDG_CONFIG_HOME", folder / "user");
#endif
  // The administrator's defaults, and what this user chose before.
  WriteFile(folder / "system" / "CascadeDemo" / "app.ini", "[\\]\nTheme=dark\nWidth=1024\n");
  WriteFile(folder / "user" / "CascadeDemo" / "app.ini", "[\\]\nWidth=800\n");

  TAppSettings settings;
  nw::TSettingsCascade cascade("CascadeDemo", "app.ini", nw::TSettingsCascade::IniFiles());
  cascade.LoadAll(&settings);  // system-wide files first, then the user's
  std::cout << "Theme=" << settings.Theme << " Width=" << settings.Width
            << " Height=" << settings.Height << "\n";  // Theme=dark Width=800 Height=480
  settings.Height = 600;
  cascade.SaveAll(&settings);  // the user's file only

  // The administrator changes a default later: it reaches the user, whose file holds only
  // what the user chose (Width=800, Height=600).
  WriteFile(folder / "system" / "CascadeDemo" / "app.ini", "[\\]\nTheme=blue\nWidth=1024\n");
  TAppSettings check;
  cascade.LoadAll(&check);
  const bool ok = settings.Theme == "dark" && settings.Width == 800 && settings.Height == 600 &&
                  check.Height == 600 && check.Width == 800 && check.Theme == "blue";
  if (!ok) std::cerr << "the cascade did not give the expected values\n";
  return ok ? 0 : 1;
}
