// Settings unit writer: the generated unit, line by line and byte for byte.
#include "NwSettingsCodeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScriptedReader.h"

using namespace nw;
using nw::test::TScriptedReader;
using nw::test::TSourceGroup;

namespace {

// The expected unit for DemoSource, with \n line ends that WithCrLf later turns into \r\n. The
// text must keep its final line break, since SplitLines drops anything after the last one. Other
// tests edit this text by line position, so adding or removing a line here shifts their counts
// too.
const char* const kDemoUnit = R"(unit Unit2;

interface

uses
  NwSettings;

type
  TWindowSettings = class(TSettingsGroup)
  private
    fLeft: Integer;
    fTop: Integer;
    fMaximized: Boolean;
  published
    property  Left: Integer read fLeft write fLeft;
    property  Top: Integer read fTop write fTop;
    property  Maximized: Boolean read fMaximized write fMaximized;
  end;

  TSettings = class(TSettingsGroup)
  private
    fWindow: TWindowSettings;
    fCaption: String;
    fCount: Integer;
  public
    constructor Create(const AName: string; const AParent: TSettingsGroup = nil);
    property  Window: TWindowSettings read fWindow;
  published
    property  Caption: String read fCaption write fCaption;
    property  Count: Integer read fCount write fCount;
  end;

var
  Settings: TSettings;
  Storage: ISettingsStorage;

implementation

uses
  NwSettingsIni;

procedure InitializeSettings;
begin
  Settings := TSettings.Create('Demo', nil);
  Storage := TIniSettingsStorage.Create('C:\Projects\Demo\Demo.ini');
  Storage.LoadAll( Settings );
end;

procedure FinalizeSettings;
begin
  Storage.SaveAll( Settings );
  Settings.Free;
  //Storage.Free;   The Storage variable is an interface
end;

{ TSettings }

constructor TSettings.Create(const AName: string; const AParent: TSettingsGroup);
begin
  inherited;
  fWindow := TWindowSettings.Create('Window', Self);
end;

initialization
  InitializeSettings;

finalization
  FinalizeSettings;

end.
)";

// A line counts only when a \n ends it: "a\nb" gives just "a", and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Ends each line with \r\n, the last one included, which is how the writer's Text() is laid out.
std::string WithCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The braces hold a group's name, its settings and its child groups, nested in the same way. The
// root's name is empty here, and the 'Demo' passed to TSettings.Create in the expected unit comes
// from the reader instead.
TSourceGroup DemoSource() {
  return {"",
          {{"Caption", TPropType::ptString}, {"Count", TPropType::ptInteger}},
          {{"Window",
            {{"Left", TPropType::ptInteger},
             {"Top", TPropType::ptInteger},
             {"Maximized", TPropType::ptBoolean}},
            {}}}};
}

// Generates the unit of `reader`'s structure (built first when not built yet).
std::vector<std::string> Generate(TScriptedReader& reader, const std::string& fileName = "Unit2") {
  // A null group type means the structure is not built yet. Tests that alter the structure build
  // it themselves beforehand, and this check keeps their changes from being built over.
  if (reader.Structure()->GroupType() == nullptr) reader.BuildStructure();
  TSettingsCodeWriter writer;
  // The writer is handed the address of the reader, which therefore has to live until Generate is
  // done.
  writer.SetGenerator(&reader);
  writer.SetFileName(fileName);
  writer.Generate();
  return writer.Lines().ToVector();
}

// The lines from the one equal to `first` up to and including the next equal to `last`.
std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& first,
                               const std::string& last) {
  // When `first` is missing, begin is the end of the list, the second search finds nothing either,
  // and the result is empty. A missing `last` also gives an empty result, so a comparison with the
  // expected lines fails instead of reading past the end.
  auto begin = std::find(lines.begin(), lines.end(), first);
  auto end = std::find(begin, lines.end(), last);
  return end == lines.end() ? std::vector<std::string>() : std::vector<std::string>(begin, end + 1);
}

// Compares whole lines, so the indentation is part of what is checked.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(SettingsCodeWriter, WorkedExampleByteForByte) {
  TScriptedReader reader(DemoSource());
  reader.BuildStructure();
  TSettingsCodeWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName("C:\\Projects\\Demo\\Unit2.pas");
  writer.Generate();

  const std::string expected = WithCrLf(SplitLines(kDemoUnit));
  // Count and size are tested apart from the text so that a mismatch shows its kind at once: 70
  // lines each end in two bytes, \r\n, and 1501 is the total with them.
  EXPECT_EQ(writer.Lines().Count(), 70);
  EXPECT_EQ(expected.size(), 1501u);
  EXPECT_EQ(writer.Text(), expected);
}

TEST(SettingsCodeWriter, NotAutoInitializedDeclaresTheProceduresInstead) {
  TScriptedReader reader(DemoSource());
  reader.autoInitialized = false;
  std::vector<std::string> expected = SplitLines(kDemoUnit);
  auto storage = std::find(expected.begin(), expected.end(), "  Storage: ISettingsStorage;");
  // Two past the Storage line skips that line and the empty one after it, so the declarations land
  // right before "implementation".
  expected.insert(storage + 2,
                  {"procedure InitializeSettings;", "procedure FinalizeSettings;", ""});
  // Searched for only after the insertion, because inserting into a vector may invalidate the
  // iterators taken before.
  auto initialization = std::find(expected.begin(), expected.end(), "initialization");
  // The six lines are initialization, its call, an empty line, finalization, its call and another
  // empty line. "end." stays, and 70 + 3 - 6 gives the 67 checked next.
  expected.erase(initialization, initialization + 6);
  ASSERT_EQ(expected.size(), 67u);
  EXPECT_EQ(expected[expected.size() - 2], "");  // the constructor block's empty line
  EXPECT_EQ(Generate(reader), expected);
}

TEST(SettingsCodeWriter, UnitNameFromFileName) {
  struct Case {
    const char* fileName;
    const char* firstLine;
  };
  // The unit name is what follows the last backslash, slash or colon, without its last extension.
  // The dot in the folder a.b must not cut the name, and x.y.pas loses only .pas, which leaves
  // x.y.
  const Case cases[] = {
      {"Unit2", "unit Unit2;"},
      {"C:\\a.b\\Unit2.pas", "unit Unit2;"},
      {"x.y.pas", "unit x.y;"},
      {"C:Unit3.pas", "unit Unit3;"},
      {"/home/me/src/Unit4.pas", "unit Unit4;"},
  };
  for (const Case& c : cases) {
    TScriptedReader reader({});
    EXPECT_EQ(Generate(reader, c.fileName).front(), c.firstLine) << c.fileName;
  }
}

TEST(SettingsCodeWriter, DeclaresTypesInReversePreOrderAndEachOnce) {
  // R links A and B; A links A1; B's link C is retargeted to A1, the way the editor shares.
  TScriptedReader reader(
      {"",
       {},
       {{"A", {}, {{"A1", {{"x", TPropType::ptInteger}}, {}}}}, {"B", {}, {{"C", {}, {}}}}}});
  reader.BuildStructure();
  TGroupType* a1 = reader.FindType("TA1Settings");
  // Retargeting the link leaves TCSettings without any link to it, while TA1Settings is now
  // reached twice, through A and through B.
  reader.FindType("TBSettings")->GroupLinks().GetElems(0)->SetGroupType(a1);

  const std::vector<std::string> lines = Generate(reader);
  std::vector<std::string> classes, constructors;
  for (const std::string& line : lines) {
    // The ending leaves out forward declarations, which end in "= class;".
    if (line.ends_with(" = class(TSettingsGroup)")) classes.push_back(line);
    // Only the headers in the implementation start at the first column, as the declarations inside
    // a class are indented. "constructor " is 12 characters long, so the type name runs from there
    // to the dot.
    if (line.starts_with("constructor T"))
      constructors.push_back(line.substr(12, line.find('.') - 12));
  }
  // Walking from the root meets TSettings, TASettings, TA1Settings and TBSettings, in that order.
  // Reversed, this gives the list below, in which TA1Settings appears once although two links lead
  // to it.
  EXPECT_EQ(classes,
            std::vector<std::string>(
                {"  TBSettings = class(TSettingsGroup)", "  TA1Settings = class(TSettingsGroup)",
                 "  TASettings = class(TSettingsGroup)", "  TSettings = class(TSettingsGroup)"}));
  // TA1Settings has no links, so there are no child groups to create and no constructor is written
  // for it.
  EXPECT_EQ(constructors, std::vector<std::string>({"TBSettings", "TASettings", "TSettings"}));
  EXPECT_FALSE(Contains(lines, "  TCSettings = class(TSettingsGroup)"));  // no longer reached
  EXPECT_TRUE(Contains(lines, "    fC: TA1Settings;"));
  // TBSettings declares a field of TA1Settings before that class: announced up front.
  EXPECT_EQ(Block(lines, "type", "  TBSettings = class(TSettingsGroup)"),
            std::vector<std::string>(
                {"type", "  TA1Settings = class;", "", "  TBSettings = class(TSettingsGroup)"}));
}

TEST(SettingsCodeWriter, NoForwardDeclarationWhenEveryTypeIsDeclaredBeforeUse) {
  // A and B share a type reached first through A: declared ahead of both users.
  TScriptedReader reader({"", {}, {{"A", {}, {}}, {"B", {}, {}}}});
  reader.BuildStructure();
  TGroupType* shared = reader.FindType("TASettings");
  // The second link of the root is B. From here on both links name TASettings, and TBSettings is
  // no longer reached.
  reader.FindType("TSettings")->GroupLinks().GetElems(1)->SetGroupType(shared);
  const std::vector<std::string> lines = Generate(reader);
  // The two expected lines are adjacent, which proves that no forward declaration stands between
  // them.
  EXPECT_EQ(Block(lines, "type", "  TASettings = class(TSettingsGroup)"),
            std::vector<std::string>({"type", "  TASettings = class(TSettingsGroup)"}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  TASettings = class(TSettingsGroup)"), 1);
  EXPECT_EQ(Block(lines, "  fA := TASettings.Create('A', Self);", "end;"),
            std::vector<std::string>({"  fA := TASettings.Create('A', Self);",
                                      "  fB := TASettings.Create('B', Self);", "end;"}));
}

TEST(SettingsCodeWriter, EmptyStructureAndNoStorageUses) {
  TScriptedReader reader({});
  // With no units to name, the implementation part must leave out its whole uses clause, as Pascal
  // does not allow an empty one.
  reader.uses = "";
  const std::vector<std::string> lines = Generate(reader);
  EXPECT_EQ(Block(lines, "type", "var"),
            std::vector<std::string>(
                {"type", "  TSettings = class(TSettingsGroup)", "  end;", "", "var"}));
  EXPECT_EQ(Block(lines, "implementation", "procedure InitializeSettings;"),
            std::vector<std::string>({"implementation", "", "procedure InitializeSettings;"}));
  // The comment with the class name heads a constructor, and a root without links has none.
  EXPECT_FALSE(Contains(lines, "{ TSettings }"));
}

TEST(SettingsCodeWriter, SectionsFollowWhatAGroupTypeHolds) {
  // Links only: public part, no published part. Settings only: neither public nor a
  // constructor.
  TScriptedReader reader(
      {"", {}, {{"Only Links", {}, {{"Leaf", {{"v", TPropType::ptWord}}, {}}}}}});
  // "Only Links" loses its blank wherever it becomes an identifier, as in TOnlyLinksSettings and
  // fOnlyLinks. The name passed to Create keeps the blank, because the storage finds the group by
  // its original name.
  const std::vector<std::string> lines = Generate(reader);
  EXPECT_EQ(
      Block(lines, "  TOnlyLinksSettings = class(TSettingsGroup)", "  end;"),
      std::vector<std::string>(
          {"  TOnlyLinksSettings = class(TSettingsGroup)", "  private", "    fLeaf: TLeafSettings;",
           "  public",
           "    constructor Create(const AName: string; const AParent: TSettingsGroup = nil);",
           "    property  Leaf: TLeafSettings read fLeaf;", "  end;"}));
  EXPECT_EQ(Block(lines, "  TLeafSettings = class(TSettingsGroup)", "  end;"),
            std::vector<std::string>({"  TLeafSettings = class(TSettingsGroup)", "  private",
                                      "    fv: Word;", "  published",
                                      "    property  v: Word read fv write fv;", "  end;"}));
  EXPECT_TRUE(Contains(lines, "  fOnlyLinks := TOnlyLinksSettings.Create('Only Links', Self);"));
  EXPECT_FALSE(Contains(lines, "{ TLeafSettings }"));
}

TEST(SettingsCodeWriter, LinesAreIndentedByTwosAndEmptyLinesCarryNoBlanks) {
  TScriptedReader reader(DemoSource());
  reader.autoInitialized = false;
  for (const std::string& line : Generate(reader)) {
    size_t blanks = line.find_first_not_of(' ');
    // npos means that the line is empty or holds nothing but blanks. Comparing it with "" lets the
    // first through and catches the second.
    if (blanks == std::string::npos) {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_TRUE(blanks == 0 || blanks == 2 || blanks == 4) << '"' << line << '"';
  }
  TSettingsCodeWriter writer;
  // The second argument counts levels of two blanks, so 2 gives four blanks. An empty text stays
  // empty even at level 3. Write needs no generator.
  writer.Write("", 3);
  writer.Write("x", 0);
  writer.Write("y", 2);
  EXPECT_EQ(writer.Lines().ToVector(), std::vector<std::string>({"", "x", "    y"}));
}

TEST(SettingsCodeWriter, ApostrophesInQuotedTextsAreDoubled) {
  // The second argument is the name handed to the root's Create. Its two apostrophes would each
  // end the Pascal literal early and turn the rest into code, so both must come out doubled.
  TScriptedReader reader({"", {}, {{"O'Brien's", {}, {}}}}, "it's');Halt;//");
  const std::vector<std::string> lines = Generate(reader);
  EXPECT_TRUE(Contains(lines, "  Settings := TSettings.Create('it''s'');Halt;//', nil);"));
  // The identifier drops the apostrophes and capitalizes the letter after each, so O'Brien's
  // becomes OBrienS, while the quoted name keeps its spelling.
  EXPECT_TRUE(Contains(lines, "  fOBrienS := TOBrienSSettings.Create('O''Brien''s', Self);"));
}

// Only a name that is a whole identifier needs the & sign. With a prefix, as in fType or
// TBeginSettings, the word is no longer reserved. Link names are capitalized (begin becomes
// &Begin), while setting names keep their case (&end).
TEST(SettingsCodeWriter, ReservedWordsAreEscapedWhereTheyStandAlone) {
  TScriptedReader reader({"",
                          {{"Type", TPropType::ptInteger}, {"end", TPropType::ptString}},
                          {{"begin", {}, {{"x", {}, {}}}}}});
  reader.BuildStructure();
  // This renames the global variable alone: the name passed to Create stays 'Demo'.
  reader.Structure()->SetName("Var");
  const std::vector<std::string> lines = Generate(reader);
  for (const char* line : {"    fBegin: TBeginSettings;", "    fType: Integer;",
                           "    fend: String;", "    property  &Begin: TBeginSettings read fBegin;",
                           "    property  &Type: Integer read fType write fType;",
                           "    property  &end: String read fend write fend;", "  &Var: TSettings;",
                           "  &Var := TSettings.Create('Demo', nil);", "  Storage.LoadAll( &Var );",
                           "  Storage.SaveAll( &Var );", "  &Var.Free;",
                           "  fBegin := TBeginSettings.Create('begin', Self);"})
    EXPECT_TRUE(Contains(lines, line)) << line;
}

TEST(SettingsCodeWriter, RefusesNamesThatAreNoIdentifiersAndWritesNothing) {
  TScriptedReader reader({"",
                          {{"my value", TPropType::ptString}, {"ok", TPropType::ptString}},
                          {{"2nd", {{"a-b", TPropType::ptInteger}, {"", TPropType::ptInteger}}, {}},
                           {"***", {}, {}}}});
  // The structure has to exist before its root can be renamed, and the writer refuses one that was
  // not built.
  reader.BuildStructure();
  reader.Structure()->SetName("Root Group");
  TSettingsCodeWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName("Unit2.pas");
  try {
    writer.Generate();
    FAIL() << "a unit with invalid names was written";
  } catch (const ESettingsCodeWriter& e) {
    // One exception gathers every bad name, the root's first and then those of the settings by
    // class, so the user can mend them in one go. The empty setting name is listed too, as ''.
    EXPECT_EQ(e.Message(),
              "The settings unit cannot be generated: 'Root Group' (the root group) is no Object "
              "Pascal identifier; 'my value' (setting in TSettings) is no Object Pascal "
              "identifier; 'a-b' (setting in T2ndSettings) is no Object Pascal identifier; '' "
              "(setting in T2ndSettings) is no Object Pascal identifier");
  }
  // The names are checked before the first line is written, so a refusal leaves no half unit
  // behind.
  EXPECT_EQ(writer.Lines().Count(), 0);

  // Names fixed (as the editor lets the user do), the same writer then succeeds.
  // Links are the writer's to name: 2nd and the empty name become Group2nd and Group.
  reader.Structure()->SetName("Settings");
  // Type 0 is the root's, and the indexes below follow the order in which the settings were given
  // above.
  TGroupType* root = reader.GetGroupTypes(0);
  root->Settings().GetElems(0)->SetName("MyValue");
  TGroupType* second = reader.FindType("T2ndSettings");
  second->Settings().GetElems(0)->SetName("AB");
  // A lone underscore is a valid Pascal identifier.
  second->Settings().GetElems(1)->SetName("_");
  EXPECT_NO_THROW(writer.Generate());
  EXPECT_EQ(writer.Lines()[0], "unit Unit2;");
  // 2nd begins with a digit and *** has no usable character, so both links get the word Group in
  // front. The type for *** would be TSettings, which the root already has, hence the 0 at its
  // end.
  for (const char* line : {"    property  Group2nd: T2ndSettings read fGroup2nd;",
                           "    property  Group: TSettings0 read fGroup;"})
    EXPECT_TRUE(Contains(writer.Lines().ToVector(), line)) << line;
}

TEST(SettingsCodeWriter, RefusesNamesThatClashWithinTheirClass) {
  // A key and a section of one name, as in an INI file with Pos= in [\] and a section Pos.
  TScriptedReader reader({"",
                          {{"Pos", TPropType::ptInteger},
                           {"caption", TPropType::ptString},
                           {"a b", TPropType::ptString},
                           {"Caption", TPropType::ptString},
                           {"Free", TPropType::ptBoolean}},
                          {{"Pos",
                            {{"X", TPropType::ptInteger},
                             {"fX", TPropType::ptInteger},
                             {"Create", TPropType::ptInteger},
                             {"Free", TPropType::ptInteger}},
                            {}}}});
  reader.BuildStructure();
  TSettingsCodeWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName("Unit2.pas");
  try {
    writer.Generate();
    FAIL() << "a unit with clashing names was written";
  } catch (const ESettingsCodeWriter& e) {
    // The link Pos and the field of X clash as well but are not listed, because the writer can
    // rename those itself. Settings are published under their own names, so a clash between them
    // has to go back to the user. The Free in TPosSettings is accepted, since the unit calls Free
    // on the root object only.
    EXPECT_EQ(e.Message(),
              "The settings unit cannot be generated: 'a b' (setting in TSettings) is no Object "
              "Pascal identifier; 'Caption' (setting in TSettings) is the same identifier as "
              "the setting caption (letter case does not count); 'Free' (setting in TSettings) "
              "would hide the method Free; 'Create' (setting in TPosSettings) would hide the "
              "constructor Create");
  }
  EXPECT_EQ(writer.Lines().Count(), 0);

  // The settings renamed, the unit is written: the link Pos and the field of X, which are
  // the writer's to name, give way to the settings Pos and fX; Free is no member of the
  // generated code in a class other than the root's.
  TGroupType* root = reader.GetGroupTypes(0);
  // Counting from 0, the settings changed here are 'a b', 'Caption' and 'Free'. The setting
  // 'caption' keeps its name, as it stands alone once 'Caption' has become Title.
  root->Settings().GetElems(2)->SetName("AB");
  root->Settings().GetElems(3)->SetName("Title");
  root->Settings().GetElems(4)->SetName("Freed");
  // Index 2 is Create, after X and fX.
  reader.FindType("TPosSettings")->Settings().GetElems(2)->SetName("Created");
  EXPECT_NO_THROW(writer.Generate());
  // The setting Pos keeps its name, so the link moves on to Pos1 with the field fPos1. In the same
  // way the setting fX pushes the field of X from fX to fX1, and its own field becomes ffX.
  for (const char* line : {"  fPos1 := TPosSettings.Create('Pos', Self);",
                           "    property  Pos1: TPosSettings read fPos1;",
                           "    property  Pos: Integer read fPos write fPos;",
                           "    property  X: Integer read fX1 write fX1;",
                           "    property  fX: Integer read ffX write ffX;"})
    EXPECT_TRUE(Contains(writer.Lines().ToVector(), line)) << line;
}

// Both refusals come from the same writer, which shows that a failed Generate leaves it usable for
// the next attempt.
TEST(SettingsCodeWriter, RefusesAnUnbuiltStructure) {
  TScriptedReader reader({});
  TSettingsCodeWriter writer;
  EXPECT_THROW(writer.Generate(), ESettingsCodeWriter);  // no generator
  writer.SetGenerator(&reader);
  EXPECT_THROW(writer.Generate(), ESettingsCodeWriter);  // never built
  EXPECT_EQ(writer.Lines().Count(), 0);
}

TEST(SettingsCodeWriter, RefusesListSettingsNamingEachOne) {
  TScriptedReader reader(
      {"", {{"File", TPropType::ptString}}, {{"Recent", {{"Size", TPropType::ptInteger}}, {}}}});
  reader.BuildStructure();
  reader.FindType("TSettings")->Settings().GetElems(0)->SetList({"a"});
  // An empty list still makes this a list setting, so what counts is that a list was set and not
  // how many items it has.
  reader.FindType("TRecentSettings")->Settings().GetElems(0)->SetList({});
  TSettingsCodeWriter writer;
  writer.SetGenerator(&reader);
  try {
    writer.Generate();
    ADD_FAILURE() << "no error";
  } catch (const ESettingsCodeWriter& error) {
    // Both settings are named in one message, each with the class it belongs to, although they sit
    // in different groups.
    EXPECT_EQ(error.Message(),
              "The settings unit cannot be generated: 'File' (setting in TSettings) is a list "
              "setting, which the Object Pascal runtime has not: split it into its numbered "
              "settings, or generate a C++ header; 'Size' (setting in TRecentSettings) is a "
              "list setting, which the Object Pascal runtime has not: split it into its "
              "numbered settings, or generate a C++ header");
  }
  EXPECT_EQ(writer.Lines().Count(), 0);
}
