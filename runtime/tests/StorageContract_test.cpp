// One contract for every storage (INI file, XML file, registry store), run for each: what
// an application expects of its settings whatever the medium. A missing setting keeps its
// default; an unusable stored value keeps it and is reported with its place; a float saved
// under one decimal separator loads under the other; two processes that save in turn
// never undo each other's changes; defaults can be restored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

namespace contract {
enum class TTheme : uint8_t { Light, Dark, Blue };
NW_ENUM(TTheme, Light, Dark, Blue)
}  // namespace contract

using namespace nw;
using contract::TTheme;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The settings of a window, each with a default that is no zero.
class TWindowGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindowGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Width = 640;
  int32_t Count = 0;
  int8_t Small = -5;
  bool Maximized = true;
  TTheme Theme = TTheme::Dark;
  TSet<TTheme> Themes{TTheme::Light};
  double Zoom = 1.25;
  std::string Caption = "Main";
  std::u16string Title = u"Wide \u00e9";

  static void Publish(TPublisher<TWindowGroup>& p) {
    p.Field("Width", &TWindowGroup::Width).Field("Count", &TWindowGroup::Count);
    p.Field("Small", &TWindowGroup::Small).Field("Maximized", &TWindowGroup::Maximized);
    p.Field("Theme", &TWindowGroup::Theme).Field("Themes", &TWindowGroup::Themes);
    p.Field("Zoom", &TWindowGroup::Zoom).Field("Caption", &TWindowGroup::Caption);
    p.Field("Title", &TWindowGroup::Title);
  }
};

// The application's tree: the top group with a setting of its own and the window as a
// member sub-group.
class TAppGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TAppGroup, TSettingsGroup)
  TAppGroup() : TSettingsGroup("Settings", nullptr) {}
  std::string Language = "en";
  TWindowGroup Window{"Window", this};
  static void Publish(TPublisher<TAppGroup>& p) { p.Field("Language", &TAppGroup::Language); }
};

// A group of the window's place that publishes nothing and, while it is saved, writes
// values of its own: a hand edit of the medium.
class THandEdit : public TSettingsGroup {
  NW_SETTINGS_GROUP(THandEdit, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  std::function<void(ISettingsStorageWrite&, ISettingsStorageDelete&)> Edit;
  void Saving(const IPtr<ISettingsStorage>& AStorage) override {
    IPtr<ISettingsStorageWrite> write;
    IPtr<ISettingsStorageDelete> del;
    ASSERT_TRUE(Supports(AStorage, write) && Supports(AStorage, del));
    Edit(*write, *del);
  }
};

// One storage kind: makes fresh storages on one medium in a folder.
struct TStorageKind {
  const char* Name;
  std::function<IPtr<TSettingsStorage>(const std::string& folder)> Make;
};

const TStorageKind kKinds[] = {
    {"Ini", [](const std::string& folder) -> IPtr<TSettingsStorage> {
       return new TIniSettingsStorage(folder + "/app.ini");
     }},
    {"Xml", [](const std::string& folder) -> IPtr<TSettingsStorage> {
       return new TXMLSettingsStorage(NewXMLDocument(), folder + "/app.xml");
     }},
    {"Registry", [](const std::string&) -> IPtr<TSettingsStorage> {
       return new TRegSettingsStorage(HKEY_CURRENT_USER, "\\Software\\Contract");
     }},
};

void PrintTo(const TStorageKind& kind, std::ostream* out) { *out << kind.Name; }

const TStorageKind& KindNamed(const std::string& name) {
  for (const TStorageKind& kind : kKinds)
    if (name == kind.Name) return kind;
  throw std::runtime_error("no storage kind " + name);
}

// Sets the decimal separator of the number texts for the life of the object.
class TDecimalSeparator {
 public:
  explicit TDecimalSeparator(char separator) : saved_(FormatSettings().DecimalSeparator) {
    FormatSettings().DecimalSeparator = separator;
  }
  ~TDecimalSeparator() { FormatSettings().DecimalSeparator = saved_; }

 private:
  char saved_;
};

class StorageContract : public ::testing::TestWithParam<TStorageKind> {
 protected:
  IPtr<TSettingsStorage> Storage() { return GetParam().Make(dir_.Path().string()); }

  // Saves the tree once, then edits the window's values in the medium by hand.
  void SaveThenEdit(std::function<void(ISettingsStorageWrite&, ISettingsStorageDelete&)> edit,
                    bool useEnumNames = false) {
    TAppGroup saved;
    IPtr<TSettingsStorage> storage = Storage();
    storage->SetUseEnumNames(useEnumNames);
    storage->SaveAll(&saved);
    TSettingsGroup top("Settings", nullptr);
    THandEdit window("Window", &top);
    window.Edit = std::move(edit);
    Storage()->Save(&window);
  }

  nw::testing::TTempDir dir_;
  test::TTempRegistry registry_;
};

TEST_P(StorageContract, AnEmptyMediumAndAMissingSettingKeepTheDefaults) {
  TAppGroup app;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&app);  // first start: nothing stored yet
  EXPECT_THAT(app.Window.GetChangedSettings(), IsEmpty());
  EXPECT_EQ(app.Window.Width, 640);

  SaveThenEdit([](ISettingsStorageWrite&, ISettingsStorageDelete& del) {
    del.DeleteSetting("Width");  // as if saved by a version without the setting
    del.DeleteSetting("Zoom");
  });
  TAppGroup loaded;
  loaded.Window.Width = 800;
  loaded.Window.Zoom = 2;
  loaded.Window.Caption = "changed";
  Storage()->LoadAll(&loaded);
  EXPECT_EQ(loaded.Window.Width, 800);
  EXPECT_EQ(loaded.Window.Zoom, 2);
  EXPECT_EQ(loaded.Window.Caption, "Main") << "a stored setting is loaded";

  // The hand read of a missing setting gives the fallback.
  TSettingsGroup top("Settings", nullptr);
  THandEdit window("Window", &top);
  int32_t width = 0;
  window.Edit = [&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
    IPtr<ISettingsStorageRead> read;
    ASSERT_TRUE(Supports(&write, read));
    width = read->ReadInt("Width", 1234);
  };
  Storage()->Save(&window);
  EXPECT_EQ(width, 1234);
}

// An unusable stored value: the setting, what is stored (as text or as a number) and what
// the report says about it.
struct TBadValue {
  const char* setting;
  const char* text;  // stored as text when not null
  int32_t number;    // stored as a number otherwise
  const char* reason;
};

TEST_P(StorageContract, AnUnusableValueKeepsTheValueAndIsReportedWithItsPlace) {
  const TBadValue cases[] = {
      {"Width", "abc", 0, "is no integer"},
      {"Width", "99999999999", 0, "is no integer"},
      {"Small", nullptr, 300, "is outside the range -128 to 127"},
      {"Maximized", nullptr, 2, "is no ordinal of False, True (0 to 1)"},
      {"Theme", nullptr, 7, "is no ordinal of Light, Dark, Blue (0 to 2)"},
      {"Themes", nullptr, 8, "holds elements beyond the 3 of the set"},
      {"Zoom", "1.2.5", 0, "is no number"},
      {"Zoom", "1,250.5", 0, "is no number"},
  };
  for (const TBadValue& c : cases) {
    SCOPED_TRACE(c.setting + std::string(" ") + (c.text ? c.text : std::to_string(c.number)));
    SaveThenEdit([&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
      if (c.text) write.WriteString(c.setting, c.text);
      else write.WriteInt(c.setting, c.number);
    });
    TAppGroup app;
    app.Window.Width = 1;
    app.Window.Zoom = 3;
    app.Window.Small = 9;
    app.Window.Maximized = false;
    app.Window.Theme = TTheme::Blue;
    app.Window.Themes = {TTheme::Dark};
    app.Window.Caption = "before";
    const TPropInfo& prop = *app.Window.GetPropList().Find(c.setting);
    auto value = [&] {
      return prop.Kind() == TTypeKind::tkFloat ? prop.GetFloat(app.Window) : prop.GetOrd(app.Window);
    };
    const double before = value();
    std::vector<std::string> heard;
    IPtr<TSettingsStorage> storage = Storage();
    storage->SetOnLoadProblem([&](const TLoadProblem& p) { heard.push_back(p.Setting); });
    storage->LoadAll(&app);
    EXPECT_EQ(value(), before) << "the setting keeps its value";
    EXPECT_EQ(app.Window.Caption, "Main") << "loading went on";
    EXPECT_THAT(heard, ElementsAre(c.setting));
    ASSERT_EQ(storage->GetLoadProblems().size(), 1u);
    const TLoadProblem& problem = storage->GetLoadProblems()[0];
    EXPECT_EQ(problem.Medium, storage->MediumName("Settings\\Window"));
    EXPECT_FALSE(problem.Medium.empty());
    EXPECT_EQ(problem.GroupPath, "Settings\\Window");
    EXPECT_EQ(problem.Setting, c.setting);
    // The registry holds a text where a number belongs: that is unusable in itself.
    if (std::string(GetParam().Name) != "Registry" || !c.text) {
      EXPECT_THAT(problem.Reason, HasSubstr(c.reason));
    }
    EXPECT_EQ(problem.StoredText, c.text ? c.text : std::to_string(c.number));
    EXPECT_THAT(problem.Message(), HasSubstr("Setting " + std::string(c.setting) +
                                             " of group Settings\\Window in " + problem.Medium));
  }
}

TEST_P(StorageContract, IdentifiersThatNameNoElementAreReported) {
  for (const char* text : {"Purple", "Light;Dark"}) {
    SCOPED_TRACE(text);
    SaveThenEdit(
        [&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
          write.WriteString("Theme", text);
          write.WriteString("Themes", text);
        },
        true);
    TAppGroup app;
    IPtr<TSettingsStorage> storage = Storage();
    storage->SetUseEnumNames(true);
    storage->LoadAll(&app);
    EXPECT_EQ(app.Window.Theme, TTheme::Dark);
    EXPECT_EQ(app.Window.Themes, TSet<TTheme>{TTheme::Light});
    ASSERT_EQ(storage->GetLoadProblems().size(), 2u);
    EXPECT_EQ(storage->GetLoadProblems()[0].StoredText, text);
  }
}

TEST_P(StorageContract, AFloatSavedUnderOneDecimalSeparatorLoadsUnderTheOther) {
  for (auto [saving, loading] : {std::pair(',', '.'), std::pair('.', ',')}) {
    SCOPED_TRACE(std::string("saved with ") + saving);
    TAppGroup saved;
    saved.Window.Zoom = 1.5;
    {
      TDecimalSeparator separator(saving);
      IPtr<TSettingsStorage> storage = Storage();
      storage->DeleteAll(&saved);
      storage->SaveAll(&saved);
    }
    TDecimalSeparator separator(loading);
    TAppGroup loaded;
    IPtr<TSettingsStorage> storage = Storage();
    storage->LoadAll(&loaded);
    EXPECT_EQ(loaded.Window.Zoom, 1.5);
    EXPECT_THAT(storage->GetLoadProblems(), IsEmpty());
  }
}

TEST_P(StorageContract, RestoringDefaults) {
  TAppGroup app;
  app.Window.Width = 1024;
  app.Window.Caption = "Other";
  app.Language = "de";
  Storage()->SaveAll(&app);

  TAppGroup loaded;
  Storage()->LoadAll(&loaded);
  EXPECT_THAT(loaded.Window.GetChangedSettings(), ElementsAre("Width", "Caption"));
  EXPECT_FALSE(loaded.Window.IsDefault("width"));
  loaded.Window.RestoreDefault("Width");
  EXPECT_EQ(loaded.Window.Width, 640);
  loaded.RestoreTreeDefaults();
  EXPECT_EQ(loaded.Language, "en");
  EXPECT_EQ(loaded.Window.Caption, "Main");
  EXPECT_THAT(loaded.Window.GetChangedSettings(), IsEmpty());
  Storage()->SaveAll(&loaded);
  TAppGroup again;
  again.Window.Width = 5;
  Storage()->LoadAll(&again);
  EXPECT_EQ(again.Window.Width, 640);
}

// One of two processes that take turns on the medium through a turn counter in a file:
// it loads the tree once, then 100 times waits for its turn, sees the other's latest
// change in the medium, changes its own setting and saves the whole tree.
void TakeTurns(const std::vector<std::string>& args) {
  [[maybe_unused]] test::TParentRegistry registry;
  const std::string& folder = args[1];
  const int me = std::stoi(args[2]);
  const std::string turnFile = folder + "/turn";
  auto readTurn = [&] {
    std::ifstream in(turnFile);
    int turn = -1;
    in >> turn;
    return turn;
  };
  auto own = [&](TAppGroup& app) -> int32_t& { return me == 0 ? app.Window.Width : app.Window.Count; };
  auto other = [&](TAppGroup& app) -> int32_t& { return me == 0 ? app.Window.Count : app.Window.Width; };
  TAppGroup app;
  IPtr<TSettingsStorage> storage = KindNamed(args[0]).Make(folder);
  storage->LoadAll(&app);
  for (int round = 1; round <= 100; ++round) {
    const int myTurn = 2 * (round - 1) + me;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readTurn() != myTurn) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no turn");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    TAppGroup seen;
    KindNamed(args[0]).Make(folder)->LoadAll(&seen);
    const int32_t expected = me == 0 ? (round == 1 ? 0 : round - 1) : round;
    if (other(seen) != expected)
      throw std::runtime_error("turn " + std::to_string(myTurn) + ": the other's value is " +
                               std::to_string(other(seen)) + ", not " + std::to_string(expected));
    own(app) = round;
    storage->SaveAll(&app);
    std::ofstream(turnFile + ".new") << myTurn + 1;
    // On Windows the rename fails while the other process has the turn file open to read
    // it: try again until it is closed.
    std::error_code renameError;
    while (std::filesystem::rename(turnFile + ".new", turnFile, renameError), renameError) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("cannot pass the turn: " + renameError.message());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}
NW_CHILD_MAIN(TakeTurnsMain) { TakeTurns(args); }

TEST_P(StorageContract, TwoProcessesThatSaveInTurnKeepEachOthersChanges) {
  {
    TAppGroup initial;
    initial.Window.Width = 0;
    Storage()->SaveAll(&initial);
  }
  std::ofstream(dir_.File("turn")) << 0;
  const std::string folder = dir_.Path().string();
  test::TChildProcess first("TakeTurnsMain", {GetParam().Name, folder, "0"});
  test::TChildProcess second("TakeTurnsMain", {GetParam().Name, folder, "1"});
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  TAppGroup final;
  Storage()->LoadAll(&final);
  EXPECT_EQ(final.Window.Width, 100);
  EXPECT_EQ(final.Window.Count, 100);
}

INSTANTIATE_TEST_SUITE_P(, StorageContract, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
