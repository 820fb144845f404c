// A preferences form whose widgets are bound to settings by their object names: the form
// shows what the INI file holds, each change goes into the settings at once, and closing
// the window saves them. Usage: qt_form [FILE.ini] [--once]   (--once: change one value
// through its widget, save, print the file and quit, for a run without a display)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsQt.h"

namespace demo {
enum class TTheme : uint8_t { Light, Dark, System };
NW_ENUM(TTheme, Light, Dark, System)
}  // namespace demo

namespace {

class TWindowSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TWindowSettings, nw::TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(nw::TPublisher<TWindowSettings>& p) {
    p.Field("Width", &TWindowSettings::Width).Range(200, 4000);
    p.Field("Maximized", &TWindowSettings::Maximized);
  }

 public:
  int32_t Width = 800;
  bool Maximized = false;
};

class TSettings : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TSettings, nw::TSettingsGroup)
  TSettings() : TSettingsGroup("Settings", nullptr), Window("Window", this) {}
  static void Publish(nw::TPublisher<TSettings>& p) { p.Field("Theme", &TSettings::Theme); }

 public:
  demo::TTheme Theme = demo::TTheme::System;
  TWindowSettings Window;
};

// A form row for a widget named after its setting's path.
template <class Widget>
Widget* Row(QFormLayout& form, const char* label, const char* path) {
  auto* widget = new Widget;
  widget->setObjectName(path);
  form.addRow(label, widget);
  return widget;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool once = argc > 1 && std::strcmp(argv[argc - 1], "--once") == 0;
  const std::string file = argc > (once ? 2 : 1) ? argv[1] : "qt_form.ini";
  TSettings settings;
  nw::IPtr<nw::ISettingsStorage> storage(new nw::TIniSettingsStorage(file));
  storage->LoadAll(&settings);

  QWidget window;
  auto* form = new QFormLayout(&window);
  Row<QComboBox>(*form, "Theme", "Theme");
  QSpinBox* width = Row<QSpinBox>(*form, "Window width", "Window.Width");
  Row<QCheckBox>(*form, "Start maximized", "Window.Maximized");
  nw::qt::BindForm(&window, settings);

  if (once) {
    width->setValue(width->value() + 100);  // as the user would
  } else {
    window.show();
    app.exec();
  }
  storage->SaveAll(&settings);
  if (once) std::cout << std::ifstream(file).rdbuf();
  return 0;
}
