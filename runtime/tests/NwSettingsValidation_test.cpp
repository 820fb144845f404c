// Validation: ranges for numbers and allowed texts for strings, declared where settings
// are published, and a group naming every setting that breaks its rule. (Loading a value
// that breaks its rule is part of the storage contract.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempRegistry.h"
#include "nw/NwSettings.h"

using namespace nw;
using nw::test::ErrorOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Settings with rules of every kind that takes one.
class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  // Range or Allowed attaches to the property published just before it in the same chain. Caption
  // gets no rule, so its value can never appear in InvalidSettings.
  static void Publish(TPublisher<TWindow>& p) {
    p.Field("Width", &TWindow::Width).Range(100, 10000);
    p.Field("Opacity", &TWindow::Opacity).Range(0, 1.0);
    p.Field("Big", &TWindow::Big).Range(-5, INT64_MAX);
    p.Field("Color", &TWindow::Color).Range(0u, 0xFFFFFFu);
    p.Field("Theme", &TWindow::Theme).Allowed({"light", "dark"});
    // Title is a UTF-16 string but its allowed texts are given in UTF-8: the bytes C3 A9 are the
    // letter u00E9 that ends the default value, so the default keeps to the rule.
    p.Field("Title", &TWindow::Title).Allowed({"caf\xC3\xA9"});
    // On a list the range applies to the elements, not to their number. The empty default list
    // therefore breaks nothing.
    p.Field("Sizes", &TWindow::Sizes).Range(1, 100);
    p.Field("Caption", &TWindow::Caption);
  }
  int32_t Width = 640;
  double Opacity = 1;
  int64_t Big = 0;
  uint32_t Color = 0;
  std::string Theme = "light";
  std::u16string Title = u"caf\u00e9";
  std::vector<int32_t> Sizes;
  std::string Caption;
};

class TApp : public TSettingsGroup {
  NW_SETTINGS_GROUP(TApp, TSettingsGroup)
  TApp() : TSettingsGroup("Settings", nullptr), Window("Window", this) {}
  static void Publish(TPublisher<TApp>& p) { p.Field("Zoom", &TApp::Zoom).Range(0.25, 4); }
  double Zoom = 1;
  // Window registers itself with this object as parent, which is how ValidateTree on the
  // application reaches it.
  TWindow Window;
};

TEST(Validation, EachRuleAcceptsItsBoundsAndRefusesWhatLiesOutside) {
  struct Case {
    const char* id;
    // A plain function pointer is enough because the lambdas below capture nothing and convert to
    // it.
    void (*set)(TWindow&);
    const char* wrong;  // InvalidSettings' text, or "" for a value that keeps to the rule
  };
  const Case cases[] = {
      {"width low bound", [](TWindow& w) { w.Width = 100; }, ""},
      {"width high bound", [](TWindow& w) { w.Width = 10000; }, ""},
      {"width below", [](TWindow& w) { w.Width = -5; }, "Width: -5 is outside 100 .. 10000"},
      {"width above", [](TWindow& w) { w.Width = 10001; }, "Width: 10001 is outside 100 .. 10000"},
      {"opacity inside", [](TWindow& w) { w.Opacity = 0.5; }, ""},
      {"opacity above", [](TWindow& w) { w.Opacity = 1.5; }, "Opacity: 1.5 is outside 0 .. 1"},
      {"opacity NaN", [](TWindow& w) { w.Opacity = std::nan(""); },
       "Opacity: NAN is outside 0 .. 1"},
      {"int64 max", [](TWindow& w) { w.Big = INT64_MAX; }, ""},
      {"int64 below", [](TWindow& w) { w.Big = -6; },
       "Big: -6 is outside -5 .. 9223372036854775807"},
      {"unsigned high", [](TWindow& w) { w.Color = 0xFFFFFF; }, ""},
      {"unsigned above", [](TWindow& w) { w.Color = 0xFFFFFFFF; },
       "Color: 4294967295 is outside 0 .. 16777215"},
      {"allowed text", [](TWindow& w) { w.Theme = "dark"; }, ""},
      {"text in other case", [](TWindow& w) { w.Theme = "Dark"; },
       "Theme: 'Dark' is none of 'light', 'dark'"},
      {"wide text", [](TWindow& w) { w.Title = u"cafe"; },
       "Title: 'cafe' is none of 'caf\xC3\xA9'"},
      {"list inside",
       [](TWindow& w) {
         w.Sizes = {1, 100};
       },
       ""},
      {"list element",
       [](TWindow& w) {
         // Positions in the message count from 1, so 500 at index 1 is reported as element 2. The
         // 0 at index 2 is outside 1 .. 100 as well, but the text names just the first offending
         // element.
         w.Sizes = {1, 500, 0};
       },
       "Sizes: element 2 (500) is outside 1 .. 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A new window for each case starts from defaults that keep to their rules, so a message can
    // come from the one field the case sets and from nothing else.
    TWindow window("Window", nullptr);
    c.set(window);
    // An empty expected text selects the check that nothing is reported. A non-empty one must be
    // the sole entry of the list.
    if (*c.wrong)
      EXPECT_THAT(window.InvalidSettings(), ElementsAre(c.wrong));
    else
      EXPECT_THAT(window.InvalidSettings(), IsEmpty());
  }
}

TEST(Validation, ValidateNamesEverySettingOutOfRange) {
  TApp app;
  EXPECT_NO_THROW(app.ValidateTree());
  app.Zoom = 5;
  // The three values break rules in two groups. ValidateTree lists the top group before its
  // sub-group, and Width before Theme as they were published, joined by semicolons and prefixed
  // with the group path.
  app.Window.Width = -5;
  app.Window.Theme = "blue";
  EXPECT_EQ(ErrorOf<ESettings>([&] { app.ValidateTree(); }),
            "Settings out of range: Settings\\Zoom: 5 is outside 0.25 .. 4; "
            "Settings\\Window\\Width: -5 is outside 100 .. 10000; "
            "Settings\\Window\\Theme: 'blue' is none of 'light', 'dark'");
  // Validate looks at the one group it is called on, so the two broken settings of Window are
  // missing from the same kind of message.
  EXPECT_EQ(ErrorOf<ESettings>([&] { app.Validate(); }),
            "Settings out of range: Settings\\Zoom: 5 is outside 0.25 .. 4");
}

// Rules on properties that take none, and rules without a property.
class TWrongRange : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWrongRange, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TWrongRange>& p) {
    // A bool is published as an enumeration, not as an integer, so it takes no range even though 0
    // and 1 would look like fitting bounds.
    p.Field("Flag", &TWrongRange::Flag).Range(0, 1);
  }
  bool Flag = false;
};
class TWrongAllowed : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWrongAllowed, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TWrongAllowed>& p) {
    p.Field("N", &TWrongAllowed::N).Allowed({"1"});
  }
  int32_t N = 0;
};
class TEmptyRange : public TSettingsGroup {
  NW_SETTINGS_GROUP(TEmptyRange, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  // The lower bound 10 lies above the upper bound 1, so no number could ever keep to this rule.
  static void Publish(TPublisher<TEmptyRange>& p) { p.Field("N", &TEmptyRange::N).Range(10, 1); }
  int32_t N = 0;
};
class TNoProperty : public TSettingsGroup {
  NW_SETTINGS_GROUP(TNoProperty, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  // No Field call comes first, so there is no property for the range to attach to.
  static void Publish(TPublisher<TNoProperty>& p) { p.Range(1, 2); }
};

TEST(Validation, ARuleThatCannotApplyIsRefusedWhenTheClassIsFirstUsed) {
  // Asking for the property list runs Publish, and the rule is refused there. No group object and
  // no stored value is needed to see the error.
  EXPECT_EQ(ErrorOf<ESettings>([] { TWrongRange::ClassPropList(); }),
            "Property Flag is no number and takes no range");
  EXPECT_EQ(ErrorOf<ESettings>([] { TWrongAllowed::ClassPropList(); }),
            "Property N is no string and takes no allowed texts");
  EXPECT_EQ(ErrorOf<ESettings>([] { TEmptyRange::ClassPropList(); }),
            "The range of property N holds no value");
  EXPECT_EQ(ErrorOf<ESettings>([] { TNoProperty::ClassPropList(); }),
            "Range and Allowed must follow the property they apply to");
}

}  // namespace
