// A small editor's start-up and shutdown on a generated settings header: the guard in main
// loads every setting from the INI file at start and saves them all when main ends.
// Usage: editor_app [NEW-TITLE]   (with a title, the new title is saved)
#include <cstdio>
#include <exception>

#include "DemoSettings.h"

int main(int argc, char** argv) {
  try {
    DemoSettings::TSettingsGuard guard;
    DemoSettings::TSettings& settings = *DemoSettings::Settings;
    std::printf("%s, zoom %g\n", settings.Title.c_str(), settings.Zoom);
    std::printf("window at %d,%d, %d wide%s\n", settings.Window.Left, settings.Window.Top,
                settings.Window.Width, settings.Window.Maximized ? ", maximized" : "");
    std::printf("toolbar \"%s\" %s\n", settings.Window.Toolbar.Caption.c_str(),
                settings.Window.Toolbar.Visible ? "shown" : "hidden");
    std::printf("recent files: %s, %s\n", settings.Recent.File1.c_str(),
                settings.Recent.File2.c_str());
    if (argc > 1) {
      settings.Title = argv[1];
      std::printf("title set to %s\n", argv[1]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "editor_app: %s\n", e.what());
    return 1;
  }
  return 0;
}
