// End-to-end tests of the nwsettings program: each test runs the built binary as a child
// process and looks at its exit status and its two output streams.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "EnvScope.h"
#include "NwSettingsStructureGenerators.h"
#include "TempRegistry.h"
#include "UnitText.h"
#include "nw/NwSettingsIni.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/RegText.h"

namespace nw {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The readers' fixtures, beside the expert's tests.
const std::string kExpertData =
    (std::filesystem::path(__FILE__).parent_path() / "../../expert/tests/data")
        .lexically_normal()
        .string();
const std::string kProgram = std::string(NW_BIN_DIR) + "/nwsettings";

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh temporary folder, removed with its contents at the end of the test.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nwcli-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The program RunProgram runs instead of the built nwsettings, when set.
const std::string* kProgramOverride = nullptr;

// Runs nwsettings with `args`, `input` on its standard input (else the test's), its
// standard output and error captured in files.
TRun RunProgram(const std::vector<std::string>& args,
                const std::optional<std::string>& input = std::nullopt) {
  TTempFolder folder;
  const std::string outFile = folder.File("out"), errFile = folder.File("err");
  const std::string inFile = folder.File("in");
  if (input) std::ofstream(inFile, std::ios::binary) << *input;
  pid_t child = fork();
  if (child == 0) {
    if (input) {
      int in = open(inFile.c_str(), O_RDONLY);
      dup2(in, 0);
    }
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    const std::string& program = kProgramOverride ? *kProgramOverride : kProgram;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  TRun run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = ReadAll(outFile);
  run.Err = ReadAll(errFile);
  return run;
}

// The unit text that the writer of `language` makes for `reader`, named after `unitFile`.
std::string WriterText(TStructureGenerator& reader, const std::string& unitFile,
                       const std::string& language = "pascal") {
  reader.BuildStructure();
  return cli::GenerateUnitText(reader, cli::ParseUnitLanguage(language), unitFile);
}

TEST(Nwsettings, GenerateWritesWhatEitherWriterMakesForEachSource) {
  test::TTempRegistry store;
  // Only strings and numbers: a C++ header needs every setting typed.
  ImportRegText(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Typed]\n\"Caption\"=\"it's\"\n\n"
      "[HKEY_CURRENT_USER\\Software\\Typed\\Window]\n\"Left\"=dword:0000000a\n");
  const std::string ini = kExpertData + "/Demo.ini", xml = kExpertData + "/Demo.xml";
  const std::string xmlText = "<Config Width=\"640\"><Window Left=\"10\"/></Config>";
  const std::string key = "HKEY_CURRENT_USER\\Software\\Typed";
  struct Row {
    std::vector<std::string> source;
    std::unique_ptr<TStructureGenerator> reader;
  };
  Row rows[] = {
      {{"--ini", ini}, std::make_unique<TIniStructureGenerator>(ini)},
      {{"--xml", xml}, std::make_unique<TXMLStructureGenerator>(xml, true)},
      {{"--xml-text", xmlText}, std::make_unique<TXMLStructureGenerator>(xmlText, false)},
      {{"--registry", key}, std::make_unique<TRegStructureGenerator>(key)},
  };
  for (Row& row : rows) {
    for (const std::string language : {"pascal", "cpp"}) {
      std::vector<std::string> args{"generate", "--lang", language};
      args.insert(args.end(), row.source.begin(), row.source.end());
      TRun run = RunProgram(args);
      const std::string unitFile = language == "cpp" ? "Unit1.h" : "Unit1.pas";
      EXPECT_EQ(run.Status, 0) << row.source[0] << " " << language << ": " << run.Err;
      EXPECT_EQ(run.Err, "");
      EXPECT_EQ(run.Out, WriterText(*row.reader, unitFile, language))
          << row.source[0] << " " << language;
    }
  }
  // Without --lang the unit is Object Pascal.
  TRun run = RunProgram({"generate", "--ini", ini});
  TIniStructureGenerator reader(ini);
  EXPECT_EQ(run.Out, WriterText(reader, "Unit1.pas"));
}

TEST(Nwsettings, GenerateToAFileWithAUnitName) {
  TTempFolder folder;
  const std::string ini = kExpertData + "/Demo.ini", out = folder.File("DemoSettings.pas");
  TRun run = RunProgram({"generate", "--lang", "pascal", "--unit", "C:\\Projects\\DemoSettings.pas",
                         "--ini=" + ini, "-o", out});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  TIniStructureGenerator reader(ini);
  const std::string expected = WriterText(reader, "C:\\Projects\\DemoSettings.pas");
  EXPECT_EQ(ReadAll(out), expected);
  EXPECT_THAT(expected, StartsWith("unit DemoSettings;\r\n"));
}

// Where an output name leads: to a pipe (directly or through links), to the program's
// own standard output through a link, or through a link to a file that does not exist
// yet. Each is written into or created; the links and the pipe stay what they were.
struct TOutputCase {
  const char* id;
  const char* link;    // where the link "out" points, or null when "out" is the pipe itself
  bool pipe;           // whether a pipe named "pipe" (or "out" without link) reads the output
  const char* target;  // the file the output ends in, or null when it is read elsewhere
};

TEST(Nwsettings, OutputsAreWrittenIntoWhatTheirNameLeadsTo) {
  const std::string ini = kExpertData + "/Demo.ini";
  const TOutputCase cases[] = {
      {"pipe", nullptr, true, nullptr},
      {"link to a pipe", "pipe", true, nullptr},
      {"link to a link to a pipe", "link2", true, nullptr},
      {"link to standard output", "/proc/self/fd/1", false, nullptr},
      {"dangling link", "made.txt", false, "made.txt"},
  };
  test::TTempRegistry store;
  ASSERT_EQ(RunProgram({"reg", "import", kExpertData + "/Demo.reg"}).Status, 0);
  const std::string key = "HKEY_CURRENT_USER\\Software\\Demo";
  TIniStructureGenerator reader(ini);
  const std::string unit = WriterText(reader, "Unit1.pas");
  TTempFolder reference;
  ASSERT_EQ(RunProgram({"reg", "export", key, reference.File("demo.reg")}).Status, 0);
  const std::string exported = ReadAll(reference.File("demo.reg"));

  for (const TOutputCase& c : cases) {
    for (bool isExport : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + (isExport ? ", reg export" : ", generate -o"));
      TTempFolder folder;
      const std::string out = folder.File("out"), pipe = folder.File(c.link ? "pipe" : "out");
      if (c.pipe) {
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
      }
      if (c.link) {
        ASSERT_EQ(symlink(c.link, out.c_str()), 0);
        ASSERT_EQ(symlink("pipe", folder.File("link2").c_str()), 0);
      }
      std::string received;
      std::thread reader;
      if (c.pipe) reader = std::thread([&] { received = ReadAll(pipe); });
      TRun run = isExport
                     ? RunProgram({"reg", "export", key, out})
                     : RunProgram({"generate", "--ini", ini, "--unit", "Unit1.pas", "-o", out});
      if (c.pipe) {
        // A program that failed before it opened the pipe leaves the reader waiting for a
        // writer: one that comes and goes at once ends its read.
        int unblock = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) close(unblock);
        reader.join();
      }
      EXPECT_EQ(run.Status, 0) << run.Err;
      if (c.target) {
        received = ReadAll(folder.File(c.target));
      } else if (!c.pipe) {
        received = run.Out;
      }
      EXPECT_EQ(received, isExport ? exported : unit);
      struct stat info {};
      ASSERT_EQ(lstat(out.c_str(), &info), 0);
      EXPECT_EQ(S_ISLNK(info.st_mode), c.link != nullptr);
      if (c.pipe) {
        ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
      }
    }
  }
}

// As root: an output named through a link that another user planted in a shared folder
// (sticky, and every user may write it) is refused with the link named, and the file it
// leads to stays as it was; the caller's own link there is followed.
TEST(Nwsettings, OutputsRefuseLinksThatAnotherUserPlantedInASharedFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "links of other users need root";
  const std::string ini = kExpertData + "/Demo.ini";
  test::TTempRegistry store;
  ASSERT_EQ(RunProgram({"reg", "import", kExpertData + "/Demo.reg"}).Status, 0);
  const std::string key = "HKEY_CURRENT_USER\\Software\\Demo";
  const std::string kVictimText = "important\n";
  for (const uid_t linkOwner : {uid_t(54321), uid_t(0)}) {
    for (bool isExport : {false, true}) {
      SCOPED_TRACE(std::string(linkOwner == 0 ? "the caller's link" : "another user's link") +
                   (isExport ? ", reg export" : ", generate -o"));
      TTempFolder folder;
      const std::string shared = folder.File("shared"), link = shared + "/out";
      const std::string victim = folder.File("important.txt");
      ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
      ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
      std::ofstream(victim) << kVictimText;
      ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
      ASSERT_EQ(lchown(link.c_str(), linkOwner, linkOwner), 0);
      TRun run = isExport
                     ? RunProgram({"reg", "export", key, link})
                     : RunProgram({"generate", "--ini", ini, "--unit", "Unit1.pas", "-o", link});
      if (linkOwner == 0) {
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_NE(ReadAll(victim), kVictimText);
      } else {
        EXPECT_EQ(run.Status, 1);
        EXPECT_THAT(run.Err, HasSubstr("the link '" + link + "'"));
        EXPECT_EQ(ReadAll(victim), kVictimText);
      }
    }
  }
}

TEST(Nwsettings, StructurePrintsTheTree) {
  TRun run = RunProgram({"structure", "--ini", kExpertData + "/Demo.ini"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "Settings : TSettings, path \"Demo\"\n"
            "  Recent : TRecentSettings, path \"Recent\"\n"
            "    File1 : String\n"
            "  Window : TWindowSettings, path \"Window\"\n"
            "    Toolbar : TToolbarSettings, path \"Toolbar\"\n"
            "      Visible : Integer\n"
            "      Caption : String\n"
            "    Left : Integer\n"
            "    Top : String\n"
            "    Ratio : Double\n"
            "  Title : String\n");
}

TEST(Nwsettings, DescribePrintsEverySettingWithTypeDefaultRangeAndDescription) {
  TTempFolder folder;
  const std::string file = folder.File("app.ini");
  std::ofstream(file, std::ios::binary)
      << "[\\]\n; The window's title.\nTitle=Demo\n[Window]\n# Width in pixels,\n"
         "# at start-up\nWidth=640\nSmall=7\n; Recent files\nFile1=a\nFile2=b\n"
         "; a \x01 control\nOdd=\n";
  TRun run = RunProgram({"describe", "--ini", file, "--lists", "--type", "Window\\Small=Byte"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "Title\n"
            "  type         String\n"
            "  default      'Demo'\n"
            "  description  The window's title.\n"
            "Window\\Width\n"
            "  type         Integer\n"
            "  default      '640'\n"
            "  range        -2147483648 .. 2147483647\n"
            "  description  Width in pixels,\n"
            "               at start-up\n"
            "Window\\Small\n"
            "  type         Byte\n"
            "  default      '7'\n"
            "  range        0 .. 255\n"
            "Window\\File\n"
            "  type         String list\n"
            "  default      'a', 'b'\n"
            "  description  Recent files\n"
            "Window\\Odd\n"
            "  type         String\n"
            "  default      ''\n"
            "  description  a \\x01 control\n");
  // Like every command over a source: bad usage and a missing source.
  EXPECT_EQ(RunProgram({"describe"}).Status, 2);
  EXPECT_EQ(RunProgram({"describe", "--ini", file, "extra"}).Status, 2);
  TRun missing = RunProgram({"describe", "--ini", folder.File("missing.ini")});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_THAT(missing.Err, HasSubstr("No such file or directory"));
}

TEST(Nwsettings, DescribeWithACascadeTellsEachSettingsSourceAndLock) {
  TTempFolder folder;
  std::filesystem::create_directories(folder.File("system/Demo"));
  std::filesystem::create_directories(folder.File("user/Demo"));
  std::ofstream(folder.File("system/Demo/app.ini"), std::ios::binary)
      << "[Window]\nWidth[$i]=800\nHeight=600\n";
  std::ofstream(folder.File("user/Demo/app.ini"), std::ios::binary)
      << "[\\]\nTitle=Mine\n[Window]\nWidth=900\n";
  const std::string source = folder.File("app.ini");
  std::ofstream(source, std::ios::binary)
      << "[\\]\nTitle=Demo\n[Window]\nWidth=640\nHeight=480\nDepth=1\n";
  nw::test::TEnvScope system("XDG_CONFIG_DIRS", folder.File("system"));
  nw::test::TEnvScope user("XDG_CONFIG_HOME", folder.File("user"));
  // The source lines of each setting, in order.
  auto sources = [](const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("  source", 0) == 0 || line.rfind("  locked", 0) == 0) lines.push_back(line);
    return lines;
  };
  const std::vector<std::string> expected = {
      "  source       user's file " + folder.File("user/Demo/app.ini"),
      "  locked       no",
      "  source       system-wide file " + folder.File("system/Demo/app.ini"),
      "  locked       yes",
      "  source       system-wide file " + folder.File("system/Demo/app.ini"),
      "  locked       no",
      "  source       default",
      "  locked       no"};
  TRun run = RunProgram({"describe", "--ini", source, "--cascade", "Demo"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(sources(run.Out), expected) << run.Out;
  // Another source names the cascade's file with --cascade-file.
  std::ofstream(folder.File("other.ini"), std::ios::binary)
      << "[\\]\nTitle=x\n[Window]\nWidth=1\nHeight=2\nDepth=3\n";
  run = RunProgram({"describe", "--ini", folder.File("other.ini"), "--cascade", "Demo",
                    "--cascade-file", "app.ini"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(sources(run.Out), expected) << run.Out;
  // Without --cascade nothing is said of sources.
  EXPECT_THAT(sources(RunProgram({"describe", "--ini", source}).Out), ::testing::IsEmpty());
  EXPECT_EQ(RunProgram({"describe", "--ini", source, "--cascade-file", "app.ini"}).Status, 2);
  EXPECT_EQ(RunProgram({"describe", "--xml-text", "<a b='1'/>", "--cascade", "Demo"}).Status, 2);
}

// A section whose path names a group without a name holds settings no storage could load:
// each such section is named in a warning and left out, the rest written as ever.
TEST(Nwsettings, SectionsWithAnEmptyGroupNameAreReportedAndLeftOut) {
  TTempFolder folder;
  const std::string ini = folder.File("Gaps.ini");
  std::ofstream(ini)
      << "[\\]\nKept=1\n[A\\]\nx=1\n[A\\\\B]\ny=2\n[\\C]\nz=3\n[   ]\nw=4\n[D\\E]\nv=5\n";
  const std::string warnings =
      "nwsettings: warning: The section [A\\] is left out: its path has a group without a name\n"
      "nwsettings: warning: The section [A\\\\B] is left out: its path has a group without a name\n"
      "nwsettings: warning: The section [\\C] is left out: its path has a group without a name\n"
      "nwsettings: warning: The section [] is left out: its path has a group without a name\n";
  TRun structure = RunProgram({"structure", "--ini", ini});
  EXPECT_EQ(structure.Status, 0) << structure.Err;
  EXPECT_EQ(structure.Err, warnings);
  EXPECT_EQ(structure.Out,
            "Settings : TSettings, path \"Gaps\"\n"
            "  D : TDSettings, path \"D\"\n"
            "    E : TESettings, path \"E\"\n"
            "      v : Integer\n"
            "  Kept : Integer\n");
  for (const char* language : {"pascal", "cpp"}) {
    TRun generate = RunProgram({"generate", "--ini", ini, "--lang", language});
    EXPECT_EQ(generate.Status, 0) << generate.Err;
    EXPECT_EQ(generate.Err, warnings) << language;
    EXPECT_THAT(generate.Out, HasSubstr("Kept")) << language;
  }
}

TEST(Nwsettings, ListsOptionMakesEveryRunOneListSetting) {
  TTempFolder folder;
  const std::string ini = folder.File("recent.ini");
  std::ofstream(ini, std::ios::binary)
      << "[\\]\nTheme=dark\n[Recent]\nFile1=a.txt\nFile2=b.txt\nMax=4\nSize1=1\nSize2=2\n";
  TRun run = RunProgram({"structure", "--ini", ini, "--lists"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "Settings : TSettings, path \"recent\"\n"
            "  Recent : TRecentSettings, path \"Recent\"\n"
            "    File : String list\n"
            "    Max : Integer\n"
            "    Size : Integer list\n"
            "  Theme : String\n");

  run = RunProgram({"generate", "--lang", "cpp", "--ini", ini, "--lists"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("  ::std::vector<::std::string> File{\"a.txt\", \"b.txt\"};\n"));
  EXPECT_THAT(run.Out, HasSubstr("  ::std::vector<::std::int32_t> Size{1, 2};\n"));

  run = RunProgram({"generate", "--ini", ini, "--lists"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Err, HasSubstr("'File' (setting in TRecentSettings) is a list setting"));
  EXPECT_THAT(run.Err, HasSubstr("'Size' (setting in TRecentSettings) is a list setting"));
  // Without --lists the numbered settings stay as they are.
  run = RunProgram({"generate", "--ini", ini});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("property  File2: String"));
}

TEST(Nwsettings, RegImportListAndExportRoundTrip) {
  TTempFolder folder;
  const std::string exported = folder.File("exported.reg");
  std::string listing, text;
  {
    test::TTempRegistry store;
    ASSERT_EQ(RunProgram({"reg", "import", kExpertData + "/Demo.reg"}).Status, 0);
    TRun list = RunProgram({"reg", "list", "HKEY_CURRENT_USER\\Software\\Demo"});
    EXPECT_EQ(list.Status, 0) << list.Err;
    listing = list.Out;
    EXPECT_EQ(listing,
              "HKEY_CURRENT_USER\\Software\\Demo\n"
              "  Settings\\\n"
              "    Caption = REG_SZ \"Demo\"\n"
              "    Count = REG_DWORD 42\n"
              "    Ratio = REG_BINARY 00 00 00 00 00 00 e8 3f\n"
              "    Window\\\n"
              "      Left = REG_DWORD 10\n");
    EXPECT_EQ(RunProgram({"reg", "list", "HKEY_CURRENT_USER\\Software\\Demo\\"}).Out, listing);
    // The abbreviated root key names the same key; the full name is what is printed.
    EXPECT_EQ(RunProgram({"reg", "list", "HKCU\\Software\\Demo"}).Out, listing);
    EXPECT_EQ(
        RunProgram({"generate", "--registry", "HKCU\\Software\\Demo\\Settings"}).Out,
        RunProgram({"generate", "--registry", "HKEY_CURRENT_USER\\Software\\Demo\\Settings"}).Out);
    EXPECT_EQ(RunProgram({"reg", "export", "HKEY_CURRENT_USER\\Software\\Demo", exported}).Status,
              0);
    TRun toStdout = RunProgram({"reg", "export", "HKEY_CURRENT_USER\\Software\\Demo"});
    EXPECT_EQ(toStdout.Status, 0);
    text = toStdout.Out;
    EXPECT_THAT(text, HasSubstr("[HKEY_CURRENT_USER\\Software\\Demo\\Settings\\Window]"));
  }
  test::TTempRegistry fresh;
  ASSERT_EQ(RunProgram({"reg", "import", exported}).Status, 0);
  EXPECT_EQ(RunProgram({"reg", "list", "HKEY_CURRENT_USER\\Software\\Demo"}).Out, listing);
  EXPECT_EQ(RunProgram({"reg", "export", "HKEY_CURRENT_USER\\Software\\Demo"}).Out, text);
}

// An output that is the source itself or the registry store, under any name that leads to
// the same file, is refused with exit status 1, and neither file changes.
TEST(Nwsettings, OutputOverTheSourceOrTheStoreIsRefused) {
  test::TTempRegistry store;
  ImportRegFile(kExpertData + "/Demo.reg");
  TTempFolder folder;
  const std::string source = folder.File("b.ini"), link = folder.File("link.ini"),
                    hard = folder.File("hard.ini"), storeLink = folder.File("store-link");
  std::filesystem::copy_file(kExpertData + "/Demo.ini", source);
  std::filesystem::create_symlink(source, link);
  std::filesystem::create_hard_link(source, hard);
  std::filesystem::create_symlink(store.File(), storeLink);
  const std::string sourceBefore = ReadAll(source), storeBefore = ReadAll(store.File());
  const std::string key = "HKEY_CURRENT_USER\\Software\\Demo";
  const std::vector<std::vector<std::string>> rows = {
      {"generate", "--ini", source, "-o", source},
      {"generate", "--ini", source, "-o", link},
      {"generate", "--ini", link, "-o", hard},
      {"generate", "--lang", "cpp", "--ini", source, "-o", source},
      {"generate", "--registry", key + "\\Settings", "-o", store.File()},
      {"reg", "export", key, store.File()},
      {"reg", "export", key, storeLink},
  };
  for (const auto& args : rows) {
    const std::string name = args[0] + " " + args[2] + " -> " + args.back();
    TRun run = RunProgram(args);
    EXPECT_EQ(run.Status, 1) << name;
    EXPECT_THAT(run.Err, HasSubstr("is the same file as")) << name;
    EXPECT_EQ(ReadAll(source), sourceBefore) << name;
    EXPECT_EQ(ReadAll(store.File()), storeBefore) << name;
  }
}

// A message with a NUL inside (here from a key name in a registry file) is printed whole.
TEST(Nwsettings, ErrorWithANulIsPrintedWhole) {
  test::TTempRegistry store;
  TTempFolder folder;
  const std::string file = folder.File("nul.reg");
  static constexpr char kText[] = "REGEDIT4\n[HKEY_CURRENT_USER\\A\0B]\n";
  std::ofstream(file, std::ios::binary) << std::string(kText, sizeof kText - 1);
  TRun run = RunProgram({"reg", "import", file});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "nwsettings: " + file + ":2: Registry key name 'A\\x00B' contains a NUL character\n");
}

TEST(Nwsettings, HelpForTheProgramAndEachCommand) {
  const std::vector<std::vector<std::string>> rows = {
      {"--help"},        {"generate", "--help"}, {"structure", "--help"}, {"describe", "--help"},
      {"reg", "--help"}, {"settings", "--help"}};
  for (const auto& args : rows) {
    TRun run = RunProgram(args);
    EXPECT_EQ(run.Status, 0) << args[0];
    EXPECT_THAT(run.Out, StartsWith("usage: nwsettings")) << args[0];
    EXPECT_EQ(run.Err, "");
  }
  // "help CMD" prints what "CMD --help" prints; "help" alone the program's help.
  for (const std::string command : {"generate", "structure", "describe", "reg", "settings"}) {
    TRun help = RunProgram({"help", command});
    EXPECT_EQ(help.Status, 0) << command;
    EXPECT_EQ(help.Out, RunProgram({command, "--help"}).Out) << command;
    EXPECT_THAT(help.Out, StartsWith("usage: nwsettings " + command)) << command;
  }
  EXPECT_EQ(RunProgram({"help"}).Out, RunProgram({"--help"}).Out);
}

// Every option that a command's help lists stands in its usage line too.
TEST(Nwsettings, UsageLinesListEveryOptionOfTheirHelp) {
  for (const std::string command : {"generate", "structure", "describe", "edit"}) {
    const std::string help = RunProgram({command, "--help"}).Out;
    const std::string usage = help.substr(0, help.find('\n'));
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  -", 0) != 0) continue;
      const std::string option = line.substr(2, line.find(' ', 2) - 2);
      const bool source = option == "--ini" || option == "--xml" || option == "--xml-text" ||
                          option == "--registry";
      EXPECT_TRUE(source ? usage.find("SOURCE") != std::string::npos
                         : usage.find(option) != std::string::npos)
          << command << ": " << option << " is not in " << usage;
    }
  }
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The rows of a GNU tool: --version, "-" for standard input and output, and messages about
// a place in a file in the FILE:LINE:COLUMN: form.
TEST(Nwsettings, GnuCommandLineRows) {
  test::TTempRegistry store;
  ImportRegFile(kExpertData + "/Demo.reg");
  TTempFolder folder;
  const std::string ini = kExpertData + "/Demo.ini", xml = kExpertData + "/Demo.xml";
  const std::string iniText = ReadAll(ini), xmlText = ReadAll(xml);
  const std::string badXml = folder.File("bad.xml"), badReg = folder.File("bad.reg");
  std::ofstream(badXml) << "<Config>\n  <Window Left=1/>\n</Config>\n";
  std::ofstream(badReg) << "REGEDIT4\n\n\"v\"=dword:1\n";
  const std::string named = folder.File("DemoSettings.ini");
  std::filesystem::copy_file(ini, named);
  const std::string key = "HKEY_CURRENT_USER\\Software\\Demo";
  // A source on standard input reads as the file named after the unit, and the unit names
  // that file for its storage.
  const std::string fromNamedIni =
      Replaced(RunProgram({"generate", "--ini", named, "--unit", "DemoSettings.pas"}).Out, named,
               "DemoSettings.ini");
  const std::string cppFromNamedIni =
      RunProgram({"generate", "--lang", "cpp", "--ini", named, "--unit", "DemoSettings.h"}).Out;
  const std::string xmlTree =
      Replaced(RunProgram({"structure", "--xml", xml}).Out, "path \"Demo\"", "path \"Unit1\"");
  struct Row {
    const char* id;
    std::vector<std::string> args;
    std::string input;  // standard input
    int status;
    std::string out;  // the whole standard output
    std::string err;  // the whole standard error
  };
  const Row rows[] = {
      {"--version", {"--version"}, "", 0, "nwsettings (NwSettings) " NW_PROJECT_VERSION "\n", ""},
      {"-V", {"-V"}, "", 0, "nwsettings (NwSettings) " NW_PROJECT_VERSION "\n", ""},
      {"INI from standard input is the file named after the unit",
       {"generate", "--ini", "-", "--unit", "DemoSettings.pas"},
       iniText,
       0,
       fromNamedIni,
       ""},
      {"C++ header from INI on standard input",
       {"generate", "--lang", "cpp", "--ini", "-", "--unit", "DemoSettings.h"},
       iniText,
       0,
       cppFromNamedIni,
       ""},
      {"structure of XML on standard input", {"structure", "--xml", "-"}, xmlText, 0, xmlTree, ""},
      {"-o - is standard output",
       {"generate", "--ini", ini, "-o", "-"},
       "",
       0,
       RunProgram({"generate", "--ini", ini}).Out,
       ""},
      {"reg export KEY - is standard output",
       {"reg", "export", key, "-"},
       "",
       0,
       RunProgram({"reg", "export", key}).Out,
       ""},
      {"XML file error",
       {"structure", "--xml", badXml},
       "",
       1,
       "",
       "nwsettings: " + badXml + ":2:15: Error parsing XML\n"},
      {"XML error on standard input",
       {"structure", "--xml", "-"},
       ReadAll(badXml),
       1,
       "",
       "nwsettings: <stdin>:2:15: Error parsing XML\n"},
      {"registry file error",
       {"reg", "import", badReg},
       "",
       1,
       "",
       "nwsettings: " + badReg + ":3: a value must follow the [key] it belongs to\n"},
      {"registry error on standard input",
       {"reg", "import", "-"},
       ReadAll(badReg),
       1,
       "",
       "nwsettings: <stdin>:3: a value must follow the [key] it belongs to\n"},
      {"missing INI file",
       {"structure", "--ini", folder.File("missing.ini")},
       "",
       1,
       "",
       "nwsettings: Cannot open '" + folder.File("missing.ini") + "': No such file or directory\n"},
      {"missing XML file",
       {"structure", "--xml", folder.File("missing.xml")},
       "",
       1,
       "",
       "nwsettings: Cannot open '" + folder.File("missing.xml") + "': No such file or directory\n"},
      {"missing registry file",
       {"reg", "import", folder.File("missing.reg")},
       "",
       1,
       "",
       "nwsettings: Cannot open '" + folder.File("missing.reg") + "': No such file or directory\n"},
      {"help of an unknown command",
       {"help", "frobnicate"},
       "",
       2,
       "",
       "nwsettings: unknown command frobnicate\nusage: nwsettings <command> [options] | help "
       "[<command>] | --help | --version\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    TRun run = RunProgram(row.args, row.input);
    EXPECT_EQ(run.Status, row.status);
    EXPECT_EQ(run.Out, row.out);
    EXPECT_EQ(run.Err, row.err);
  }
  // The registry text on standard input is imported as a file would be.
  test::TTempRegistry fresh;
  TRun run = RunProgram({"reg", "import", "-"}, ReadAll(kExpertData + "/Demo.reg"));
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(RunProgram({"reg", "list", key}).Out, HasSubstr("Left = REG_DWORD 10"));
}

// The commands that show dialogs: nwsettings prints their help and checks their options
// itself, hands them on to nwsettings-gui beside it, and without that program names the
// package to install.
TEST(Nwsettings, DialogCommandsRunInTheGuiProgramOrNameItsPackage) {
  TTempFolder folder;
  const std::string alone = folder.File("nwsettings");
  std::filesystem::copy_file(kProgram, alone);
  for (const std::string command : {"edit", "wizard", "gallery"}) {
    SCOPED_TRACE(command);
    TRun help = RunProgram({command, "--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_THAT(help.Out, StartsWith("usage: nwsettings " + command));
    TRun bad = RunProgram({command, "--bogus"});
    EXPECT_EQ(bad.Status, 2);
    EXPECT_THAT(bad.Err,
                StartsWith("nwsettings: unknown option --bogus\nusage: nwsettings " + command));

    kProgramOverride = &alone;
    TRun missing = RunProgram({command});
    EXPECT_EQ(RunProgram({command, "--help"}).Out, help.Out) << "the help needs no dialogs";
    kProgramOverride = nullptr;
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err, "nwsettings: nwsettings " + command +
                               " shows the expert's dialogs, which are not installed: install "
                               "the package nwsettings-gui (the program nwsettings-gui)\n");
  }
  const std::string gui = std::string(NW_BIN_DIR) + "/nwsettings-gui";
  if (!std::filesystem::exists(gui)) GTEST_SKIP() << "built without the dialogs";
  const std::string expert = std::string(NW_BIN_DIR) + "/../lib/libNwSettingsExpert.so";
  TRun listed = RunProgram({"gallery", "--expert", expert});
  EXPECT_EQ(listed.Status, 0) << listed.Err;
  EXPECT_THAT(listed.Out, HasSubstr("New\tSettings unit\t"));
}

TEST(Nwsettings, TypeOptionsRetypeSettingsBeforeWriting) {
  test::TTempRegistry store;
  ImportRegFile(kExpertData + "/Demo.reg");
  // Ratio is binary, so Unknown; --type makes the header possible. Paths go through the
  // groups' storage names, in any letter case.
  TRun run = RunProgram({"generate", "--lang", "cpp", "--registry",
                         "HKEY_CURRENT_USER\\Software\\Demo\\Settings", "--type", "Ratio=Double",
                         "--type", "window\\left=int64"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr("double Ratio"));
  EXPECT_THAT(run.Out, HasSubstr("::std::int64_t Left"));
}

TEST(Nwsettings, FailuresAndBadUsage) {
  test::TTempRegistry store;
  ImportRegFile(kExpertData + "/Demo.reg");
  TTempFolder folder;
  const std::string badXml = folder.File("bad.xml");
  std::ofstream(badXml) << "<Config>\n  <Window Left=1/>\n</Config>\n";
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string firstLine;
  };
  const Row rows[] = {
      {{}, 2, "nwsettings: missing command"},
      {{"frobnicate"}, 2, "nwsettings: unknown command frobnicate"},
      {{"generate"}, 2, "nwsettings: give exactly one source"},
      {{"generate", "--ini", "a.ini", "--xml", "a.xml"}, 2, "nwsettings: give exactly one source"},
      {{"generate", "--ini"}, 2, "nwsettings: option --ini needs a value"},
      {{"generate", "--bogus"}, 2, "nwsettings: unknown option --bogus"},
      {{"structure", "--xml", "a", "extra"}, 2, "nwsettings: unexpected argument extra"},
      {{"reg"}, 2, "nwsettings: missing reg command"},
      {{"generate", "--ini", "a.ini", "--lang", "java"},
       2,
       "nwsettings: unknown language java: give pascal or cpp"},
      {{"generate", "--ini", "a.ini", "--unit", "x;begin.pas"},
       2,
       "nwsettings: the unit name \"x;begin\" taken from --unit x;begin.pas is no identifier"},
      {{"generate", "--ini", "a.ini", "--unit", "My..pas"}, 2, "nwsettings: the unit name"},
      {{"generate", "--ini", "a.ini", "--unit", "My.End.pas"},
       2,
       "nwsettings: the unit name \"My.End\" taken from --unit My.End.pas is no identifier"},
      {{"reg", "delete", "x"}, 2, "nwsettings: unknown reg command delete"},
      {{"generate", "--registry", "Software\\Demo"},
       1,
       "nwsettings: The registry key 'Software\\Demo' has no root key: a key begins with a root "
       "key (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, "
       "HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA or HKCR, HKCU, HKLM, HKU, "
       "HKCC), then \\ and the path, such as HKEY_CURRENT_USER\\Software\\Demo"},
      {{"generate", "--registry", ""}, 1, "nwsettings: No registry key was given: a key begins"},
      {{"reg", "list", "HKPD\\x"},
       1,
       "nwsettings: The key HKPD\\x does not begin with a root key: HKEY_CLASSES_ROOT, "
       "HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, "
       "HKEY_CURRENT_CONFIG, HKEY_DYN_DATA or HKCR, HKCU, HKLM, HKU, HKCC"},
      {{"generate", "--xml-text", "<Config\nWidth=\"1\"/>"},
       1,
       "nwsettings: Error parsing XML (line 2, column 6)\n"},
      {{"structure", "--xml", badXml}, 1, "nwsettings: " + badXml + ":2:15: Error parsing XML\n"},
      {{"generate", "--lang", "cpp", "--registry", "HKEY_CURRENT_USER\\Software\\Demo\\Settings"},
       1,
       "nwsettings: The settings header cannot be generated: the setting 'Ratio' in TSettings"
       " has the type Unknown"},
      {{"generate", "--ini", kExpertData + "/Demo.ini", "--type", "Window\\Nope=Double"},
       2,
       "nwsettings: --type names no setting Window\\Nope of the source"},
      {{"generate", "--ini", kExpertData + "/Demo.ini", "--type", "Title=Float"},
       2,
       "nwsettings: unknown type Float in --type Title=Float: give Byte, Word"},
      {{"generate", "--ini", kExpertData + "/Demo.ini", "--type", "Title"},
       2,
       "nwsettings: --type Title is not PATH=TYPE"},
      {{"generate", "--ini", kExpertData + "/Demo.ini", "--cascade"},
       2,
       "nwsettings: --cascade is for C++ headers (--lang cpp)"},
      {{"generate", "--lang", "cpp", "--ini", kExpertData + "/Demo.ini", "--cascade",
        "--storage-path", "x.ini"},
       2,
       "nwsettings: give --cascade or --storage-path, not both"},
      {{"generate", "--lang", "cpp", "--xml-text", "<C A=\"1\"/>", "--cascade"},
       2,
       "nwsettings: --cascade is for INI and XML file sources (--ini, --xml)"},
      {{"generate", "--ini", folder.File("")},
       1,
       "nwsettings: Cannot open '" + folder.File("") + "': Is a directory\n"},
      {{"generate", "--xml", folder.File(""), "-o", folder.File("x.pas")},
       1,
       "nwsettings: Cannot open '" + folder.File("") + "': Is a directory\n"},
      {{"generate", "--ini", kExpertData + "/Demo.ini", "-o", folder.File("no/such/dir/x.pas")},
       1,
       "nwsettings: "},

      {{"reg", "list", "HKEY_CURRENT_USER\\No\\Such\\Key"},
       1,
       "nwsettings: The key HKEY_CURRENT_USER\\No\\Such\\Key does not exist"},
      {{"reg", "export", "Software\\Demo"}, 1, "nwsettings: The key Software\\Demo does not begin"},
  };
  for (const Row& row : rows) {
    TRun run = RunProgram(row.args);
    const std::string name =
        row.args.empty() ? "(none)" : row.args[0] + " " + (row.args.size() > 1 ? row.args[1] : "");
    EXPECT_EQ(run.Status, row.status) << name << ": " << run.Err;
    EXPECT_EQ(run.Out, "") << name;
    EXPECT_THAT(run.Err, StartsWith(row.firstLine)) << name;
    const size_t lines = static_cast<size_t>(std::count(run.Err.begin(), run.Err.end(), '\n'));
    EXPECT_EQ(lines, row.status == 2 ? 2u : 1u) << name << ": " << run.Err;
    if (row.status == 2) {
      EXPECT_THAT(run.Err, HasSubstr("\nusage: nwsettings")) << name;
    }
  }
}

// ---- The settings command ---------------------------------------------------------------

// The rows of "nwsettings settings" over a cascade of a system-wide file with locks and a
// user's file, INI and XML, run in order: each with its exit status, its output, the first
// line of its error output and the user's file after it.
TEST(Nwsettings, SettingsRowsWithExitCodes) {
  TTempFolder folder;
  const std::string system = folder.File("etc"), home = folder.File("home");
  test::TEnvScope dirs("XDG_CONFIG_DIRS", system);
  test::TEnvScope user("XDG_CONFIG_HOME", home);
  test::TEnvScope overrides("APP_SETTINGS", std::nullopt);
  std::filesystem::create_directories(system + "/App");
  std::filesystem::create_directories(home + "/App");
  const std::string ini = "/App/app.ini", xml = "/App/app.xml";
  std::ofstream(system + ini) << "[Window]\nWidth[$i]=1024\nHeight=700\n[Proxy][$i]\nHost=proxy\n";
  std::ofstream(home + ini) << "[Window]\nHeight=800\nWidth=9\n";
  std::ofstream(system + xml)
      << "<Settings nw-lock=\"Theme\" Theme=\"admin\"><Window Width=\"5\"/></Settings>";
  const std::string S = system + ini, U = home + ini, SX = system + xml, UX = home + xml;
  const std::string noSetting = "nwsettings: No file of App's app.ini holds the setting ";
  struct Row {
    std::vector<std::string> args;  // after "settings"
    int status;
    std::string out;
    std::string err;    // its first line, or empty
    std::string after;  // the user's file of the row's cascade
  };
  const std::string start = "[Window]\nHeight=800\nWidth=9\n";
  const Row rows[] = {
      {{"get", "App", "app.ini", "Window\\Height"}, 0, "800\nuser: " + U + "\n", "", start},
      {{"get", "App", "app.ini", "window\\width"}, 0, "1024\nlocked: " + S + "\n", "", start},
      {{"get", "App", "app.ini", "Window\\Nope"},
       1,
       "",
       noSetting + "Window\\Nope: it has the application's default",
       start},
      {{"set", "App", "app.ini", "Window\\Width", "5"},
       1,
       "",
       "nwsettings: The setting Window\\Width is locked by the system-wide file '" + S + "'",
       start},
      {{"set", "App", "app.ini", "Proxy\\Port", "80"},
       1,
       "",
       "nwsettings: The setting Proxy\\Port is locked by the system-wide file '" + S + "'",
       start},
      {{"reset", "App", "app.ini", "Window\\Width"},
       1,
       "",
       "nwsettings: The setting Window\\Width is locked",
       start},
      {{"set", "App", "app.ini", "Window\\Height", "600"},
       0,
       "",
       "",
       "[Window]\nHeight=600\nWidth=9\n"},
      {{"set", "App", "app.ini", "Theme", "dark blue"},
       0,
       "",
       "",
       "[Window]\nHeight=600\nWidth=9\n\n[\\]\nTheme=dark blue\n"},
      {{"reset", "App", "app.ini", "Window\\Height"},
       0,
       "",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\n"},
      {{"reset", "App", "app.ini", "Window\\Height"},
       0,
       "",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\n"},
      {{"get", "App", "app.ini", "Window\\Height"},
       0,
       "700\nsystem: " + S + "\n",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\n"},
      {{"list", "App", "app.ini"},
       0,
       "Window\\Width=1024\tlocked: " + S + "\nWindow\\Height=700\tsystem: " + S +
           "\nProxy\\Host=proxy\tlocked: " + S + "\nTheme=dark blue\tuser: " + U + "\n",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\n"},
      {{"locked", "App", "app.ini", "Window"},
       0,
       "Window\\Width=1024\tlocked: " + S + "\n",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\n"},
      {{"list", "App", "app.ini", "Proxy\\Deep"},
       0,
       "",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\n"},
      // A value may begin with "-"; "--" is passed over.
      {{"set", "App", "app.ini", "Zoom", "-1"},
       0,
       "",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\nZoom=-1\n"},
      {{"get", "--", "App", "app.ini", "Zoom"},
       0,
       "-1\nuser: " + U + "\n",
       "",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\nZoom=-1\n"},
      // XML: names compare exactly; a new user's file is made.
      {{"set", "App", "app.xml", "Theme", "mine"},
       1,
       "",
       "nwsettings: The setting Theme is locked by the system-wide file '" + SX + "'",
       ""},
      {{"set", "App", "app.xml", "Window\\Width", "7"},
       0,
       "",
       "",
       "<?xml version=\"1.0\" standalone=\"no\" ?><App ><Window Width=\"7\" /></App>"},
      {{"list", "App", "app.xml"},
       0,
       "Theme=admin\tlocked: " + SX + "\nWindow\\Width=7\tuser: " + UX + "\n",
       "",
       "<?xml version=\"1.0\" standalone=\"no\" ?><App ><Window Width=\"7\" /></App>"},
      {{"get", "App", "app.xml", "window\\Width"},
       1,
       "",
       "nwsettings: No file of App's app.xml holds",
       "<?xml version=\"1.0\" standalone=\"no\" ?><App ><Window Width=\"7\" /></App>"},
      {{"set", "App", "app.xml", "Window\\nw-lock", "*"},
       1,
       "",
       "nwsettings: 'nw-lock' cannot be the name",
       "<?xml version=\"1.0\" standalone=\"no\" ?><App ><Window Width=\"7\" /></App>"},
      {{"reset", "App", "app.xml", "Window\\Width"},
       0,
       "",
       "",
       "<?xml version=\"1.0\" standalone=\"no\" ?><App ><Window /></App>"},
      // Bad usage: status 2, the problem and the usage line.
      {{}, 2, "", "nwsettings: missing settings command: get, set, reset, list or locked", ""},
      {{"delete", "App", "app.ini"}, 2, "", "nwsettings: unknown settings command delete", ""},
      {{"get", "App"}, 2, "", "nwsettings: settings get needs the application and its file", ""},
      {{"get", "App", "app.ini"}, 2, "", "nwsettings: settings get takes APP FILE PATH", ""},
      {{"set", "App", "app.ini", "Theme"},
       2,
       "",
       "nwsettings: settings set takes APP FILE PATH VALUE",
       ""},
      {{"list", "App", "app.ini", "A", "B"},
       2,
       "",
       "nwsettings: settings list takes APP FILE [GROUP]",
       ""},
      {{"get", "App", "app.ini", "Window\\"},
       2,
       "",
       "nwsettings: the setting path Window\\ names no setting",
       ""},
      {{"get", "../App", "app.ini", "Theme"},
       1,
       "",
       "nwsettings: ",
       "[Window]\nWidth=9\n\n[\\]\nTheme=dark blue\nZoom=-1\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args{"settings"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    const TRun run = RunProgram(args);
    EXPECT_EQ(run.Status, row.status) << run.Err;
    EXPECT_EQ(run.Out, row.out);
    if (row.err.empty()) {
      EXPECT_EQ(run.Err, "");
    } else {
      EXPECT_THAT(run.Err, StartsWith(row.err));
      const auto lines = std::count(run.Err.begin(), run.Err.end(), '\n');
      EXPECT_EQ(lines, row.status == 2 ? 2 : 1) << run.Err;
      if (row.status == 2) {
        EXPECT_THAT(run.Err, HasSubstr("\nusage: nwsettings settings"));
      }
    }
    const bool onXml = row.args.size() > 2 && row.args[2] == "app.xml";
    if (row.status != 2) {
      EXPECT_EQ(ReadAll(onXml ? UX : U), row.after);
    }
  }
}

// ---- Endless sources --------------------------------------------------------------------

// The read limit the endless-source rows run with, and how far beyond a run on a small
// source a row's process may grow: the buffer up to the limit, the smaller buffers it grew
// from (which the sanitizers' allocator holds on to for a while), and what loading
// allocates besides. A reader without the limit grows by gigabytes a second.
constexpr uint64_t kTestLimit = uint64_t(4) << 20;
constexpr uint64_t kGrowthBound = 2 * kTestLimit + (uint64_t(16) << 20);
// A row's process is ended when it runs this long or holds this much: a reader that never
// stops must not hang the suite or take the machine's memory.
constexpr auto kHangGuard = std::chrono::seconds(20);
constexpr uint64_t kMemoryGuard = uint64_t(1) << 30;

// What a row reads in place of a settings file or source: a device that never ends, or a
// named pipe that a feeder process fills with settings text until its reader closes it.
struct TEndless {
  const char* Id;
  const char* Device;  // null: the named pipe
};
const TEndless kEndless[] = {
    {"/dev/zero", "/dev/zero"}, {"/dev/urandom", "/dev/urandom"}, {"an endless pipe", nullptr}};

// The process that fills the named pipe `path` until nobody reads it; killed with the object.
class TPipeFeeder {
 public:
  explicit TPipeFeeder(const std::string& path) {
    pid_ = fork();
    if (pid_ != 0) return;
    signal(SIGPIPE, SIG_DFL);
    std::string text;
    while (text.size() < 65536) text += "[Section]\nKey=Value\n";
    const int fd = open(path.c_str(), O_WRONLY);
    while (fd >= 0 && write(fd, text.data(), text.size()) > 0) {
    }
    _exit(0);
  }
  ~TPipeFeeder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  TPipeFeeder(const TPipeFeeder&) = delete;
  TPipeFeeder& operator=(const TPipeFeeder&) = delete;

 private:
  pid_t pid_;
};

// The resident memory of process `pid` now, in bytes.
uint64_t ResidentBytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// How a row's process ended.
struct TBoundedRun {
  int Status = -1;         // exit status, or 128 + the signal
  bool Guarded = false;    // ended by the hang or memory guard
  uint64_t PeakBytes = 0;  // its highest resident memory (ru_maxrss)
  std::string Err;         // what it wrote on standard error
};

// Waits for `child`, whose standard error goes to `errFile`, ending it by the guards.
TBoundedRun Await(pid_t child, const std::string& errFile) {
  TBoundedRun run;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() - start > kHangGuard ||
        ResidentBytes(child) > kMemoryGuard) {
      run.Guarded = true;
      kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.PeakBytes = uint64_t(usage.ru_maxrss) * 1024;
  run.Err = ReadAll(errFile);
  return run;
}

// Runs `action` in a child process under the lowered read limit; it exits with 0 and the
// message of what it raised on standard error, or with 3 when it raised nothing. The peak
// counts from what the process held when it started (a forked child's own high-water mark
// starts at its parent's size).
TBoundedRun RunInChild(const std::function<void()>& action, uint64_t& startBytes) {
  TTempFolder folder;
  const std::string errFile = folder.File("err");
  startBytes = ResidentBytes(getpid());
  pid_t child = fork();
  if (child == 0) {
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    SetReadLimit(kTestLimit);
    try {
      action();
    } catch (const std::exception& e) {
      std::fputs(e.what(), stderr);
      std::fflush(stderr);
      _exit(0);
    }
    _exit(3);
  }
  return Await(child, errFile);
}

// Runs nwsettings with `args` and the lowered read limit, standard input read from `input`.
TBoundedRun RunLimitedProgram(const std::vector<std::string>& args, const std::string& input,
                              const std::string& registry) {
  TTempFolder folder;
  const std::string errFile = folder.File("err");
  pid_t child = fork();
  if (child == 0) {
    int in = open(input.c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("NWSETTINGS_READ_LIMIT", std::to_string(kTestLimit).c_str(), 1);
    setenv("NWSETTINGS_REGISTRY", registry.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(kProgram.c_str(), argv.data());
    _exit(127);
  }
  return Await(child, errFile);
}

// A settings group with one setting, for the storages' rows.
class TEndlessGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TEndlessGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Width = 0;
  static void Publish(TPublisher<TEndlessGroup>& p) { p.Field("Width", &TEndlessGroup::Width); }
};

// Loads the whole group from `storage`; a load problem is raised as the exception it names.
void LoadAllFrom(IPtr<TSettingsStorage> storage) {
  storage->SetOnLoadProblem(
      [](const TLoadProblem& problem) { throw Exception(problem.Message()); });
  TEndlessGroup group("Config", nullptr);
  storage->LoadAll(&group);
}

TEST(EndlessSources, EveryReaderStopsAtTheReadLimitWithAMessageNamingTheSource) {
  test::TTempRegistry store;
  // A reader of the library or the expert, given the settings file or source `file`.
  struct ReaderRow {
    const char* id;
    std::function<void(const std::string& file)> read;
    bool limit;  // the limit stops it; else the registry store refuses the file at once
  };
  const ReaderRow readers[] = {
      {"INI storage LoadAll",
       [](const std::string& file) {
         LoadAllFrom(IPtr<TSettingsStorage>(new TIniSettingsStorage(file)));
       },
       true},
      {"XML storage LoadAll",
       [](const std::string& file) {
         LoadAllFrom(IPtr<TSettingsStorage>(new TXMLSettingsStorage(NewXMLDocument(), file)));
       },
       true},
      {"reg import", [](const std::string& file) { ImportRegFile(file); }, true},
      {"the expert's INI reader",
       [](const std::string& file) { TIniStructureGenerator(file).BuildStructure(); }, true},
      {"the expert's XML reader",
       [](const std::string& file) { TXMLStructureGenerator(file, true).BuildStructure(); }, true},
      {"the expert's registry reader, the store endless",
       [](const std::string& file) {
         setenv("NWSETTINGS_REGISTRY", file.c_str(), 1);
         TRegStructureGenerator("HKEY_CURRENT_USER\\Software\\Demo").BuildStructure();
       },
       false},
  };
  // A command of nwsettings; SOURCE stands for the source's name, and "-" for reading it
  // as standard input through /dev/stdin.
  struct CommandRow {
    std::vector<std::string> args;
    bool stdinSource;
    bool limit;
  };
  const CommandRow commands[] = {
      {{"structure", "--ini", "SOURCE"}, false, true},
      {{"generate", "--ini", "SOURCE"}, false, true},
      {{"structure", "--xml", "SOURCE"}, false, true},
      {{"generate", "--lang", "cpp", "--xml", "SOURCE"}, false, true},
      {{"reg", "import", "SOURCE"}, false, true},
      {{"structure", "--ini", "/dev/stdin"}, true, true},
      {{"generate", "--xml", "/dev/stdin"}, true, true},
      {{"reg", "import", "/dev/stdin"}, true, true},
      {{"structure", "--registry", "HKEY_CURRENT_USER\\Software\\Demo"}, false, false},
  };
  auto expectStopped = [](const TBoundedRun& run, const std::string& source, bool limit,
                          uint64_t baseBytes, int status) {
    ASSERT_FALSE(run.Guarded) << "still reading after the guard's time or memory";
    EXPECT_EQ(run.Status, status) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("'" + source + "'")) << "the message names the source";
    if (limit) {
      EXPECT_THAT(run.Err, HasSubstr("': it holds more than 4 MiB, the most that is read"));
    }
    EXPECT_LT(run.PeakBytes, baseBytes + kGrowthBound)
        << "grew by " << (run.PeakBytes - std::min(run.PeakBytes, baseBytes)) << " bytes";
  };
  // The program's size on a small source: the base of its rows' growth.
  const std::string small = kExpertData + "/Demo.ini";
  const TBoundedRun smallRun =
      RunLimitedProgram({"structure", "--ini", small}, small, store.File());
  ASSERT_EQ(smallRun.Status, 0) << smallRun.Err;

  for (const TEndless& endless : kEndless) {
    TTempFolder folder;
    const std::string source = endless.Device ? endless.Device : folder.File("endless");
    if (!endless.Device) {
      ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
    }
    // The storages and readers get a settings file that is a link to the source.
    const std::string link = folder.File("settings");
    ASSERT_EQ(symlink(source.c_str(), link.c_str()), 0);
    for (const ReaderRow& reader : readers) {
      SCOPED_TRACE(std::string(reader.id) + " on " + endless.Id);
      std::optional<TPipeFeeder> feeder;
      if (!endless.Device) feeder.emplace(source);
      uint64_t startBytes = 0;
      const TBoundedRun run = RunInChild([&] { reader.read(link); }, startBytes);
      expectStopped(run, link, reader.limit, startBytes, 0);
    }
    for (const CommandRow& command : commands) {
      std::vector<std::string> args = command.args;
      std::replace(args.begin(), args.end(), std::string("SOURCE"), source);
      SCOPED_TRACE(::testing::PrintToString(args) + " on " + endless.Id);
      std::optional<TPipeFeeder> feeder;
      if (!endless.Device) feeder.emplace(source);
      const bool registry = !command.limit;
      const TBoundedRun run = RunLimitedProgram(args, command.stdinSource ? source : "/dev/null",
                                                registry ? source : store.File());
      expectStopped(run, command.stdinSource ? "/dev/stdin" : source, command.limit,
                    smallRun.PeakBytes, 1);
    }
  }
  // A limit that is no number of bytes is refused before anything is read.
  for (const char* bad : {"lots", "0", "-1", "4MiB"}) {
    setenv("NWSETTINGS_READ_LIMIT", bad, 1);
    const TRun run = RunProgram({"structure", "--ini", small});
    unsetenv("NWSETTINGS_READ_LIMIT");
    EXPECT_EQ(run.Status, 1) << bad;
    EXPECT_EQ(run.Err,
              "nwsettings: NWSETTINGS_READ_LIMIT must be a number of bytes from 1 on, "
              "not '" +
                  std::string(bad) + "'\n");
  }
}

}  // namespace
}  // namespace nw
