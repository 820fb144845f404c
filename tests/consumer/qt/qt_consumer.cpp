// Binds a spin box to a setting, changes it as a user would and prints what the setting holds.
#include <QApplication>
#include <QSpinBox>
#include <cstdio>

#include "nw/NwSettingsQt.h"

namespace {

class TView : public nw::TSettingsGroup {
  NW_SETTINGS_GROUP(TView, nw::TSettingsGroup)
  TView() : TSettingsGroup("View", nullptr) {}
  static void Publish(nw::TPublisher<TView>& p) { p.Field("Width", &TView::Width).Range(1, 100); }

 public:
  int32_t Width = 10;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TView view;
  QSpinBox spin;
  nw::qt::Bind(&spin, view, "Width");
  spin.setValue(42);
  std::printf("%s\n",
              view.Width == 42 && spin.maximum() == 100 ? "qt consumer ok" : "qt consumer wrong");
  return 0;
}
