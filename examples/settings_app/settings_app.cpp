// A small application whose settings classes come from a header that nwsettings generates
// from AppSettings.ini during the build. It counts its launches in that file.
#include <cstdio>

#include "AppSettings.h"

int main() {
  // Loads AppSettings.ini now; saves every setting back when main ends.
  AppSettings::TSettingsGuard guard;
  AppSettings::TSettings& settings = *AppSettings::Settings;
  settings.LaunchCount += 1;
  std::printf("Hello %s, this is launch %d.\n", settings.UserSName.c_str(), settings.LaunchCount);
  const AppSettings::TMainWindowSettings& window = settings.MainWindow;
  std::printf("The main window stands at %d,%d with zoom %g; its status bar is %s.\n", window.Left,
              window.Top, window.ZoomFactor, window.StatusBar.Visible ? "shown" : "hidden");
  return 0;
}
