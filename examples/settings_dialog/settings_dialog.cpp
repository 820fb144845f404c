// The preferences dialog that NwSettingsQt makes from a settings tree's declaration: a page
// per group, a row per setting, OK / Apply / Cancel / Restore Defaults; Apply and OK save to
// the INI file. Usage: settings_dialog [FILE.ini] [--screenshot OUT.png [--page N]]
// (--screenshot: draws the dialog, showing page N, into a picture and quits, for a run
// without a display)
#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nw/NwSettingsDialog.h"
#include "nw/NwSettingsIni.h"

namespace demo {
enum class TTheme : uint8_t { Light, Dark, System };
// Names the same three enumerators in the order of the enum; one added above must be added here
// and to the captions of Theme as well.
NW_ENUM(TTheme, Light, Dark, System)
}  // namespace demo

namespace {

class TEditorSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TEditorSettings, nw::TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  // The quoted name is the key in the INI file, under the group's section, while Label is only the
  // dialog's text. Changing a label is harmless, but changing a name loses the values already
  // stored under it.
  static void Publish(nw::TPublisher<TEditorSettings>& p) {
    p.Field("Font", &TEditorSettings::Font)
        .Allowed({"DejaVu Sans Mono", "Monospace", "Courier"})
        .Label("Font");
    p.Field("FontSize", &TEditorSettings::FontSize).Range(6, 72).Label("Font size").Unit("pt");
    p.Field("TabWidth", &TEditorSettings::TabWidth).Range(1, 16).Label("Tab width").Unit("columns");
    p.Field("WordWrap", &TEditorSettings::WordWrap).Label("Wrap long lines");
  }

 public:
  std::string Font = "DejaVu Sans Mono";
  int32_t FontSize = 11;
  int32_t TabWidth = 4;
  bool WordWrap = false;
};

class TWindowSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TWindowSettings, nw::TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(nw::TPublisher<TWindowSettings>& p) {
    p.Field("Width", &TWindowSettings::Width)
        .Range(200, 4000)
        .Label("Width")
        .Unit("px")
        .Description("The width of the main window when it opens.");
    p.Field("Height", &TWindowSettings::Height).Range(200, 4000).Label("Height").Unit("px");
    p.Field("Zoom", &TWindowSettings::Zoom).Range(0.25, 4.0).Label("Zoom").Unit("x");
    p.Field("Maximized", &TWindowSettings::Maximized).Label("Open maximized");
  }

 public:
  int32_t Width = 1024;
  int32_t Height = 768;
  double Zoom = 1.0;
  bool Maximized = false;
};

class TSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TSettings, nw::TSettingsGroup)
  TSettings()
      : TSettingsGroup("Settings", nullptr), Editor("Editor", this), Window("Window", this) {}
  static void Publish(nw::TPublisher<TSettings>& p) {
    p.Field("UserName", &TSettings::UserName).Label("Your name");
    // The captions follow the enumerators by position, so TTheme::System, the third, shows as "As
    // the system".
    p.Field("Theme", &TSettings::Theme).Label("Theme").Captions({"Light", "Dark", "As the system"});
    // A vector is stored as numbered keys: the two default entries become RecentFiles1 and
    // RecentFiles2.
    p.Field("RecentFiles", &TSettings::RecentFiles).Label("Recent files");
  }

 public:
  std::string UserName = "Ada";
  demo::TTheme Theme = demo::TTheme::System;
  std::vector<std::string> RecentFiles{"notes.txt", "todo.md"};
  // Subgroups held by value: they register with the root through `this` and are destroyed along
  // with it.
  TEditorSettings Editor;
  TWindowSettings Window;
};

}  // namespace

int main(int argc, char** argv) {
  // Must exist before any widget is made. It also takes Qt's own options out of argc and argv, so
  // the loop below doesn't see them.
  QApplication app(argc, argv);
  std::string file = "settings_dialog.ini", screenshot;
  int page = 0;
  for (int i = 1; i < argc; ++i) {
    // The i + 1 test keeps ++i inside argv. With "my.ini --screenshot out.png --page 1", file is
    // my.ini, screenshot out.png and page 1.
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
      screenshot = argv[++i];
    else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc)
      page = std::atoi(argv[++i]);
    else
      file = argv[i];
  }
  TSettings settings;
  nw::IPtr<nw::ISettingsStorage> storage(new nw::TIniSettingsStorage(file));
  // Loads before the dialog is built, so that its rows can start from the stored values.
  storage->LoadAll(&settings);
  nw::qt::TSettingsDialog dialog(settings, storage);
  if (!screenshot.empty()) {
    // Pages count from 0; without a child named "pages" the choice is skipped.
    if (auto* pages = dialog.findChild<QTabWidget*>("pages")) pages->setCurrentIndex(page);
    dialog.resize(dialog.sizeHint());
    // grab() renders the dialog without showing it or running an event loop; a picture that can't
    // be written gives exit code 1.
    return dialog.grab().save(QString::fromStdString(screenshot)) ? 0 : 1;
  }
  // Blocks until the dialog closes; cancelling gives exit code 1.
  return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
