// Generated C++ headers end to end: each reader reads a bundled source, the header of its
// structure is compiled into a small program against the runtime, and the program loads
// the source, prints what it read, changes one value and saves. The source afterwards
// holds that change and everything else as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NwSettingsCppWriter.h"
#include "NwSettingsStructureGenerators.h"
#include "ProcessSupport.h"
#include "StrictCompile.h"
#include "TempRegistry.h"
#include "nw/platform/RegText.h"

using namespace nw;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(NW_TEST_DATA) / "cppunits";

std::string ReadData(const std::string& name) {
  std::ifstream in(kData / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `text` with its one occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class CppUnits : public ::testing::Test {
 protected:
  // Writes the header of `reader`'s structure as DemoSettings.h and a program whose main
  // runs `body`, compiles and runs it in `environment`, and returns what it printed. A
  // storage on a file keeps the source's file (`storagePath`) unless that is empty.
  std::string BuildAndRun(TStructureGenerator& reader, const std::string& body,
                          const std::string& storagePath = "",
                          const std::string& environment = "") {
    TSettingsCppWriter writer;
    writer.SetGenerator(&reader);
    writer.SetFileName("DemoSettings.h");
    if (!storagePath.empty()) writer.SetStoragePath(storagePath);
    writer.Generate();
    dir_.WriteFile("DemoSettings.h", writer.Text());
    dir_.WriteFile("main.cpp", "#include <cstdio>\n#include \"DemoSettings.h\"\n\nint main() {\n" +
                                   body + "\n  return 0;\n}\n");
    std::string output;
    if (!dir_.Compile(output)) {
      ADD_FAILURE() << "the generated header does not compile:\n"
                    << output << "\n"
                    << writer.Text();
      return {};
    }
    EXPECT_EQ(dir_.Run(output, environment), 0) << output;
    return output;
  }

  nw::test::TCppProgramDir dir_;
};

}  // namespace

TEST_F(CppUnits, IniFileLoadsAndSavesThroughTheGeneratedHeader) {
  const std::string before = ReadData("settings.ini");
  dir_.WriteFile("settings.ini", before);
  TIniStructureGenerator reader((dir_.Path() / "settings.ini").string());
  reader.BuildStructure();
  const std::string output = BuildAndRun(reader, R"(
  DemoSettings::TSettingsGuard guard;
  auto& s = *DemoSettings::Settings;
  std::printf("%s|%d|%d|%g|%d\n", s.Caption.c_str(), s.WindowCount, s.MainWindow.ItSLeft,
              s.MainWindow.Ratio, s.MainWindow.ToolSBar.Visible);
  s.MainWindow.ItSLeft = 11;)",
                                         (dir_.Path() / "settings.ini").string());
  EXPECT_EQ(output, "Demo 'one'|3|10|0.5|1\n");
  EXPECT_EQ(dir_.ReadFile("settings.ini"), Replaced(before, "It's Left=10", "It's Left=11"));
}

TEST_F(CppUnits, RegistryBranchLoadsAndSavesThroughTheGeneratedHeader) {
  nw::test::TTempRegistry registry;  // the program inherits it through the environment
  ImportRegText(ReadData("settings.reg"));
  const std::string before = ExportRegText(HKEY_CURRENT_USER, "Software\\Nw Demo");
  TRegStructureGenerator reader("HKEY_CURRENT_USER\\Software\\Nw Demo\\It's Settings");
  reader.BuildStructure();
  // A binary value has no type the reader can tell; the header is refused until it has one.
  TSetting* ratio = reader.Structure()->GroupType()->Settings().GetElems(2);
  ASSERT_EQ(ratio->Name(), "Ratio");
  TSettingsCppWriter writer;
  writer.SetGenerator(&reader);
  EXPECT_THROW(writer.CheckStructure(), ESettingsCodeWriter);
  ratio->SetPropType(TPropType::ptDouble);

  const std::string output = BuildAndRun(reader, R"(
  DemoSettings::TSettingsGuard guard;
  auto& s = *DemoSettings::Settings;
  std::printf("%s|%d|%g|%d|%s\n", s.Caption.c_str(), s.WindowCount, s.Ratio,
              s.MainWindow.ItSLeft, s.MainWindow.Title.c_str());
  s.MainWindow.ItSLeft = 11;)");
  EXPECT_EQ(output, "Demo \"quoted\" 'one'|3|0.5|10|x\\y\n");
  EXPECT_EQ(ExportRegText(HKEY_CURRENT_USER, "Software\\Nw Demo"),
            Replaced(before, "\"It's Left\"=dword:0000000a", "\"It's Left\"=dword:0000000b"));
}

TEST_F(CppUnits, XmlFileLoadsAndSavesThroughTheGeneratedHeader) {
  const std::string before = ReadData("settings.xml");
  dir_.WriteFile("settings.xml", before);
  TXMLStructureGenerator reader((dir_.Path() / "settings.xml").string(), true);
  reader.BuildStructure();
  // Every attribute reads as a string; Left is made a number, as in the editor. The file
  // is in the form the XML writer gives it, so that a save changes only the value.
  reader.FindType("TWindowSettings")->Settings().GetElems(0)->SetPropType(TPropType::ptInteger);
  const std::string output = BuildAndRun(reader, R"(
  DemoSettings::TSettingsGuard guard;
  auto& s = *DemoSettings::Settings;
  std::printf("%s|%s|%d|%s\n", s.GetName().c_str(), s.Caption.c_str(), s.Window.Left,
              s.Window.Title.c_str());
  s.Window.Left = 11;)",
                                         (dir_.Path() / "settings.xml").string());
  EXPECT_EQ(output, "Config|Demo 'one' & \"two\"|10|it's\n");
  EXPECT_EQ(dir_.ReadFile("settings.xml"), Replaced(before, "Left=\"10\"", "Left=\"11\""));
}

TEST_F(CppUnits, TypedXmlBecomesTheDocumentOfTheStorage) {
  TXMLStructureGenerator reader(
      "<Config Caption=\"typed &apos;text&apos;\"><Window Left=\"7\"/></Config>", false);
  reader.BuildStructure();
  const std::string output = BuildAndRun(reader, R"(
  DemoSettings::InitializeSettings();
  std::printf("%s|%s\n", DemoSettings::Settings->Caption.c_str(),
              DemoSettings::Settings->Window.Left.c_str());
  DemoSettings::FinalizeSettings();)");
  EXPECT_EQ(output, "typed 'text'|7\n");
  EXPECT_FALSE(fs::exists(dir_.Path() / "Config.xml"));
}

TEST_F(CppUnits, ListsFromNumberedSettingsStartWithTheSourceValuesAndRoundTrip) {
  dir_.WriteFile("settings.ini",
                 "[\\]\nCaption=Demo\n[Recent]\nFile1=a.txt\nFile2=b,c.txt\nFile3=d.txt\n"
                 "Size1=10\nSize2=20\n");
  TIniStructureGenerator reader((dir_.Path() / "settings.ini").string());
  reader.BuildStructure();
  ASSERT_EQ(MakeListSettings(reader), 2);
  const std::string output = BuildAndRun(reader, R"(
  DemoSettings::TRecentSettings fresh("Recent");
  std::printf("%zu|%s|%d\n", fresh.File.size(), fresh.File[1].c_str(), fresh.Size[1]);
  DemoSettings::TSettingsGuard guard;
  auto& r = DemoSettings::Settings->Recent;
  std::printf("%zu|%s|%s|%d\n", r.File.size(), r.File[0].c_str(), r.File[2].c_str(),
              r.Size[0] + r.Size[1]);
  r.File = {"new.txt"};
  r.Size.push_back(30);)",
                                         (dir_.Path() / "settings.ini").string());
  EXPECT_EQ(output, "3|b,c.txt|20\n3|a.txt|d.txt|30\n");
  EXPECT_EQ(dir_.ReadFile("settings.ini"),
            "[\\]\nCaption=Demo\n[Recent]\nFile1=new.txt\nSize1=10\nSize2=20\nSize3=30\n");
}

// A first start without a settings file: every member holds the source's value, retyped
// settings that the value does not fit start empty (and say why in the header), and the
// first save creates the user's configuration file, never touching the source.
TEST_F(CppUnits, FirstStartWithoutAFileHasTheSourcesValuesAndSavesToTheUsersFile) {
  const std::string source =
      "[\\]\nText=a \"q\" \\ caf\xC3\xA9 ?\?/\nCount=42\nRatio=0,25\nBig=99999999999\n"
      "Flag=yes\nWide=caf\xC3\xA9 \xE2\x82\xAC\nLetter=120\n\n[Sub]\nByte=200\n";
  dir_.WriteFile("Demo.ini", source);
  TIniStructureGenerator reader((dir_.Path() / "Demo.ini").string());
  reader.BuildStructure();
  TSettings& settings = reader.Structure()->GroupType()->Settings();
  auto retype = [&settings](const char* name, TPropType type) {
    settings.GetElems(settings.IndexOf(name))->SetPropType(type);
  };
  retype("Ratio", TPropType::ptDouble);  // "0,25" reads as text under a "." locale
  retype("Big", TPropType::ptInt64);
  retype("Flag", TPropType::ptBoolean);
  retype("Wide", TPropType::ptWideString);
  retype("Letter", TPropType::ptChar);
  reader.FindType("TSubSettings")->Settings().GetElems(0)->SetPropType(TPropType::ptByte);
  const std::string output = BuildAndRun(reader, R"(
  DemoSettings::InitializeSettings();
  auto& s = *DemoSettings::Settings;
  std::printf("%s|%d|%g|%lld|%d|%d|%c|%u\n", s.Text.c_str(), s.Count, s.Ratio,
              static_cast<long long>(s.Big), s.Flag, int(s.Wide == u"caf\u00e9 \u20ac"),
              s.Letter, unsigned(s.Sub.Byte));
  s.Count = 43;
  DemoSettings::FinalizeSettings();)",
                                         "", "XDG_CONFIG_HOME=" + dir_.Path().string() + "/config");
  EXPECT_EQ(output, "a \"q\" \\ caf\xC3\xA9 ?\?/|42|0.25|99999999999|0|1|x|200\n");
  EXPECT_EQ(dir_.ReadFile("Demo.ini"), source);
  // The user's file holds only what differs from the header's defaults.
  EXPECT_EQ(dir_.ReadFile("config/DemoSettings/Demo.ini"), "[\\]\nCount=43\n");
  EXPECT_NE(
      dir_.ReadFile("DemoSettings.h")
          .find("bool Flag{};  // the source's value \"yes\" is no Boolean (0, 1, True or False): "
                "it starts empty"),
      std::string::npos);
}

TEST_F(CppUnits, RegistryAndXmlSourcesStartWithTheirValues) {
  {
    nw::test::TTempRegistry registry;
    ImportRegText(ReadData("settings.reg"));
    TRegStructureGenerator reader("HKEY_CURRENT_USER\\Software\\Nw Demo\\It's Settings");
    reader.BuildStructure();
    reader.Structure()->GroupType()->Settings().GetElems(2)->SetPropType(TPropType::ptDouble);
    // A fresh store of the program's own: nothing stored, the defaults show.
    const std::string output =
        BuildAndRun(reader, R"(
  DemoSettings::InitializeSettings();
  auto& s = *DemoSettings::Settings;
  std::printf("%s|%d|%g|%d|%s\n", s.Caption.c_str(), s.WindowCount, s.Ratio,
              s.MainWindow.ItSLeft, s.MainWindow.Title.c_str());)",
                    "", "NWSETTINGS_REGISTRY=" + dir_.Path().string() + "/fresh.db");
    EXPECT_EQ(output, "Demo \"quoted\" 'one'|3|0|10|x\\y\n");
  }
  TXMLStructureGenerator reader(
      "<Config Caption=\"a &amp; &quot;b&quot;\"><Window Left=\"7\" Zoom=\"1.5\"/></Config>",
      false);
  reader.BuildStructure();
  reader.FindType("TWindowSettings")->Settings().GetElems(0)->SetPropType(TPropType::ptInteger);
  reader.FindType("TWindowSettings")->Settings().GetElems(1)->SetPropType(TPropType::ptDouble);
  const std::string output = BuildAndRun(reader, R"(
  DemoSettings::TSettings fresh("Config");
  std::printf("%s|%d|%g\n", fresh.Caption.c_str(), fresh.Window.Left, fresh.Window.Zoom);)");
  EXPECT_EQ(output, "a & \"b\"|7|1.5\n");
}

// The guard in main, where the user's configuration folder cannot be named or made: the
// program runs on the defaults, the failure is one line (standard error, or the
// application's handler), and the program ends normally. A home folder that does not
// exist is never made; one that exists gets its configuration folder.
TEST_F(CppUnits, GuardInMainNeverAbortsAndReportsWhatFailed) {
  dir_.WriteFile("Demo.ini", "[\\]\nCount=42\n");
  TIniStructureGenerator reader((dir_.Path() / "Demo.ini").string());
  reader.BuildStructure();
  const std::string body = R"(
  if (argc > 1)
    nw::SetSettingsFailureHandler([](const std::string& m) { std::printf("handler: %s\n", m.c_str()); });
  DemoSettings::TSettingsGuard guard;
  std::printf("count %d\n", DemoSettings::Settings->Count);
  std::fflush(stdout);  // before the guard's line on standard error
  DemoSettings::Settings->Count = 43;)";
  TSettingsCppWriter writer;
  writer.SetGenerator(&reader);
  writer.SetFileName("DemoSettings.h");
  writer.Generate();
  dir_.WriteFile("DemoSettings.h", writer.Text());
  dir_.WriteFile("main.cpp",
                 "#include <cstdio>\n#include \"DemoSettings.h\"\n\n"
                 "int main(int argc, char**) {" +
                     body + "\n  return 0;\n}\n");
  std::string output;
  ASSERT_TRUE(dir_.Compile(output)) << output;
  dir_.WriteFile("afile", "in the place of a folder");
  fs::create_directories(dir_.Path() / "home");
  const std::string at = dir_.Path().string();
  struct Case {
    std::string environment;  // the program's environment, after `env -u HOME -u XDG_CONFIG_HOME`
    std::string arguments;
    std::string output;  // "@" stands for the test's folder
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME=/proc/nope", "",
       "count 42\nThe settings were not saved: Cannot create the folder '/proc/nope'"},
      {"XDG_CONFIG_HOME=@/afile", "",
       "count 42\nThe settings were not saved: Cannot create the folder '@/afile/DemoSettings'"},
      {"", "",
       "The settings were not loaded, the defaults are used: The user's configuration folder is "
       "unknown: neither $XDG_CONFIG_HOME nor $HOME is set\ncount 42\n"},
      {"", "own handler",
       "handler: The settings were not loaded, the defaults are used: The user's configuration "
       "folder is unknown: neither $XDG_CONFIG_HOME nor $HOME is set\ncount 42\n"},
      {"HOME=@/nohome", "",
       "count 42\nThe settings were not saved: Cannot create the folder "
       "'@/nohome/.config/DemoSettings'"},
      {"HOME=@/home", "", "count 42\n"},
  };
  auto fill = [&at](std::string text) {
    for (size_t i; (i = text.find('@')) != std::string::npos;) text.replace(i, 1, at);
    return text;
  };
  for (const Case& c : cases) {
    std::string run = "env -u HOME -u XDG_CONFIG_HOME " + fill(c.environment) + " ./program " +
                      (c.arguments.empty() ? "" : nw::test::ShellQuoted(c.arguments));
    EXPECT_EQ(nw::test::RunCommand("cd " + nw::test::ShellQuoted(at) + " && " + run, output), 0)
        << c.environment << ": " << output;
    // A failure names the folder first, then the system's reason.
    EXPECT_EQ(output.substr(0, fill(c.output).size()), fill(c.output)) << c.environment;
  }
  EXPECT_FALSE(fs::exists(dir_.Path() / "nohome"));
  EXPECT_EQ(dir_.ReadFile("home/.config/DemoSettings/Demo.ini"), "[\\]\nCount=43\n");
  EXPECT_EQ(dir_.ReadFile("Demo.ini"), "[\\]\nCount=42\n");
}

// A header made with a cascade loads and saves through it, for INI and XML sources alike: a
// lock of the system-wide file holds and the tree answers IsLocked, an override from main's
// arguments applies and is not saved, and a save writes the user's file that the header
// without a cascade uses (named after the namespace and the source file), never the
// system-wide one.
TEST_F(CppUnits, HeaderWithACascadeHonoursLocksAndOverrides) {
  struct Case {
    const char* source;
    const char* sourceText;
    const char* system;
    const char* user;
    const char* print;   // prints Width, its lock, Height, Count, Height's lock
    const char* change;  // sets Width and Height
    const char* saved;   // the user's file afterwards
  };
  const Case cases[] = {
      {"Demo.ini", "[\\]\nCount=1\n[Window]\nWidth=100\nHeight=200\n", "[Window]\nWidth[$i]=640\n",
       "[Window]\nWidth=9\nHeight=300\n",
       R"(std::printf("%d %d %d %d %d\n", s.Window.Width, s.Window.IsLocked("Width"),
              s.Window.Height, s.Count, s.Window.IsLocked("Height"));)",
       "s.Window.Width = 1;\n  s.Window.Height = 301;", "[Window]\nWidth=9\nHeight=301\n"},
      {"Demo.xml", "<Demo Count=\"1\"><Window Width=\"100\" Height=\"200\"/></Demo>",
       "<Demo><Window Width=\"640\" nw-lock=\"Width\"/></Demo>",
       "<Demo><Window Width=\"9\" Height=\"300\"/></Demo>",
       R"(std::printf("%s %d %s %s %d\n", s.Window.Width.c_str(), s.Window.IsLocked("Width"),
              s.Window.Height.c_str(), s.Count.c_str(), s.Window.IsLocked("Height"));)",
       "s.Window.Width = \"1\";\n  s.Window.Height = \"301\";",
       "<?xml version=\"1.0\" standalone=\"no\" ?><Demo ><Window Width=\"9\" Height=\"301\" "
       "/></Demo>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove_all(dir_.Path() / "etc");
    fs::remove_all(dir_.Path() / "home");
    dir_.WriteFile(c.source, c.sourceText);
    fs::create_directories(dir_.Path() / "etc/DemoSettings");
    fs::create_directories(dir_.Path() / "home/DemoSettings");
    const std::string system = std::string("etc/DemoSettings/") + c.source;
    const std::string user = std::string("home/DemoSettings/") + c.source;
    dir_.WriteFile(system, c.system);
    dir_.WriteFile(user, c.user);
    const std::string sourceFile = (dir_.Path() / c.source).string();
    std::unique_ptr<TStructureGenerator> reader;
    if (std::string(c.source).ends_with(".xml"))
      reader = std::make_unique<TXMLStructureGenerator>(sourceFile, true);
    else
      reader = std::make_unique<TIniStructureGenerator>(sourceFile);
    reader->BuildStructure();
    TSettingsCppWriter writer;
    writer.SetGenerator(reader.get());
    writer.SetFileName("DemoSettings.h");
    writer.SetCascade(true);
    writer.Generate();
    dir_.WriteFile("DemoSettings.h", writer.Text());
    dir_.WriteFile("main.cpp", std::string("#include <cstdio>\n#include \"DemoSettings.h\"\n\n"
                                           "int main(int argc, char** argv) {\n"
                                           "  DemoSettings::TSettingsGuard guard(argc, argv);\n"
                                           "  auto& s = *DemoSettings::Settings;\n  ") +
                                   c.print + "\n  " + c.change + "\n  return 0;\n}\n");
    std::string output;
    ASSERT_TRUE(dir_.Compile(output)) << output << "\n" << writer.Text();
    const std::string at = dir_.Path().string();
    // Without a warning in projects with strict warnings, as every header.
    EXPECT_EQ(nw::test::RunCommand("cd " + nw::test::ShellQuoted(at) + " && " +
                                       nw::test::StrictSyntaxCheckCommand("main.cpp"),
                                   output),
              0)
        << output;
    const std::string run =
        "cd " + nw::test::ShellQuoted(at) +
        " && env -u DEMOSETTINGS_SETTINGS XDG_CONFIG_DIRS=" + nw::test::ShellQuoted(at + "/etc") +
        " XDG_CONFIG_HOME=" + nw::test::ShellQuoted(at + "/home") + " ./program --setting Count=5";
    EXPECT_EQ(nw::test::RunCommand(run, output), 0) << output;
    EXPECT_EQ(output, "640 1 300 5 0\n");
    // The locked Width keeps the user's 9, the changed Height is saved, Count (still at its
    // override) is not.
    EXPECT_EQ(dir_.ReadFile(user), c.saved);
    // Without a user's folder the guard reports it and the program runs on the defaults,
    // saving nothing.
    EXPECT_EQ(
        nw::test::RunCommand("cd " + nw::test::ShellQuoted(at) +
                                 " && env -u HOME -u XDG_CONFIG_HOME ./program --setting Count=5",
                             output),
        0);
    EXPECT_EQ(output,
              "The settings were not loaded, the defaults are used: The user's configuration "
              "folder is unknown: neither $XDG_CONFIG_HOME nor $HOME is set\n100 0 200 1 0\n");
    EXPECT_EQ(dir_.ReadFile(user), c.saved);
    EXPECT_EQ(dir_.ReadFile(system), c.system);
    EXPECT_EQ(dir_.ReadFile(c.source), c.sourceText);
  }
}
