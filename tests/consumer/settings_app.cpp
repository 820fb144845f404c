// An application on two generated settings headers, one from an INI file and one from an
// XML file. Run with a scratch XDG_CONFIG_HOME and no settings files yet: every setting
// must start with its source's value; the changes are saved to the user's files.
// Prints "settings ok" on success.
#include <cstdio>
#include <string>

#include "IniSettings.h"
#include "XmlSettings.h"

int main() {
  IniSettings::InitializeSettings();
  XmlSettings::InitializeSettings();
  const auto& ini = *IniSettings::Settings;
  const auto& xml = *XmlSettings::Settings;
  const bool defaults = ini.Title == "Photo \"view\" \\ caf\xC3\xA9" && ini.Zoom == 1.5 &&
                        ini.Thumbnails.Size == 160 && ini.Thumbnails.Columns == 4 &&
                        xml.Theme == "dark & calm" && xml.Window.Left == "10" &&
                        xml.Window.Width == "800";
  std::printf("%s|%g|%d|%s|%s\n", ini.Title.c_str(), ini.Zoom, ini.Thumbnails.Size,
              xml.Theme.c_str(), xml.Window.Width.c_str());
  IniSettings::Settings->Thumbnails.Size = 200;
  XmlSettings::Settings->Window.Width = "1024";
  std::printf("files: %s %s\n", IniSettings::StoragePath.c_str(), XmlSettings::StoragePath.c_str());
  IniSettings::FinalizeSettings();
  XmlSettings::FinalizeSettings();
  std::printf(defaults ? "settings ok\n" : "settings FAILED\n");
  return defaults ? 0 : 1;
}
