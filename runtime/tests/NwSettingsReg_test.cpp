// TRegSettingsStorage: root paths, the key-per-group layout and value kinds, loading,
// Int64 data, the data types each kind reads and keeps, deletion, hooks that list keys, and
// the storage outside a Load or Save.
#include "nw/NwSettingsReg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "SeparatorScope.h"
#include "TempRegistry.h"
#include "nw/platform/Ascii.h"
#include "nw/platform/LittleEndian.h"

namespace demo {
// The ordinals 0, 1 and 2 are what the tests find in the registry: Blue is stored as 2. A set
// stores one bit per member, 1 << ordinal, so {Red, Blue} is 1 + 4 = 5. Reordering the members
// changes the expected numbers throughout the tests below.
enum class TColor : uint8_t { Red, Green, Blue };
NW_ENUM(TColor, Red, Green, Blue)
}  // namespace demo

using namespace nw;
using demo::TColor;
using nw::test::ErrorOf;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A group with a property of every kind the storage handles.
class TAllKinds : public TSettingsGroup {
  NW_SETTINGS_GROUP(TAllKinds, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  // The published names become the registry value names. SaveAllMakesAKeyPerGroupWithTypedValues
  // lists them in this same order, so a property added or moved here has to be added or moved in
  // that list too.
  static void Publish(TPublisher<TAllKinds>& p) {
    p.Field("Small", &TAllKinds::Small).Field("Big", &TAllKinds::Big);
    p.Field("Letter", &TAllKinds::Letter).Field("WideLetter", &TAllKinds::WideLetter);
    p.Field("Flag", &TAllKinds::Flag).Field("Color", &TAllKinds::Color);
    p.Field("Colors", &TAllKinds::Colors).Field("Ratio", &TAllKinds::Ratio);
    p.Field("Single", &TAllKinds::Single).Field("Short", &TAllKinds::Short);
    p.Field("Caption", &TAllKinds::Caption).Field("Wide", &TAllKinds::Wide);
    p.Field("Huge", &TAllKinds::Huge);
  }
  // These defaults are what a group shows when nothing usable was stored. The typed rows further
  // down rely on that, for example expecting Small to be 0 after a load that refused the stored
  // value.
  int8_t Small = 0;
  uint32_t Big = 0;
  char Letter = 0;
  char16_t WideLetter = 0;
  bool Flag = false;
  TColor Color = TColor::Red;
  TSet<TColor> Colors;
  double Ratio = 0;
  float Single = 0;
  TShortString<10> Short;
  std::string Caption;
  std::u16string Wide;
  int64_t Huge = 0;

  // Each value differs from its default, so a setting that was not loaded shows up in a
  // comparison. Several also probe a limit: Small is negative, Big lies above the signed 32-bit
  // maximum of 2147483647, Huge needs more than 32 bits, and Caption and Wide hold characters
  // outside ASCII.
  void Fill() {
    Small = -5, Big = 4000000000u, Letter = 'x', WideLetter = u'\u00e9', Flag = true;
    Color = TColor::Blue, Colors = {TColor::Red, TColor::Blue}, Ratio = -0.1, Single = 1.5f;
    Short = "short", Caption = "Caption \xC3\xA9", Wide = u"wide \u4e2d", Huge = -1234567890123;
  }
};

// A group with one setting whose hooks record what the storage shows them.
class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  static void Publish(TPublisher<TWindow>& p) { p.Field("Left", &TWindow::Left); }
  int32_t Left = 0;
  // Stays empty when the storage skips the group, which is how a test tells a missing key from a
  // key that exists but has no values.
  std::vector<std::string> Calls;
  std::vector<std::string> GroupNames, SettingNames;
  // Lets a test run code inside the Saved hook, such as a throw. It is empty by default, and Saved
  // tests it first because calling an empty std::function throws std::bad_function_call.
  std::function<void()> OnSaved;

  void Loading(const IPtr<ISettingsStorage>&) override { Calls.push_back("Loading"); }
  void Loaded(const IPtr<ISettingsStorage>& storage) override {
    Calls.push_back("Loaded");
    IPtr<ISettingsStorageQuery> query;
    if (!Supports(storage, query)) return;
    TStringList list;
    // One list serves both queries, so the group names are copied out before the second query
    // replaces them with the setting names.
    query->GetGroupNames(list);
    GroupNames = list.ToVector();
    query->GetSettingNames(list);
    SettingNames = list.ToVector();
  }
  void Saved(const IPtr<ISettingsStorage>&) override {
    if (OnSaved) OnSaved();
  }
};

// A group without settings.
class TEmpty : public TSettingsGroup {
  NW_SETTINGS_GROUP(TEmpty, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
};

// Top group Settings with sub-groups Window and Empty.
struct TTree {
  // The order of the members matters: Window and Empty receive the address of Settings as their
  // parent, so Settings has to be constructed first and, as members are destroyed in reverse, goes
  // last.
  TAllKinds Settings{"Settings", nullptr};
  TWindow Window{"Window", &Settings};
  TEmpty Empty{"Empty", &Settings};
};

class RegStorageTest : public ::testing::Test {
 protected:
  // Makes a new storage object on each call. A test that saves through one and loads through
  // another therefore compares against what is in the registry, not against something the first
  // object remembers.
  IPtr<TRegSettingsStorage> Storage(const std::string& path = "Software\\MyApp") {
    return IPtr<TRegSettingsStorage>(new TRegSettingsStorage(HKEY_CURRENT_USER, path));
  }
  // Declared before reg_, so the temporary registry is set up before the TRegistry object is
  // constructed and is torn down after that object is gone.
  test::TTempRegistry temp_;
  TRegistry reg_;
};

TEST_F(RegStorageTest, RootPathAlwaysBeginsAndEndsWithBackslash) {
  // A backslash is added just where one is missing. The empty path and a lone backslash both give
  // a single backslash, not two.
  const std::pair<const char*, const char*> rows[] = {{"Software\\MyApp", "\\Software\\MyApp\\"},
                                                      {"", "\\"},
                                                      {"\\", "\\"},
                                                      {"\\Software", "\\Software\\"},
                                                      {"Software\\", "\\Software\\"}};
  for (auto [given, expected] : rows) {
    EXPECT_EQ(Storage(given)->GetRootPath(), expected) << given;
    // The second half starts from a storage with another path, so SetRootPath has to apply the
    // same rule as the constructor and leave nothing of the old path behind.
    auto storage = Storage();
    storage->SetRootPath(given);
    EXPECT_EQ(storage->GetRootPath(), expected) << given;
  }
}

TEST_F(RegStorageTest, SaveAllMakesAKeyPerGroupWithTypedValues) {
  TTree tree;
  tree.Settings.Fill();
  tree.Window.Left = -7;
  Storage()->SaveAll(&tree.Settings);

  EXPECT_TRUE(reg_.KeyExists("\\Software\\MyApp\\Settings\\Window"));
  EXPECT_TRUE(reg_.KeyExists("\\Software\\MyApp\\Settings\\Empty"));  // no settings, still a key
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Software\\MyApp\\Settings"));
  TStringList names;
  reg_.GetValueNames(names);
  EXPECT_THAT(names.ToVector(),
              test::ValueNamesInWrittenOrder({"Small", "Big", "Letter", "WideLetter", "Flag",
                                              "Color", "Colors", "Ratio", "Single", "Short",
                                              "Caption", "Wide", "Huge"}));
  // Numbers are compared as raw little-endian bytes: -5 is 0xFFFFFFFB, stored as FB FF FF FF, and
  // 4000000000 is 0xEE6B2800, stored as 00 28 6B EE. Single is a float but is stored as an 8-byte
  // double, 1.5 being 0x3FF8000000000000. The explicit string lengths are needed because a literal
  // with zero bytes would otherwise end at the first of them, which for Big would leave an empty
  // string.
  const std::pair<const char*, TRegValue> values[] = {
      {"Small", {TRegValueType::rtDword, std::string("\xFB\xFF\xFF\xFF", 4)}},
      {"Big", {TRegValueType::rtDword, std::string("\x00\x28\x6B\xEE", 4)}},
      {"WideLetter", {TRegValueType::rtDword, std::string("\xE9\0\0\0", 4)}},
      {"Flag", {TRegValueType::rtDword, std::string("\1\0\0\0", 4)}},
      {"Color", {TRegValueType::rtDword, std::string("\2\0\0\0", 4)}},
      {"Colors", {TRegValueType::rtDword, std::string("\5\0\0\0", 4)}},
      {"Single", {TRegValueType::rtBinary, std::string("\0\0\0\0\0\0\xF8\x3F", 8)}},
      {"Caption", {TRegValueType::rtSz, "Caption \xC3\xA9"}},
      {"Wide", {TRegValueType::rtSz, "wide \xE4\xB8\xAD"}},
      {"Huge", {TRegValueType::rtBinary, std::string("\x35\xFB\x04\x8E\xE0\xFE\xFF\xFF", 8)}}};
  for (const auto& [name, value] : values) EXPECT_EQ(reg_.ReadValue(name), value) << name;
  // An exact comparison on purpose: -0.1 has no finite binary form, so any trip through a rounded
  // text or a float would change its last bits.
  EXPECT_EQ(reg_.ReadFloat("Ratio"), -0.1);
}

// A top group without a name is the root path's own key, with its sub-groups right below;
// with the empty root path that is the root key itself.
TEST_F(RegStorageTest, TopGroupWithoutANameIsTheRootPathsKey) {
  // The second column is the key without a closing backslash, since the loop appends "\Window".
  // The empty root path thus gives "\Window", directly below the root key.
  const std::pair<const char*, const char*> rows[] = {{"Software\\MyApp", "\\Software\\MyApp"},
                                                      {"", ""}};
  for (const auto& [rootPath, key] : rows) {
    TEmpty top("", nullptr);
    TWindow window("Window", &top);
    window.Left = 7;
    Storage(rootPath)->SaveAll(&top);
    ASSERT_TRUE(reg_.OpenKeyReadOnly(std::string(key) + "\\Window")) << rootPath;
    EXPECT_EQ(reg_.ReadInteger("Left"), 7) << rootPath;
    reg_.CloseKey();
    // Clears the saved 7, so that the value checked after LoadAll can only have come from the
    // registry.
    window.Left = 0;
    Storage(rootPath)->LoadAll(&top);
    EXPECT_EQ(window.Left, 7) << rootPath;
  }
}

#ifdef _WIN32
// Windows only: the saved tree is in the system registry, as Windows's own "reg" tool
// lists it, and what that tool changes is what the next load reads.
TEST_F(RegStorageTest, WindowsRegToolSeesTheSavedTree) {
  TTree tree;
  tree.Settings.Fill();
  tree.Window.Left = -7;
  Storage()->SaveAll(&tree.Settings);

  const std::string root = temp_.BranchPath("HKEY_CURRENT_USER") + "\\Software\\MyApp";
  const std::string listing = test::RegQuery(root, "/s");
  // The tool prints a DWORD as a number but binary data byte by byte. So Big appears as
  // 0xee6b2800, while Huge appears in stored order, lowest byte first. Left is -7, which is
  // 0xfffffff9 in 32 bits.
  for (const char* text :
       {"\\MyApp\\Settings\n", "\\MyApp\\Settings\\Window\n", "\\MyApp\\Settings\\Empty\n",
        "    Small    REG_DWORD    0xfffffffb\n", "    Big    REG_DWORD    0xee6b2800\n",
        "    Letter    REG_DWORD    0x78\n", "    Flag    REG_DWORD    0x1\n",
        "    Color    REG_DWORD    0x2\n", "    Colors    REG_DWORD    0x5\n",
        "    Ratio    REG_BINARY    9A9999999999B9BF\n",
        "    Single    REG_BINARY    000000000000F83F\n", "    Short    REG_SZ    short\n",
        "    Huge    REG_BINARY    35FB048EE0FEFFFF\n", "    Left    REG_DWORD    0xfffffff9\n"})
    EXPECT_THAT(listing, HasSubstr(text));
  const std::string exported = test::RegExport(root);
  EXPECT_THAT(exported, HasSubstr("\"Caption\"=\"Caption \xC3\xA9\"\n"));
  EXPECT_THAT(exported, HasSubstr("\"Wide\"=\"wide \xE4\xB8\xAD\"\n"));

  // Overwrites the saved -7 from outside the library. The load that follows uses a new storage and
  // has to bring 99 into the tree that still holds -7.
  ASSERT_TRUE(
      test::RegTool("add \"HKCU\\" + root + "\\Settings\\Window\" /v Left /t REG_DWORD /d 99 /f"));
  Storage()->LoadAll(&tree.Settings);
  EXPECT_EQ(tree.Window.Left, 99);
  EXPECT_EQ(tree.Settings.Caption, "Caption \xC3\xA9");
}
#endif

TEST_F(RegStorageTest, LoadAllReadsBackEveryKind) {
  for (bool enumNames : {false, true}) {
    TTree saved;
    saved.Settings.Fill();
    saved.Window.Left = 640;
    auto storage = Storage();
    storage->SetUseEnumNames(enumNames);
    // The first pass leaves Color, Colors and Flag as DWORDs under the same key. Without the
    // delete, the second pass would keep that type and the text checks at the end of the loop
    // would fail.
    storage->DeleteAll(&saved.Settings);  // stored numbers would stay numbers
    storage->SaveAll(&saved.Settings);

    // A second tree starts from the defaults, so each equality below shows a value that was really
    // read and not one left over from Fill.
    TTree loaded;
    storage->LoadAll(&loaded.Settings);
    const TAllKinds& a = saved.Settings;
    const TAllKinds& b = loaded.Settings;
    EXPECT_EQ(b.Small, a.Small);
    EXPECT_EQ(b.Big, a.Big);
    EXPECT_EQ(b.Letter, a.Letter);
    EXPECT_EQ(b.WideLetter, a.WideLetter);
    EXPECT_EQ(b.Flag, a.Flag);
    EXPECT_EQ(b.Color, a.Color);
    EXPECT_EQ(b.Colors, a.Colors);
    EXPECT_EQ(b.Ratio, a.Ratio);
    EXPECT_EQ(b.Single, a.Single);
    EXPECT_EQ(b.Short, a.Short);
    EXPECT_EQ(b.Caption, a.Caption);
    EXPECT_EQ(b.Wide, a.Wide);
    EXPECT_EQ(b.Huge, a.Huge);
    EXPECT_EQ(loaded.Window.Left, 640);
    if (enumNames) {
      ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Software\\MyApp\\Settings"));
      EXPECT_EQ(reg_.ReadString("Color"), "Blue");
      EXPECT_EQ(reg_.ReadString("Colors"), "Red,Blue");
      EXPECT_EQ(reg_.ReadString("Flag"), "True");
      reg_.CloseKey();
    }
  }
}

// Sibling groups of one class whose keys hold their values differently: each group gets its
// own key's values, whatever the key before it held and in whatever order they were written.
TEST_F(RegStorageTest, GroupsOfOneClassEachLoadTheirOwnKeysValues) {
  struct TKeyValues {
    const char* group;
    std::vector<std::pair<const char*, int32_t>> ints;  // in the order they are written
    const char* caption;                                // null: no Caption value
  };
  // Each key breaks something a loader could wrongly carry over from the key before it: the
  // position of a value, its presence or the case of its name. F returns to the layout of A after
  // the empty key E, so a loader confused by the odd keys would show it there.
  const TKeyValues keys[] = {
      {"A", {{"Small", 1}, {"Big", 2}, {"Letter", 'a'}}, "first"},
      {"B", {{"Letter", 'b'}, {"Big", 20}, {"Small", 10}}, "second"},  // another order
      {"C", {{"Big", 200}}, nullptr},                                  // values missing
      {"D", {{"Foreign", 5}, {"sMALL", 40}, {"BIG", 400}}, "fourth"},  // other case, extra value
      {"E", {}, nullptr},                                              // a key without values
      {"F", {{"Small", 50}, {"Big", 500}, {"Letter", 'f'}}, "sixth"},
  };
  for (const TKeyValues& key : keys) {
    // The leading backslash makes the path absolute, so each OpenKey moves to the new key although
    // the previous one was not closed. The true argument creates the key when it is missing, which
    // for E is all that is ever stored.
    ASSERT_TRUE(reg_.OpenKey(std::string("\\Software\\MyApp\\Top\\") + key.group, true));
    for (auto [name, value] : key.ints) reg_.WriteInteger(name, value);
    if (key.caption) reg_.WriteString("Caption", key.caption);
  }
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Top\\Window", true));  // another class between
  reg_.WriteInteger("Left", 3);
  reg_.CloseKey();

  TEmpty top("Top", nullptr);
  std::vector<std::unique_ptr<TAllKinds>> groups;
  for (const TKeyValues& key : keys) {
    groups.push_back(std::make_unique<TAllKinds>(key.group, &top));
    // A marker that no key stores. C and E have no Caption value, so they must still show "kept"
    // after the load, and a caption leaking over from a sibling would replace it.
    groups.back()->Caption = "kept";
  }
  TWindow window("Window", &top);
  Storage()->LoadAll(&top);
  for (size_t g = 0; g < std::size(keys); ++g) {
    SCOPED_TRACE(keys[g].group);
    // Looks up what the test wrote for this group, ignoring case, so that D's "sMALL" answers for
    // Small with 40. A name that was not written gives 0, which is also the default of the three
    // integer settings, so missing values are checked by the same lines.
    auto stored = [&](std::string_view name) {
      for (auto [n, value] : keys[g].ints)
        if (SameTextAscii(n, name)) return value;
      return 0;
    };
    EXPECT_EQ(groups[g]->Small, stored("Small"));
    EXPECT_EQ(groups[g]->Big, uint32_t(stored("Big")));
    EXPECT_EQ(groups[g]->Letter, char(stored("Letter")));
    EXPECT_EQ(groups[g]->Caption, keys[g].caption ? keys[g].caption : "kept");
  }
  EXPECT_EQ(window.Left, 3);
}

TEST_F(RegStorageTest, LoadFindsTheKeyBelowTheRootPathIgnoringCase) {
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings", true));
  reg_.WriteString("Caption", "top");
  // Opens the existing path in another case and adds the new sub-key WINDOW below it. Load then
  // has to find it as Settings\Window, a path formed from the names of the group and its parent,
  // and has to match the value "left" to the setting Left.
  ASSERT_TRUE(reg_.OpenKey("\\SOFTWARE\\myapp\\settings\\WINDOW", true));
  reg_.WriteInteger("left", 12);
  reg_.CloseKey();
  TTree tree;
  auto storage = Storage("Software\\MyApp");
  storage->Load(&tree.Settings);
  EXPECT_EQ(tree.Settings.Caption, "top");
  storage->Load(&tree.Window);
  EXPECT_EQ(tree.Window.Left, 12);
}

TEST_F(RegStorageTest, MissingKeySkipsTheGroupMissingValuesKeepTheirs) {
  TTree tree;
  tree.Settings.Fill();
  tree.Window.Left = 99;
  auto storage = Storage();
  storage->LoadAll(&tree.Settings);  // nothing stored yet
  EXPECT_EQ(tree.Window.Left, 99);
  // Without a key neither hook runs. Once the empty key exists, further down, both run although
  // there is no value to load.
  EXPECT_TRUE(tree.Window.Calls.empty());
  EXPECT_EQ(tree.Settings.Caption, "Caption \xC3\xA9");

  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings", true));  // a key without values
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings\\Window", true));
  reg_.CloseKey();
  storage->LoadAll(&tree.Settings);
  EXPECT_EQ(tree.Settings.Caption, "Caption \xC3\xA9");
  EXPECT_EQ(tree.Window.Left, 99);
  EXPECT_THAT(tree.Window.Calls, ElementsAre("Loading", "Loaded"));
}

TEST_F(RegStorageTest, Int64KeepsAllBitsAndRefusesShortData) {
  // Covers zero, all bits set, both ends of the range and a number with a different byte in each
  // position, where a lost or repeated byte would show.
  for (int64_t value : {int64_t(0), int64_t(-1), std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max(), int64_t(0x0102030405060708)}) {
    TAllKinds saved("Settings", nullptr), loaded("Settings", nullptr);
    saved.Huge = value;
    Storage()->Save(&saved);
    Storage()->Load(&loaded);
    EXPECT_EQ(loaded.Huge, value);
  }
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings", true));
  reg_.WriteBinaryData("Huge", "\1\2\3\4", 4);
  reg_.CloseKey();
  // Data of another length than 8 bytes keeps the value and is reported.
  TAllKinds group("Settings", nullptr);
  group.Huge = 77;
  auto storage = Storage();
  storage->Load(&group);
  EXPECT_EQ(group.Huge, 77);
  ASSERT_EQ(storage->GetLoadProblems().size(), 1u);
  EXPECT_EQ(storage->GetLoadProblems()[0].StoredText, "hex:01,02,03,04");
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings", true));
  // One byte too long, after the case that was four bytes too short. Taking the first eight bytes
  // would be just as wrong as filling up a short value, so 77 has to stay again.
  reg_.WriteBinaryData("Huge", "123456789", 9);
  reg_.CloseKey();
  storage->Load(&group);
  EXPECT_EQ(group.Huge, 77);
  // Still one, not two, although the same storage has now met two bad values: the list holds the
  // problems of the latest load, not a running total.
  EXPECT_EQ(storage->GetLoadProblems().size(), 1u);
}

TEST_F(RegStorageTest, ValuesOfAnotherDataTypeKeepTheValueAndAreReported) {
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Window", true));
  reg_.WriteString("Left", "not a number");
  reg_.CloseKey();
  TWindow window("Window", nullptr);
  window.Left = 4;
  auto storage = Storage();
  storage->Load(&window);
  EXPECT_EQ(window.Left, 4);
  ASSERT_EQ(storage->GetLoadProblems().size(), 1u);
  // The message has to lead a user to the value: setting, group, full key path without the closing
  // backslash, stored text and reason. Window has no parent here, so its key lies directly below
  // the root path.
  EXPECT_EQ(storage->GetLoadProblems()[0].Message(),
            "Setting Left of group Window in registry key "
            "'HKEY_CURRENT_USER\\Software\\MyApp\\Window' was not loaded: the stored text "
            "'not a number' is no integer");
}

// One stored registry value under a setting of TAllKinds: how it loads, and what a save
// leaves of it, unchanged and changed.
struct TTypedRow {
  const char* setting;
  TRegValue stored;
  // Holds the alternative that GetPropValue gives for the property: int32_t for ordinals, int64_t
  // for Huge, double for both float kinds, and the string types for texts. An unsigned Big of
  // 0xFFFFFFFF is therefore written here as int32_t(-1).
  TPropValue loaded;  // the setting's value after the load (its default when unusable)
  bool unusable;      // whether the load reports it
  // Has to differ from the loaded value, because a save leaves an unchanged setting as it is
  // stored and the row would then not test the writing.
  TPropValue changed;
  TRegValue saved;  // what the save of the changed value leaves
};

TRegValue Dword(uint32_t v) { return {TRegValueType::rtDword, LittleEndianBytes(v, 4)}; }
// Takes the 64-bit pattern, so a negative number is passed sign-extended: Qword(uint64_t(-5)) is
// FB followed by seven FF bytes.
TRegValue Qword(uint64_t v) { return {TRegValueType::rtQword, LittleEndianBytes(v, 8)}; }
TRegValue Binary(std::string bytes) { return {TRegValueType::rtBinary, std::move(bytes)}; }
// The 8-byte little-endian form of a double. For 1.5 it gives six zero bytes, then F8 3F.
TRegValue BinaryOf(double v) { return Binary(LittleEndianBytes(std::bit_cast<uint64_t>(v), 8)); }
TRegValue Sz(std::string text) { return {TRegValueType::rtSz, std::move(text)}; }
TRegValue ExpandSz(std::string text) { return {TRegValueType::rtExpandSz, std::move(text)}; }

TEST_F(RegStorageTest, ASaveKeepsTheDataTypeOfAStoredValueWhereTheSettingsTypeCanBeWrittenInIt) {
  // The type survives even when the stored value is unusable, provided the setting can be written
  // in that type: 1 << 32 does not fit Small, yet saving 7 leaves a QWORD. A type that cannot hold
  // the setting gives way to the default one, as when binary data under Flag becomes a DWORD. In
  // the 1 << 32 rows the low 32 bits are 0, like the default, so the problem count alone tells a
  // refusal from a truncation. The list under Huge is exactly eight bytes long, so it must be
  // refused for its type, not its length.
  const TTypedRow rows[] = {
      // Strings are texts: a list, a number or bytes are unusable for them and stay.
      {"Caption",
       {TRegValueType::rtMultiSz, std::string("one\0two\0", 8)},
       std::string(),
       true,
       std::string("x"),
       Sz("x")},
      {"Caption", Dword(5), std::string(), true, std::string("x"), Sz("x")},
      {"Caption", ExpandSz("%TEMP%\\a"), std::string("%TEMP%\\a"), false, std::string("b"),
       ExpandSz("b")},
      {"Wide", ExpandSz("w"), std::u16string(u"w"), false, std::u16string(u"\u00e9"),
       ExpandSz("\xC3\xA9")},
      // A float is 8 bytes of binary data or a number text.
      {"Ratio", Binary("\1\2\3"), 0.0, true, 2.5, BinaryOf(2.5)},
      {"Ratio", BinaryOf(1.5), 1.5, false, 2.5, BinaryOf(2.5)},
      {"Ratio", Sz("1.5"), 1.5, false, -0.25, Sz("-0.25")},
      {"Ratio", Qword(3), 0.0, true, 2.5, BinaryOf(2.5)},
      {"Single", BinaryOf(1.5), 1.5, false, 2.5, BinaryOf(2.5)},
      // Ordinals are 32-bit numbers in any of the registry's number types, or their texts.
      {"Flag", Sz("True"), int32_t(1), false, int32_t(0), Sz("False")},
      {"Flag", ExpandSz("1"), int32_t(1), false, int32_t(0), ExpandSz("0")},
      {"Flag", Binary(std::string("\1\0\0\0", 4)), int32_t(0), true, int32_t(1), Dword(1)},
      {"Color", Sz("blue"), int32_t(2), false, int32_t(0), Sz("Red")},
      {"Small", Sz("-5"), int32_t(-5), false, int32_t(-6), Sz("-6")},
      {"Small", Qword(uint64_t(-5)), int32_t(-5), false, int32_t(7), Qword(7)},
      {"Small", Qword(uint64_t(1) << 32), int32_t(0), true, int32_t(7), Qword(7)},
      {"Small",
       {TRegValueType::rtDwordBigEndian, std::string("\0\0\0\7", 4)},
       int32_t(7),
       false,
       int32_t(8),
       {TRegValueType::rtDwordBigEndian, std::string("\0\0\0\x08", 4)}},
      {"Letter", Sz("120"), int32_t('x'), false, int32_t('y'), Sz("121")},
      // An unsigned 32-bit value reads as itself and as its signed value; it is written as
      // the signed value: the DWORD's bits, the signed text, the QWORD of the signed value.
      {"Big", Dword(0xFFFFFFFF), int32_t(-1), false, int32_t(-2), Dword(0xFFFFFFFE)},
      {"Big", Sz("4294967295"), int32_t(-1), false, int32_t(-2), Sz("-2")},
      {"Big", Qword(0xFFFFFFFF), int32_t(-1), false, int32_t(-2), Qword(uint64_t(-2))},
      {"Big", Qword(uint64_t(-1)), int32_t(-1), false, int32_t(3), Qword(3)},
      {"Big", Qword(uint64_t(1) << 32), int32_t(0), true, int32_t(3), Qword(3)},
      // An Int64 is 8 bytes of binary data, a QWORD or a number text.
      {"Huge", Qword(uint64_t(-12)), int64_t(-12), false, int64_t(1) << 40,
       Qword(uint64_t(1) << 40)},
      {"Huge", Sz("-12"), int64_t(-12), false, int64_t(13), Sz("13")},
      {"Huge",
       {TRegValueType::rtMultiSz, std::string("abc\0def\0", 8)},
       int64_t(0),
       true,
       int64_t(1),
       Binary(std::string("\1\0\0\0\0\0\0\0", 8))},
  };
  // Fixes the decimal separator for the rows that hold float texts, such as "1.5" and "-0.25", so
  // the result does not depend on the machine's settings.
  nw::testing::TSeparatorScope separator('.');
  const std::string key = "\\Software\\MyApp\\Settings";
  // Opens and closes the key around each read, so reg_ holds no key while the storage works. A
  // missing value comes back as a default TRegValue, which makes the comparison fail instead of
  // reading an empty optional. EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a lambda
  // that returns a value.
  auto stored = [&](const char* name) {
    EXPECT_TRUE(reg_.OpenKeyReadOnly(key));
    std::optional<TRegValue> value = reg_.ReadValue(name);
    reg_.CloseKey();
    return value.value_or(TRegValue{});
  };
  for (const TTypedRow& row : rows) {
    SCOPED_TRACE(std::string(row.setting) + " stored as type " +
                 std::to_string(uint32_t(row.stored.Type)));
    // Removes what the previous row left, as the stored type of an old value would influence this
    // row's save. On the first row there is no key yet.
    reg_.DeleteKey(key);
    ASSERT_TRUE(reg_.OpenKey(key, true));
    reg_.WriteValue(row.setting, row.stored);
    reg_.CloseKey();

    TAllKinds group("Settings", nullptr);
    // The result of Find is dereferenced at once, so each row's setting has to be a name published
    // by TAllKinds.
    const TPropInfo& prop = *group.GetPropList().Find(row.setting);
    auto storage = Storage();
    storage->Load(&group);
    EXPECT_TRUE(SamePropValue(GetPropValue(prop, group), row.loaded)) << "loaded";
    EXPECT_EQ(storage->GetLoadProblems().size(), row.unusable ? 1u : 0u);
    // Saved through the storage that loaded the group, with nothing changed. The stored form must
    // survive exactly: the text "blue" does not become "Blue", and data the load could not use is
    // not overwritten with the default.
    storage->Save(&group);
    EXPECT_EQ(stored(row.setting), row.stored) << "an unchanged setting is not written";

    SetPropValue(prop, group, row.changed);
    storage->Save(&group);
    EXPECT_EQ(stored(row.setting), row.saved);
    // A new group and a new storage know nothing of the earlier load, so this checks that what the
    // save wrote can be read back without a problem, whatever type it was written in.
    TAllKinds again("Settings", nullptr);
    auto reader = Storage();
    reader->Load(&again);
    EXPECT_TRUE(SamePropValue(GetPropValue(prop, again), row.changed)) << "read back";
    EXPECT_TRUE(reader->GetLoadProblems().empty());
  }
}

// With UseEnumNames an enumeration or set stored as a number stays a number.
TEST_F(RegStorageTest, IdentifierStoragesKeepNumbersAsNumbers) {
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings", true));
  reg_.WriteInteger("Colors", 5);
  reg_.WriteInteger("Color", 1);
  reg_.CloseKey();
  TAllKinds group("Settings", nullptr);
  auto storage = Storage();
  storage->SetUseEnumNames(true);
  storage->Load(&group);
  EXPECT_EQ(group.Colors, (TSet<TColor>{TColor::Red, TColor::Blue}));
  EXPECT_EQ(group.Color, TColor::Green);
  // Both changes end up as the number 2 for different reasons: the set {Green} is the bit 1 << 1,
  // while Blue is the ordinal 2.
  group.Colors = {TColor::Green};
  group.Color = TColor::Blue;
  group.Flag = true;  // not stored: written as the storage writes it
  storage->Save(&group);
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Software\\MyApp\\Settings"));
  EXPECT_EQ(reg_.ReadValue("Colors"), Dword(2));
  EXPECT_EQ(reg_.ReadValue("Color"), Dword(2));
  EXPECT_EQ(reg_.ReadValue("Flag"), Sz("True"));
  reg_.CloseKey();
}

TEST_F(RegStorageTest, DeleteAll) {
  TTree tree;
  auto storage = Storage();
  EXPECT_EQ(ErrorOf<ESettings>([&] { storage->DeleteAll(nullptr); }),
            "TRegSettingsStorage cannot delete a null settings group object");
  storage->DeleteAll(&tree.Settings);  // no key yet: nothing happens

  storage->SaveAll(&tree.Settings);
  // A key that belongs to no group of the tree, two levels deep. DeleteAll has to remove the whole
  // branch below Settings, foreign keys included, while Sibling next to it must remain.
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings\\Foreign\\Deeper", true));
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Sibling", true));
  reg_.CloseKey();
  storage->DeleteAll(&tree.Settings);
  EXPECT_FALSE(reg_.KeyExists("\\Software\\MyApp\\Settings"));
  EXPECT_TRUE(reg_.KeyExists("\\Software\\MyApp\\Sibling"));

  // A key path that cannot be deleted: the root key itself.
  TEmpty unnamed("", nullptr);
  // An unnamed group under the empty root path resolves to the root key, so this exercises the
  // failing delete. The failure must be raised and must name the path.
  EXPECT_EQ(ErrorOf<ESettings>([&] { Storage("")->DeleteAll(&unnamed); }),
            "Failed to delete registry key '\\'.");
}

TEST_F(RegStorageTest, HooksListTheGroupsOwnKeyIncludingForeignSubKeys) {
  TTree tree;
  auto storage = Storage();
  storage->SaveAll(&tree.Settings);
  // Created before alpha, yet expected after it: group names come back in alphabetical order
  // ignoring case. Plain byte order would put Zoo first, since 'Z' is 0x5A and 'a' is 0x61.
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings\\Window\\Zoo", true));
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings\\Window\\alpha", true));
  // Makes Window the current key again. Without this step, Extra would be written into the alpha
  // sub-key opened just before.
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Settings\\Window", true));
  reg_.WriteString("Extra", "x");
  reg_.CloseKey();
  storage->LoadAll(&tree.Settings);
  EXPECT_THAT(tree.Window.GroupNames, ElementsAre("alpha", "Zoo"));
  EXPECT_THAT(tree.Window.SettingNames, test::ValueNamesInWrittenOrder({"Left", "Extra"}));
}

TEST_F(RegStorageTest, TypedOperationsOutsideLoadOrSaveRaise) {
  auto storage = Storage();
  TStringList list;
  // The first column is also part of the expected message, which begins with the name of the
  // operation. The storage here has never loaded or saved a group, so no key is open for any of
  // these calls.
  const std::pair<const char*, std::function<void()>> rows[] = {
      {"ReadInt", [&] { storage->ReadInt("x"); }},
      {"ReadString", [&] { storage->ReadString("x"); }},
      {"ReadWideString", [&] { storage->ReadWideString("x"); }},
      {"ReadFloat", [&] { storage->ReadFloat("x"); }},
      {"ReadInt64", [&] { storage->ReadInt64("x"); }},
      {"WriteInt", [&] { storage->WriteInt("x", 1); }},
      {"WriteString", [&] { storage->WriteString("x", ""); }},
      {"WriteWideString", [&] { storage->WriteWideString("x", u""); }},
      {"WriteFloat", [&] { storage->WriteFloat("x", 1); }},
      {"WriteInt64", [&] { storage->WriteInt64("x", 1); }},
      {"DeleteSetting", [&] { storage->DeleteSetting("x"); }},
      {"GetSettingNames", [&] { storage->GetSettingNames(list); }},
      {"GetGroupNames", [&] { storage->GetGroupNames(list); }}};
  for (const auto& [name, call] : rows)
    EXPECT_EQ(ErrorOf<ESettings>(call),
              std::string(name) +
                  " needs a settings group that is being loaded or saved in "
                  "TRegSettingsStorage");
}

TEST_F(RegStorageTest, KeyIsClosedWhenAHookRaises) {
  TWindow window("Window", nullptr);
  window.Left = 5;
  window.OnSaved = [] { throw ESettings("hook failed"); };
  auto storage = Storage();
  EXPECT_EQ(ErrorOf<ESettings>([&] { storage->Save(&window); }), "hook failed");
  // The same storage must have no current group after the exception. If the key had stayed open,
  // this read would find a key to work on instead of raising.
  EXPECT_THAT(ErrorOf<ESettings>([&] { storage->ReadInt("Left"); }),
              HasSubstr("needs a settings group"));
  // No transaction is left open: another connection writes at once and sees the values.
  window.OnSaved = nullptr;
  // Uses 6 where the failed save had 5, so the value loaded at the end can only come from this
  // second save. The load goes through the first storage, which shows that it is still usable
  // after the exception.
  window.Left = 6;
  Storage()->Save(&window);
  TWindow loaded("Window", nullptr);
  storage->Load(&loaded);
  EXPECT_EQ(loaded.Left, 6);
}

TEST_F(RegStorageTest, NamesBeyondTheRegistryLimitsRaiseOnSave) {
  // One character over the limit of 255, the shortest name that has to be refused.
  TEmpty group(std::string(256, 'g'), nullptr);
  EXPECT_THAT(
      ErrorOf<ESettings>([&] { Storage()->Save(&group); }),
      AllOf(StartsWith("Could not open registry key 'HKEY_CURRENT_USER\\Software\\MyApp\\ggg"),
            HasSubstr("longer than 255 characters")));
  // The parent keys did not exist before either, and the failed save must not leave them behind as
  // an empty path.
  EXPECT_FALSE(reg_.KeyExists("\\Software\\MyApp"));
}

TEST_F(RegStorageTest, SaveAllSavesEveryGroupItCanThenNamesTheOthers) {
  TEmpty top("Top", nullptr);
  // This group fails because of its own name. Below has a valid name but lies under that key, so
  // it fails as well and has to be listed with its full path, while Good, which comes after both,
  // must still be saved.
  TWindow bad(std::string(256, 'b'), &top);
  TWindow below("Below", &bad);
  TWindow good("Good", &top);
  good.Left = 7;
  auto storage = Storage();
  EXPECT_THAT(ErrorOf<ESettings>([&] { storage->SaveAll(&top); }),
              AllOf(StartsWith("Could not save the settings groups: Top\\bbb"),
                    HasSubstr("; Top\\bbbbbbbb"), HasSubstr("\\Below (Could not open")));
  // Passing false opens the key without creating it, so a group that was not saved fails here
  // instead of being replaced by a new empty key.
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Top\\Good", false));
  EXPECT_EQ(reg_.ReadInteger("Left"), 7);
  reg_.CloseKey();
}

}  // namespace
