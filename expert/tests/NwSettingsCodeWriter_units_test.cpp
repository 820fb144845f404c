// Generated units as code: each is compiled with Free Pascal (Delphi mode) against the
// test suite's own Pascal runtime units in data/pascal, then run, so that what the writer produces
// is checked by a compiler and by what the unit does, not only as text. The INI storage is
// compiled with REPORT_CALLS, so that the program also prints the tree it was asked to
// load and leaves the tree it was asked to save in SaveAll.txt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "NwSettingsCodeWriter.h"
#include "ProcessSupport.h"
#include "ScriptedReader.h"

using namespace nw;
using nw::test::RunCommand;
using nw::test::TScriptedReader;
using nw::test::TSourceGroup;
namespace fs = std::filesystem;

namespace {

class GeneratedUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string ignored;
    if (RunCommand("command -v fpc", ignored) != 0)
      GTEST_SKIP() << "Free Pascal (fpc) is not installed";
    std::string pattern = (fs::temp_directory_path() / "nwunitXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* stub : {"NwSettings.pas", "NwSettingsIni.pas"})
      fs::copy_file(fs::path(NW_TEST_DATA) / "pascal" / stub, dir_ / stub);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Writes the unit of `reader`'s structure (built first when not built yet) as UnitN.pas and a
  // program that uses it with `programBody` (its statements), compiles both and returns what the
  // program prints, followed by "SaveAll:" and the tree that the storage was asked to save, if any.
  std::string CompileAndRun(TScriptedReader& reader, const std::string& programBody,
                            const std::string& programUses = "", bool assignDefaults = false) {
    if (reader.Structure()->GroupType() == nullptr) reader.BuildStructure();
    TSettingsCodeWriter writer;
    writer.SetGenerator(&reader);
    writer.SetAssignDefaults(assignDefaults);
    writer.SetFileName((dir_ / "UnitN.pas").string());
    writer.Generate();
    std::ofstream(dir_ / "UnitN.pas", std::ios::binary) << writer.Text();
    std::ofstream(dir_ / "Check.pas") << "program Check;\nuses " << programUses << "UnitN;\nbegin\n"
                                      << programBody << "\nend.\n";
    std::string output;
    const std::string d = dir_.string();
    if (RunCommand("cd '" + d + "' && fpc -Mdelphi -Sew -vew -dREPORT_CALLS Check.pas", output) !=
        0) {
      ADD_FAILURE() << "the generated unit does not compile:\n" << output << "\n" << writer.Text();
      return {};
    }
    EXPECT_EQ(RunCommand("cd '" + d + "' && ./Check", output), 0) << output;
    std::ifstream saved(dir_ / "SaveAll.txt", std::ios::binary);
    if (saved) output += "SaveAll:\n" + std::string(std::istreambuf_iterator<char>(saved), {});
    return output;
  }

  fs::path dir_;
};

}  // namespace

TEST_F(GeneratedUnit, WorkedExampleBuildsAndLoadsItsTree) {
  TScriptedReader reader(
      {"",
       {{"Caption", TPropType::ptString}, {"Count", TPropType::ptInteger}},
       {{"Window", {{"Left", TPropType::ptInteger}, {"Maximized", TPropType::ptBoolean}}, {}}}});
  EXPECT_EQ(
      CompileAndRun(reader, ""),
      "LoadAll <C:\\Projects\\Demo\\Demo.ini>\n[Demo]\n  [Window]\nSaveAll:\n[Demo]\n  [Window]\n");
}

TEST_F(GeneratedUnit, NotAutoInitializedRunsOnlyWhenTheProgramCallsIt) {
  TScriptedReader reader({"", {{"Count", TPropType::ptInteger}}, {}});
  reader.autoInitialized = false;
  EXPECT_EQ(
      CompileAndRun(reader, "  WriteLn('start');\n  InitializeSettings;\n  FinalizeSettings;"),
      "start\nLoadAll <C:\\Projects\\Demo\\Demo.ini>\n[Demo]\nSaveAll:\n[Demo]\n");
}

TEST_F(GeneratedUnit, HostileNamesAndPathsStayTextAndKeepTheirNames) {
  // Apostrophes and a control character in the paths, reserved words as names, and a type
  // shared across two branches so that it is used before it is declared.
  TScriptedReader reader({"",
                          {{"Begin", TPropType::ptInteger}},
                          {{"O'Brien');Halt;//", {}, {{"x\ty", {{"v", TPropType::ptDouble}}, {}}}},
                           {"type", {{"End", TPropType::ptString}}, {{"Shared", {}, {}}}}}},
                         "it's");
  reader.constructionCode =
      "TIniSettingsStorage.Create(" + PascalStringLiteral("C:\\it's\\a.ini") + ")";
  reader.BuildStructure();
  // Point type.Shared at the type of x<TAB>y: declared after TTypeSettings uses it.
  reader.FindType("TTypeSettings")
      ->GroupLinks()
      .GetElems(0)
      ->SetGroupType(reader.FindType("TXYSettings"));
  reader.Structure()->SetName("Var");

  const std::string output = CompileAndRun(
      reader,
      "  WriteLn(IsPublishedProp(&Var, 'Begin'), ' ', IsPublishedProp(&Var.&Type, 'End'),"
      " ' ', IsPublishedProp(&Var.&Type.Shared, 'v'));",
      "TypInfo, ");
  EXPECT_EQ(output,
            "LoadAll <C:\\it's\\a.ini>\n[it's]\n  [O'Brien');Halt;//]\n    [x\ty]\n"
            "  [type]\n    [Shared]\nTRUE TRUE TRUE\nSaveAll:\n[it's]\n"
            "  [O'Brien');Halt;//]\n    [x\ty]\n  [type]\n    [Shared]\n");
}

TEST_F(GeneratedUnit, WithDefaultsTheConstructorsAssignTheSourcesValues) {
  TScriptedReader reader({"",
                          {{"Caption", TPropType::ptString},
                           {"Count", TPropType::ptInteger},
                           {"Zoom", TPropType::ptDouble},
                           {"Wide", TPropType::ptWideString},
                           {"Shown", TPropType::ptBoolean},
                           {"Big", TPropType::ptInt64},
                           {"Letter", TPropType::ptChar},
                           {"Bad", TPropType::ptInteger},
                           {"Added", TPropType::ptInteger}},
                          {{"Window", {{"Left", TPropType::ptInteger}}, {}}}});
  reader.BuildStructure();
  const std::pair<const char*, const char*> values[] = {{"Caption", "it's \"x\"\ty"},
                                                        {"Count", "42"},
                                                        {"Zoom", "1,5"},
                                                        {"Wide", "caf\xC3\xA9"},
                                                        {"Shown", "1"},
                                                        {"Big", "-9223372036854775808"},
                                                        {"Letter", "120"},
                                                        {"Bad", "abc"}};
  TSettings& settings = reader.Structure()->GroupType()->Settings();
  for (const auto& [name, value] : values)
    settings.GetElems(settings.IndexOf(name))->SetSourceValue(value);
  reader.FindType("TWindowSettings")->Settings().GetElems(0)->SetSourceValue("-7");
  const std::string output = CompileAndRun(
      reader,
      "  WriteLn(Settings.Caption, '|', Settings.Count, '|', Settings.Zoom:0:2, '|',"
      " Ord(Settings.Wide[4]), '|', Settings.Shown, '|', Settings.Big, '|', Settings.Letter,"
      " '|', Settings.Bad, '|', Settings.Added, '|', Settings.Window.Left);",
      "", true);
  EXPECT_EQ(output.substr(output.find('\n') + 1, output.find("SaveAll") - output.find('\n') - 1),
            "[Demo]\n  [Window]\nit's \"x\"\ty|42|1.50|233|TRUE|-9223372036854775808|x|0|0|-7\n");
}
