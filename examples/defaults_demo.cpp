// What an application sees of its defaults and of a hand-edited settings file: settings the
// file lacks keep their defaults, values that are no value of their type keep them too and
// are reported, the group tells which settings differ from their defaults and restores them.
#include <nw/NwSettingsIni.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

enum class TTheme : uint8_t { Light, Dark };
NW_ENUM(TTheme, Light, Dark)

class TViewSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TViewSettings, nw::TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Width = 640;
  int32_t Height = 480;
  double Zoom = 1.25;
  TTheme Theme = TTheme::Light;
  static void Publish(nw::TPublisher<TViewSettings>& p) {
    p.Field("Width", &TViewSettings::Width).Field("Height", &TViewSettings::Height);
    p.Field("Zoom", &TViewSettings::Zoom).Field("Theme", &TViewSettings::Theme);
  }
};

class TDemoSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TDemoSettings, nw::TSettingsGroup)
  TDemoSettings() : TSettingsGroup("Settings", nullptr) {}
  TViewSettings View{"View", this};  // a sub-group held as a member
};

int main() {
  const std::string file = "defaults_demo.ini";
  // A hand-edited file: Width is no number, Zoom uses a decimal comma, Height is missing.
  std::ofstream(file) << "[View]\nWidth=abc\nZoom=1,5\nTheme=1\n";

  TDemoSettings settings;
  nw::IPtr<nw::TSettingsStorage> storage = new nw::TIniSettingsStorage(file);
  storage->SetOnLoadProblem(
      [](const nw::TLoadProblem& problem) { std::printf("%s\n", problem.Message().c_str()); });
  storage->LoadAll(&settings);
  std::printf("Width %d, Height %d, Zoom %g\n", settings.View.Width, settings.View.Height,
              settings.View.Zoom);

  for (const std::string& name : settings.View.GetChangedSettings())
    std::printf("changed from its default: %s\n", name.c_str());
  settings.View.RestoreDefault("Zoom");
  settings.RestoreTreeDefaults();  // every group of the tree
  std::printf("after restoring: Zoom %g, Theme %d, %zu changed\n", settings.View.Zoom,
              int(settings.View.Theme), settings.View.GetChangedSettings().size());
  storage->SaveAll(&settings);

  const bool ok = storage->GetLoadProblems().size() == 1 && settings.View.Zoom == 1.25 &&
                  settings.View.GetChangedSettings().empty();
  std::filesystem::remove(file);
  return ok ? 0 : 1;
}
