// Widgets bound to settings, on the offscreen platform: each widget kind both ways, ranges
// and choices from the declaration, locked settings, reloads by a watcher, and a form
// bound by its widgets' object names.
#include "nw/NwSettingsQt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>

#include "EnvScope.h"
#include "QtTestSupport.h"
#include "TestFiles.h"
#include "nw/NwSettingsCascade.h"
#include "nw/NwSettingsDialog.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsWatcher.h"

using namespace nw;
using ::testing::ElementsAre;

namespace demo {
enum class TMode : uint8_t { Fast, Safe, Quiet };
NW_ENUM(TMode, Fast, Safe, Quiet)
}  // namespace demo

namespace {

using demo::TMode;

class TView : public TSettingsGroup {
  NW_SETTINGS_GROUP(TView, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TView>& p) {
    p.Field("Visible", &TView::Visible);
    p.Field("Width", &TView::Width)
        .Range(100, 2000)
        .Label("Window width")
        .Unit("px")
        .Description("At start-up.");
    p.Field("Zoom", &TView::Zoom)
        .Range(0.5, 4.0)
        .Field("Mode", &TView::Mode)
        .Captions({"", "Safe mode"});
    p.Field("Theme", &TView::Theme).Allowed({"light", "dark"}).Captions({"Light", "Dark"});
    p.Field("Title", &TView::Title);
    p.Field("Recent", &TView::Recent).Field("Level", &TView::Level);
  }
  bool Visible = true;
  int32_t Width = 640;
  double Zoom = 1.0;
  TMode Mode = TMode::Safe;
  std::string Theme = "light";
  std::string Title = "Main";
  std::vector<std::string> Recent{"a.txt", "b.txt"};
  uint8_t Level = 3;
};

class TApp : public TSettingsGroup {
  NW_SETTINGS_GROUP(TApp, TSettingsGroup)
  TApp() : TSettingsGroup("Settings", nullptr), View("View", this) {}
  static void Publish(TPublisher<TApp>& p) { p.Field("Name", &TApp::Name); }
  std::string Name = "demo";
  TView View;
};

class QtBinding : public ::testing::Test {
 protected:
  QtBinding() {
    view_.SubscribeChanged([this](TSettingsGroup&, const std::vector<std::string>& names) {
      events_.push_back(names);
    });
  }
  TApp app_;
  TView& view_ = app_.View;
  std::vector<std::vector<std::string>> events_;
};

// Each widget kind shows the setting, and what the user enters goes into the setting with
// one change event naming it; a change event of the group shows the new value.
TEST_F(QtBinding, EveryWidgetKindWorksBothWays) {
  QCheckBox check;
  nw::qt::Bind(&check, view_, "visible");
  EXPECT_TRUE(check.isChecked());
  check.setChecked(false);
  EXPECT_FALSE(view_.Visible);

  QSpinBox spin;
  nw::qt::Bind(&spin, view_, "Width");
  EXPECT_EQ(spin.value(), 640);
  EXPECT_EQ(spin.minimum(), 100);
  EXPECT_EQ(spin.maximum(), 2000);
  EXPECT_EQ(spin.suffix(), " px");
  EXPECT_EQ(spin.toolTip(), "At start-up.");
  spin.setValue(800);
  EXPECT_EQ(view_.Width, 800);

  QSlider slider;
  nw::qt::Bind(&slider, view_, "Level");
  EXPECT_EQ(slider.value(), 3);
  EXPECT_EQ(slider.maximum(), 255);
  slider.setValue(7);
  EXPECT_EQ(view_.Level, 7);

  QDoubleSpinBox real;
  nw::qt::Bind(&real, view_, "Zoom");
  EXPECT_EQ(real.minimum(), 0.5);
  EXPECT_EQ(real.maximum(), 4.0);
  real.setValue(2.25);
  EXPECT_EQ(view_.Zoom, 2.25);

  QComboBox mode, theme;
  nw::qt::Bind(&mode, view_, "Mode");
  nw::qt::Bind(&theme, view_, "Theme");
  EXPECT_EQ(mode.count(), 3);
  EXPECT_EQ(mode.currentText(), "Safe mode");  // its caption; the others have none
  EXPECT_EQ(mode.itemText(2), "Quiet");
  EXPECT_EQ(theme.count(), 2);
  EXPECT_EQ(theme.currentText(), "Light");
  mode.setCurrentIndex(2);
  theme.setCurrentIndex(1);
  EXPECT_EQ(view_.Mode, TMode::Quiet);
  EXPECT_EQ(view_.Theme, "dark");

  QLineEdit title;
  nw::qt::Bind(&title, view_, "Title");
  EXPECT_EQ(title.text(), "Main");
  title.setFocus();
  title.selectAll();
  title.insert("Über");  // as the user types: textEdited
  EXPECT_EQ(view_.Title,
            "\xC3\x9C"
            "ber");

  QListWidget list;
  nw::qt::Bind(&list, view_, "Recent");
  ASSERT_EQ(list.count(), 2);
  list.item(1)->setText("c.txt");
  EXPECT_THAT(view_.Recent, ElementsAre("a.txt", "c.txt"));

  EXPECT_THAT(events_,
              ElementsAre(ElementsAre("Visible"), ElementsAre("Width"), ElementsAre("Level"),
                          ElementsAre("Zoom"), ElementsAre("Mode"), ElementsAre("Theme"),
                          ElementsAre("Title"), ElementsAre("Recent")));

  // The other way: the application changes settings and fires the event.
  view_.Width = 1500;
  view_.Mode = TMode::Fast;
  view_.Title = "Other";
  view_.Recent = {"x.txt"};
  view_.Visible = true;
  view_.NotifyChanged({"Width", "Mode", "Title", "Recent", "Visible"});
  EXPECT_EQ(spin.value(), 1500);
  EXPECT_EQ(mode.currentText(), "Fast");
  EXPECT_EQ(title.text(), "Other");
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.item(0)->text(), "x.txt");
  EXPECT_TRUE(check.isChecked());
  EXPECT_EQ(events_.size(), 9u) << "showing a value fires no event of its own";
}

TEST_F(QtBinding, AWidgetThatCannotShowTheSettingIsRefused) {
  QCheckBox check;
  QComboBox combo;
  QSlider slider;
  EXPECT_THROW(nw::qt::Bind(&check, view_, "Width"), ESettings);
  EXPECT_THROW(nw::qt::Bind(&combo, view_, "Title"), ESettings);  // no allowed texts
  EXPECT_THROW(nw::qt::Bind(&slider, view_, "Zoom"), ESettings);
  EXPECT_THROW(nw::qt::Bind(&check, view_, "Nope"), ESettings);
}

// A number line edit takes only what the setting's rule takes; another text shows the
// setting's value again.
TEST_F(QtBinding, ALineEditTakesOnlyNumbersTheRuleTakes) {
  QLineEdit width;
  nw::qt::Bind(&width, view_, "Width");
  width.setText("5000");
  emit width.editingFinished();
  EXPECT_EQ(view_.Width, 640);
  EXPECT_EQ(width.text(), "640");
  width.setText("900");
  emit width.editingFinished();
  EXPECT_EQ(view_.Width, 900);
}

TEST_F(QtBinding, AFormIsBoundByItsWidgetsObjectNames) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* name = new QLineEdit;
  name->setObjectName("Name");
  auto* width = new QSpinBox;
  width->setObjectName("View.Width");
  auto* theme = new QComboBox;
  theme->setObjectName("View/Theme");
  auto* other = new QLineEdit;
  other->setObjectName("notASetting");
  for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(width),
                     static_cast<QWidget*>(theme), static_cast<QWidget*>(other)})
    layout->addWidget(w);
  EXPECT_EQ(nw::qt::BindForm(&form, app_), 3);
  EXPECT_EQ(name->text(), "demo");
  EXPECT_EQ(width->value(), 640);
  EXPECT_EQ(theme->currentText(), "Light");
  EXPECT_EQ(other->text(), "");
}

#ifndef _WIN32
// A locked setting's widget is disabled and says why; a watcher's reload shows what
// another process saved.
TEST(QtBindingFiles, LockedWidgetsAndWatcherReloads) {
  nw::testing::TTempDir dir;
  test::TEnvScope dirs("XDG_CONFIG_DIRS", dir.File("system"));
  test::TEnvScope home("XDG_CONFIG_HOME", dir.File("user"));
  std::filesystem::create_directories(dir.File("system") + "/App");
  nw::testing::WriteText(dir.File("system") + "/App/app.ini", "[View]\nZoom[$i]=2\n");
  TSettingsCascade cascade("App", "app.ini", TSettingsCascade::IniFiles());
  TApp app;
  cascade.LoadAll(&app);
  cascade.SaveAll(&app);

  QDoubleSpinBox zoom;
  QSpinBox width;
  nw::qt::Bind(&zoom, app.View, "Zoom");
  nw::qt::Bind(&width, app.View, "Width");
  EXPECT_EQ(zoom.value(), 2.0);
  EXPECT_FALSE(zoom.isEnabled());
  EXPECT_EQ(zoom.toolTip(), nw::qt::kLockedToolTip);
  EXPECT_TRUE(width.isEnabled());

  TSettingsWatcher watcher(cascade.UserStorage(), app);
  TApp other;
  other.View.Width = 1234;
  IPtr<ISettingsStorage>(new TIniSettingsStorage(cascade.UserFile()))->SaveAll(&other);
  for (int i = 0; i < 30 && app.View.Width != 1234; ++i) watcher.Wait(1000);
  EXPECT_EQ(width.value(), 1234);
}
#endif

}  // namespace

#ifndef _WIN32
namespace {

// The widget of a setting on the dialog's page for its group.
template <class Widget>
Widget* Field(nw::qt::TSettingsDialog& dialog, const char* page, const char* name) {
  QWidget* pageWidget = dialog.findChild<QWidget*>(page);
  return pageWidget ? pageWidget->findChild<Widget*>(name) : nullptr;
}

// The dialog made from the declaration: a page per group, Apply saves after validating the
// whole tree, Cancel puts back what changed and fires the events, Restore Defaults resets
// the page shown.
TEST(SettingsDialog, PagesButtonsAndTheirEffects) {
  nw::testing::TTempDir dir;
  const std::string file = dir.File("app.ini");
  TApp app;
  IPtr<ISettingsStorage> storage(new TIniSettingsStorage(file));
  storage->LoadAll(&app);
  std::vector<std::vector<std::string>> events;
  app.View.SubscribeChanged(
      [&](TSettingsGroup&, const std::vector<std::string>& names) { events.push_back(names); });
  nw::qt::TSettingsDialog dialog(app, storage);
  auto* pages = dialog.findChild<QTabWidget*>("pages");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->tabText(0), "General");
  EXPECT_EQ(pages->tabText(1), "View");
  auto* width = Field<QSpinBox>(dialog, "View", "Width");
  auto* name = Field<QLineEdit>(dialog, "General", "Name");
  auto* widthRow = dialog.findChild<QWidget*>("View")->findChild<QFormLayout*>();
  ASSERT_NE(widthRow, nullptr);
  auto* widthLabel = qobject_cast<QLabel*>(widthRow->labelForField(width));
  ASSERT_NE(widthLabel, nullptr);
  EXPECT_EQ(widthLabel->text(), "Window width");
  ASSERT_TRUE(width && name && Field<QComboBox>(dialog, "View", "Mode") &&
              Field<QListWidget>(dialog, "View", "Recent"));

  width->setValue(900);
  EXPECT_TRUE(dialog.HasUnapplied());
  EXPECT_TRUE(dialog.Apply());
  EXPECT_FALSE(dialog.HasUnapplied());
  EXPECT_THAT(nw::testing::ReadText(file), ::testing::HasSubstr("Width=900"));

  // A value outside its rule (set by the application; a widget keeps to the range) is
  // refused with the whole save.
  app.View.Width = 5000;
  EXPECT_FALSE(dialog.Apply());
  EXPECT_THAT(dialog.Message().toStdString(),
              ::testing::HasSubstr("Width: 5000 is outside 100 .. 2000"));
  EXPECT_THAT(nw::testing::ReadText(file), ::testing::HasSubstr("Width=900"));

  // Cancel: back to what was applied, with the event of each setting put back.
  events.clear();
  dialog.reject();
  EXPECT_EQ(app.View.Width, 900);
  EXPECT_EQ(width->value(), 900);
  EXPECT_THAT(events, ElementsAre(ElementsAre("Width")));

  pages->setCurrentIndex(1);
  dialog.RestorePageDefaults();
  EXPECT_EQ(app.View.Width, 640);
  EXPECT_EQ(width->value(), 640);
  EXPECT_EQ(name->text(), "demo");
}

}  // namespace
#endif
