// C++ settings header writer: literals and identifiers, the structures it refuses, the
// declaration order, and generated headers compiled into programs that show what the
// runtime sees of them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "NwSettingsCppWriter.h"
#include "ProcessSupport.h"
#include "ScriptedReader.h"

using namespace nw;
using nw::test::TScriptedReader;
using nw::test::TSourceGroup;

namespace {

// The demo source: a root with a setting and a sub-group Window, which has Pos.
TSourceGroup DemoSource() {
  return {
      "",
      {{"Caption", TPropType::ptString}},
      {{"Window", {{"Left", TPropType::ptInteger}}, {{"Pos", {{"X", TPropType::ptWord}}, {}}}}}};
}

void UseIniStorage(TScriptedReader& reader, const std::string& fileName) {
  reader.storage.Kind = TStorageKind::skIni;
  reader.storage.FileName = fileName;
}

// The header of `reader`'s structure; a storage on a file keeps the reader's file.
std::string GenerateHeader(TScriptedReader& reader, const std::string& fileName = "Demo.h") {
  TSettingsCppWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName(fileName);
  if (!reader.storage.FileName.empty()) writer.SetStoragePath(reader.storage.FileName);
  writer.Generate();
  return writer.Text();
}

// The message of the ESettingsCodeWriter that generating raises, or "" when it succeeds.
std::string GenerateError(TScriptedReader& reader) {
  try {
    GenerateHeader(reader);
  } catch (const ESettingsCodeWriter& error) {
    return error.Message();
  }
  return "";
}

std::vector<std::string> TypeNames(const std::vector<TGroupType*>& types) {
  std::vector<std::string> names;
  for (const TGroupType* type : types) names.push_back(type->Name());
  return names;
}

}  // namespace

TEST(CppStringLiteral, YieldsExactlyTheBytesOfTheText) {
  struct Case {
    const char* id;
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
  for (const Case& c : cases) EXPECT_EQ(CppStringLiteral(c.text), c.literal) << c.id;
}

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

TEST(SettingsCppWriter, RefusesWhatCannotBecomeAWorkingHeader) {
  struct Case {
    const char* id;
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
    TScriptedReader reader(DemoSource());
    UseIniStorage(reader, "demo.ini");
    reader.BuildStructure();
    c.change(reader);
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
    ASSERT_NO_THROW(writer.Generate()) << c.id;
    EXPECT_NE(writer.Text().find(c.declaration), std::string::npos) << c.id << "\n" << writer.Text();
  }
}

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
  UseIniStorage(reader, "@construction@@rootType@.ini");
  const std::string header = GenerateHeader(reader);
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
  reader.FindType("TBSettings")
      ->GroupLinks()
      .GetElems(0)
      ->SetGroupType(reader.FindType("TA1Settings"));
  TSettingsCppWriter writer;
  writer.SetGenerator(&reader);
  EXPECT_EQ(TypeNames(writer.DeclarationOrder()),
            (std::vector<std::string>{"TA1Settings", "TASettings", "TBSettings", "TSettings"}));
}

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
  const std::string preprocess = " -std=c++20 -E -dM" + nw::test::RuntimeIncludeOptions() + " " +
                                 nw::test::ShellQuoted((dir.Path() / "includes.cpp").string());
  int checked = 0;
  for (const std::string compiler : {NW_CXX_COMPILER, "x86_64-w64-mingw32-g++-posix"}) {
    std::string output;
    if (compiler != NW_CXX_COMPILER && nw::test::RunCommand("command -v " + compiler, output) != 0)
      continue;
    ASSERT_EQ(nw::test::RunCommand(compiler + preprocess, output), 0) << output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("#define ")) continue;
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
  reader.FindType("TSettings")->GroupLinks().GetElems(1)->SetName("delete");
  reader.FindType("TSettings")->GroupLinks().New("Again", "Again", reader.FindType("TPosSettings"));
  UseIniStorage(reader, "unused.ini");
  nw::test::TCppProgramDir dir;
  dir.WriteFile("Demo.h", GenerateHeader(reader));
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
  ASSERT_TRUE(dir.Compile(output)) << output << "\n" << dir.ReadFile("Demo.h");
  ASSERT_EQ(dir.Run(output), 0) << output;
  EXPECT_EQ(output,
            "[it's \"the\" root] [main window] [MainWindow] [it's] [class] [a\"b\\c\nd] [] "
            "[Loading] [TPosSettings]\n"
            "  [O'Brien\"); abort(); //] [x y]\n"
            "  [Pos] [X]\n"
            "  [Again] [X]\n");
}

TEST(SettingsCppWriter, GuardLoadsAtStartAndSavesAtEnd) {
  nw::test::TCppProgramDir dir;
  TScriptedReader reader(DemoSource());
  UseIniStorage(reader, "demo.ini");
  reader.BuildStructure();
  dir.WriteFile("Demo.h", GenerateHeader(reader));
  dir.WriteFile("demo.ini", "[\\]\nCaption=Old\n[Window]\nLeft=-3\n[Window\\Pos]\nX=9\n");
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
  source.values.push_back({"Big", TPropType::ptInt64});
  TScriptedReader reader(source);
  UseIniStorage(reader, "state/demo.ini");
  reader.BuildStructure();
  dir.WriteFile("Demo.h", GenerateHeader(reader));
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
    std::vector<std::string> values;
    const char* member;  // the member line, without its indent
  };
  const Case cases[] = {
      {ptString, {"a.txt", "b \"c\"", ""}, "::std::vector<::std::string> L{\"a.txt\", \"b \\\"c\\\"\", \"\"};"},
      {ptWideString, {"caf\xC3\xA9"}, "::std::vector<::std::u16string> L{u\"caf\\351\"};"},
      {ptInteger, {"-2147483648", "7", "x", "2147483648"}, "::std::vector<::std::int32_t> L{-2147483648, 7, {}, {}};"},
      {ptByte, {"255", "256", "-1"}, "::std::vector<::std::uint8_t> L{255, {}, {}};"},
      {ptCardinal, {"4294967295"}, "::std::vector<::std::uint32_t> L{4294967295};"},
      {ptInt64, {"-9223372036854775808", "9223372036854775807"},
       "::std::vector<::std::int64_t> L{-9223372036854775807 - 1, 9223372036854775807};"},
      {ptDouble, {"1,5", "0.1", "1e300", "nan", ""}, "::std::vector<double> L{1.5, 0.1, 1E300, {}, {}};"},
      {ptBoolean, {"1", "False", "TRUE", "yes"}, "::std::vector<bool> L{true, false, true, {}};"},
      {ptChar, {"120", "x"}, "::std::vector<char> L{'x', {}};"},
      {ptString, {}, "::std::vector<::std::string> L{};"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    TScriptedReader reader({"", {{"L", c.type}}, {}});
    UseIniStorage(reader, "demo.ini");
    reader.BuildStructure();
    reader.Structure()->GroupType()->Settings().GetElems(0)->SetList(
        {c.values.begin(), c.values.end()});
    const std::string header = GenerateHeader(reader);
    EXPECT_NE(header.find(std::string("  ") + c.member + "\n"), std::string::npos) << header;
    EXPECT_NE(header.find("p.Field(\"L\", &TSettings::L);"), std::string::npos);
  }
}

TEST(SettingsCppWriter, RefusesASettingNamedLikeAValueOfAList) {
  TScriptedReader reader({"", {{"File", TPropType::ptString}, {"file4", TPropType::ptString}}, {}});
  UseIniStorage(reader, "demo.ini");
  reader.BuildStructure();
  reader.Structure()->GroupType()->Settings().GetElems(0)->SetList({"a"});
  EXPECT_EQ(GenerateError(reader),
            "The settings header cannot be generated: the setting 'file4' in TSettings is a "
            "numbered value of the list 'File': rename or remove one");
}
