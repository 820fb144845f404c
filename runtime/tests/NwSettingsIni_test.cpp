// INI storage: section layout, value text of every kind, round trips, deletion, listings,
// and whole trees saved by processes that are killed or that write at the same time.
#include "nw/NwSettingsIni.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "ChildProcess.h"
#include "SeparatorScope.h"
#include "TestFiles.h"
#include "nw/platform/FileUtils.h"

using namespace nw;
using nw::testing::ReadText;
using nw::testing::TTempDir;
using nw::testing::WriteText;

namespace {

// The ordinals reach the file: a single value is stored as its number, so Green is 1, and a set as
// one bit per element. Reordering the names changes the expected texts below.
enum class TColor : uint8_t { Red, Green, Blue };
NW_ENUM(TColor, Red, Green, Blue)

// One property of every kind the INI storage writes.
class TKinds : public TSettingsGroup {
  NW_SETTINGS_GROUP(TKinds, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Int = 0;
  uint32_t UInt = 0;
  int8_t Small = 0;
  char Ch = 0;
  char16_t WCh = 0;
  bool Flag = false;
  TColor Color = TColor::Red;
  TSet<TColor> Colors;
  float Single = 0;
  double Dbl = 0;
  TShortString<8> Short;
  std::string Text;
  std::u16string Wide;
  int64_t Big = 0;

  // The order of the Field calls is the order of the keys in a saved section. ValueTextOfEveryKind
  // compares the whole file, so a field added or moved here changes its expected text.
  static void Publish(TPublisher<TKinds>& p) {
    p.Field("Int", &TKinds::Int).Field("UInt", &TKinds::UInt).Field("Small", &TKinds::Small);
    p.Field("Ch", &TKinds::Ch).Field("WCh", &TKinds::WCh).Field("Flag", &TKinds::Flag);
    p.Field("Color", &TKinds::Color).Field("Colors", &TKinds::Colors);
    p.Field("Single", &TKinds::Single).Field("Dbl", &TKinds::Dbl);
    p.Field("Short", &TKinds::Short).Field("Text", &TKinds::Text);
    p.Field("Wide", &TKinds::Wide).Field("Big", &TKinds::Big);
  }
};

// A group with one integer and one string, logging its hooks.
class TNode : public TSettingsGroup {
  NW_SETTINGS_GROUP(TNode, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Value = 0;
  std::string Caption;
  // Not published, so it is neither saved nor loaded. A node logs its hooks once a test points
  // this at a vector; while it is null, Log does nothing.
  std::vector<std::string>* log = nullptr;

  void Loading(const IPtr<ISettingsStorage>&) override { Log("Loading"); }
  void Loaded(const IPtr<ISettingsStorage>&) override { Log("Loaded"); }
  static void Publish(TPublisher<TNode>& p) {
    p.Field("Value", &TNode::Value).Field("Caption", &TNode::Caption);
  }

 private:
  void Log(const char* hook) {
    if (log) log->push_back(std::string(hook) + " " + GetName());
  }
};

// A group without properties.
class TEmpty : public TSettingsGroup {
  NW_SETTINGS_GROUP(TEmpty, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
};

// Owns the groups of a test tree; groups do not own their sub-groups.
class TTree {
 public:
  // The tree keeps ownership and hands out a plain pointer. That pointer stays valid while more
  // groups are added, because a growing vector moves the unique_ptrs and not the groups, and it
  // ends with the tree.
  template <class G = TNode>
  G* Add(const std::string& name, TSettingsGroup* parent) {
    groups_.push_back(std::make_unique<G>(name, parent));
    return static_cast<G*>(groups_.back().get());
  }

 private:
  std::vector<std::unique_ptr<TSettingsGroup>> groups_;
};

// Each call makes a new storage object, so a test that saves through one and loads through another
// checks what reached the file.
IPtr<TIniSettingsStorage> MakeStorage(const std::string& file) {
  return IPtr<TIniSettingsStorage>(new TIniSettingsStorage(file));
}

// Copies the filled list into a vector, so that one EXPECT_EQ checks the names, their spelling and
// their order.
std::vector<std::string> Listed(const std::function<void(TStrings&)>& fill) {
  TStringList list;
  fill(list);
  return list.ToVector();
}

class IniStorageTest : public ::testing::Test {
 protected:
  // Must stay above file, whose initializer calls dir.File: members are initialized in the order
  // of their declaration.
  TTempDir dir;
  std::string file = dir.File("settings.ini");
};

}  // namespace

// The first name of a path is dropped and the rest is the section: "Settings\Window\Pos" gives
// "Window\Pos". If nothing is left, the section is "\". An empty first name costs one level more,
// so "\Window" still gives "\" and "\Window\Pos" gives "Pos".
TEST(IniStorageLayout, LooseDividerMapsGroupPathsToSections) {
  struct Case {
    const char* id;
    const char* path;
    const char* section;
  } cases[] = {
      {"top group", "Settings", "\\"},
      {"empty path", "", "\\"},
      {"first level", "Settings\\Window", "Window"},
      {"deeper", "Settings\\Window\\Pos", "Window\\Pos"},
      {"unnamed top", "\\", "\\"},
      {"unnamed top, first level", "\\Window", "\\"},
      {"unnamed top, second level", "\\Window\\Pos", "Pos"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TIniSettingsStorage::LooseDivider(c.path), c.section) << c.id;
}

TEST_F(IniStorageTest, TreeIsWrittenOneSectionPerGroupWithoutTheTopName) {
  TTree tree;
  TNode* top = tree.Add("Settings", nullptr);
  TNode* window = tree.Add("Window", top);
  TNode* pos = tree.Add("Pos", window);
  top->Value = 640;
  top->Caption = "Main";
  window->Value = 10;
  pos->Value = 5;
  MakeStorage(file)->SaveAll(top);
  // Comparing the whole text also fixes the layout: a parent comes before its sub-groups, one
  // blank line stands between sections and none at the end, and an empty string is written as a
  // bare "Caption=".
  EXPECT_EQ(ReadText(file),
            "[\\]\nValue=640\nCaption=Main\n\n[Window]\nValue=10\nCaption=\n\n"
            "[Window\\Pos]\nValue=5\nCaption=\n");
}

TEST_F(IniStorageTest, ValueTextOfEveryKind) {
  TTree tree;
  TKinds* g = tree.Add<TKinds>("Top", nullptr);
  g->Int = -7;
  // The 32 bits are written as a signed number: 4294967295 is 2^32 - 1, so the file holds -1.
  g->UInt = 4294967295u;
  g->Small = -2;
  g->Ch = 'A';
  // Characters are stored as their code: 'A' is 65, and U+20AC is 8364 in decimal.
  g->WCh = u'\u20AC';
  g->Flag = true;
  g->Color = TColor::Green;
  // Red is bit 0 and Blue is bit 2, so the set is stored as 1 + 4 = 5, or as "Red,Blue" once enum
  // names are on.
  g->Colors = {TColor::Red, TColor::Blue};
  // A float is written with the digits of the double it widens to. The float nearest to 0.1 is
  // 0.10000000149011612 as a double, while the double 0.1 below needs no more than "0.1".
  g->Single = 0.1f;
  g->Dbl = 0.1;
  g->Short = "short";
  // The outer spaces are why the expected text has quotes; "short" above has none and is written
  // bare.
  g->Text = " padded ";
  // UTF-16 text is stored as UTF-8: U+00E4 becomes the bytes C3 A4, and U+20AC becomes E2 82 AC.
  g->Wide = u"\u00E4\u20AC";
  g->Big = std::numeric_limits<int64_t>::min();
  // The lines that are the same with and without enum names; both expectations below end with
  // them.
  const std::string common =
      "Single=0.10000000149011612\nDbl=0.1\nShort=short\nText=\" padded \"\n"
      "Wide=\xC3\xA4\xE2\x82\xAC\nBig=-9223372036854775808\n";

  IPtr<TIniSettingsStorage> storage = MakeStorage(file);
  storage->Save(g);
  EXPECT_EQ(ReadText(file),
            "[\\]\nInt=-7\nUInt=-1\nSmall=-2\nCh=65\nWCh=8364\nFlag=1\n"
            "Color=1\nColors=5\n" +
                common);
  // Without the old file the second save starts from nothing, so no key can be left over from the
  // first.
  DeleteFileIfExists(file);
  storage = MakeStorage(file);
  // The switch also turns the bool from 1 into True, but Ch and WCh stay numbers.
  storage->SetUseEnumNames(true);
  storage->Save(g);
  EXPECT_EQ(ReadText(file),
            "[\\]\nInt=-7\nUInt=-1\nSmall=-2\nCh=65\nWCh=8364\nFlag=True\n"
            "Color=Green\nColors=Red,Blue\n" +
                common);
}

TEST_F(IniStorageTest, SavedTreeLoadsIntoANewTreeWithTheSameValues) {
  for (char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    nw::testing::TSeparatorScope scope(separator);
    // Otherwise the second pass could load values that the first one had left in the file.
    DeleteFileIfExists(file);
    TTree first, second;
    TKinds* out = first.Add<TKinds>("Top", nullptr);
    TKinds* outSub = first.Add<TKinds>("Sub", out);
    out->Int = std::numeric_limits<int32_t>::min();
    // Above the int32_t maximum of 2147483647, so its signed text is 3000000000 - 4294967296 =
    // -1294967296, which the load must turn back.
    out->UInt = 3000000000u;
    // Beyond ASCII, and negative where char is signed; it must come back as the same char either
    // way.
    out->Ch = '\xE9';
    out->WCh = u'\uFFFD';
    out->Colors = {TColor::Green};
    out->Single = -1.5e-7f;
    // One third has no finite decimal form, so the exact comparison below holds only if enough
    // digits were written.
    out->Dbl = 1.0 / 3;
    // A leading quote, a semicolon and an equals sign all have a meaning in INI syntax, yet must
    // come back as plain text.
    out->Text = "\"quoted\" ; =";
    out->Wide = u"wide \u4E2D";
    out->Big = std::numeric_limits<int64_t>::max();
    // The smallest positive double; a text or a parser that rounded it to zero would fail here. It
    // sits in Sub so that a second section is read back too.
    outSub->Dbl = 5e-324;
    outSub->Flag = true;
    MakeStorage(file)->SaveAll(out);

    // The second tree starts with the zero and empty initial values, so a match below must have
    // come from the file.
    TKinds* in = second.Add<TKinds>("Top", nullptr);
    TKinds* inSub = second.Add<TKinds>("Sub", in);
    MakeStorage(file)->LoadAll(in);
    EXPECT_EQ(in->Int, out->Int);
    EXPECT_EQ(in->UInt, out->UInt);
    EXPECT_EQ(in->Ch, out->Ch);
    EXPECT_EQ(in->WCh, out->WCh);
    EXPECT_EQ(in->Colors, out->Colors);
    EXPECT_EQ(in->Single, out->Single);
    EXPECT_EQ(in->Dbl, out->Dbl);
    EXPECT_EQ(in->Text, out->Text);
    EXPECT_EQ(in->Wide, out->Wide);
    EXPECT_EQ(in->Big, out->Big);
    EXPECT_EQ(inSub->Dbl, outSub->Dbl);
    EXPECT_EQ(inSub->Flag, outSub->Flag);
  }
}

TEST_F(IniStorageTest, MissingFileKeepsTheValuesCallsHooksAndCreatesNothing) {
  TTree tree;
  std::vector<std::string> log;
  TNode* top = tree.Add("Top", nullptr);
  TNode* sub = tree.Add("Sub", top);
  top->log = sub->log = &log;
  // Set before the first load, these values count as the defaults, which is what a load from a
  // missing file gives back.
  top->Value = sub->Value = 3;
  top->Caption = "old";
  TKinds* kinds = tree.Add<TKinds>("Kinds", top);
  kinds->Dbl = 2;
  kinds->Big = 9;
  kinds->Wide = u"x";

  MakeStorage(file)->LoadAll(top);
  EXPECT_EQ(top->Value, 3);
  EXPECT_EQ(sub->Value, 3);
  EXPECT_EQ(top->Caption, "old");
  EXPECT_EQ(kinds->Dbl, 2);
  EXPECT_EQ(kinds->Big, 9);
  EXPECT_EQ(kinds->Wide, u"x");
  // Top is finished before Sub begins. Kinds is loaded as well but has no logging hooks, so it
  // leaves no entry.
  EXPECT_EQ(log,
            (std::vector<std::string>{"Loading Top", "Loaded Top", "Loading Sub", "Loaded Sub"}));
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(IniStorageTest, AUtf32FileIsRefusedByLoadAndSaveAndLeftAsItWas) {
  // "[Sub]" LF "Value=7" LF in UTF-32, each byte order after its byte-order mark.
  auto utf32 = [](bool little) {
    // The explicit length of 4 is needed: from a plain literal, std::string would stop at the
    // first zero byte, leaving FF FE in one case and nothing in the other.
    std::string out = little ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
    // Each ASCII character becomes four bytes: '[' is 5B 00 00 00 in little-endian order and 00 00
    // 00 5B in big-endian order.
    for (char c : std::string("[Sub]\nValue=7\n")) {
      const std::string unit = std::string(3, '\0');
      out += little ? c + unit : unit + c;
    }
    return out;
  };
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const std::string text = utf32(little);
    WriteText(file, text);
    TTree tree;
    TNode* top = tree.Add("Top", nullptr);
    TNode* sub = tree.Add("Sub", top);
    sub->Value = 3;
    const std::string refused = "INI file '" + file + "' begins with a UTF-32 byte-order mark";
    // The unary plus turns both lambdas into the same function pointer type; without it their
    // types differ and the braced list could not be looped over.
    for (auto action : {+[](TIniSettingsStorage&s, TNode*g) { s.LoadAll(g); },
                        +[](TIniSettingsStorage&s, TNode*g) { s.SaveAll(g); }}) {
      try {
        action(*MakeStorage(file), top);
        ADD_FAILURE() << "no error";
      } catch (const EIniFileException& e) {
        // A search with rfind from position 0 can match at the start alone, so this checks the
        // beginning of the message and leaves its ending open.
        EXPECT_EQ(e.Message().rfind(refused, 0), 0u) << e.Message();
      }
    }
    EXPECT_EQ(sub->Value, 3);
    EXPECT_EQ(ReadText(file), text);
  }
}

TEST_F(IniStorageTest, UnnamedTopGroupSharesItsSectionWithTheFirstLevel) {
  TTree tree;
  TNode* top = tree.Add("", nullptr);
  TNode* window = tree.Add("Window", top);
  TNode* pos = tree.Add("Pos", window);
  top->Value = 1;
  window->Caption = "w";
  pos->Value = 3;
  MakeStorage(file)->SaveAll(top);
  // Top and Window both map to "\". Window is saved later, so its Value=0 replaces the 1 of Top,
  // and its Caption stands.
  EXPECT_EQ(ReadText(file), "[\\]\nValue=0\nCaption=w\n\n[Pos]\nValue=3\nCaption=\n");
}

TEST_F(IniStorageTest, SubGroupsOfTheSameNameShareOneSection) {
  TTree tree;
  TNode* top = tree.Add<TNode>("Top", nullptr);
  TNode* first = tree.Add("Twin", top);
  // Section names match without regard to case. This group writes into the [Twin] its sibling
  // created, so the first spelling stays and the later Value, 2, is what both load.
  TNode* second = tree.Add("twin", top);
  first->Value = 1;
  second->Value = 2;
  IPtr<TIniSettingsStorage> storage = MakeStorage(file);
  storage->SaveAll(top);
  EXPECT_EQ(ReadText(file), "[\\]\nValue=0\nCaption=\n\n[Twin]\nValue=2\nCaption=\n");
  storage->LoadAll(top);
  EXPECT_EQ(first->Value, 2);
}

TEST_F(IniStorageTest, TextsThatAreNoValueGiveTheDefaultWhileDirectReadsRaise) {
  TTree tree;
  TKinds* g = tree.Add<TKinds>("Top", nullptr);
  // Trailing letters, an empty text, and a number of 20 digits, which is beyond the int64_t
  // maximum of 9223372036854775807.
  for (const char* text : {"12abc", "", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    WriteText(file, std::string("[\\]\nBig=") + text + "\n");
    g->Big = 5;  // the default: the group captures it at its first load
    IPtr<TIniSettingsStorage> storage = MakeStorage(file);
    storage->Load(g);
    EXPECT_EQ(g->Big, 5);
    ASSERT_EQ(storage->GetLoadProblems().size(), 1u);
    EXPECT_EQ(storage->GetLoadProblems()[0].StoredText, text);
    try {
      // The call names no group: it reads from the one that Load made current, which is how the
      // message can name group Top.
      storage->ReadInt64("Big");
      ADD_FAILURE() << "no EConvertError";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(text) + "' is not a valid integer value (in file '" +
                                 file + "', group Top, setting Big)");
    }
  }
  WriteText(file, "[\\]\nBig=-42\nInt=junk\nDbl=1,5x\n");
  g->Int = g->Dbl = 7;
  // One bad text does not stop the load: Big still gets -42 although Int and Dbl fail in the same
  // section.
  MakeStorage(file)->Load(g);
  EXPECT_EQ(g->Big, -42);
  EXPECT_EQ(g->Int, 0);  // the defaults, not what the tree held before the load
  EXPECT_EQ(g->Dbl, 0);
}

TEST_F(IniStorageTest, DeleteAllErasesTheTreeBottomUpAndKeepsForeignSections) {
  // By its name A\Stray lies below group A, but the tree has no such group, so DeleteAll must
  // leave it alone.
  WriteText(file, "; header comment\n[Orphan]\nx=1\n[A\\Stray]\ny=2\n");
  TTree tree;
  TNode* top = tree.Add("Top", nullptr);
  TNode* a = tree.Add("A", top);
  tree.Add("A1", a);
  tree.Add("B", top);
  IPtr<TIniSettingsStorage> storage = MakeStorage(file);
  storage->SaveAll(top);
  storage->DeleteAll(top);
  // The original text plus one blank line, left over from the save that appended its sections
  // after it.
  EXPECT_EQ(ReadText(file), "; header comment\n[Orphan]\nx=1\n[A\\Stray]\ny=2\n\n");

  storage->SaveAll(top);
  // Starting at A, this erases the sections of A and A1, while those of Top and B stay.
  storage->DeleteAll(a);
  EXPECT_EQ(Listed([&](TStrings& l) { TIniFile(file).ReadSections(l); }),
            (std::vector<std::string>{"Orphan", "A\\Stray", "\\", "B"}));
}

TEST_F(IniStorageTest, DeleteAllWithoutGroupDeletesTheFile) {
  TTree tree;
  TNode* top = tree.Add("Top", nullptr);
  IPtr<TIniSettingsStorage> storage = MakeStorage(file);
  storage->DeleteAll(nullptr);  // no file yet: no error
  storage->SaveAll(top);
  storage->DeleteAll(nullptr);
  EXPECT_FALSE(GetFileStamp(file).Exists);
  // Top was already saved with Value 0, so this 5 is not taken as the default, and the load below
  // goes back to 0.
  top->Value = 5;
  storage->LoadAll(top);
  EXPECT_EQ(top->Value, 0);  // a missing file gives every setting its default
  // Null stands for the whole file in DeleteAll alone; Delete needs a group.
  EXPECT_THROW(storage->Delete(nullptr), ESettings);

  // A file that cannot be deleted is reported, not passed over.
  ASSERT_TRUE(std::filesystem::create_directory(file));
  EXPECT_THROW(storage->DeleteAll(nullptr), EInOutError);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(IniStorageTest, DeleteSettingActsOnTheLastGroupLoaded) {
  TTree tree;
  TNode* top = tree.Add("Top", nullptr);
  TNode* a = tree.Add("A", top);
  tree.Add("B", a);
  IPtr<TIniSettingsStorage> storage = MakeStorage(file);
  storage->SaveAll(top);
  storage->LoadAll(top);
  // LoadAll goes down the tree and ends at B, so the key goes from [A\B] and the other two
  // sections keep theirs. The name matches Caption in spite of its case.
  storage->DeleteSetting("caption");
  EXPECT_EQ(ReadText(file),
            "[\\]\nValue=0\nCaption=\n\n[A]\nValue=0\nCaption=\n\n[A\\B]\nValue=0\n");
  storage->Delete(a);
  // Deleting A erased [A] and not [A\B], and B is still the current group. Its Caption went above,
  // so Value remains.
  EXPECT_EQ(Listed([&](TStrings& l) { storage->GetSettingNames(l); }),
            (std::vector<std::string>{"Value"}));
}

TEST_F(IniStorageTest, GroupNamesAreTheSectionsBelowTheCurrentOne) {
  // A section is listed when its name begins with the current section and a backslash, in either
  // case, and that part is cut off. For WINDOW this finds Window\Pos and window\pos\Deep, but not
  // WindowX\Y or Window itself.
  WriteText(file, "[\\]\n[Window]\n[Window\\Pos]\n[WindowX\\Y]\n[window\\pos\\Deep]\n[Other]\n");
  struct Case {
    const char* id;
    std::vector<std::string> path;  // names from the top group down
    std::vector<std::string> groups;
  } cases[] = {
      {"top group", {"Top"}, {"Window", "Window\\Pos", "WindowX\\Y", "window\\pos\\Deep", "Other"}},
      {"first level", {"Top", "WINDOW"}, {"Pos", "pos\\Deep"}},
      {"second level", {"Top", "Window", "Pos"}, {"Deep"}},
      {"leaf", {"Top", "Other"}, {}},
      {"section not in the file", {"Top", "Missing"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TTree tree;
    TSettingsGroup* group = nullptr;
    // Each new group becomes the parent of the next, so the loop ends with the deepest one, and
    // that one is loaded.
    for (const std::string& name : c.path) group = tree.Add<TEmpty>(name, group);
    IPtr<TIniSettingsStorage> storage = MakeStorage(file);
    storage->Load(group);
    EXPECT_EQ(Listed([&](TStrings& l) { storage->GetGroupNames(l); }), c.groups);
  }
  // With no group loaded the list holds every section, including "\", which the top group's own
  // list leaves out.
  EXPECT_EQ(Listed([&](TStrings& l) { MakeStorage(file)->GetGroupNames(l); }),
            (std::vector<std::string>{"\\", "Window", "Window\\Pos", "WindowX\\Y",
                                      "window\\pos\\Deep", "Other"}));
}

// A group whose Saved hook writes and reads back through the storage interfaces.
class THookedNode : public TNode {
  NW_SETTINGS_GROUP(THookedNode, TNode)
  using TNode::TNode;
  std::string seen;
  // Saved runs while its group is still the current one, so the calls below need no group name. A
  // failed ASSERT_TRUE returns from this hook alone; seen then stays empty and the test's
  // comparison fails.
  void Saved(const IPtr<ISettingsStorage>& AStorage) override {
    IPtr<ISettingsStorageWrite> writer;
    IPtr<ISettingsStorageRead> reader;
    ASSERT_TRUE(Supports(AStorage, writer));
    ASSERT_TRUE(Supports(AStorage, reader));
    writer->WriteString("Extra", "from hook");
    // Finding Caption here shows that the published values are written before the hook runs.
    seen = reader->ReadString("Extra") + "|" + reader->ReadString("Caption");
  }
};

TEST_F(IniStorageTest, HooksWriteAndReadTheGroupBeingSaved) {
  TTree tree;
  TNode* top = tree.Add("Top", nullptr);
  THookedNode* hooked = tree.Add<THookedNode>("Hooked", top);
  hooked->Caption = "cap";
  MakeStorage(file)->SaveAll(top);
  EXPECT_EQ(hooked->seen, "from hook|cap");
  EXPECT_EQ(TIniFile(file).ReadString("Hooked", "Extra", ""), "from hook");
}

TEST_F(IniStorageTest, ValueThatCannotBeStoredFailsAfterWritingWhatCameBefore) {
  TTree tree;
  TNode* top = tree.Add("Top", nullptr);
  TNode* sub = tree.Add("Sub", top);
  IPtr<TIniSettingsStorage> storage = MakeStorage(file);
  storage->SaveAll(top);
  top->Value = 1;
  // A value takes a single line, so this one cannot be stored. Top comes first and its new Value=1
  // reaches the file, while [Sub] keeps what the first save wrote.
  sub->Caption = "two\nlines";
  EXPECT_THROW(storage->SaveAll(top), EIniFileException);
  EXPECT_EQ(ReadText(file), "[\\]\nValue=1\nCaption=\n\n[Sub]\nValue=0\nCaption=\n");
}

// ---- several processes ----------------------------------------------------------------

namespace {

// A tree of Groups sub-groups with Keys values each; every value of one save carries the
// same generation number, so a file holding a mix of two saves is detected.
class TGenerationTree {
 public:
  // 40 sub-groups with 25 nodes each make 1000 nodes, and with a Value and a Caption in each, one
  // save carries 2000 values.
  static constexpr int Groups = 40;
  static constexpr int Keys = 25;

  // The top name does not show in the section names, so the prefix keeps two trees apart in one
  // file: P0\K0 and Q0\K0 are different sections.
  TGenerationTree(const std::string& topName, const std::string& prefix) {
    top_ = tree_.Add<TEmpty>(topName, nullptr);
    for (int g = 0; g < Groups; ++g) {
      TSettingsGroup* parent = tree_.Add<TEmpty>(prefix + std::to_string(g), top_);
      for (int k = 0; k < Keys; ++k) nodes_.push_back(tree_.Add("K" + std::to_string(k), parent));
    }
  }
  void SetGeneration(int generation) {
    for (TNode* node : nodes_) {
      node->Value = generation;
      node->Caption = "generation " + std::to_string(generation);
    }
  }
  TSettingsGroup* Top() const { return top_; }
  // The one generation every value of the tree holds, or -1 when they differ or a
  // caption does not match its value.
  int CommonGeneration() const {
    // The result -1 is below every generation the tests save, so a mixed file also fails a plain
    // comparison with the expected number.
    int generation = nodes_.front()->Value;
    for (TNode* node : nodes_)
      if (node->Value != generation || node->Caption != "generation " + std::to_string(generation))
        return -1;
    return generation;
  }

 private:
  TTree tree_;
  TSettingsGroup* top_;
  // Borrowed from tree_, which owns the nodes.
  std::vector<TNode*> nodes_;
};

// Child: saves the tree of prefix "G" into file args[0] again and again, with the
// generations from args[1] on, until it is killed.
NW_CHILD_MAIN(SaveForever) {
  TGenerationTree tree("Top", "G");
  IPtr<TIniSettingsStorage> storage = MakeStorage(args.at(0));
  // The loop has no end condition: the parent's Kill is what stops it, at whatever point a save
  // has reached.
  for (int generation = std::stoi(args.at(1));; ++generation) {
    tree.SetGeneration(generation);
    storage->SaveAll(tree.Top());
  }
}

// Child: once the file args[2] exists, saves the tree of prefix args[1] into file args[0]
// with the generations 1 to args[3].
NW_CHILD_MAIN(SaveRacing) {
  while (!GetFileStamp(args.at(2)).Exists) test::SleepMicros(100);
  TGenerationTree tree("Top", args.at(1));
  // One storage serves all the saves while the other process changes the file in between, so each
  // save has to keep sections it did not write itself.
  IPtr<TIniSettingsStorage> storage = MakeStorage(args.at(0));
  for (int i = 1, saves = std::stoi(args.at(3)); i <= saves; ++i) {
    tree.SetGeneration(i);
    storage->SaveAll(tree.Top());
  }
}

}  // namespace

TEST_F(IniStorageTest, KilledWriterLeavesTheOldOrTheNewTreeNeverAMix) {
  TGenerationTree tree("Top", "G");
  // How long one save takes here, so that the kills fall at random points of a save.
  auto started = std::chrono::steady_clock::now();
  for (int generation = 0; generation < 5; ++generation) {
    tree.SetGeneration(generation);
    MakeStorage(file)->SaveAll(tree.Top());
  }
  // The average time of one save in microseconds: five saves taking 20000 give 4000.
  auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count() /
                    5;
  std::mt19937 random(12345);
  // Up to two saves and a little more: with 4000 microseconds per save, the delay lies between 0
  // and 8100.
  std::uniform_int_distribution<long> delay(0, 2 * saveMicros + 100);
  // A fork costs little; starting a process on Windows costs far more (under Wine about
  // half a second), so fewer kills keep the test short there. Each kill still falls at a
  // random point of a save.
#ifdef _WIN32
  constexpr int Kills = 20;
#else
  constexpr int Kills = 100;
#endif
  // The last generation saved by the timing loop above, which ran from 0 to 4.
  int previous = 4;
  for (int kill = 0; kill < Kills; ++kill) {
    // Taken before the child starts, so that the child's first save cannot go unnoticed.
    TFileStamp before = GetFileStamp(file);
    test::TChildProcess child("SaveForever", {file, std::to_string(previous + 1)});
    while (GetFileStamp(file) == before) {  // until the child's first save is in
      // Without this check a child that failed early would leave the loop waiting forever. The
      // message, and with it the blocking Wait, is evaluated only when the check fails.
      ASSERT_TRUE(child.Running()) << "the writer ended before its first save: " << child.Wait();
      test::SleepMicros(50);
    }
    test::SleepMicros(delay(random));
    child.Kill();
    int status = child.Wait();
    ASSERT_EQ(status, test::TChildProcess::kKilled) << "the writer ended by itself: " << status;

    // No save uses -2, so values that the load left untouched cannot pass for a saved generation.
    tree.SetGeneration(-2);
    MakeStorage(file)->LoadAll(tree.Top());
    int generation = tree.CommonGeneration();
    // The child's first save was seen complete, so at least previous + 1 must be there. With
    // previous at 4, a kill during the save of 7 may leave 6 or 7; a mix gives -1 and fails.
    ASSERT_GT(generation, previous) << "after kill " << kill;
    previous = generation;
  }
  // The next save removes the temporary files that killed writers left beside the file.
  tree.SetGeneration(previous + 1);
  MakeStorage(file)->SaveAll(tree.Top());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(IniStorageTest, TwoProcessesSavingDifferentGroupsLoseNoWrites) {
  constexpr int Saves = 200;
  const std::string go = dir.File("go");
  test::TChildProcess first("SaveRacing", {file, "P", go, std::to_string(Saves)});
  test::TChildProcess second("SaveRacing", {file, "Q", go, std::to_string(Saves)});
  // Both children wait for this file, so neither starts saving before both have been launched.
  WriteText(go, "go");
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);

  for (const char* prefix : {"P", "Q"}) {
    TGenerationTree tree("Top", prefix);
    tree.SetGeneration(-2);
    MakeStorage(file)->LoadAll(tree.Top());
    // Each process ends with generation 200. Had a save put back an old copy of the other's
    // sections, that tree could show an earlier number here, or a mix, which gives -1.
    EXPECT_EQ(tree.CommonGeneration(), Saves) << prefix;
  }
}
