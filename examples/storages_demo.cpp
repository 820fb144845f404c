// One hand-written settings tree saved to each of the three storages and loaded back:
// an INI file, an XML file and the registry.
//
// Usage: storages_demo [FOLDER]   (default: ./storages-demo)
// Off Windows the registry is an embedded database; unless NWSETTINGS_REGISTRY names one,
// the demo keeps it in FOLDER so that it never touches your own store.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

using namespace nw;

enum class TTheme : uint8_t { thLight, thDark, thSystem };
NW_ENUM(TTheme, thLight, thDark, thSystem)

// Placement of the main window.
class TWindowSettings : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindowSettings, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;

  int32_t Left = 0;
  int32_t Width = 0;
  bool Maximized = false;

  static void Publish(TPublisher<TWindowSettings>& p) {
    p.Field("Left", &TWindowSettings::Left)
        .Field("Width", &TWindowSettings::Width)
        .Field("Maximized", &TWindowSettings::Maximized);
  }
};

// The top group; it creates its sub-group and, as owner of the tree, frees it.
class TAppSettings : public TSettingsGroup {
  NW_SETTINGS_GROUP(TAppSettings, TSettingsGroup)
  TAppSettings()
      : TSettingsGroup("Settings", nullptr), Window(new TWindowSettings("Window", this)) {}
  ~TAppSettings() override { ClearSubGroups(); }

  TWindowSettings* const Window;
  std::string Caption;
  double Zoom = 0;
  TTheme Theme = TTheme::thLight;

  static void Publish(TPublisher<TAppSettings>& p) {
    p.Field("Caption", &TAppSettings::Caption)
        .Field("Zoom", &TAppSettings::Zoom)
        .Field("Theme", &TAppSettings::Theme);
  }
};

namespace {

void Fill(TAppSettings& s) {
  s.Caption = "Orders & Invoices";
  s.Zoom = 1.25;
  s.Theme = TTheme::thDark;
  s.Window->Left = 120;
  s.Window->Width = 1024;
  s.Window->Maximized = true;
}

std::string Describe(const TAppSettings& s) {
  std::ostringstream out;
  out << "Caption=" << s.Caption << " Zoom=" << FloatToStr(s.Zoom)
      << " Theme=" << EnumInfoOf<TTheme>().GetEnumName(int32_t(s.Theme))
      << " Window.Left=" << s.Window->Left << " Window.Width=" << s.Window->Width
      << " Window.Maximized=" << (s.Window->Maximized ? "True" : "False");
  return out.str();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Saves a filled tree through `storage`, loads it into a fresh tree through a second
// storage on the same medium, and reports whether both trees agree.
bool RoundTrip(const char* title, const IPtr<ISettingsStorage>& saver,
               const IPtr<ISettingsStorage>& loader) {
  TAppSettings saved;
  Fill(saved);
  saver->SaveAll(&saved);
  TAppSettings loaded;
  loader->LoadAll(&loaded);
  bool same = Describe(saved) == Describe(loaded);
  std::cout << "== " << title << "\nloaded: " << Describe(loaded) << "\n";
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::filesystem::path folder = argc > 1 ? argv[1] : "storages-demo";
    std::filesystem::create_directories(folder);
#ifndef _WIN32
    if (std::getenv("NWSETTINGS_REGISTRY") == nullptr)
      setenv("NWSETTINGS_REGISTRY", (folder / "registry.db").string().c_str(), 1);
#endif
    bool ok = true;

    std::string ini = (folder / "settings.ini").string();
    std::filesystem::remove(ini);
    ok &= RoundTrip("INI file", IPtr<ISettingsStorage>(new TIniSettingsStorage(ini)),
                    IPtr<ISettingsStorage>(new TIniSettingsStorage(ini)));
    std::cout << ReadFile(ini);

    std::string xml = (folder / "settings.xml").string();
    std::filesystem::remove(xml);
    ok &= RoundTrip("XML file",
                    IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), xml)),
                    IPtr<ISettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), xml)));
    std::cout << ReadFile(xml) << "\n";

    const std::string regPath = "\\Software\\NwSettingsDemo\\";
    IPtr<TRegSettingsStorage> reg(new TRegSettingsStorage(HKEY_CURRENT_USER, regPath));
    reg->SetUseEnumNames(true);
    ok &= RoundTrip("registry (enumerations by name)", reg, reg);
    TAppSettings probe;
    reg->DeleteAll(&probe);

    std::cout << (ok ? "all three storages gave back what was saved\n"
                     : "a storage gave back other values\n");
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "storages_demo: " << e.what() << "\n";
    return 1;
  }
}
