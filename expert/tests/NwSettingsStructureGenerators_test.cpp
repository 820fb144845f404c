/*
 * Runs the INI, registry and XML structure readers on bundled, temporary and typed sources and
 * compares the group types they build with expected text. A structural test constructs a reader,
 * calls BuildStructure and flattens the result with Describe, so that names, paths, value types
 * and order are checked in one comparison. The root's path and the storage code come from the
 * constructor's argument and can be asked for before a build. Tests that import registry keys
 * first set up a temporary registry, and the worked examples on files and keys compare the source
 * before and after to show that reading changes nothing.
 */
#include "NwSettingsStructureGenerators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SeparatorScope.h"
#include "TempRegistry.h"
#include "nw/MyXML.h"
#include "nw/platform/RegText.h"

namespace nw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const std::string kData = NW_TEST_DATA;

// Every group type of the built structure, in creation order, as one line:
// "TName | link[path]->TType ... | setting:Type ...".
std::vector<std::string> Describe(TStructureGenerator& generator) {
  std::vector<std::string> lines;
  // Creation order goes level by level: the groups directly under the root come before their own
  // sub-groups, so a new group near the root shifts the lines after it in the expected lists.
  for (int i = 0; i < generator.GroupTypeCount(); ++i) {
    TGroupType* type = generator.GetGroupTypes(i);
    std::string line = type->Name() + " |";
    for (int k = 0; k < type->GroupLinks().Count(); ++k) {
      TGroupLink* link = type->GroupLinks().GetElems(k);
      // The name is the identifier made for the link and the bracketed path is the spelling in the
      // source, so a section [main window] shows as "MainWindow[main window]".
      line += " " + link->Name() + "[" + link->Path() + "]->" + link->GroupType()->Name();
    }
    // Both bars are written even when nothing stands between them, so a group without links and
    // settings reads "TSettings | |".
    line += " |";
    for (int k = 0; k < type->Settings().Count(); ++k) {
      TSetting* setting = type->Settings().GetElems(k);
      line += " " + setting->Name() + ":" + GetTypeName(setting->PropType());
    }
    lines.push_back(line);
  }
  return lines;
}

// A fresh temporary folder, removed with its contents at the end of the test.
class TTempFolder {
 public:
  // mkdtemp replaces the X's in the buffer it is given, hence the writable local string. It
  // returns a pointer into that buffer, which path_ copies before the local goes away.
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nwgen-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    // With an error code remove_all reports a failure instead of throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Writes `contents` to the file `name` in the folder and returns its full name.
  std::string Write(const std::string& name, const std::string& contents) const {
    std::string file = path_ + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and a reader can open it at once. Binary mode keeps the line ends as given.
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Reads the bytes unchanged, so that comparing two results shows any difference in the file. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- value types ------------------------------------------------------------------------

TEST(PropTypeFromText, GuessesFromDigitsAndTheLocaleSeparator) {
  // One text with the decimal separator in force while it is read. The same text may change type
  // with the separator: "12,5" is a Double under ',' and a String under '.'.
  struct Row {
    char separator;
    const char* text;
    TPropType expected;
  };
  // These sit on the two sides of the length limit: "1." and 398 digits make 400 characters, still
  // a Double, and one digit more makes 401, a String.
  const std::string longest = "1." + std::string(398, '5'), tooLong = longest + "5";
  // The comma form has 1 + 400 = 401 characters, one too many. The zeros form has 399 zeros and a
  // 7: leading zeros do not count towards the range, so it is the Integer 7 despite its length.
  const std::string tooLongComma = "," + std::string(400, '5'), zeros = std::string(399, '0') + "7";
  // The rows keep pointers into the strings above, which therefore have to outlive the table.
  // Digits with at most one separator make a number; a sign, a blank or an exponent makes the text
  // a String.
  const Row rows[] = {
      {'.', "", TPropType::ptString},
      {'.', "0", TPropType::ptInteger},
      {'.', "42", TPropType::ptInteger},
      {'.', "007", TPropType::ptInteger},
      {'.', "0.75", TPropType::ptDouble},
      {'.', "5.", TPropType::ptDouble},
      {'.', ".5", TPropType::ptDouble},
      {'.', ".", TPropType::ptString},
      {'.', "1.2.3", TPropType::ptString},
      {'.', "-5", TPropType::ptString},
      {'.', "+5", TPropType::ptString},
      {'.', " 5", TPropType::ptString},
      {'.', "1E5", TPropType::ptString},
      {'.', "$FF", TPropType::ptString},
      {'.', "True", TPropType::ptString},
      {'.', "12,5", TPropType::ptString},
      {'.', "5 ", TPropType::ptString},
      {',', "12,5", TPropType::ptDouble},
      {',', "0.75", TPropType::ptString},
      {',', ",", TPropType::ptString},
      {',', "1,2,3", TPropType::ptString},
      {',', "42", TPropType::ptInteger},
      // Beyond 32 bits Int64, beyond 64 bits no number type holds the text.
      {'.', "2147483647", TPropType::ptInteger},
      {'.', "002147483647", TPropType::ptInteger},
      {'.', "2147483648", TPropType::ptInt64},
      {'.', "4294967295", TPropType::ptInt64},
      {'.', "99999999999", TPropType::ptInt64},
      {'.', "9223372036854775807", TPropType::ptInt64},
      {'.', "9223372036854775808", TPropType::ptString},
      {'.', "99999999999999999999999", TPropType::ptString},
      // A decimal is a Double only as long as a float's read takes it (400 characters).
      {'.', "0.5000000000", TPropType::ptDouble},
      {'.', longest.c_str(), TPropType::ptDouble},
      {'.', tooLong.c_str(), TPropType::ptString},
      {',', tooLongComma.c_str(), TPropType::ptString},
      {'.', zeros.c_str(), TPropType::ptInteger},
  };
  for (const Row& row : rows) {
    // Set inside the loop, so that each text is read under its own row's separator, whatever the
    // locale of the machine.
    nw::testing::TSeparatorScope separator(row.separator);
    EXPECT_EQ(PropTypeFromText(row.text), row.expected)
        << "'" << row.text << "' under '" << row.separator << "'";
  }
}

// The kind of value held decides and its text is not examined: a variant holding the string "42"
// is a String, where PropTypeFromText gives Integer for the same characters.
TEST(PropTypeFromValue, TypesByTheValueKindNotItsText) {
  EXPECT_EQ(PropTypeFromValue(TVariant("42")), TPropType::ptString);
  EXPECT_EQ(PropTypeFromValue(TVariant("")), TPropType::ptString);
  EXPECT_EQ(PropTypeFromValue(TVariant(int32_t(42))), TPropType::ptInteger);
  EXPECT_EQ(PropTypeFromValue(TVariant(0.5)), TPropType::ptDouble);
  EXPECT_EQ(PropTypeFromValue(TVariant(u"w")), TPropType::ptWideString);
}

// ---- INI --------------------------------------------------------------------------------

TEST(IniStructureGenerator, WorkedExample) {
  // Fixes the separator so that the Double expected for Ratio does not depend on the locale the
  // tests run under.
  nw::testing::TSeparatorScope separator('.');
  const std::string file = kData + "/Demo.ini";
  // Read before the reader exists, so that a write by its constructor would show as well as one by
  // the build.
  const std::string before = ReadAll(file);
  TIniStructureGenerator reader(file);
  reader.BuildStructure();
  // The root's name is "Settings" and gives the type name TSettings; its path comes from the file
  // name. The two are independent.
  EXPECT_EQ(reader.Structure()->Name(), "Settings");
  EXPECT_EQ(reader.Structure()->Path(), "Demo");
  EXPECT_THAT(
      Describe(reader),
      ElementsAre("TSettings | Recent[Recent]->TRecentSettings Window[Window]->TWindowSettings"
                  " | Title:String",
                  "TRecentSettings | | File1:String",
                  "TWindowSettings | Toolbar[Toolbar]->TToolbarSettings"
                  " | Left:Integer Top:String Ratio:Double",
                  "TToolbarSettings | | Visible:Integer Caption:String"));
  EXPECT_EQ(reader.StorageClass(), "TIniSettingsStorage");
  EXPECT_EQ(reader.StorageUses(), "NwSettingsIni");
  EXPECT_EQ(reader.StorageConstructionCode(), "TIniSettingsStorage.Create('" + file + "')");
  EXPECT_EQ(ReadAll(file), before);
}

// Comment lines directly above a key are joined with line breaks; the marker and one blank after
// it are dropped. So ";   indented", with three blanks, keeps two, and "#at" loses just its
// marker. A blank line between comment and key cuts the connection, as for Height, and a
// description does not carry on to the next key, as Plain shows.
TEST(IniStructureGenerator, CommentLinesAboveAKeyAreItsDescription) {
  TTempFolder folder;
  const std::string file = folder.Write("app.ini",
                                        "; the file's own note, far from any key\n"
                                        "\n"
                                        "[\\]\n"
                                        "; The window's title.\n"
                                        "Title=Demo\n"
                                        "Plain=1\n"
                                        "[Window]\n"
                                        "# Width in pixels,\n"
                                        "#at start-up \"quoted\" */ too\n"
                                        "  ;   indented\n"
                                        "Width=640\n"
                                        "; separated by a blank line\n"
                                        "\n"
                                        "Height=480\n"
                                        "; Recent files.\n"
                                        "File1=a\n"
                                        "File2=b\n");
  TIniStructureGenerator reader(file);
  reader.BuildStructure();
  // Turns File1 and File2 into the one list setting File, which has to keep the description that
  // stood above File1.
  MakeListSettings(reader);
  std::vector<std::string> described;
  // Flattens the settings of all group types to "Name=Description"; nothing after the equals sign
  // means that the key has no description.
  for (int i = 0; i < reader.GroupTypeCount(); ++i) {
    const TSettings& settings = reader.GetGroupTypes(i)->Settings();
    for (int k = 0; k < settings.Count(); ++k)
      described.push_back(settings.GetElems(k)->Name() + "=" + settings.GetElems(k)->Description());
  }
  EXPECT_THAT(described,
              ElementsAre("Title=The window's title.", "Plain=",
                          "Width=Width in pixels,\nat start-up \"quoted\" */ too\n  indented",
                          "Height=", "File=Recent files."));
}

// Nothing is built here, so the file need not exist. The backslashes are doubled for C++ alone: a
// Pascal string takes them literally, and the generated code holds single ones.
TEST(IniStructureGenerator, StorageCodeNamesTheFileAsGiven) {
  TIniStructureGenerator reader("C:\\Data\\Demo.ini");
  EXPECT_EQ(reader.StorageConstructionCode(), "TIniSettingsStorage.Create('C:\\Data\\Demo.ini')");
  EXPECT_EQ(reader.GetFileName(), "C:\\Data\\Demo.ini");
}

// Slash, backslash and the colon of a drive each end the directory part on any platform, and just
// the last extension is cut: "my.app.ini" gives "my.app", and "D:settings.ini" gives "settings".
TEST(IniStructureGenerator, RootPathIsTheFileNameWithoutDirectoryAndExtension) {
  const std::pair<const char*, const char*> rows[] = {
      {"C:\\Projects\\Demo\\Demo.ini", "Demo"}, {"my.app.ini", "my.app"},       {"Demo", "Demo"},
      {"/home/user/.config/demo.ini", "demo"},  {"D:settings.ini", "settings"},
  };
  for (const auto& [file, root] : rows)
    EXPECT_EQ(TIniStructureGenerator(file).Structure()->Path(), root) << file;
}

TEST(IniStructureGenerator, SectionLayouts) {
  // A layout of sections and the full description expected for it. `name` says which rule the row
  // shows and is printed when it fails.
  struct Row {
    const char* name;
    const char* ini;
    std::vector<std::string> expected;
  };
  // A sub-section creates its missing parents: [Main\A] alone gives Main with a link to A. Path
  // components are matched without case and keep the spelling met first, so [main] and [Main]
  // share one group with the path "main". Links are sorted by their lower-case names, which puts
  // _Hidden before Alpha: '_' is 95 and 'a' is 97, though 'A' is 65. Components are compared
  // whole, so AB is not below A. A path with an empty component, such as a leading backslash or
  // two in a row, gives no group.
  const Row rows[] = {
      {"sub-sections without their parent",
       "[Main\\A]\nx=1\n[Main\\B]\ny=2\n",
       {"TSettings | Main[Main]->TMainSettings |",
        "TMainSettings | A[A]->TASettings B[B]->TBSettings |", "TASettings | | x:Integer",
        "TBSettings | | y:Integer"}},
      {"sections differing in case are one link, spelt as met first",
       "[main]\na=1\n[Main]\nb=2\n",
       {"TSettings | Main[main]->TMainSettings |", "TMainSettings | | a:Integer b:Integer"}},
      {"sub-sections are matched without case, as the storage finds them",
       "[Window]\nLeft=1\n[WINDOW\\Toolbar]\nVisible=1\n",
       {"TSettings | Window[Window]->TWindowSettings |",
        "TWindowSettings | Toolbar[Toolbar]->TToolbarSettings | Left:Integer",
        "TToolbarSettings | | Visible:Integer"}},
      {"spellings that differ in case gather at every level, in lower-case order",
       "[Tools\\Grid]\n[TOOLS\\grid\\Lines]\nw=1\n[tools\\Alpha]\n[Tools\\_Hidden]\n",
       {"TSettings | Tools[Tools]->TToolsSettings |",
        "TToolsSettings | _Hidden[_Hidden]->T_HiddenSettings Alpha[Alpha]->TAlphaSettings"
        " Grid[Grid]->TGridSettings |",
        "T_HiddenSettings | |", "TAlphaSettings | |",
        "TGridSettings | Lines[Lines]->TLinesSettings |", "TLinesSettings | | w:Integer"}},
      {"only whole path components are below a level",
       "[A\\B]\n[AB\\C]\n[A\\\\D]\n[A]\n",
       {"TSettings | A[A]->TASettings AB[AB]->TABSettings |", "TASettings | B[B]->TBSettings |",
        "TABSettings | C[C]->TCSettings |", "TBSettings | |", "TCSettings | |"}},
      {"a section beginning with a backslash gives no link",
       "[\\Extra]\nx=1\n[\\]\nTitle=t\n",
       {"TSettings | | Title:String"}},
      {"keys keep their blanks, links become identifiers",
       "[main window]\nlast used file=a b\n",
       {"TSettings | MainWindow[main window]->TMainWindowSettings |",
        "TMainWindowSettings | | last used file:String"}},
      {"links come in alphabetical order",
       "[Zeta]\n[alpha]\n[Beta]\n",
       {"TSettings | Alpha[alpha]->TAlphaSettings Beta[Beta]->TBetaSettings"
        " Zeta[Zeta]->TZetaSettings |",
        "TAlphaSettings | |", "TBetaSettings | |", "TZetaSettings | |"}},
      {"long names alike in their first 16 letters, in lower-case order",
       "[Recent files list B]\n[recent files list a]\n[Recent files list]\n[Recent files lis]\n",
       {"TSettings | RecentFilesLis[Recent files lis]->TRecentFilesLisSettings"
        " RecentFilesList[Recent files list]->TRecentFilesListSettings"
        " RecentFilesListA[recent files list a]->TRecentFilesListASettings"
        " RecentFilesListB[Recent files list B]->TRecentFilesListBSettings |",
        "TRecentFilesLisSettings | |", "TRecentFilesListSettings | |",
        "TRecentFilesListASettings | |", "TRecentFilesListBSettings | |"}},
      {"values the INI storage writes for other kinds",
       "[\\]\nFlag=1\nBig=9223372036854775807\nNegative=-3\nWhole=2\nTiny=1E-300\n",
       {"TSettings | | Flag:Integer Big:Int64 Negative:String Whole:Integer Tiny:String"}},
      {"no INI at all", "not an ini file\n\0\xff", {"TSettings | |"}},
  };
  nw::testing::TSeparatorScope separator('.');
  TTempFolder folder;
  for (const Row& row : rows) {
    // Every row overwrites the same file before its reader is constructed, and a new reader per
    // row keeps groups of one layout out of the next.
    TIniStructureGenerator reader(folder.Write("case.ini", row.ini));
    reader.BuildStructure();
    EXPECT_THAT(Describe(reader), ElementsAreArray(row.expected)) << row.name;
  }
}

// A section whose path holds a group without a name cannot be a group: its settings are
// left out, and the build says so, section by section, in file order. Every other section
// stays, the root's "\\" and a group named by a blank among them; a rebuild starts afresh.
TEST(IniStructureGenerator, SectionsWithAnEmptyGroupNameAreLeftOutWithANotice) {
  TTempFolder folder;
  const std::string file = folder.Write(
      "gaps.ini",
      "[\\]\nr=1\n[A\\]\nx=1\n[A\\\\B]\ny=2\n[\\A]\nz=3\n[   ]\nw=4\n[C\\ \\D]\nv=5\n[A\\\\]\n"
      "[C\\D]\nu=6\n");
  TIniStructureGenerator reader(file);
  reader.BuildStructure();
  // The group named by a blank has no letters for an identifier, so its link name is empty and its
  // type would be TSettings. The root has that name already, which makes it TSettings0; in the
  // same way the second D becomes TDSettings0.
  EXPECT_THAT(Describe(reader),
              ElementsAre("TSettings | C[C]->TCSettings | r:Integer",
                          "TCSettings | [ ]->TSettings0 D[D]->TDSettings |",
                          "TSettings0 | D[D]->TDSettings0 |", "TDSettings | | u:Integer",
                          "TDSettings0 | | v:Integer"));
  const auto notice = [](const std::string& section) {
    return "The section [" + section + "] is left out: its path has a group without a name";
  };
  // The section of three blanks is reported with an empty name. The list follows the file, not the
  // sorted order of the links.
  EXPECT_THAT(reader.Notices(), ElementsAre(notice("A\\"), notice("A\\\\B"), notice("\\A"),
                                            notice(""), notice("A\\\\")));
  // The temporary stream closes the shortened file before the build below reads it. The same
  // reader is used again on purpose: notices kept from the first build would show here.
  std::ofstream(file, std::ios::trunc) << "[\\]\nr=1\n";
  reader.BuildStructure();
  EXPECT_THAT(reader.Notices(), ElementsAre());
}

// For an INI source a missing file is no error: the build gives an empty root, and the path and
// storage code still follow from the name.
TEST(IniStructureGenerator, MissingFileGivesTheRootAloneAndCreatesNothing) {
  TTempFolder folder;
  const std::string file = folder.Path() + "/Missing.ini";
  TIniStructureGenerator reader(file);
  reader.BuildStructure();
  EXPECT_THAT(Describe(reader), ElementsAre("TSettings | |"));
  EXPECT_EQ(reader.Structure()->Path(), "Missing");
  EXPECT_EQ(reader.StorageConstructionCode(), "TIniSettingsStorage.Create('" + file + "')");
  // Checks the whole folder, so a file created under any name would be noticed, not just
  // Missing.ini.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// A section path "L\L\...\L" of `levels` components.
std::string NestedSection(int levels) {
  // Starts with one component and adds levels - 1 more, so 3 gives "L\L\L". `levels` is expected
  // to be at least 1.
  std::string path = "L";
  for (int i = 1; i < levels; ++i) path += "\\L";
  return path;
}

// Tests the limit from both sides: a section of exactly kMaxGroupDepth components builds, and one
// component more is refused.
TEST(IniStructureGenerator, NestingIsFollowedToTheDepthLimitAndRefusedBeyond) {
  TTempFolder folder;
  const std::string deepest =
      folder.Write("deepest.ini", "[" + NestedSection(kMaxGroupDepth) + "]\nx=1\n");
  TIniStructureGenerator reader(deepest);
  reader.BuildStructure();
  // The root is a group type too but is not counted as a level, so 512 levels give 513 types.
  EXPECT_EQ(reader.GroupTypeCount(), kMaxGroupDepth + 1);
  const std::string tooDeep =
      folder.Write("deep.ini", "[" + NestedSection(kMaxGroupDepth + 1) + "]\n");
  // Constructed outside the try block: the refusal is expected from BuildStructure, when the
  // sections are read, and not from the constructor. The section holds no key, so its path alone
  // is enough to be refused.
  TIniStructureGenerator refused(tooDeep);
  try {
    refused.BuildStructure();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    // The message begins with the full file name; for typed XML, which has no file, it begins with
    // "The XML text" instead.
    EXPECT_EQ(e.Message(), tooDeep + " nests groups deeper than 512 levels");
  }
}

// ---- registry ---------------------------------------------------------------------------

// The root keys that a typed key text accepts, as the messages list them.
constexpr const char* kRootKeyForms =
    "HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, "
    "HKEY_CURRENT_CONFIG, HKEY_DYN_DATA or HKCR, HKCU, HKLM, HKU, HKCC";

TEST(RegStructureGenerator, KeyTexts) {
  // The parts a key text is split into. `currentPath` is what follows the root key, with its
  // leading backslash; the last backslash in it separates `storagePath` from `rootPath`.
  struct Row {
    const char* keyText;
    TRootKey root;
    const char* currentPath;
    const char* storagePath;
    const char* rootPath;
  };
  // For "\Software\Demo\Settings" the cut gives "\Software\Demo" and "Settings". With a single
  // component nothing stands before the last backslash, so the storage path is empty; with a
  // trailing backslash nothing follows it, so the root path is empty.
  const Row rows[] = {
      {"HKEY_CURRENT_USER\\Software\\Demo\\Settings", HKEY_CURRENT_USER,
       "\\Software\\Demo\\Settings", "\\Software\\Demo", "Settings"},
      {"HKEY_LOCAL_MACHINE\\Software", HKEY_LOCAL_MACHINE, "\\Software", "", "Software"},
      {"HKEY_CURRENT_USER\\Software\\Demo\\", HKEY_CURRENT_USER, "\\Software\\Demo\\",
       "\\Software\\Demo", ""},
      {"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER, "\\", "", ""},
      {"HKEY_CLASSES_ROOT\\a", HKEY_CLASSES_ROOT, "\\a", "", "a"},
      {"HKEY_USERS\\a", HKEY_USERS, "\\a", "", "a"},
      {"HKEY_PERFORMANCE_DATA\\a", HKEY_PERFORMANCE_DATA, "\\a", "", "a"},
      {"HKEY_CURRENT_CONFIG\\a", HKEY_CURRENT_CONFIG, "\\a", "", "a"},
      {"HKEY_DYN_DATA\\a", HKEY_DYN_DATA, "\\a", "", "a"},
      // The abbreviations of the Windows tools, the root key's full name in the unit.
      {"HKCR\\a", HKEY_CLASSES_ROOT, "\\a", "", "a"},
      {"HKCU\\Software\\Demo\\Settings", HKEY_CURRENT_USER, "\\Software\\Demo\\Settings",
       "\\Software\\Demo", "Settings"},
      {"HKLM\\Software", HKEY_LOCAL_MACHINE, "\\Software", "", "Software"},
      {"HKU\\a", HKEY_USERS, "\\a", "", "a"},
      {"HKCC\\a", HKEY_CURRENT_CONFIG, "\\a", "", "a"},
  };
  for (const Row& row : rows) {
    TRegStructureGenerator reader(row.keyText);
    EXPECT_EQ(reader.GetRootKey(), row.root) << row.keyText;
    EXPECT_EQ(reader.GetCurrentPath(), row.currentPath) << row.keyText;
    EXPECT_EQ(reader.GetStoragePath(), row.storagePath) << row.keyText;
    EXPECT_EQ(reader.Structure()->Path(), row.rootPath) << row.keyText;
    // An abbreviation has to come back as the full name: HKCU gives HKEY_CURRENT_USER, the form
    // that the generated storage code uses.
    EXPECT_EQ(reader.GetRootKeyName(), RootKeyName(row.root)) << row.keyText;
  }
}

TEST(RegStructureGenerator, RefusedKeyTexts) {
  // The ending shared by all the messages. It lists the accepted root keys, so a change to that
  // set has to be made in kRootKeyForms too.
  const std::string form = "a key begins with a root key (" + std::string(kRootKeyForms) +
                           "), then \\ and the path, such as HKEY_CURRENT_USER\\Software\\Demo";
  auto noRoot = [&](const std::string& keyText) {
    return "The registry key '" + keyText + "' has no root key: " + form;
  };
  // Root keys are matched with their case, so "hkcu" is refused. The backslash after the root key
  // is required: "HKEY_CURRENT_USER" alone fails, while the same text with a backslash is accepted
  // and means the whole hive. HKPD is no accepted abbreviation, although HKEY_PERFORMANCE_DATA is
  // accepted in full.
  const std::pair<std::string, std::string> rows[] = {
      {"", "No registry key was given: " + form},
      {"HKEY_CURRENT_USER", noRoot("HKEY_CURRENT_USER")},
      {"HKCU", noRoot("HKCU")},
      {"hkey_current_user\\Software", noRoot("hkey_current_user\\Software")},
      {"hkcu\\Software", noRoot("hkcu\\Software")},
      {"HKPD\\Software", noRoot("HKPD\\Software")},
      {"\\Software", noRoot("\\Software")},
  };
  for (const auto& [keyText, message] : rows) {
    try {
      // The constructor itself has to throw, so that no reader exists for a key text that cannot
      // be split.
      TRegStructureGenerator reader(keyText);
      ADD_FAILURE() << "no failure for '" << keyText << "'";
    } catch (const ERegStructureGenerator& e) {
      EXPECT_EQ(e.Message(), message) << keyText;
    }
  }
}

TEST(RegStructureGenerator, WorkedExampleFromARegFile) {
  // Has to come before the import, so that the keys go into the temporary registry and not into
  // the one in use outside the test.
  test::TTempRegistry store;
  ImportRegFile(kData + "/Demo.reg");
  // Exports the whole hive and not just the key that is read, so that a change made anywhere in it
  // would show in the comparison at the end.
  const std::string before = ExportRegText(HKEY_CURRENT_USER, "\\");
  TRegStructureGenerator reader("HKEY_CURRENT_USER\\Software\\Demo\\Settings");
  reader.BuildStructure();
  EXPECT_EQ(reader.Structure()->Path(), "Settings");
  EXPECT_THAT(Describe(reader), ElementsAre("TSettings | Window[Window]->TWindowSettings"
                                            " | Caption:String Count:Integer Ratio:Unknown",
                                            "TWindowSettings | | Left:Integer"));
  // The storage opens the parent key, because the root group's path, "Settings", is the last
  // component. Naming the full key here would make that component count twice.
  EXPECT_EQ(reader.StorageConstructionCode(),
            "TRegSettingsStorage.Create(HKEY_CURRENT_USER, '\\Software\\Demo')");
  EXPECT_EQ(reader.StorageClass(), "TRegSettingsStorage");
  EXPECT_EQ(reader.StorageUses(), "NwSettingsReg, Windows");
  EXPECT_EQ(reader.GetCurrentPath(), "\\Software\\Demo\\Settings");
  EXPECT_EQ(ExportRegText(HKEY_CURRENT_USER, "\\"), before);
}

TEST(RegStructureGenerator, ValueKindsAndTheDefaultValue) {
  test::TTempRegistry store;
  // The line with @ is the key's default value, which becomes a setting with an empty name, hence
  // " :String" below. The hex(2), hex(7) and hex(b) kinds all give Unknown, even the 64-bit
  // number; a plain string gives String. The settings keep the order of the import.
  ImportRegText(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Kinds]\n@=\"default\"\n\"Path\"=hex(2):25,41,25,00\n"
      "\"List\"=hex(7):61,00,00\n\"Big\"=hex(b):01,00,00,00,00,00,00,00\n\"Text\"=\"t\"\n");
  TRegStructureGenerator reader("HKEY_CURRENT_USER\\Kinds");
  reader.BuildStructure();
  EXPECT_THAT(
      Describe(reader),
      ElementsAre("TSettings | | :String Path:Unknown List:Unknown Big:Unknown Text:String"));
}

TEST(RegStructureGenerator, BareRootKeyReadsTheWholeHive) {
  test::TTempRegistry store;
  // The key under HKEY_LOCAL_MACHINE is there to be left out: just the hive named in the key text
  // may appear in the result.
  ImportRegText(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Alpha\\Inner]\n\"x\"=dword:00000001\n\n"
      "[HKEY_CURRENT_USER\\Beta]\n\"y\"=\"b\"\n\n[HKEY_LOCAL_MACHINE\\Other]\n\"z\"=\"c\"\n");
  TRegStructureGenerator reader("HKEY_CURRENT_USER\\");
  reader.BuildStructure();
  EXPECT_THAT(Describe(reader),
              ElementsAre("TSettings | Alpha[Alpha]->TAlphaSettings Beta[Beta]->TBetaSettings |",
                          "TAlphaSettings | Inner[Inner]->TInnerSettings |",
                          "TBetaSettings | | y:String", "TInnerSettings | | x:Integer"));
  // The key text has only the root's backslash, so the path before it is empty and the storage
  // starts at the hive itself.
  EXPECT_EQ(reader.StorageConstructionCode(), "TRegSettingsStorage.Create(HKEY_CURRENT_USER, '')");
  // A second build reads the same hive again.
  reader.BuildStructure();
  // The build starts from an empty structure: adding to the first result would leave more than
  // these four types.
  EXPECT_EQ(Describe(reader).size(), 4u);
}

TEST(RegStructureGenerator, MissingKeyGivesTheRootAloneAndCreatesNothing) {
  test::TTempRegistry store;
  // Creates Software alone, so that two levels of the key asked for, Missing and Settings, do not
  // exist.
  ImportRegText("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n");
  TRegStructureGenerator reader("HKEY_CURRENT_USER\\Software\\Missing\\Settings");
  reader.BuildStructure();
  EXPECT_THAT(Describe(reader), ElementsAre("TSettings | |"));
  TRegistry registry;
  // Asks for the upper of the two absent keys: as long as it does not exist, the Settings key
  // below it cannot have been created either.
  EXPECT_FALSE(registry.KeyExists("\\Software\\Missing"));
}

// ---- XML --------------------------------------------------------------------------------

const std::vector<std::string> kXmlWorkedExample = {
    "TSettings | Window[Window]->TWindowSettings Recent[Recent]->TRecentSettings"
    " | Width:String Title:String",
    "TWindowSettings | | Left:String", "TRecentSettings | |"};

TEST(XMLStructureGenerator, WorkedExampleFromAFile) {
  const std::string file = kData + "/Demo.xml";
  const std::string before = ReadAll(file);
  // `true` says that the first argument is a file name; with `false` it is the XML text itself.
  TXMLStructureGenerator reader(file, true);
  reader.BuildStructure();
  // The root's path is the name of the document's element, Config, and not the name of the file as
  // for an INI source.
  EXPECT_EQ(reader.Structure()->Path(), "Config");
  EXPECT_THAT(Describe(reader), ElementsAreArray(kXmlWorkedExample));
  EXPECT_EQ(reader.StorageConstructionCode(),
            "TXMLSettingsStorage.Create(NewXMLDocument, '" + file + "')");
  EXPECT_EQ(reader.StorageClass(), "TXMLSettingsStorage");
  EXPECT_EQ(reader.StorageUses(), "NwSettingsMyXML, MyXML");
  EXPECT_EQ(ReadAll(file), before);
}

TEST(XMLStructureGenerator, WorkedExampleTypedOnOneLine) {
  // Gives the same structure as the bundled file, so both tests share one expected list. Width is
  // a String in spite of its digits, because an attribute's type is not guessed from its text.
  TXMLStructureGenerator reader(
      "<Config Width=\"640\" Title=\"A&amp;B\"><Window Left=\"10\"/><Recent/></Config>", false);
  reader.BuildStructure();
  EXPECT_EQ(reader.Structure()->Path(), "Config");
  EXPECT_THAT(Describe(reader), ElementsAreArray(kXmlWorkedExample));
  // There is no file to name for typed XML, so the file argument of the storage is left empty.
  EXPECT_EQ(reader.StorageConstructionCode(), "TXMLSettingsStorage.Create(NewXMLDocument, '')");
}

TEST(XMLStructureGenerator, Shapes) {
  // Elements with the same name get a link and a type each, but a group is read by its path, which
  // finds the last of them. So the two Items both show b and not a, and the first A shows z and
  // has neither x nor the group S. An element name such as main-window becomes an identifier for
  // the link, while attribute names stay as they are.
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"<Root/>", {"TSettings | |"}},
      {"<List><Item a=\"1\"/><Item b=\"2\"/></List>",
       {"TSettings | Item[Item]->TItemSettings Item[Item]->TItemSettings0 |",
        "TItemSettings | | b:String", "TItemSettings0 | | b:String"}},
      {"<R><A x=\"1\"><S/></A><B y=\"2\"/><A z=\"3\"/></R>",  // each A reaches the last A
       {"TSettings | A[A]->TASettings B[B]->TBSettings A[A]->TASettings0 |",
        "TASettings | | z:String", "TBSettings | | y:String", "TASettings0 | | z:String"}},
      {"<R my-value=\"42\"><main-window/></R>",
       {"TSettings | MainWindow[main-window]->TMainWindowSettings | my-value:String",
        "TMainWindowSettings | |"}},
  };
  for (const auto& [xml, expected] : rows) {
    TXMLStructureGenerator reader(xml, false);
    reader.BuildStructure();
    EXPECT_THAT(Describe(reader), ElementsAreArray(expected)) << xml;
  }
}

TEST(XMLStructureGenerator, NestingIsFollowedToTheDepthLimitAndRefusedBeyond) {
  // Builds `levels` elements inside the root, one within the other. The root is extra, as in the
  // INI test, so nested(2) is "<root><e><e></e></e></root>".
  auto nested = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<e>";
      close = "</e>" + close;
    }
    return "<root>" + open + close + "</root>";
  };
  TXMLStructureGenerator deepest(nested(kMaxGroupDepth), false);
  deepest.BuildStructure();
  // The root adds one to the levels here as well: 512 nested elements give 513 types.
  EXPECT_EQ(deepest.GroupTypeCount(), kMaxGroupDepth + 1);
  // Stands outside the try block, because the text is well-formed and has to parse; the depth is
  // refused by the build.
  TXMLStructureGenerator refused(nested(kMaxGroupDepth + 1), false);
  try {
    refused.BuildStructure();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The XML text nests groups deeper than 512 levels");
  }
}

TEST(XMLStructureGenerator, TextThatIsNoXMLFails) {
  // The text with a line break inside the tag fails here because it is typed; the same XML in a
  // file is accepted, as the next test shows.
  const char* rows[] = {"", "   ", "<Config\nWidth=\"640\"/>", "<a><b></a>", "plain text"};
  for (const char* text : rows) {
    try {
      // Parsing happens in the constructor, so bad XML is reported before any build, unlike
      // nesting that is too deep.
      TXMLStructureGenerator reader(text, false);
      ADD_FAILURE() << "no failure for '" << text << "'";
    } catch (const EMyXML& e) {
      EXPECT_EQ(e.Message(), "Error parsing XML") << text;
    }
  }
}

TEST(XMLStructureGenerator, FileFailures) {
  TTempFolder folder;
  // Unlike an INI source, a missing XML file is an error, raised by the constructor. A file that
  // exists but holds only blank lines can be read and then fails as XML, hence the different
  // exception in the next line.
  EXPECT_THROW(TXMLStructureGenerator(folder.Path() + "/missing.xml", true), EInOutError);
  EXPECT_THROW(TXMLStructureGenerator(folder.Write("blank.xml", "\n  \n"), true), EMyXML);
  // A file may spread the XML over lines; a line break becomes a blank when it is read.
  TXMLStructureGenerator reader(folder.Write("lines.xml", "<Config\nWidth=\"640\"/>\n"), true);
  reader.BuildStructure();
  EXPECT_THAT(Describe(reader), ElementsAre("TSettings | | Width:String"));
}

}  // namespace
}  // namespace nw
