// Change events of values set through the descriptors: Set, SetPropValue, RestoreDefault
// and RestoreDefaults fire the group's event once with the names that changed; member
// assignment fires nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "TempRegistry.h"
#include "nw/NwSettings.h"

using namespace nw;
using nw::test::ErrorOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

enum class TTheme : uint8_t { Light, Dark };
NW_ENUM(TTheme, Light, Dark)
enum class TPart : uint8_t { Menu, Toolbar, Status };
// As a set, the three identifiers take the values 1, 2 and 4, so a number for Parts may run from 0
// to 7.
NW_ENUM(TPart, Menu, Toolbar, Status)

class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  // The names given here are the ones Set looks up and the change events report. Setting a member
  // directly goes past these descriptors and fires nothing.
  static void Publish(TPublisher<TWindow>& p) {
    // Set does not enforce this range: a number that fits int32_t is stored even outside it, and
    // InvalidSettings then reports it.
    p.Field("Width", &TWindow::Width).Range(100, 10000);
    p.Field("Small", &TWindow::Small);
    p.Field("Zoom", &TWindow::Zoom);
    p.Field("Theme", &TWindow::Theme);
    p.Field("Parts", &TWindow::Parts);
    p.Field("Caption", &TWindow::Caption);
    p.Field("Title", &TWindow::Title);
    p.Field("Letter", &TWindow::Letter);
    p.Field("Big", &TWindow::Big);
    p.Field("Sizes", &TWindow::Sizes);
    // Reached through the getter and setter instead of a member pointer, which covers the case of
    // a setting whose storage the descriptor cannot see.
    p.Property("Height", &TWindow::GetHeight, &TWindow::SetHeight);
  }
  int32_t GetHeight() const { return height_; }
  void SetHeight(int32_t AValue) { height_ = AValue; }

  int32_t Width = 640;
  uint8_t Small = 1;
  double Zoom = 1;
  TTheme Theme = TTheme::Light;
  TSet<TPart> Parts;
  std::string Caption;
  std::u16string Title;
  char Letter = 'a';
  int64_t Big = 0;
  std::vector<int32_t> Sizes;

 private:
  int32_t height_ = 480;
};

// Records every change event of a group.
struct TEvents {
  // The handler holds a pointer to this object, so the recorder has to stay where it is for as
  // long as the group can fire. The tests declare it after the group.
  explicit TEvents(TSettingsGroup& group) {
    group.SubscribeChanged(
        [this](TSettingsGroup&, const std::vector<std::string>& names) { Calls.push_back(names); });
  }
  // One entry for each event fired, holding the names it carried, so a nested ElementsAre checks
  // the number of events and the names in each.
  std::vector<std::vector<std::string>> Calls;
};

TEST(ChangeEvents, EveryWayOfSettingThroughTheDescriptorsFiresOnceWithTheName) {
  struct TRow {
    const char* Id;
    // Makes exactly one change through the descriptors. The value has to differ from the one a new
    // TWindow starts with, since setting an equal value fires nothing.
    std::function<void(TWindow&)> Change;
    // The published spelling, which the event reports even where the row sets "width".
    const char* Name;
  } rows[] = {
      {"Set int", [](TWindow& w) { Set(w, "Width", 800); }, "Width"},
      {"Set case ignored", [](TWindow& w) { Set(w, "width", 801); }, "Width"},
      {"Set through a setter", [](TWindow& w) { Set(w, "Height", 600); }, "Height"},
      {"Set double", [](TWindow& w) { Set(w, "Zoom", 1.5); }, "Zoom"},
      {"Set whole number as float", [](TWindow& w) { Set(w, "Zoom", 2); }, "Zoom"},
      {"Set enum", [](TWindow& w) { Set(w, "Theme", TTheme::Dark); }, "Theme"},
      {"Set enum identifier", [](TWindow& w) { Set(w, "Theme", "dark"); }, "Theme"},
      {"Set set", [](TWindow& w) { Set(w, "Parts", TSet<TPart>{TPart::Menu}); }, "Parts"},
      {"Set set text", [](TWindow& w) { Set(w, "Parts", "Menu,Status"); }, "Parts"},
      {"Set text", [](TWindow& w) { Set(w, "Caption", "Hello"); }, "Caption"},
      {"Set wide from UTF-8", [](TWindow& w) { Set(w, "Title", "caf\xC3\xA9"); }, "Title"},
      {"Set wide", [](TWindow& w) { Set(w, "Title", std::u16string(u"x")); }, "Title"},
      {"Set char", [](TWindow& w) { Set(w, "Letter", 'z'); }, "Letter"},
      {"Set Int64", [](TWindow& w) { Set(w, "Big", int64_t(1) << 40); }, "Big"},
      {"Set list",
       [](TWindow& w) {
         Set(w, "Sizes", std::vector<int32_t>{1, 2});
       },
       "Sizes"},
      {"SetPropValue",
       [](TWindow& w) { SetPropValue(*w.GetPropList().Find("Width"), w, int32_t(900)); }, "Width"},
      {"RestoreDefault",
       [](TWindow& w) {
         // Captured while Width is still 640. The plain assignment of 1000 fires nothing, so the
         // one event recorded comes from RestoreDefault.
         w.CaptureDefaults();
         w.Width = 1000;
         w.RestoreDefault("Width");
       },
       "Width"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Id);
    // A new group for each row keeps an earlier row's value from turning a later change into no
    // change.
    TWindow window("Window", nullptr);
    TEvents events(window);
    row.Change(window);
    EXPECT_THAT(events.Calls, ElementsAre(ElementsAre(row.Name)));
  }
}

TEST(ChangeEvents, SetGivesTheValueItsType) {
  TWindow window("Window", nullptr);
  // Identifiers are matched without regard to letter case.
  Set(window, "Theme", "DARK");
  // A set's text may stand in brackets with spaces after the commas; the table above uses the bare
  // form "Menu,Status".
  Set(window, "Parts", "[Menu, Status]");
  // The text is read as UTF-8: the two bytes C3 A9 become the single UTF-16 unit 00E9.
  Set(window, "Title", "caf\xC3\xA9");
  Set(window, "Zoom", 3);
  EXPECT_EQ(window.Theme, TTheme::Dark);
  EXPECT_EQ(window.Parts, (TSet<TPart>{TPart::Menu, TPart::Status}));
  EXPECT_EQ(window.Title, u"caf\u00e9");
  EXPECT_EQ(window.Zoom, 3.0);
  // Out of the rule, but of the type: kept for Validate to name.
  Set(window, "Width", 5);
  // Set checks only what the type can hold, so 5 is stored although the range starts at 100.
  EXPECT_EQ(window.Width, 5);
  EXPECT_THAT(window.InvalidSettings(), ElementsAre("Width: 5 is outside 100 .. 10000"));
}

TEST(ChangeEvents, SetRefusesValuesTheTypeCannotHoldAndChangesNothing) {
  struct TRow {
    const char* Name;
    // Holds the value in the kind the row names, so a row can offer a text to a number or a number
    // to a text. The limits are tried one step outside: 256 and -1 for uint8_t, 2 to the power 31
    // for int32_t, 8 for a set of three.
    TPropValue Value;
    // The whole message is compared, so a change of its wording in the library has to be made here
    // too.
    const char* Error;
  } rows[] = {
      {"Small", int64_t(256),
       "Setting Small of class TWindow cannot take 256: it is outside 0 .. 255"},
      {"Small", int64_t(-1),
       "Setting Small of class TWindow cannot take -1: it is outside 0 .. 255"},
      {"Width", int64_t(1) << 31,
       "Setting Width of class TWindow cannot take 2147483648: it is outside -2147483648 .. "
       "2147483647"},
      {"Width", std::string("800"),
       "Setting Width of class TWindow cannot take '800': it takes a whole number"},
      {"Width", 1.5, "Setting Width of class TWindow cannot take 1.5: it takes a whole number"},
      {"Theme", int64_t(2), "Setting Theme of class TWindow cannot take 2: it is outside 0 .. 1"},
      {"Theme", std::string("Blue"),
       "Setting Theme of class TWindow cannot take 'Blue': it is no identifier of Light, Dark"},
      {"Parts", int64_t(8), "Setting Parts of class TWindow cannot take 8: it is outside 0 .. 7"},
      {"Parts", std::string("Menu;Status"),
       "Setting Parts of class TWindow cannot take 'Menu;Status': Invalid property element "
       "Menu;Status"},
      {"Caption", int64_t(1), "Setting Caption of class TWindow cannot take 1: it takes a text"},
      {"Letter", std::string("ab"),
       "Setting Letter of class TWindow cannot take 'ab': a char takes a number or a text of one "
       "byte"},
      {"Sizes", std::vector<TListItem>{std::string("x")},
       "Setting Sizes of class TWindow cannot take a list: an element is not of the list's element "
       "type"},
      {"Missing", int64_t(1), "Property Missing does not exist in class TWindow"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Error);
    TWindow window("Window", nullptr);
    TEvents events(window);
    EXPECT_EQ(ErrorOf<ESettings>([&] { Set(window, row.Name, row.Value); }), row.Error);
    // A refusal comes before any event, and the group still counts no setting as changed.
    EXPECT_THAT(events.Calls, IsEmpty());
    EXPECT_THAT(window.GetChangedSettings(), IsEmpty());
  }
}

TEST(ChangeEvents, NothingFiresWithoutAChangeOrForMemberAssignment) {
  TWindow window("Window", nullptr);
  window.CaptureDefaults();
  TEvents events(window);
  // Equal to the current value, so it counts as no change and no event follows.
  Set(window, "Width", 640);      // the value it has
  window.RestoreDefault("Zoom");  // at its default
  window.RestoreDefaults();
  window.Width = 700;  // plain assignment
  // Calling the setter directly is like assigning a member: only a Set by the name "Height" goes
  // through the descriptor and fires.
  window.SetHeight(500);
  EXPECT_THAT(events.Calls, IsEmpty());
}

TEST(ChangeEvents, RestoreDefaultsFiresOncePerGroupWithEveryChangedName) {
  TWindow top("Top", nullptr);
  TWindow sub("Sub", &top);
  // Both groups capture their defaults before any value changes, so the restore has 640 and 1 to
  // go back to.
  top.CaptureDefaults();
  sub.CaptureDefaults();
  TEvents topEvents(top), subEvents(sub);
  top.Width = 700;
  top.Caption.append(2, 'x');  // (an assignment of a literal here trips a false warning of GCC 12)
  sub.Zoom = 2;
  // Called on the parent only, yet it reaches sub as well. Each group fires its own event with its
  // own names: top gets one event with two names, not two events.
  top.RestoreTreeDefaults();
  EXPECT_THAT(topEvents.Calls, ElementsAre(ElementsAre("Width", "Caption")));
  EXPECT_THAT(subEvents.Calls, ElementsAre(ElementsAre("Zoom")));
  EXPECT_EQ(top.Width, 640);
  EXPECT_EQ(sub.Zoom, 1.0);
}

TEST(ChangeEvents, AHandlerSeesTheNewValue) {
  TWindow window("Window", nullptr);
  // Starts at a value that Width never has here, so 1234 can only come from the handler.
  int32_t seen = 0;
  window.SubscribeChanged([&](TSettingsGroup& group, const std::vector<std::string>&) {
    // The cast holds because the handler is subscribed to a TWindow alone. Reading the member here
    // shows that the value is stored before the event fires.
    seen = static_cast<TWindow&>(group).Width;
  });
  Set(window, "Width", 1234);
  EXPECT_EQ(seen, 1234);
}

}  // namespace
