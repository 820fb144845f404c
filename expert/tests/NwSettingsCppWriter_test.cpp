// C++ settings header writer: literals and identifiers, the structures it refuses, the
// declaration order, and generated headers compiled into programs that show what the
// runtime sees of them.
#include "NwSettingsCppWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "ScriptedReader.h"
#include "StrictCompile.h"
#include "nw/NwSettings.h"

using namespace nw;
using nw::test::TScriptedReader;
using nw::test::TSourceGroup;

namespace {

// The demo source: a root with a setting and a sub-group Window, which has Pos.
TSourceGroup DemoSource() {
  // The empty name marks the root. Each level gives its name, its settings and its sub-groups, in
  // that order. The tests look up the types built from these names as TSettings, TWindowSettings
  // and TPosSettings, so renaming a group here breaks their FindType calls.
  return {
      "",
      {{"Caption", TPropType::ptString}},
      {{"Window", {{"Left", TPropType::ptInteger}}, {{"Pos", {{"X", TPropType::ptWord}}, {}}}}}};
}

// May run before or after BuildStructure, but has to run before the header is generated: the
// writer refuses a reader whose storage was left as it is by default.
void UseIniStorage(TScriptedReader& reader, const std::string& fileName) {
  reader.storage.Kind = TStorageKind::skIni;
  reader.storage.FileName = fileName;
}

// The header of `reader`'s structure; a storage on a file keeps the reader's file.
std::string GenerateHeader(TScriptedReader& reader, const std::string& fileName = "Demo.h") {
  TSettingsCppWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName(fileName);
  // The path is handed over only when there is one. A writer with a cascade raises an error once a
  // path is set, so the cascade test sets up its writers itself instead of calling this helper.
  if (!reader.storage.FileName.empty()) writer.SetStoragePath(reader.storage.FileName);
  writer.Generate();
  return writer.Text();
}

// The message of the ESettingsCodeWriter that generating raises, or "" when it succeeds.
std::string GenerateError(TScriptedReader& reader) {
  // Only the writer's own exception becomes text. Another exception type passes through and fails
  // the calling test, so it cannot be mistaken for a refusal.
  try {
    GenerateHeader(reader);
  } catch (const ESettingsCodeWriter& error) {
    return error.Message();
  }
  return "";
}

// Turns pointers into names so that a failed comparison prints readable text, in the order the
// types came.
std::vector<std::string> TypeNames(const std::vector<TGroupType*>& types) {
  std::vector<std::string> names;
  for (const TGroupType* type : types) names.push_back(type->Name());
  return names;
}

}  // namespace

// Control and non-ASCII bytes are expected as octal escapes of exactly three digits. Such an
// escape ends by itself, so a NUL followed by the digit 1 gives \0001 and reads back as two
// characters, where a hex escape would swallow the digit. In a run of question marks each one
// after the first is escaped, so no trigraph can form.
TEST(CppStringLiteral, YieldsExactlyTheBytesOfTheText) {
  struct Case {
    const char* id;
    // A std::string with an explicit length where needed, since one case holds a NUL. Its text is
    // split after "\0" so that the digit behind it does not join the escape, and the 4 counts NUL,
    // '1', 0x1f and 0x7f.
    std::string text;
    std::string literal;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "Main Window", R"("Main Window")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"apostrophe", "it's", R"("it's")"},
      {"named controls", "a\nb\rc\td", R"("a\nb\rc\td")"},
      {"other controls, a digit after",
       std::string("\0"
                   "1\x1f\x7f",
                   4),
       R"("\0001\037\177")"},
      {"UTF-8 bytes", "Gr\xC3\xBC\xC3\x9F", R"("Gr\303\274\303\237")"},
      {"code that would escape", "\"); abort(); //", R"("\"); abort(); //")"},
      {"trigraphs", "?\?/\" ?\?\?=", R"("?\?/\" ?\?\?=")"},
  };
  // The id labels a failure, since the texts themselves may hold unprintable bytes.
  for (const Case& c : cases) EXPECT_EQ(CppStringLiteral(c.text), c.literal) << c.id;
}

// Beyond the grammar, names are refused that are keywords or alternative tokens, names with a
// leading or double underscore, and names that standard headers define as macros. Similar but
// harmless names must still pass: SIGINT is refused and Signal is not, SEEK_SET is refused and
// Seek_Set is not.
TEST(IsCppIdentifier, AcceptsOnlyNamesAHeaderMayDeclare) {
  struct Case {
    const char* text;
    bool identifier;
  } cases[] = {
      {"Caption", true},   {"_count", false}, {"x1", true},       {"a_b", true},
      {"", false},         {"1st", false},    {"a b", false},     {"it's", false},
      {"class", false},    {"and", false},    {"errno", false},   {"NULL", false},
      {"a__b", false},     {"_Big", false},   {"NW_ENUM", false}, {"Gr\xC3\xBC", false},
      {"SEEK_SET", false}, {"EINVAL", false}, {"SIGINT", false},  {"L_tmpnam", false},
      {"ID", true},        {"Email", true},   {"Seek_Set", true}, {"Signal", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCppIdentifier(c.text), c.identifier) << c.text;
}

// Each case damages a sound structure in one way and expects the message to name the place. In the
// second case Window holds Pos and Pos gets a link back to Window, so no order could declare each
// class before the one that holds it.
TEST(SettingsCppWriter, RefusesWhatCannotBecomeAWorkingHeader) {
  struct Case {
    const char* id;
    // A plain function pointer is enough because the lambdas capture nothing; they reach the
    // structure through the reader they are given.
    void (*change)(TScriptedReader&);
    const char* message;
  } cases[] = {
      {"setting without a type",
       [](TScriptedReader& r) {
         r.FindType("TWindowSettings")->Settings().GetElems(0)->SetPropType(TPropType::ptUnknown);
       },
       "the setting 'Left' in TWindowSettings has the type Unknown: choose a type for it"},
      {"type holding itself",
       [](TScriptedReader& r) {
         r.FindType("TPosSettings")
             ->GroupLinks()
             .New("Back", "Back", r.FindType("TWindowSettings"));
       },
       "the group type TWindowSettings contains itself through the group 'Back' in TPosSettings"},
      {"names equal but for case",
       [](TScriptedReader& r) { r.FindType("TSettings")->Settings().New("caption"); },
       "the settings 'Caption' and 'caption' in TSettings are one setting to a storage"},
  };
  for (const Case& c : cases) {
    // A fresh reader for each case, since the change alters the structure and would otherwise leak
    // into the next case.
    TScriptedReader reader(DemoSource());
    UseIniStorage(reader, "demo.ini");
    reader.BuildStructure();
    // The change has to follow BuildStructure, because FindType looks among the types which that
    // call makes.
    c.change(reader);
    // Searches for a part of the message, as the writer puts a general introduction before the
    // reason. An empty result, meaning that generating succeeded, fails here too.
    EXPECT_NE(GenerateError(reader).find(c.message), std::string::npos)
        << c.id << ": " << GenerateError(reader);
  }
}

TEST(SettingsCppWriter, ClassNamesAreTheWritersOwn) {
  // Type names that are no identifier of their own in the header are replaced by one made
  // from them; the root name stays the user's.
  struct Case {
    const char* id;
    void (*change)(TScriptedReader&);
    // The class line up to its brace, which shows the name chosen. A name already taken gets a
    // number: Storage becomes Storage1. A keyword gets a capital, and TA__bSettings loses one
    // underscore. In the last case the root is called TSettings, so it is the class that has to
    // give way and become TSettings1.
    const char* declaration;
  } cases[] = {
      {"keyword", [](TScriptedReader& r) { r.FindType("TPosSettings")->SetName("class"); },
       "class Class : public ::nw::TSettingsGroup {"},
      {"__", [](TScriptedReader& r) { r.FindType("TPosSettings")->SetName("TA__bSettings"); },
       "class TA_bSettings : public ::nw::TSettingsGroup {"},
      {"fixed name", [](TScriptedReader& r) { r.FindType("TPosSettings")->SetName("Storage"); },
       "class Storage1 : public ::nw::TSettingsGroup {"},
      {"two types of one name",
       [](TScriptedReader& r) { r.FindType("TPosSettings")->SetName("TWindowSettings"); },
       "class TWindowSettings1 : public ::nw::TSettingsGroup {"},
      {"root name of a type", [](TScriptedReader& r) { r.Structure()->SetName("TSettings"); },
       "class TSettings1 : public ::nw::TSettingsGroup {"},
  };
  for (const Case& c : cases) {
    TScriptedReader reader(DemoSource());
    UseIniStorage(reader, "demo.ini");
    reader.BuildStructure();
    c.change(reader);
    TSettingsCppWriter writer;
    writer.SetGenerator(&reader);
    writer.SetFileName("Demo.h");
    // Stops at the first throw, because the text examined next exists only after a successful
    // Generate.
    ASSERT_NO_THROW(writer.Generate()) << c.id;
    EXPECT_NE(writer.Text().find(c.declaration), std::string::npos) << c.id << "\n"
                                                                    << writer.Text();
  }
}

// A header with a cascade declares Cascade, which no class or root may take there (and
// still may without one), and takes only an INI or XML file's storage, of its own file.
TEST(SettingsCppWriter, HeaderWithACascadeNamesItAndNeedsAFileOfItsOwn) {
  // Returns the header on success and the error message on refusal, so that one kind of substring
  // check serves both outcomes. Both return statements must yield the same type, or the lambda's
  // return type could not be deduced.
  auto generate = [](bool cascade, void (*change)(TScriptedReader&)) {
    TScriptedReader reader(DemoSource());
    UseIniStorage(reader, "demo.ini");
    reader.BuildStructure();
    // Runs after the storage is set, so a change may also replace the storage kind, as the XML and
    // registry cases do. The file name stays demo.ini for them.
    change(reader);
    TSettingsCppWriter writer;
    writer.SetGenerator(&reader);
    writer.SetFileName("Demo.h");
    writer.SetCascade(cascade);
    try {
      writer.Generate();
    } catch (const ESettingsCodeWriter& error) {
      return error.Message();
    }
    return writer.Text();
  };
  auto typeNamedCascade = [](TScriptedReader& r) {
    r.FindType("TPosSettings")->SetName("Cascade");
  };
  auto rootNamedCascade = [](TScriptedReader& r) { r.Structure()->SetName("Cascade"); };
  // Each name is tried with and without a cascade. With one, the class gives way and becomes
  // Cascade1, but a root of that name is an error, since the root name belongs to the user and is
  // not altered. Without one, both may be called Cascade.
  EXPECT_THAT(generate(true, typeNamedCascade),
              ::testing::HasSubstr("class Cascade1 : public ::nw::TSettingsGroup {"));
  EXPECT_THAT(generate(false, typeNamedCascade),
              ::testing::HasSubstr("class Cascade : public ::nw::TSettingsGroup {"));
  EXPECT_THAT(generate(true, rootNamedCascade),
              ::testing::HasSubstr("the root name 'Cascade' is no identifier of its own"));
  EXPECT_THAT(generate(false, rootNamedCascade),
              ::testing::HasSubstr("inline ::std::unique_ptr<TSettings> Cascade;"));
  // A header with a cascade passes the namespace name Demo, the storage's file name and the set of
  // files matching its kind.
  EXPECT_THAT(
      generate(true, [](TScriptedReader&) {}),
      ::testing::HasSubstr("(\"Demo\", \"demo.ini\", ::nw::TSettingsCascade::IniFiles());"));
  EXPECT_THAT(generate(true, [](TScriptedReader& r) { r.storage.Kind = TStorageKind::skXml; }),
              ::testing::HasSubstr("::nw::TSettingsCascade::XmlFiles());"));
  EXPECT_THAT(
      generate(true, [](TScriptedReader& r) { r.storage.Kind = TStorageKind::skRegistry; }),
      ::testing::HasSubstr("only an INI or XML file can be the source of a header with a cascade"));

  // Done outside the lambda because this case needs SetStoragePath, which the lambda does not
  // call. The reader's storage is a valid INI file, so the fixed path is what stands against the
  // cascade.
  TScriptedReader reader(DemoSource());
  UseIniStorage(reader, "demo.ini");
  reader.BuildStructure();
  TSettingsCppWriter writer;
  writer.SetGenerator(&reader);
  writer.SetCascade(true);
  writer.SetStoragePath("fixed.ini");
  EXPECT_THROW(writer.Generate(), ESettingsCodeWriter);
}

// The storage is left unset throughout, so the first message also shows that a missing structure
// is reported ahead of an unsuitable storage. Once the structure is built, the same reader gets as
// far as the second refusal.
TEST(SettingsCppWriter, RefusesAnUnbuiltStructureAndAReaderWithoutCppStorage) {
  TScriptedReader reader(DemoSource());
  EXPECT_EQ(GenerateError(reader), "There is no settings structure to write: build it first");
  reader.BuildStructure();
  EXPECT_EQ(GenerateError(reader),
            "TStructureGenerator cannot write the storage of a C++ settings header");
}

TEST(SettingsCppWriter, MarkersOfTheFixedBlocksInOutsideTextStayText) {
  // The fixed blocks name their values as @name@; a source whose texts look like such
  // names must come out as those very texts.
  TScriptedReader reader(DemoSource(), "@root@");
  reader.BuildStructure();
  // Two markers side by side in the path. If the writer filled in its values one after another
  // over the whole text, a value already inserted would be expanded again, and TSettings would
  // turn up inside the file name.
  UseIniStorage(reader, "@construction@@rootType@.ini");
  const std::string header = GenerateHeader(reader);
  // The class name in this line is a filled-in marker while the root's name beside it is untouched
  // text, so one line shows both behaviours.
  EXPECT_NE(header.find("  Settings = ::std::make_unique<TSettings>(\"@root@\");\n"),
            std::string::npos);
  EXPECT_NE(header.find("inline ::std::string DefaultStoragePath() { return "
                        "\"@construction@@rootType@.ini\"; }\n"),
            std::string::npos);
}

TEST(SettingsCppWriter, DeclaresEachTypeOnceAfterTheTypesItHolds) {
  // Root R holds A and B; A holds A1; B's link Shared is pointed at A1's type, which a
  // reverse pre-order would declare after B.
  TScriptedReader reader({"", {}, {{"A", {}, {{"A1", {}, {}}}}, {"B", {}, {{"Shared", {}, {}}}}}});
  reader.BuildStructure();
  // The type first made for Shared is no longer held by a group after this, and it is absent from
  // the expected list: only types reachable from the root are declared.
  reader.FindType("TBSettings")
      ->GroupLinks()
      .GetElems(0)
      ->SetGroupType(reader.FindType("TA1Settings"));
  TSettingsCppWriter writer;
  // DeclarationOrder needs the generator but no Generate call, and no storage either.
  writer.SetGenerator(&reader);
  // The held types come first. A1 precedes A; B then finds A1 already listed and follows directly;
  // the root, which holds A and B, comes last.
  EXPECT_EQ(TypeNames(writer.DeclarationOrder()),
            (std::vector<std::string>{"TA1Settings", "TASettings", "TBSettings", "TSettings"}));
}

// Folder and extension are dropped, with either kind of slash, and the rest is made into an
// identifier. Words are joined with capitals, so "my settings" gives MySettings; nw gets a
// capital, which keeps it apart from the runtime's own namespace; a name starting with a digit
// gets Settings in front; an empty file name gives Settings alone.
TEST(SettingsCppWriter, NamespaceFromTheFileName) {
  struct Case {
    const char* fileName;
    const char* name;
  } cases[] = {{"C:\\Projects\\AppSettings.h", "AppSettings"},
               {"/src/my settings.hpp", "MySettings"},
               {"nw.h", "Nw"},
               {"class.h", "Class"},
               {"_app.h", "app"},
               {"2nd.h", "Settings2nd"},
               {"", "Settings"}};
  for (const Case& c : cases) {
    TSettingsCppWriter writer;
    writer.SetFileName(c.fileName);
    EXPECT_EQ(writer.NamespaceName(), c.name) << c.fileName;
  }
}

#if defined(NW_CXX_COMPILER)
// No name that the headers of a generated header define as a macro passes for an
// identifier, so none becomes a member that the preprocessor would replace. Asks the
// build's compiler and, where it is installed, the MinGW cross compiler.
TEST(IsCppIdentifier, RefusesEveryMacroOfTheGeneratedHeadersIncludes) {
  nw::test::TCppProgramDir dir;
  dir.WriteFile("includes.cpp",
                "#include <cstdint>\n#include <exception>\n#include <memory>\n"
                "#include <string>\n#include <utility>\n#include \"nw/NwSettingsIni.h\"\n"
                "#include \"nw/NwSettingsMyXML.h\"\n#include \"nw/NwSettingsReg.h\"\n");
  // The options -E -dM make the compiler print the macros defined at the end of the file instead
  // of the preprocessed text. These include the ones predefined by the compiler, which differ
  // between the two targets.
  const std::string preprocess = " -std=c++20 -E -dM" + nw::test::RuntimeIncludeOptions() + " " +
                                 nw::test::ShellQuoted((dir.Path() / "includes.cpp").string());
  // Counts the names examined, so that output in an unexpected format cannot let the test pass
  // without having checked anything.
  int checked = 0;
  for (const std::string compiler : {NW_CXX_COMPILER, "x86_64-w64-mingw32-g++-posix"}) {
    std::string output;
    // The cross compiler is skipped when the shell cannot find it. The build's own compiler gets
    // no such test, so a problem with it fails the assertion below.
    if (compiler != NW_CXX_COMPILER && nw::test::RunCommand("command -v " + compiler, output) != 0)
      continue;
    ASSERT_EQ(nw::test::RunCommand(compiler + preprocess, output), 0) << output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("#define ")) continue;
      // The name begins after the 8 characters of "#define " and ends at a space or at the
      // parenthesis of a macro with parameters. For "#define EINVAL 22" the space is at 14, which
      // leaves 6 characters. With neither found, the length is huge and substr takes the rest of
      // the line.
      std::string name = line.substr(8, line.find_first_of(" (", 8) - 8);
      EXPECT_FALSE(IsCppIdentifier(name)) << name << " of " << compiler;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(SettingsCppWriter, HostileNamesKeepTheirTextAndGetValidMembers) {
  // Storage keys that are no identifiers, or clash once made into one, and paths that
  // would end a literal; a link whose name is a keyword; a type held by two groups.
  TScriptedReader reader({"",
                          {{"main window", TPropType::ptInteger},
                           {"MainWindow", TPropType::ptBoolean},
                           {"it's", TPropType::ptString},
                           {"class", TPropType::ptDouble},
                           {"a\"b\\c\nd", TPropType::ptWideString},
                           {"", TPropType::ptByte},
                           {"Loading", TPropType::ptChar},
                           {"TPosSettings", TPropType::ptInt64}},
                          {{"O'Brien\"); abort(); //", {{"x y", TPropType::ptCardinal}}, {}},
                           {"Pos", {{"X", TPropType::ptEnum}}, {}}}},
                         "it's \"the\" root");
  reader.BuildStructure();
  // Changes the member name of the second link, not its storage key: the program reaches the group
  // as Delete, while the output still shows [Pos].
  reader.FindType("TSettings")->GroupLinks().GetElems(1)->SetName("delete");
  // A second link to the same type, so TPosSettings is held twice and must be declared once for
  // both members.
  reader.FindType("TSettings")->GroupLinks().New("Again", "Again", reader.FindType("TPosSettings"));
  UseIniStorage(reader, "unused.ini");
  nw::test::TCppProgramDir dir;
  dir.WriteFile("Demo.h", GenerateHeader(reader));
  // That the program compiles proves the member names, and its output proves the keys. The setting
  // "main window" comes first and takes MainWindow, so the real MainWindow gets a 1. Loading and
  // TPosSettings get a 1 because a method and a class already have those names. The empty key
  // becomes Setting.
  dir.WriteFile("main.cpp", R"(#include <cstdio>
#include "Demo.h"

// Prints each group's name and published property names, each in brackets, depth first.
static void Print(const nw::TSettingsGroup& group, int depth) {
  std::printf("%*s[%s]", 2 * depth, "", group.GetName().c_str());
  const nw::TPropList& props = group.GetPropList();
  for (int i = 0; i < props.Count(); ++i) std::printf(" [%s]", props[i].Name().c_str());
  std::printf("\n");
  for (int i = 0; i < group.GetSubGroupCount(); ++i) Print(*group.GetSubGroups(i), depth + 1);
}

int main() {
  Demo::TSettings root("it's \"the\" root");
  root.MainWindow = 7;
  root.MainWindow1 = true;
  root.Class = 0.5;
  root.Setting = 1;
  root.Loading1 = 'x';
  root.TPosSettings1 = 2;
  root.OBrienAbort.XY = 3;
  root.Delete.X = 4;
  root.Again.X = 5;
  Print(root, 0);
  return 0;
}
)");
  std::string output;
  // The diagnostics and the header are printed on failure, as a compile error makes no sense
  // without the generated text.
  ASSERT_TRUE(dir.Compile(output)) << output << "\n" << dir.ReadFile("Demo.h");
  ASSERT_EQ(dir.Run(output), 0) << output;
  // Keys appear exactly as the source gave them, with quotes, backslash, line break and even the
  // empty one, in the order of the source. Both groups of the shared type list X.
  EXPECT_EQ(output,
            "[it's \"the\" root] [main window] [MainWindow] [it's] [class] [a\"b\\c\nd] [] "
            "[Loading] [TPosSettings]\n"
            "  [O'Brien\"); abort(); //] [x y]\n"
            "  [Pos] [X]\n"
            "  [Again] [X]\n");
}

TEST(SettingsCppWriter, DescriptionsBecomeStringLiteralsOfTheDeclaration) {
  // Texts that would end a comment, a literal or a line, or run code, if they were
  // written anywhere but inside a string literal.
  const std::vector<std::string> descriptions = {
      "Ends a comment */ and starts one /* here", "line one\nline two // and more",
      "a \"quote\", a \\ and ?\?( a trigraph", "\x01 control and caf\xC3\xA9", "x\"); abort(); //"};
  TScriptedReader reader(DemoSource());
  UseIniStorage(reader, "unused.ini");
  reader.BuildStructure();
  TSettings& settings = reader.FindType("TWindowSettings")->Settings();
  settings.GetElems(0)->SetDescription(descriptions[0]);
  // Starts at 1 because the first description went to the existing setting Left. The others get
  // new settings Extra1 to Extra4, appended in the order of the list, which the comparison at the
  // end relies on.
  for (size_t i = 1; i < descriptions.size(); ++i) {
    TSetting* setting = settings.New("Extra" + std::to_string(i));
    setting->SetPropType(TPropType::ptInteger);
    setting->SetDescription(descriptions[i]);
  }
  const std::string header = GenerateHeader(reader);
  // The comment end stands unchanged in the header, which is harmless only because it is inside a
  // literal.
  EXPECT_NE(
      header.find("p.Field(\"Left\", &TWindowSettings::Left).Description(\"Ends a comment */"),
      std::string::npos)
      << header;
  // A setting without one gets none.
  EXPECT_NE(header.find("p.Field(\"X\", &TPosSettings::X);"), std::string::npos) << header;

  nw::test::TCppProgramDir dir;
  dir.WriteFile("Demo.h", header);
  dir.WriteFile("main.cpp", R"(#include <cstdio>
#include "Demo.h"

int main() {
  Demo::TSettings root("Settings");
  const nw::TPropList& props = root.Window.GetPropList();
  for (int i = 0; i < props.Count(); ++i) std::printf("[%s]\n", props[i].Description().c_str());
  return 0;
}
)");
  std::string output;
  ASSERT_TRUE(dir.Compile(output)) << output << "\n" << header;
  ASSERT_EQ(dir.Run(output), 0) << output;
  // Built from the same list the descriptions were set from, so the program has to give back every
  // byte, including the control character and the UTF-8 text.
  std::string expected;
  for (const std::string& description : descriptions) expected += "[" + description + "]\n";
  EXPECT_EQ(output, expected);
}

TEST(SettingsCppWriter, GuardLoadsAtStartAndSavesAtEnd) {
  nw::test::TCppProgramDir dir;
  TScriptedReader reader(DemoSource());
  UseIniStorage(reader, "demo.ini");
  reader.BuildStructure();
  dir.WriteFile("Demo.h", GenerateHeader(reader));
  // The section [\] holds the root's own settings, and nested groups are joined with a backslash.
  // The path in the header is relative, so the program must run in this folder to find the file.
  dir.WriteFile("demo.ini", "[\\]\nCaption=Old\n[Window]\nLeft=-3\n[Window\\Pos]\nX=9\n");
  // The inner braces end the guards' lifetime before the last printf. The nested guard is
  // destroyed first and saves Left as 12; the outer one then saves once more and drops the tree,
  // so Settings is null afterwards.
  dir.WriteFile("main.cpp", R"(#include <cstdio>
#include "Demo.h"

int main() {
  {
    Demo::TSettingsGuard guard;
    Demo::TSettingsGuard nested;  // a second guard finds the tree made and saves it first
    std::printf("%s %d %u\n", Demo::Settings->Caption.c_str(), Demo::Settings->Window.Left,
                unsigned(Demo::Settings->Window.Pos.X));
    Demo::Settings->Window.Left = 12;
  }
  std::printf("%s\n", Demo::Settings ? "still there" : "gone");
  return 0;
}
)");
  std::string output;
  ASSERT_TRUE(dir.Compile(output)) << output;
  ASSERT_EQ(dir.Run(output), 0) << output;
  EXPECT_EQ(output, "Old -3 9\ngone\n");
  // Read after the program has ended: the changed value was written, and the untouched settings
  // and the section order survived.
  EXPECT_EQ(dir.ReadFile("demo.ini"), "[\\]\nCaption=Old\n[Window]\nLeft=12\n[Window\\Pos]\nX=9\n");
}
#endif

#if defined(NW_CXX_COMPILER)
TEST(SettingsCppWriter, FailuresToLoadOrSaveLeaveNoTreeAndAreReported) {
  // The storage's file lies in the folder "state": while that is a file, no save can make
  // the folder and every save fails;
  // a file that holds an Int64 that is no number still loads (the value is kept).
  nw::test::TCppProgramDir dir;
  TSourceGroup source = DemoSource();
  // Added to the root group, so the program's INI text can give it under [\].
  source.values.push_back({"Big", TPropType::ptInt64});
  TScriptedReader reader(source);
  UseIniStorage(reader, "state/demo.ini");
  reader.BuildStructure();
  dir.WriteFile("Demo.h", GenerateHeader(reader));
  // Each step needs the one before. The file "state" blocks saving until it is removed and
  // replaced by a folder. FinalizeSettings passes its failure on as an exception, but a guard
  // reports to the handler, since an exception leaving its destructor during unwinding would end
  // the program. The %.27s keeps exactly "The settings were not saved" and cuts the rest of the
  // message.
  dir.WriteFile("main.cpp", R"(#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include "Demo.h"

static const char* Tree() { return Demo::Settings ? "tree kept" : "no tree"; }

int main() {
  std::ofstream("state") << "a file where the folder would be";
  Demo::InitializeSettings();
  try {
    Demo::FinalizeSettings();
  } catch (const std::exception&) {
    std::printf("finalize: save failed, %s\n", Tree());
  }
  nw::SetSettingsFailureHandler([](const std::string& m) { std::printf("reported: %.27s\n", m.c_str()); });
  {
    Demo::TSettingsGuard guard;
  }
  std::printf("guard: %s\n", Tree());
  try {
    Demo::TSettingsGuard guard;
    throw std::runtime_error("the application's own failure");
  } catch (const std::exception& e) {
    std::printf("guard while unwinding: %s, %s\n", e.what(), Tree());
  }
  std::filesystem::remove("state");
  std::filesystem::create_directories("state");
  std::ofstream("state/demo.ini") << "[\\]\nBig=not a number\n";
  Demo::InitializeSettings();
  std::printf("initialize: Big %lld, %s\n", static_cast<long long>(Demo::Settings->Big), Tree());
  return 0;
}
)");
  std::string output;
  ASSERT_TRUE(dir.Compile(output)) << output;
  ASSERT_EQ(dir.Run(output), 0) << output;
  // The second report comes before the line with the application's own failure, because the guard
  // is destroyed before the catch block is entered. Big is 0 since unreadable text leaves the
  // member's value as it was.
  EXPECT_EQ(output,
            "finalize: save failed, no tree\n"
            "reported: The settings were not saved\n"
            "guard: no tree\n"
            "reported: The settings were not saved\n"
            "guard while unwinding: the application's own failure, no tree\n"
            "initialize: Big 0, tree kept\n");
}
#endif

TEST(SettingsCppWriter, ListSettingsBecomeVectorsWithTheSourceValues) {
  using enum TPropType;
  struct Case {
    TPropType type;
    // The source's raw texts. One that does not fit the type becomes {} instead of being dropped,
    // so the vector keeps its length and the later values their positions.
    std::vector<std::string> values;
    const char* member;  // the member line, without its indent
  };
  // The limits are tried on both sides: 2147483648 is one too many for an Integer and becomes {}.
  // The lowest Int64 is written as -9223372036854775807 - 1, because its digits without the sign
  // exceed the signed type. A decimal comma is read like a point, a Char is given by its code, so
  // 120 is 'x', and \351 is octal for U+00E9.
  const Case cases[] = {
      {ptString,
       {"a.txt", "b \"c\"", ""},
       "::std::vector<::std::string> L{\"a.txt\", \"b \\\"c\\\"\", \"\"};"},
      {ptWideString, {"caf\xC3\xA9"}, "::std::vector<::std::u16string> L{u\"caf\\351\"};"},
      {ptInteger,
       {"-2147483648", "7", "x", "2147483648"},
       "::std::vector<::std::int32_t> L{-2147483648, 7, {}, {}};"},
      {ptByte, {"255", "256", "-1"}, "::std::vector<::std::uint8_t> L{255, {}, {}};"},
      {ptCardinal, {"4294967295"}, "::std::vector<::std::uint32_t> L{4294967295};"},
      {ptInt64,
       {"-9223372036854775808", "9223372036854775807"},
       "::std::vector<::std::int64_t> L{-9223372036854775807 - 1, 9223372036854775807};"},
      {ptDouble,
       {"1,5", "0.1", "1e300", "nan", ""},
       "::std::vector<double> L{1.5, 0.1, 1E300, {}, {}};"},
      {ptBoolean, {"1", "False", "TRUE", "yes"}, "::std::vector<bool> L{true, false, true, {}};"},
      {ptChar, {"120", "x"}, "::std::vector<char> L{'x', {}};"},
      {ptString, {}, "::std::vector<::std::string> L{};"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    TScriptedReader reader({"", {{"L", c.type}}, {}});
    UseIniStorage(reader, "demo.ini");
    reader.BuildStructure();
    // Called for an empty list as well, which still makes the setting a vector and not a single
    // string.
    reader.Structure()->GroupType()->Settings().GetElems(0)->SetList(
        {c.values.begin(), c.values.end()});
    const std::string header = GenerateHeader(reader);
    // The indent and the line break are part of the search, so the whole line must match, with
    // nothing after the initializer.
    EXPECT_NE(header.find(std::string("  ") + c.member + "\n"), std::string::npos) << header;
    EXPECT_NE(header.find("p.Field(\"L\", &TSettings::L);"), std::string::npos);
  }
}

TEST(SettingsCppWriter, RefusesASettingNamedLikeAValueOfAList) {
  TScriptedReader reader({"", {{"File", TPropType::ptString}, {"file4", TPropType::ptString}}, {}});
  UseIniStorage(reader, "demo.ini");
  reader.BuildStructure();
  // The list has a single value, yet file4 is refused: the clash lies in the pattern of name plus
  // number, compared without regard to case, and does not depend on how many values there are now.
  reader.Structure()->GroupType()->Settings().GetElems(0)->SetList({"a"});
  EXPECT_EQ(GenerateError(reader),
            "The settings header cannot be generated: the setting 'file4' in TSettings is a "
            "numbered value of the list 'File': rename or remove one");
}

#if defined(NW_CXX_COMPILER)
namespace {

// Each name of kSettingsGroupMemberNames with a use of it through a generated group class
// `g` (of type Demo::TSettings), written as an application writes it.
const std::map<std::string, std::string> kGroupMemberUses = {
    {"TObject", "(void)g.TObject::ClassName();"},
    {"ClassInfo", "(void)Demo::TSettings::ClassInfo();"},
    {"ClassType", "(void)g.ClassType();"},
    {"ClassName", "std::printf(\"%s\\n\", g.ClassName().c_str());"},
    {"InheritsFrom", "(void)g.InheritsFrom(nw::TSettingsGroup::ClassInfo());"},
    {"ClassInheritsFrom",
     "(void)Demo::TSettings::ClassInheritsFrom(g.ClassType(), g.ClassType());"},
    {"TSettingsGroup", "(void)g.TSettingsGroup::GetName();"},
    {"GetParent", "(void)g.GetParent();"},
    {"GetName", "(void)g.GetName();"},
    {"EnsureSubGroups", "g.EnsureSubGroups();"},
    {"AddSubGroup", "g.AddSubGroup(nullptr);"},
    {"RemoveSubGroup", "g.RemoveSubGroup(nullptr);"},
    {"ClearSubGroups", "g.Window.ClearSubGroups();"},
    {"GetSubGroupCount", "std::printf(\"%d\\n\", g.GetSubGroupCount());"},
    {"GetSubGroups", "std::printf(\"%s\\n\", g.GetSubGroups(0)->GetName().c_str());"},
    {"SetParent", "g.SetParent(nullptr);"},
    {"SubGroupByName", "(void)g.SubGroupByName(\"Window\");"},
    {"GetGroupPath", "std::printf(\"%s\\n\", g.Window.GetGroupPath().c_str());"},
    {"Loading", "g.Loading({});"},
    {"Loaded", "g.Loaded({});"},
    {"Saving", "g.Saving({});"},
    {"Saved", "g.Saved({});"},
    {"ClassPropList", "(void)Demo::TSettings::ClassPropList();"},
    {"GetPropList", "std::printf(\"%d\\n\", g.GetPropList().Count());"},
    {"NwSettingsGroupSelf",
     "static_assert(std::is_same_v<Demo::TSettings::NwSettingsGroupSelf, Demo::TSettings>);"},
    {"Publish",
     "static_assert(std::is_same_v<decltype(&Demo::TSettings::Publish), "
     "void (*)(nw::TPublisher<Demo::TSettings>&)>);"},
    {"CaptureDefaults", "g.CaptureDefaults();"},
    {"IsDefault", "std::printf(\"%d\\n\", int(g.IsDefault(\"Validate\")));"},
    {"IsLocked", "std::printf(\"%d\\n\", int(g.IsLocked(\"Validate\")));"},
    {"GetChangedSettings", "std::printf(\"%s\\n\", g.GetChangedSettings().at(0).c_str());"},
    {"RestoreDefault", "g.RestoreDefault(\"Validate\");"},
    {"RestoreDefaults", "g.RestoreDefaults();"},
    {"RestoreTreeDefaults", "g.RestoreTreeDefaults();"},
    {"SubscribeChanged",
     "const int ticket = g.SubscribeChanged([](nw::TSettingsGroup&, const "
     "std::vector<std::string>& names) "
     "{ std::printf(\"changed %s\\n\", names.at(0).c_str()); });"},
    {"NotifyChanged", "g.NotifyChanged({\"NotifyChanged\"});"},
    {"HasChangedHandlers", "std::printf(\"%d\\n\", int(g.HasChangedHandlers()));"},
    {"UnsubscribeChanged", "g.UnsubscribeChanged(ticket);"},
    {"InvalidSettings", "std::printf(\"%zu\\n\", g.InvalidSettings().size());"},
    {"Validate", "g.Validate();"},
    {"ValidateTree", "g.ValidateTree();"},
    {"InstanceSize", "std::printf(\"%d\\n\", int(TProbe::Size(g) == sizeof(Demo::TSettings)));"},
};

// The uses in an order that runs: a subscription before its notice and its end.
const std::vector<std::string> kUseOrder = {"SubscribeChanged", "NotifyChanged",
                                            "HasChangedHandlers", "UnsubscribeChanged"};

// The public and protected member names that a class body or a macro body declares: the
// name before the first "(" of each declaration at the body's own level (after cutting
// at "=", "{" and ";"), else its last identifier. Access specifiers, friends, templates,
// operators and the NW_ macros used inside are passed over; `isPublic` is the access at the start.
std::set<std::string> DeclaredNames(const std::string& body, bool isPublic) {
  std::set<std::string> names;
  // Both depths carry over from line to line, so a body or a parameter list may span several
  // lines.
  int braces = 0, parens = 0;
  std::istringstream lines(body);
  static const std::regex kCall(R"(([A-Za-z_]\w*)\s*\()"), kIdentifier(R"([A-Za-z_]\w*)");
  for (std::string line; std::getline(lines, line);) {
    // Comments go first, since a brace or parenthesis in one would upset the counts.
    if (const size_t comment = line.find("//"); comment != std::string::npos) line.erase(comment);
    if (!line.empty() && line.back() == '\\') line.pop_back();
    // Taken before the line's own brackets are counted. A line such as "bool Ready() const {"
    // therefore still yields its name, while the statements below it, at depth 1, are passed over.
    const bool atBodyLevel = braces == 0 && parens == 0;
    for (char c : line) {
      // Counted before the skips below, so that private sections and passed-over declarations keep
      // the depth right as well.
      braces += c == '{' ? 1 : c == '}' ? -1 : 0;
      parens += c == '(' ? 1 : c == ')' ? -1 : 0;
    }
    std::smatch match;
    if (std::regex_search(line, match, std::regex(R"(^\s*(public|protected|private)\s*:)"))) {
      // Protected counts as public here, because a derived class sees those names and a member of
      // the same name would hide them.
      isPublic = match[1] != "private";
      continue;
    }
    if (!atBodyLevel || !isPublic) continue;
    // Cuts off initializers and inline bodies, so that a call in them is not taken for the
    // declared name. Without one of these characters the whole line stays.
    std::string text = line.substr(0, line.find_first_of("={;"));
    if (std::regex_search(text,
                          std::regex(R"(^\s*(friend|template)\b|^\s*NW_\w*\s*\(|\boperator\b)")))
      continue;
    // The identifier directly before the first parenthesis is the method's name. For a destructor
    // the tilde is not part of the match, so it adds the class name, just as a constructor does.
    if (std::regex_search(text, match, kCall)) {
      names.insert(match[1]);
      continue;
    }
    // What has no parenthesis is a field or an alias: "using Self = T" is cut to "using Self", and
    // the last identifier is the name.
    std::string last;
    for (std::sregex_iterator it(text.begin(), text.end(), kIdentifier), end; it != end; ++it)
      last = it->str();
    if (!last.empty()) names.insert(last);
  }
  return names;
}

// The text of the runtime header `name` ("nw/NwSettings.h"), found in the runtime's
// include folders.
std::string RuntimeHeader(const std::string& name) {
  const std::string includes = NW_RUNTIME_INCLUDES;
  // The folders are separated by '|'. After the last one, start becomes size + 1 and ends the
  // loop. The first folder that has the file wins.
  for (size_t start = 0; start <= includes.size();) {
    size_t end = includes.find('|', start);
    if (end == std::string::npos) end = includes.size();
    const std::filesystem::path file =
        std::filesystem::path(includes.substr(start, end - start)) / name;
    if (std::filesystem::exists(file)) {
      std::ifstream in(file, std::ios::binary);
      return {std::istreambuf_iterator<char>(in), {}};
    }
    start = end + 1;
  }
  // Marks the test as failed but lets it go on with an empty text, since ASSERT macros cannot be
  // used in a function that returns a value.
  ADD_FAILURE() << "no runtime header " << name;
  return {};
}

// The text of nw/NwSettings.h followed by that of each runtime header it includes: the
// settings core as an application sees it, whichever of them declares each part.
std::string SettingsCoreHeaders() {
  const std::string umbrella = RuntimeHeader("nw/NwSettings.h");
  // The raw string needs its own delimiter because the pattern itself contains a parenthesis
  // followed by a quote, which would end a plain one.
  static const std::regex kInclude(R"re(#include "(nw/[^"]+)")re");
  // A copy to append to. The iterator below keeps pointing into umbrella, which must therefore
  // stay unchanged while the text grows.
  std::string text = umbrella;
  for (std::sregex_iterator it(umbrella.begin(), umbrella.end(), kInclude), end; it != end; ++it)
    text += RuntimeHeader((*it)[1]);
  return text;
}

// The body of the class or macro that begins at `start` in `text`: a class up to its
// closing "};", a macro up to its last continued line.
std::string BodyAfter(const std::string& text, const std::string& start, bool macro) {
  const size_t at = text.find(start);
  if (at == std::string::npos) {
    ADD_FAILURE() << "not found: " << start;
    return {};
  }
  const size_t from = text.find('\n', at) + 1;
  // The closing brace counts only at the start of a line, so an indented nested type does not end
  // the body.
  if (!macro) return text.substr(from, text.find("\n};", from) - from);
  size_t end = from;
  while (end < text.size()) {
    const size_t lineEnd = text.find('\n', end);
    // A line without a trailing backslash is the macro's last and still belongs to the body. At
    // the end of the text lineEnd is npos, and substr then takes everything that is left.
    if (lineEnd == std::string::npos || text[lineEnd - 1] != '\\') {
      end = lineEnd;
      break;
    }
    end = lineEnd + 1;
  }
  return text.substr(from, end - from);
}

}  // namespace

// kSettingsGroupMemberNames is every public and protected name of TSettingsGroup, TObject
// and the group macros (read from their headers, so a new operation cannot be missed), and
// Publish; a group with a setting of each of them, and of the constructor's parameters,
// compiles under strict warnings with both compilers, and every operation stays usable
// through the generated class.
TEST(SettingsCppWriter, SettingsNamedLikeTheGroupsOwnNamesLeaveEveryOperationUsable) {
  const std::string settings = SettingsCoreHeaders();
  const std::string system = RuntimeHeader("nw/platform/System.h");
  // TObject's body starts as private, as in any C++ class, so its names count from the first
  // public or protected label on. The other bodies are read as accessible from their first line.
  std::set<std::string> declared =
      DeclaredNames(BodyAfter(system, "class NW_API TObject {", false), false);
  for (const std::set<std::string>& more :
       {DeclaredNames(BodyAfter(system, "#define NW_CLASS(Self, Base)", true), true),
        DeclaredNames(BodyAfter(system, "#define NW_EXPORTED_CLASS(Self)", true), true),
        DeclaredNames(BodyAfter(settings, "class NW_API TSettingsGroup : public TObject {", false),
                      true),
        DeclaredNames(BodyAfter(settings, "#define NW_SETTINGS_GROUP(Self, Base)", true), true)})
    declared.insert(more.begin(), more.end());
  declared.insert("Publish");
  const std::set<std::string> listed(std::begin(kSettingsGroupMemberNames),
                                     std::end(kSettingsGroupMemberNames));
  std::vector<std::string> unlisted, undeclared;
  // Compared in both directions to name the culprits: a new operation shows up as unlisted, a
  // removed one as undeclared. The sets are sorted, as set_difference requires.
  std::set_difference(declared.begin(), declared.end(), listed.begin(), listed.end(),
                      std::back_inserter(unlisted));
  std::set_difference(listed.begin(), listed.end(), declared.begin(), declared.end(),
                      std::back_inserter(undeclared));
  EXPECT_EQ(unlisted, std::vector<std::string>{})
      << "declared, missing in kSettingsGroupMemberNames";
  EXPECT_EQ(undeclared, std::vector<std::string>{}) << "listed, declared nowhere";
  std::set<std::string> used;
  for (const auto& [name, use] : kGroupMemberUses) used.insert(name);
  // A name added to the list also needs an entry in kGroupMemberUses, or this fails.
  EXPECT_EQ(used, listed);

  // Every such name, the constructor's parameters and the names the macros use inside.
  TSourceGroup source{"", {}, {{"Window", {{"Left", TPropType::ptInteger}}, {}}}};
  // The storage keys equal the names of the group's operations, so the writer has to give the
  // members other names, such as Validate1 for Validate.
  for (const std::string& name : listed) source.values.push_back({name, TPropType::ptInteger});
  for (const char* name :
       {"AName", "AParent", "size_t", "p", "info", "list", "std", "nw", "Self", "Base"})
    source.values.push_back({name, TPropType::ptString});
  TScriptedReader reader(source);
  reader.BuildStructure();
  UseIniStorage(reader, "demo.ini");
  nw::test::TCppProgramDir dir;
  dir.WriteFile("Demo.h", GenerateHeader(reader));
  std::string body;
  // These come first because the subscription declares the variable ticket, which the last of them
  // uses. In the map's alphabetical order the notice would come before there is a handler to print
  // it.
  for (const std::string& name : kUseOrder) body += "  " + kGroupMemberUses.at(name) + "\n";
  for (const auto& [name, use] : kGroupMemberUses)
    if (std::find(kUseOrder.begin(), kUseOrder.end(), name) == kUseOrder.end())
      body += "  " + use + "\n";
  // InstanceSize is named through TProbe because C++ grants a derived class access to a protected
  // member only that way; &Demo::TSettings::InstanceSize would not compile there.
  dir.WriteFile("main.cpp", R"(#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "Demo.h"

// Reaches the protected InstanceSize as a derived class may.
struct TProbe : Demo::TSettings {
  static std::size_t Size(const Demo::TSettings& group) { return (group.*&TProbe::InstanceSize)(); }
};

int main() {
  Demo::TSettings g("Demo");
  g.Validate1 = 5;
)" + body + "  return 0;\n}\n");
  std::string output;
  ASSERT_TRUE(dir.Compile(output)) << output << "\n" << dir.ReadFile("Demo.h");
  // Changes into the program's folder first, since main.cpp is given as a relative name and
  // includes the generated header beside it.
  ASSERT_EQ(nw::test::RunCommand("cd " + nw::test::ShellQuoted(dir.Path().string()) + " && " +
                                     nw::test::StrictSyntaxCheckCommand("main.cpp"),
                                 output),
            0)
      << output;
  ASSERT_EQ(dir.Run(output), 0) << output;
  // The handler received the storage key NotifyChanged, not the name of the renamed member.
  EXPECT_NE(output.find("changed NotifyChanged\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Validate\n"), std::string::npos) << output;  // the one changed setting
  // A group path starts with the root's name, here the "Demo" given to the constructor, and is
  // joined with a backslash.
  EXPECT_NE(output.find("Demo\\Window\n"), std::string::npos) << output;
}
#endif
