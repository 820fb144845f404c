// One contract for every storage (INI file, XML file, registry store), run for each: what
// an application expects of its settings whatever the medium. A missing setting keeps its
// default; an unusable stored value keeps it and is reported with its place; a float saved
// under one decimal separator loads under the other; two processes that save in turn
// never undo each other's changes; defaults can be restored; list settings round-trip as
// numbered values; a value outside the rule it was published with is kept and reported.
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
#include "StorageKinds.h"
#include "TempRegistry.h"
#include "TestFiles.h"
#include "TestGroups.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/NwSettingsReg.h"

namespace contract {
enum class TTheme : uint8_t { Light, Dark, Blue };
NW_ENUM(TTheme, Light, Dark, Blue)
}  // namespace contract

using namespace nw;
using contract::TTheme;
using nw::test::KindNamed;
using nw::test::kKinds;
using nw::test::TStorageKind;
using nw::testing::TRecent;
using nw::testing::TRecentTree;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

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

TEST_P(StorageContract, AnUnusableValueGivesTheDefaultAndIsReportedWithItsPlace) {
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
      if (c.text)
        write.WriteString(c.setting, c.text);
      else
        write.WriteInt(c.setting, c.number);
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
      return prop.Kind() == TTypeKind::tkFloat ? prop.GetFloat(app.Window)
                                               : prop.GetOrd(app.Window);
    };
    const double before = value();
    std::vector<std::string> heard;
    IPtr<TSettingsStorage> storage = Storage();
    storage->SetOnLoadProblem([&](const TLoadProblem& p) { heard.push_back(p.Setting); });
    storage->LoadAll(&app);
    // The defaults are captured at the first load: what the group held before it.
    EXPECT_EQ(value(), before) << "the setting gets its default";
    EXPECT_EQ(app.Window.Caption, "Main") << "loading went on";
    EXPECT_THAT(heard, ElementsAre(c.setting));
    ASSERT_EQ(storage->GetLoadProblems().size(), 1u);
    const TLoadProblem& problem = storage->GetLoadProblems()[0];
    EXPECT_EQ(problem.Medium, storage->MediumName("Settings\\Window"));
    EXPECT_FALSE(problem.Medium.empty());
    EXPECT_EQ(problem.GroupPath, "Settings\\Window");
    EXPECT_EQ(problem.Setting, c.setting);
    EXPECT_THAT(problem.Reason, HasSubstr(c.reason));
    EXPECT_EQ(problem.StoredText, c.text ? c.text : std::to_string(c.number));
    EXPECT_THAT(problem.Message(), HasSubstr("Setting " + std::string(c.setting) +
                                             " of group Settings\\Window in " + problem.Medium));
  }
}

// A save leaves an unusable stored value as it is, until the application changes that
// setting; then the new value replaces it.
TEST_P(StorageContract, AnUnusableValueStaysAsStoredUntilTheSettingChanges) {
  SaveThenEdit([](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
    write.WriteString("Width", "abc");
  });
  TAppGroup app;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&app);
  ASSERT_EQ(storage->GetLoadProblems().size(), 1u);
  app.Window.Count = 3;
  storage->SaveAll(&app);
  TAppGroup again;
  IPtr<TSettingsStorage> second = Storage();
  second->LoadAll(&again);
  ASSERT_EQ(second->GetLoadProblems().size(), 1u) << "the unusable value was written over";
  EXPECT_EQ(second->GetLoadProblems()[0].StoredText, "abc");
  EXPECT_EQ(again.Window.Count, 3);
  again.Window.Width = 900;
  second->SaveAll(&again);
  TAppGroup final;
  IPtr<TSettingsStorage> third = Storage();
  third->LoadAll(&final);
  EXPECT_THAT(third->GetLoadProblems(), IsEmpty());
  EXPECT_EQ(final.Window.Width, 900);

  // A repair: the default the setting got is written over the unusable text.
  SaveThenEdit([](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
    write.WriteString("Width", "abc");
  });
  TAppGroup repaired;
  IPtr<TSettingsStorage> repairing = Storage();
  repairing->LoadAll(&repaired);
  for (const TLoadProblem& problem : repairing->GetLoadProblems())
    repairing->RewriteAtNextSave(problem.GroupPath, problem.Setting);
  repairing->SaveAll(&repaired);
  IPtr<TSettingsStorage> check = Storage();
  TAppGroup checked;
  check->LoadAll(&checked);
  EXPECT_THAT(check->GetLoadProblems(), IsEmpty());
  EXPECT_EQ(checked.Window.Width, 640);
}

// With OmitDefaults the medium holds only what differs from the defaults: a medium that an
// older version filled with every default sheds them at the next save, a setting set back
// to its default leaves the medium, and a default value that another copy changed since
// this one loaded stays as that copy saved it.
TEST_P(StorageContract, OmittingDefaultsStoresOnlyWhatDiffers) {
  auto storedNames = [&] {
    std::vector<std::string> names;
    TSettingsGroup top("Settings", nullptr);
    THandEdit window("Window", &top);
    window.Edit = [&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
      IPtr<ISettingsStorageQuery> query;
      ASSERT_TRUE(Supports(&write, query));
      TStringList list;
      query->GetSettingNames(list);
      for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
    };
    Storage()->Save(&window);
    return names;
  };
  TAppGroup old;
  old.Window.Count = 7;
  Storage()->SaveAll(&old);  // an older version: every value stored
  ASSERT_EQ(storedNames().size(), 9u);

  TAppGroup app;
  IPtr<TSettingsStorage> storage = OmitDefaults(Storage().get());
  storage->LoadAll(&app);
  EXPECT_EQ(app.Window.Count, 7);
  // Another copy stores a new value for Caption, still holding what this one loaded.
  {
    TAppGroup other;
    IPtr<TSettingsStorage> otherStorage = Storage();
    otherStorage->LoadAll(&other);
    other.Window.Caption = "Other";
    otherStorage->SaveAll(&other);
  }
  app.Window.Width = 800;
  storage->SaveAll(&app);
  EXPECT_THAT(storedNames(), UnorderedElementsAre("Width", "Count", "Caption"));

  app.Window.Count = 0;  // back to its default
  storage->SaveAll(&app);
  EXPECT_THAT(storedNames(), UnorderedElementsAre("Width", "Caption"));
  TAppGroup final;
  Storage()->LoadAll(&final);
  EXPECT_EQ(final.Window.Width, 800);
  EXPECT_EQ(final.Window.Caption, "Other");
  EXPECT_EQ(final.Window.Zoom, 1.25);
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
  auto own = [&](TAppGroup& app) -> int32_t& {
    return me == 0 ? app.Window.Width : app.Window.Count;
  };
  auto other = [&](TAppGroup& app) -> int32_t& {
    return me == 0 ? app.Window.Count : app.Window.Width;
  };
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

// A group of 150 settings, in turn an integer, a float and a text, so that what a storage
// remembers of them spans several words of its bookkeeping.
class TWideGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWideGroup, TSettingsGroup)
  TWideGroup(const std::string& name, TSettingsGroup* parent) : TSettingsGroup(name, parent) {}
  static constexpr size_t kCount = 150;
  std::vector<int32_t> ints = std::vector<int32_t>(kCount);
  std::vector<double> floats = std::vector<double>(kCount);
  std::vector<std::string> texts = std::vector<std::string>(kCount);
  static void Publish(TPublisher<TWideGroup>& p) {
    for (size_t at = 0; at < kCount; ++at) {
      const std::string name = "S" + std::to_string(at);
      if (at % 3 == 0)
        p.Property(
            name, [at](const TWideGroup& g) { return g.ints[at]; },
            [at](TWideGroup& g, int32_t v) { g.ints[at] = v; });
      else if (at % 3 == 1)
        p.Property(
            name, [at](const TWideGroup& g) { return g.floats[at]; },
            [at](TWideGroup& g, double v) { g.floats[at] = v; });
      else
        p.Property(
            name, [at](const TWideGroup& g) { return g.texts[at]; },
            [at](TWideGroup& g, std::string v) { g.texts[at] = std::move(v); });
    }
  }
  void Change(size_t at, int round) {
    ints[at] = round, floats[at] = round + 0.5, texts[at] = "t" + std::to_string(round);
  }
  bool Holds(size_t at, int round) const {
    return at % 3 == 0   ? ints[at] == round
           : at % 3 == 1 ? floats[at] == round + 0.5
                         : texts[at] == "t" + std::to_string(round);
  }
};

// A top group of 150 settings with two sub-groups of the same class, whose bookkeeping
// follows the same layout.
class TWideTree : public TWideGroup {
  NW_SETTINGS_GROUP(TWideTree, TWideGroup)
  TWideTree() : TWideGroup("Settings", nullptr) {}
  TWideGroup Left{"Left", this}, Right{"Right", this};
};

TEST_P(StorageContract, TwoInstancesThatSaveAWideGroupKeepEachOthersChanges) {
  {
    TWideTree initial;
    Storage()->SaveAll(&initial);
  }
  TWideTree a, b;
  IPtr<TSettingsStorage> first = Storage(), second = Storage();
  first->LoadAll(&a);
  second->LoadAll(&b);
  const size_t mine[] = {0, 63, 64, 127, 149}, theirs[] = {1, 62, 65, 66, 128, 148};
  auto groups = [](TWideTree& tree) {
    return std::vector<TWideGroup*>{&tree, &tree.Left, &tree.Right};
  };
  for (TWideGroup* group : groups(b))
    for (size_t at : theirs) group->Change(at, 7);
  second->SaveAll(&b);
  for (TWideGroup* group : groups(a))
    for (size_t at : mine) group->Change(at, 9);
  first->SaveAll(&a);
  TWideTree final;
  Storage()->LoadAll(&final);
  for (TWideGroup* group : groups(final)) {
    SCOPED_TRACE(group->GetName());
    for (size_t at : mine) EXPECT_TRUE(group->Holds(at, 9)) << at;
    for (size_t at : theirs) EXPECT_TRUE(group->Holds(at, 7)) << at;
    EXPECT_EQ(group->ints[3], 0);
  }
}

// --- list settings: stored as the numbered values Name1 .. NameN ---------------------------

// A top group with a list of every element type the XML storage holds (it has no Int64),
// a plain setting, and a hook that records the setting names stored for the group.
class TLists : public TSettingsGroup {
  NW_SETTINGS_GROUP(TLists, TSettingsGroup)
  TLists() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TLists>& p) {
    p.Field("File", &TLists::File).Field("Wide", &TLists::Wide).Field("Int", &TLists::Int);
    p.Field("Byte", &TLists::Byte).Field("Flag", &TLists::Flag).Field("Zoom", &TLists::Zoom);
    p.Field("Mode", &TLists::Mode).Field("Count", &TLists::Count);
  }
  std::vector<std::string> File;
  std::vector<std::u16string> Wide;
  std::vector<int32_t> Int;
  std::vector<uint8_t> Byte;
  std::vector<bool> Flag;
  std::vector<double> Zoom;
  std::vector<TTheme> Mode;
  int32_t Count = 0;
  std::vector<std::string> Stored;

  void Loaded(const IPtr<ISettingsStorage>& storage) override {
    IPtr<ISettingsStorageQuery> query;
    ASSERT_TRUE(Supports(storage, query));
    TStringList names;
    query->GetSettingNames(names);
    Stored = names.ToVector();
  }
};

// The names of the File list's values among those stored for the group.
std::vector<std::string> StoredFileNames(const TLists& group) {
  std::vector<std::string> names;
  for (const std::string& name : group.Stored)
    if (name.starts_with("File")) names.push_back(name);
  return names;
}

TEST_P(StorageContract, ListStringListsRoundTripEmptyOneManyAndTextWithSeparators) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"only"},
      {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt", "i.txt", "j.txt",
       "k.txt", "l.txt"},
      {"a,b", "x;y", "k=v", " padded ", "[section]", "C:\\dir\\file", "\"quoted\"", "",
       "caf\xC3\xA9", "#hash"},
  };
  for (const auto& values : cases) {
    SCOPED_TRACE(values.size());
    TLists saved;
    saved.File = values;
    Storage()->SaveAll(&saved);
    TLists loaded;
    loaded.File = {"stale"};
    Storage()->LoadAll(&loaded);
    EXPECT_EQ(loaded.File, values);
  }
}

TEST_P(StorageContract, ListEveryElementTypeRoundTrips) {
  TLists saved;
  saved.Wide = {u"\u4e2d\u6587", u"plain"};
  saved.Int = {-2147483647 - 1, 0, 2147483647};
  saved.Byte = {0, 255, 7};
  saved.Flag = {true, false, true};
  saved.Zoom = {1.25, -0.1, 1e300};
  saved.Mode = {TTheme::Blue, TTheme::Light};
  Storage()->SaveAll(&saved);
  for (bool enumNames : {false, true}) {
    SCOPED_TRACE(enumNames);
    IPtr<TSettingsStorage> storage = Storage();
    storage->SetUseEnumNames(enumNames);
    storage->SaveAll(&saved);
    TLists loaded;
    IPtr<TSettingsStorage> reader = Storage();
    reader->SetUseEnumNames(enumNames);
    reader->LoadAll(&loaded);
    EXPECT_EQ(loaded.Wide, saved.Wide);
    EXPECT_EQ(loaded.Int, saved.Int);
    EXPECT_EQ(loaded.Byte, saved.Byte);
    EXPECT_EQ(loaded.Flag, saved.Flag);
    EXPECT_EQ(loaded.Zoom, saved.Zoom);
    EXPECT_EQ(loaded.Mode, saved.Mode);
  }
}

TEST_P(StorageContract, ListShrinkingRemovesTheHigherNumbersAndAnEmptyListLeavesOnlyItsMark) {
  TLists group;
  group.File = {"1", "2", "3", "4", "5"};
  group.Count = 3;
  Storage()->SaveAll(&group);
  group.File = {"one", "two"};
  Storage()->SaveAll(&group);
  TLists loaded;
  Storage()->LoadAll(&loaded);
  EXPECT_EQ(loaded.File, (std::vector<std::string>{"one", "two"}));
  EXPECT_THAT(StoredFileNames(loaded), UnorderedElementsAre("File1", "File2"));

  group.File.clear();
  Storage()->SaveAll(&group);
  loaded.File = {"stale"};
  Storage()->LoadAll(&loaded);
  EXPECT_THAT(loaded.File, IsEmpty());
  // No numbered value is left; the empty list leaves its mark, the bare name.
  EXPECT_THAT(StoredFileNames(loaded), UnorderedElementsAre("File"));

  group.File = {"back"};
  Storage()->SaveAll(&group);
  Storage()->LoadAll(&loaded);
  EXPECT_THAT(loaded.File, ElementsAre("back"));
  EXPECT_THAT(StoredFileNames(loaded), UnorderedElementsAre("File1"));
}

// The top group of TLists in a later version, with a list added.
class TListsVersion2 : public TLists {
  NW_SETTINGS_GROUP(TListsVersion2, TLists)
  static void Publish(TPublisher<TListsVersion2>& p) { p.Field("Added", &TListsVersion2::Added); }
  std::vector<std::string> Added{"default.txt"};
};

TEST_P(StorageContract, ListAClearedListStaysClearedAndAListTheMediumLacksKeepsItsDefault) {
  TRecentTree cleared;
  cleared.Recent.File.clear();
  Storage()->SaveAll(&cleared);
  TRecentTree loaded;
  loaded.Recent.File = {"default.txt"};
  Storage()->LoadAll(&loaded);  // saved empty: the default does not come back
  EXPECT_THAT(loaded.Recent.File, IsEmpty());

  TLists version1;
  version1.Count = 7;
  Storage()->SaveAll(&version1);
  TListsVersion2 version2;
  Storage()->LoadAll(&version2);  // the group is stored, the new list is not
  EXPECT_EQ(version2.Count, 7);
  EXPECT_THAT(version2.Added, ElementsAre("default.txt"));
}

// Writes the numbered values File1, File2, File4 and file5 by hand, and no list.
class TGapWriter : public TSettingsGroup {
  NW_SETTINGS_GROUP(TGapWriter, TSettingsGroup)
  TGapWriter() : TSettingsGroup("Settings", nullptr) {}
  void Saving(const IPtr<ISettingsStorage>& storage) override {
    IPtr<ISettingsStorageWrite> write;
    ASSERT_TRUE(Supports(storage, write));
    for (const char* name : {"File1", "File2", "File4", "file5"}) write->WriteString(name, name);
  }
};

TEST_P(StorageContract, ListLoadingStopsAtTheFirstGap) {
  TGapWriter writer;
  Storage()->Save(&writer);
  TLists loaded;
  Storage()->LoadAll(&loaded);
  EXPECT_THAT(loaded.File, ElementsAre("File1", "File2"));
}

// One plain string setting.
class TPlain : public TSettingsGroup {
  NW_SETTINGS_GROUP(TPlain, TSettingsGroup)
  TPlain() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TPlain>& p) { p.Field("Text", &TPlain::Text); }
  std::string Text = "two\nlines";
};

TEST_P(StorageContract, ListLineBreaksInAnElementAreTreatedAsInAPlainString) {
  TPlain plain;
  std::string plainError = test::ErrorOf<Exception>([&] { Storage()->SaveAll(&plain); });

  TLists list;
  list.File = {"two\nlines"};
  std::string listError = test::ErrorOf<Exception>([&] { Storage()->SaveAll(&list); });
  // Each storage refuses (or keeps) a line break in a list element as it does in a string.
  EXPECT_EQ(listError == "(no exception)", plainError == "(no exception)") << listError;
  if (listError == "(no exception)") {
    TLists loaded;
    Storage()->LoadAll(&loaded);
    EXPECT_EQ(loaded.File, list.File);
  }
}

// --- validation: values outside the rules settings were published with ------------------

// The same settings without rules, and with them.
class TUnruled : public TSettingsGroup {
  NW_SETTINGS_GROUP(TUnruled, TSettingsGroup)
  TUnruled() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TUnruled>& p) {
    p.Field("Width", &TUnruled::Width).Field("Zoom", &TUnruled::Zoom);
    p.Field("Theme", &TUnruled::Theme).Field("Sizes", &TUnruled::Sizes);
  }
  int32_t Width = 640;
  double Zoom = 1;
  std::string Theme = "light";
  std::vector<int32_t> Sizes{10};
};

class TRuled : public TUnruled {
  NW_SETTINGS_GROUP(TRuled, TUnruled)
  static void Publish(TPublisher<TRuled>& p) {
    p.Field("Width", &TRuled::Width).Range(100, 10000);
    p.Field("Zoom", &TRuled::Zoom).Range(0.25, 4);
    p.Field("Theme", &TRuled::Theme).Allowed({"light", "dark"});
    p.Field("Sizes", &TRuled::Sizes).Range(1, 100);
  }
};

TEST_P(StorageContract, AValueOutsideItsRuleKeepsTheValueAndIsReported) {
  TUnruled stored;
  stored.Width = -5;
  stored.Zoom = 8;
  stored.Theme = "blue";
  stored.Sizes = {5, 500};
  Storage()->SaveAll(&stored);

  TRuled app;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&app);
  EXPECT_EQ(app.Width, 640);
  EXPECT_EQ(app.Zoom, 1);
  EXPECT_EQ(app.Theme, "light");
  EXPECT_THAT(app.Sizes, ElementsAre(10));
  std::vector<std::string> reports;
  for (const TLoadProblem& problem : storage->GetLoadProblems())
    reports.push_back(problem.Setting + " " + problem.Reason);
  EXPECT_THAT(reports,
              ElementsAre("Width is outside 100 .. 10000", "Zoom is outside 0.25 .. 4",
                          "Theme is none of 'light', 'dark'", "Sizes2 is outside 1 .. 100"));
  ASSERT_EQ(storage->GetLoadProblems().size(), 4u);
  EXPECT_EQ(storage->GetLoadProblems()[0].StoredText, "-5");
  EXPECT_EQ(storage->GetLoadProblems()[3].StoredText, "500");

  // Values inside their rules load.
  stored.Width = 100;
  stored.Theme = "dark";
  stored.Sizes = {1, 100};
  Storage()->SaveAll(&stored);
  storage->LoadAll(&app);
  EXPECT_EQ(app.Width, 100);
  EXPECT_EQ(app.Theme, "dark");
  EXPECT_THAT(app.Sizes, ElementsAre(1, 100));
  EXPECT_EQ(storage->GetLoadProblems().size(), 1u) << "Zoom is still outside";
}

// --- stored forms: a save keeps the form a value is stored in ------------------------------

// A top group with a setting of each kind whose value has more than one text form.
class TForms : public TSettingsGroup {
  NW_SETTINGS_GROUP(TForms, TSettingsGroup)
  TForms() : TSettingsGroup("Settings", nullptr) {}
  static void Publish(TPublisher<TForms>& p) {
    p.Field("Flag", &TForms::Flag).Field("Theme", &TForms::Theme);
    p.Field("Themes", &TForms::Themes).Field("Count", &TForms::Count);
    p.Field("Big", &TForms::Big).Field("Zoom", &TForms::Zoom).Field("Modes", &TForms::Modes);
  }
  bool Flag = false;
  TTheme Theme = TTheme::Dark;
  TSet<TTheme> Themes;
  int32_t Count = 5;
  uint32_t Big = 1;
  double Zoom = 1;
  std::vector<TTheme> Modes;
};

// One stored text: how it loads, what an unchanged save leaves and what a changed value is
// saved as.
struct TFormRow {
  const char* setting;
  bool enumNames;      // the storage's UseEnumNames
  const char* stored;  // the text in the medium
  TPropValue loaded;   // what the setting holds after the load (its default when unusable)
  bool unusable;       // whether the load reports it
  TPropValue changed;  // what the application sets before the second save
  const char* saved;   // the text that save leaves
};

TEST_P(StorageContract, ASaveKeepsTheTextFormOfAStoredValue) {
  using TThemes = TSet<TTheme>;
  const TFormRow rows[] = {
      // Enumerations, booleans and sets read both forms and keep the stored one.
      {"Flag", false, "True", int32_t(1), false, int32_t(0), "False"},
      {"Flag", false, "true", int32_t(1), false, int32_t(0), "False"},
      {"Flag", true, "1", int32_t(1), false, int32_t(0), "0"},
      {"Theme", false, "Blue", int32_t(2), false, int32_t(0), "Light"},
      {"Theme", true, "2", int32_t(2), false, int32_t(0), "0"},
      {"Themes", false, "Light,Blue", int32_t(5), false, int32_t(TThemes{TTheme::Dark}.Mask()),
       "Dark"},
      {"Themes", true, "5", int32_t(5), false, int32_t(2), "2"},
      {"Themes", false, "", int32_t(0), false, int32_t(1), "Light"},
      // Numbers.
      {"Count", false, "12", int32_t(12), false, int32_t(13), "13"},
      {"Zoom", false, "2.5", 2.5, false, 3.5, "3.5"},
      // An unsigned 32-bit value reads as itself and as its signed value, and is written as
      // the signed one.
      {"Big", false, "4294967295", int32_t(-1), false, int32_t(-2), "-2"},
      {"Big", false, "-1", int32_t(-1), false, int32_t(7), "7"},
      {"Big", false, "0xFFFFFFFF", int32_t(-1), false, int32_t(7), "7"},
      {"Big", false, "4294967296", int32_t(1), true, int32_t(7), "7"},
      // Unusable texts stay; a changed value is written as the storage writes it.
      {"Count", false, "abc", int32_t(5), true, int32_t(13), "13"},
      {"Flag", false, "maybe", int32_t(0), true, int32_t(1), "1"},
      {"Theme", true, "Purple", int32_t(1), true, int32_t(2), "Blue"},
      {"Themes", false, "Red", int32_t(0), true, int32_t(4), "4"},
  };
  TDecimalSeparator separator('.');
  // The stored text of a setting, through a hand read of the medium.
  auto storedText = [&](const std::string& name) {
    std::string text;
    THandEdit top("Settings", nullptr);
    top.Edit = [&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
      IPtr<ISettingsStorageRead> read;
      ASSERT_TRUE(Supports(&write, read));
      text = read->ReadString(name, "(no text)");
    };
    Storage()->Save(&top);
    return text;
  };
  for (const TFormRow& row : rows) {
    SCOPED_TRACE(std::string(row.setting) + " '" + row.stored + "'" +
                 (row.enumNames ? " with enum names" : ""));
    THandEdit top("Settings", nullptr);
    Storage()->DeleteAll(&top);
    top.Edit = [&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
      write.WriteString(row.setting, row.stored);
    };
    Storage()->Save(&top);

    TForms forms;
    const TPropInfo& prop = *forms.GetPropList().Find(row.setting);
    IPtr<TSettingsStorage> storage = Storage();
    storage->SetUseEnumNames(row.enumNames);
    storage->LoadAll(&forms);
    EXPECT_TRUE(SamePropValue(GetPropValue(prop, forms), row.loaded)) << "loaded";
    EXPECT_EQ(storage->GetLoadProblems().size(), row.unusable ? 1u : 0u);
    storage->SaveAll(&forms);
    EXPECT_EQ(storedText(row.setting), row.stored) << "an unchanged setting is not written";

    SetPropValue(prop, forms, row.changed);
    storage->SaveAll(&forms);
    EXPECT_EQ(storedText(row.setting), row.saved);
    TForms again;
    IPtr<TSettingsStorage> reader = Storage();
    reader->SetUseEnumNames(row.enumNames);
    reader->LoadAll(&again);
    EXPECT_TRUE(SamePropValue(GetPropValue(prop, again), row.changed)) << "read back";
    EXPECT_THAT(reader->GetLoadProblems(), IsEmpty());
  }
}

// The elements of a list keep their forms as single settings do.
TEST_P(StorageContract, ListElementsKeepTheirTextForms) {
  THandEdit top("Settings", nullptr);
  top.Edit = [&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
    write.WriteString("Modes1", "Blue");
    write.WriteString("Modes2", "0");
  };
  Storage()->Save(&top);
  TForms forms;
  IPtr<TSettingsStorage> storage = Storage();
  storage->LoadAll(&forms);
  EXPECT_THAT(forms.Modes, ElementsAre(TTheme::Blue, TTheme::Light));
  EXPECT_THAT(storage->GetLoadProblems(), IsEmpty());
  forms.Modes = {TTheme::Dark, TTheme::Dark, TTheme::Blue};
  storage->SaveAll(&forms);
  std::vector<std::string> texts;
  int32_t third = 0;
  top.Edit = [&](ISettingsStorageWrite& write, ISettingsStorageDelete&) {
    IPtr<ISettingsStorageRead> read;
    ASSERT_TRUE(Supports(&write, read));
    for (const char* name : {"Modes1", "Modes2"}) texts.push_back(read->ReadString(name, "?"));
    third = read->ReadInt("Modes3", -1);
  };
  Storage()->Save(&top);
  EXPECT_THAT(texts, ElementsAre("Dark", "1"));
  EXPECT_EQ(third, 2) << "an element without a stored form is written as the storage writes it";
}

INSTANTIATE_TEST_SUITE_P(, StorageContract, ::testing::ValuesIn(kKinds), test::KindParamName);

}  // namespace
