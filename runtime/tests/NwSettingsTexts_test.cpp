// Texts for the user interface declared with the settings: label, description, unit and
// the captions of choices, read through the descriptors and through the translator hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempRegistry.h"
#include "nw/NwSettings.h"

using namespace nw;
using nw::test::ErrorOf;

namespace {

// Three choices matter to the tests below: two captions leave the last one uncovered, and four are
// one too many.
enum class TTheme : uint8_t { Light, Dark, System };
NW_ENUM(TTheme, Light, Dark, System)

class TLook : public TSettingsGroup {
  NW_SETTINGS_GROUP(TLook, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TLook>& p) {
    p.Field("Width", &TLook::Width)
        .Range(100, 10000)
        .Label("Window width")
        .Unit("px")
        .Description("The width of the main window at start-up.");
    // Captions are matched to choices by position. Two captions for three choices leave index 2
    // without one, so Caption(2) gives the identifier "System".
    p.Field("Theme", &TLook::Theme).Label("Theme").Captions({"Light theme", "Dark theme"});
    // The empty string holds the place of index 0, so that "Serif face" lands on index 1. An empty
    // caption counts as none, and Caption(0) gives the allowed value "sans".
    p.Field("Font", &TLook::Font).Allowed({"sans", "serif"}).Captions({"", "Serif face"});
    // Declared without any text, so its descriptor has a null Texts() while Label() and
    // Description() still return empty strings.
    p.Field("Plain", &TLook::Plain);
  }
  int32_t Width = 640;
  TTheme Theme = TTheme::Light;
  std::string Font = "sans";
  bool Plain = false;
};

// A descendant that publishes Width again with texts of its own.
class TWideLook : public TLook {
  NW_SETTINGS_GROUP(TWideLook, TLook)
  using TLook::TLook;
  static void Publish(TPublisher<TWideLook>& p) {
    p.Field("Width", &TWideLook::Width).Label("Width");
  }
};

// Installs a translator for one test and takes it away afterwards.
struct TTranslatorScope {
  explicit TTranslatorScope(TSettingsTranslator translator) {
    SetSettingsTranslator(std::move(translator));
  }
  // Runs even when a failed assertion leaves the test early, so no later test sees this
  // translator. It installs an empty one instead of restoring the previous, so scopes must not be
  // nested.
  ~TTranslatorScope() { SetSettingsTranslator({}); }
};

const TPropInfo& Prop(const TSettingsGroup& group, std::string_view name) {
  // The name must be one that the group publishes, because the result of Find is dereferenced
  // without a check.
  return *group.GetPropList().Find(name);
}

TEST(SettingsTexts, DeclaredTextsReadBackThroughTheDescriptors) {
  TLook look("Look", nullptr);
  const TPropInfo& width = Prop(look, "Width");
  EXPECT_EQ(width.Label(), "Window width");
  EXPECT_EQ(width.Description(), "The width of the main window at start-up.");
  EXPECT_EQ(width.Unit(), "px");
  // ASSERT ends the test here on null, since the next line dereferences the pointer.
  ASSERT_NE(width.Texts(), nullptr);
  EXPECT_EQ(width.Texts()->Context, "TLook");
  // Texts and the rule are kept side by side.
  EXPECT_EQ(width.CheckValue(int32_t(50)), "is outside 100 .. 10000");

  const TPropInfo& plain = Prop(look, "Plain");
  EXPECT_EQ(plain.Texts(), nullptr);
  EXPECT_EQ(plain.Label(), "");
  EXPECT_EQ(plain.Description(), "");
  // A Boolean's choices are its identifiers.
  EXPECT_EQ(plain.ChoiceCount(), 2);
  EXPECT_EQ(plain.Caption(1), "True");
}

TEST(SettingsTexts, CaptionsOfChoicesFallBackToTheChoiceItself) {
  TLook look("Look", nullptr);
  // Besides real choices, the rows probe the edges: index 3 is one past the last theme, -1 lies
  // before the first, and Width has no choices. Each gives an empty caption rather than an error.
  struct TRow {
    const char* Name;
    int Index;
    const char* Caption;
  } rows[] = {
      {"Theme", 0, "Light theme"}, {"Theme", 1, "Dark theme"},
      {"Theme", 2, "System"},      {"Theme", 3, ""},
      {"Theme", -1, ""},           {"Font", 0, "sans"},
      {"Font", 1, "Serif face"},   {"Width", 0, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Name) + " " + std::to_string(row.Index));
    EXPECT_EQ(Prop(look, row.Name).Caption(row.Index), row.Caption);
  }
  EXPECT_EQ(Prop(look, "Theme").ChoiceCount(), 3);
  EXPECT_EQ(Prop(look, "Font").ChoiceCount(), 2);
  EXPECT_EQ(Prop(look, "Width").ChoiceCount(), 0);
}

TEST(SettingsTexts, TheTranslatorGetsTheClassAndTheDeclaredText) {
  // Declared before the scope, so it is destroyed after it: the translator holds a reference to
  // this vector for as long as it is installed.
  std::vector<std::string> asked;
  TTranslatorScope scope([&](std::string_view context, std::string_view text) {
    asked.push_back(std::string(context) + ":" + std::string(text));
    return "[" + std::string(text) + "]";
  });
  TLook look("Look", nullptr);
  EXPECT_EQ(Prop(look, "Width").Label(), "[Window width]");
  EXPECT_EQ(Prop(look, "Width").Unit(), "[px]");
  EXPECT_EQ(Prop(look, "Width").Description(), "[The width of the main window at start-up.]");
  EXPECT_EQ(Prop(look, "Theme").Caption(1), "[Dark theme]");
  // Choices without a caption and settings without texts are not translated.
  EXPECT_EQ(Prop(look, "Theme").Caption(2), "System");
  EXPECT_EQ(Prop(look, "Plain").Label(), "");
  // ElementsAre checks order and number. Six reads were made above but only four calls are
  // expected, which proves that Caption(2) and Plain's label never reached the translator.
  EXPECT_THAT(asked, ::testing::ElementsAre("TLook:Window width", "TLook:px",
                                            "TLook:The width of the main window at start-up.",
                                            "TLook:Dark theme"));
  // A descendant's own declaration is translated in its own context; the inherited ones
  // keep theirs.
  TWideLook wide("Wide", nullptr);
  // Drops the four entries of TLook, so the last check sees only the two reads made through the
  // descendant.
  asked.clear();
  EXPECT_EQ(Prop(wide, "Width").Label(), "[Width]");
  EXPECT_EQ(Prop(wide, "Theme").Label(), "[Theme]");
  EXPECT_THAT(asked, ::testing::ElementsAre("TWideLook:Width", "TLook:Theme"));
}

class TTooManyCaptions : public TSettingsGroup {
  NW_SETTINGS_GROUP(TTooManyCaptions, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TTooManyCaptions>& p) {
    p.Field("Theme", &TTooManyCaptions::Theme).Captions({"a", "b", "c", "d"});
  }
  TTheme Theme = TTheme::Light;
};

class TCaptionsOfNothing : public TSettingsGroup {
  NW_SETTINGS_GROUP(TCaptionsOfNothing, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TCaptionsOfNothing>& p) {
    // A string without Allowed has no choices, so even a single caption is one too many.
    p.Field("Caption", &TCaptionsOfNothing::Caption).Captions({"a"});
  }
  std::string Caption;
};

TEST(SettingsTexts, MoreCaptionsThanChoicesAreRefusedWhenTheListIsBuilt) {
  // No instance is needed: asking the class for its property list runs the check, here with four
  // captions against three choices.
  EXPECT_EQ(ErrorOf<ESettings>([] { TTooManyCaptions::ClassPropList(); }),
            "Property Theme has 3 choices and takes no more captions than that");
  EXPECT_EQ(ErrorOf<ESettings>([] { TCaptionsOfNothing::ClassPropList(); }),
            "Property Caption has 0 choices and takes no more captions than that");
}

}  // namespace
