// .reg text import and export: round trips of real-looking files with every value type,
// deletions, both encodings of the file, and syntax errors that change nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TempRegistry.h"
#include "TestFiles.h"
#include "nw/platform/FileUtils.h"
#include "nw/platform/RegText.h"

using namespace nw;
using ::testing::HasSubstr;

namespace {

std::string Repeat(std::string_view text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

// Binary mode keeps CRLF pairs and UTF-16 bytes as they are on disk. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Export text with each key's value entries (a line and its continuation lines) sorted.
// Wine's registry lists a key's values alphabetically where Windows and the embedded store
// keep the order of first writing, so under Wine exports are compared in this form.
std::string InListingOrder(const std::string& text) {
#ifdef _WIN32
  if (!test::RunningUnderWine()) return text;
  std::vector<std::string> lines;
  // Splits at CRLF. A last piece without one is taken as a line too, and end + 2 then lies past
  // the size and ends the loop. Every line gets a CRLF when it is put back, so in this form a
  // missing final CRLF makes no difference.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  std::string out;
  std::vector<std::string> entries;
  auto flush = [&] {
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) out += entry;
    entries.clear();
  };
  for (const std::string& line : lines) {
    // A continuation line starts with two spaces and is glued to the entry before it, so sorting
    // moves a long hex value as one block.
    if (line.starts_with("  ") && !entries.empty()) {
      entries.back() += line + "\r\n";
    } else if (line.starts_with("\"") || line.starts_with("@")) {
      entries.push_back(line + "\r\n");
    } else {
      // A key line, a blank line or the header ends the current group. The group must go out
      // before that line, or values would end up under the next key.
      flush();
      out += line + "\r\n";
    }
  }
  // Writes the last group when the text ends right after a value line.
  flush();
  return out;
#else
  return text;
#endif
}

std::string Fixture(const char* name) { return ReadFile(std::string(NW_TEST_DATA) + "/" + name); }

class RegTextTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so both members are created afresh and
  // no test sees the keys or files of another.
  test::TTempRegistry temp_;
  nw::testing::TTempDir dir_;
};

// The closing comparison is between whole texts, so every_type.reg has to be spelled just as
// ExportRegText spells it. A change in the exporter's layout needs the same change in the fixture
// file.
TEST_F(RegTextTest, EveryValueTypeImportsAndExportsUnchanged) {
  std::string text = Fixture("every_type.reg");
  ASSERT_FALSE(text.empty());
  ImportRegText(text);

  // No root key is set here, so paths resolve under HKEY_CURRENT_USER, the root the export below
  // names.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\NwDemo"));
  EXPECT_EQ(reg.ReadString(""), "default text");
  EXPECT_EQ(reg.ReadString("Caption"), "Say \"hi\" to C:\\temp \xC3\xA9");
  EXPECT_EQ(reg.ReadInteger("Count"), 42);
  EXPECT_EQ(reg.ReadInteger("Negative"), -123);
  EXPECT_EQ(reg.ReadFloat("Ratio"), 0.5);
  EXPECT_EQ(reg.ReadString("Path"), "%USERPROFILE%\\bin");
  EXPECT_EQ(reg.GetDataType("Path"), TRegDataType::rdExpandString);
  EXPECT_EQ(reg.ReadString("Lines"), "line1\r\nline2");
  // Data with embedded NULs needs explicit lengths, since a plain literal would stop at the first
  // NUL. List is 3+1 + 3+1 + 2+1 = 11 bytes: each string carries its own NUL and no extra one
  // closes the list. Big is stored low byte first, so FE FF ... FF is -2 as a signed number.
  const std::pair<const char*, TRegValue> raw[] = {
      {"Empty", {TRegValueType::rtBinary, ""}},
      {"List", {TRegValueType::rtMultiSz, std::string("one\0two\0\xC3\xA9\0", 11)}},
      {"Big", {TRegValueType::rtQword, std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)}},
      {"Odd", {TRegValueType::rtDwordBigEndian, std::string("\0\0\0\1", 4)}},
      {"NoData", {TRegValueType::rtNone, ""}}};
  for (const auto& [name, value] : raw) EXPECT_EQ(reg.ReadValue(name), value) << name;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\NwDemo\\Window\\Empty Key"));
  reg.CloseKey();

  EXPECT_EQ(InListingOrder(ExportRegText(HKEY_CURRENT_USER, "Software\\NwDemo")),
            InListingOrder(text));
}

// The key is opened and exported in different letter case, with and without a trailing backslash,
// and both must reach the same branch.
TEST_F(RegTextTest, Regedit4TextKeepsEightBitStrings) {
  std::string text = Fixture("regedit4.reg");
  ImportRegText(text);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\nwold"));
  EXPECT_EQ(reg.ReadString("Path"), "%WINDIR%");
  EXPECT_EQ(reg.ReadValue("List"), (TRegValue{TRegValueType::rtMultiSz, std::string("a\0b\0", 4)}));
  reg.CloseKey();
  EXPECT_EQ(InListingOrder(ExportRegText(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\NwOld\\",
                                         TRegFileFormat::rfRegedit4)),
            InListingOrder(text));

  // The same branch written as version 5.00 text reads back to the same values.
  std::string version5 = ExportRegText(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\NwOld");
  // 25,00,57,00 is "%W" in UTF-16LE, two bytes for each character.
  EXPECT_THAT(version5, HasSubstr("\"Path\"=hex(2):25,00,57,00"));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Removes the whole tree first, so what is compared below can only come from importing version5.
  ASSERT_TRUE(reg.DeleteKey("\\SOFTWARE"));
  ImportRegText(version5);
  EXPECT_EQ(InListingOrder(
                ExportRegText(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\NwOld", TRegFileFormat::rfRegedit4)),
            InListingOrder(text));
}

TEST_F(RegTextTest, FilesOfBothFormatsRoundTrip) {
  ImportRegText(Fixture("every_type.reg"));
  std::string expected = ExportRegText(HKEY_CURRENT_USER, "\\Software\\NwDemo");
  for (TRegFileFormat format : {TRegFileFormat::rfVersion5, TRegFileFormat::rfRegedit4}) {
    // Both passes use one name, so the second also needs ExportRegFile to replace the existing
    // file.
    std::string file = dir_.File("branch.reg");
    ExportRegFile(file, HKEY_CURRENT_USER, "\\Software\\NwDemo", format);
    // Four bytes tell the formats apart: FF FE 57 00 is the mark and the W of the header, while
    // REGE begins REGEDIT4.
    std::string bytes = ReadFile(file);
    // Version 5.00 files are UTF-16LE with a byte-order mark, as the registry editor writes.
    EXPECT_EQ(bytes.substr(0, 4), format == TRegFileFormat::rfVersion5
                                      ? std::string("\xFF\xFEW\0", 4)
                                      : std::string("REGE"));
    // Without the deletion the comparison would pass even if the import did nothing.
    TRegistry().DeleteKey("\\Software\\NwDemo");
    ImportRegFile(file);
    EXPECT_EQ(ExportRegText(HKEY_CURRENT_USER, "\\Software\\NwDemo"), expected);
  }
  EXPECT_THROW(ImportRegFile(dir_.File("missing.reg")), EInOutError);
}

// A quoted string that ends in NULs before its closing quote is stored without them, as
// text in hex form is, so its export imports back to the same value.
TEST_F(RegTextTest, TrailingNulsOfQuotedTextAreNotStored) {
  // Kept as an array because its size counts the two inner NULs. sizeof less one drops only the
  // terminator that the compiler adds.
  static constexpr char kText[] = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Nul]\n\"a\"=\"x y\0\0\"\n";
  ImportRegText(std::string_view(kText, sizeof kText - 1));
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Nul"));
  EXPECT_EQ(registry.ReadValue("a")->Data, "x y");
  registry.CloseKey();
  const std::string exported = ExportRegText(HKEY_CURRENT_USER, "\\Nul");
  registry.DeleteKey("\\Nul");
  ImportRegText(exported);
  EXPECT_EQ(ExportRegText(HKEY_CURRENT_USER, "\\Nul"), exported);
}

TEST_F(RegTextTest, DeletionsAndLooseSpelling) {
  ImportRegText(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\App\\Keep]\n"
      "\"a\"=\"1\"\n"
      "\"b\"=\"2\"\n"
      "[HKEY_CURRENT_USER\\App\\Gone\\Deep]\n"
      "\"x\"=dword:1\n");
  // Takes in a UTF-8 byte-order mark, bare line feeds, a comment, a key in lower case, blanks
  // around the equals sign and a hex value over two lines. The leading minus deletes a key, and a
  // minus as the data deletes a value.
  ImportRegText(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
      "; a comment line\n"
      "[-hkey_current_user\\app\\gone]\n"
      "[HKEY_CURRENT_USER\\App\\Keep]\n"
      "  \"a\" = -\n"
      "\"c\"=hex:01,\\\n"
      "   02 , 03\n");
  // App has no values of its own but still gets a section. Value b, which the second text does not
  // mention, survives, and the hex data comes out without its blanks and line break.
  EXPECT_EQ(ExportRegText(HKEY_CURRENT_USER, "App"),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\App]\r\n\r\n"
            "[HKEY_CURRENT_USER\\App\\Keep]\r\n"
            "\"b\"=\"2\"\r\n"
            "\"c\"=hex:01,02,03\r\n\r\n");
  // Deleting Gone took its subkey Deep along. Exporting an absent key throws instead of returning
  // a bare header.
  EXPECT_THROW(ExportRegText(HKEY_CURRENT_USER, "App\\Gone"), ERegistryException);
}

TEST_F(RegTextTest, SyntaxErrorsNameTheLineAndChangeNothing) {
  const std::string header = "Windows Registry Editor Version 5.00\n";
  const std::string good = "[HKEY_CURRENT_USER\\Fresh]\n\"v\"=\"1\"\n";
  // Each message is only a part of the expected error. Limits are passed by one: 256 characters in
  // a key name, 16384 in a value name, 513 levels. Rows with a NUL give the length by hand, as in
  // 24 bytes for the key line. In "quote not closed" the quote before the 1 ends a name v=, so the
  // error is about the equals sign.
  struct {
    const char* id;
    std::string text;
    const char* message;
  } rows[] = {
      {"no header", "REGEDIT5\n" + good,
       "Line 1 of the registry text: a registry text begins with"},
      {"empty text", "", "Line 1 of the registry text: a registry text begins with"},
      {"value first", header + "\"v\"=\"1\"\n", "Line 2 of the registry text: a value must follow"},
      {"value after deletion", header + "[-HKEY_CURRENT_USER\\X]\n\"v\"=\"1\"\n",
       "Line 3 of the registry text: a value must follow"},
      {"unknown root", header + good + "[HKCU\\X]\n",
       "Line 4 of the registry text: unknown root key 'HKCU'"},
      {"key not closed", header + good + "[HKEY_CURRENT_USER\\X\n", "a key line ends with ]"},
      {"quote not closed", header + good + "\"v=\"1\n", "Line 4 of the registry text: expected ="},
      {"no equals", header + good + "\"v\" \"1\"\n", "expected = after the name"},
      {"long dword", header + good + "\"v\"=dword:123456789\n", "dword: takes up to 8"},
      {"bad byte", header + good + "\"v\"=hex:01,zz\n", "'zz' is no hexadecimal byte"},
      {"bad type", header + good + "\"v\"=hex(q):01\n", "hex( takes a hexadecimal type number"},
      {"odd utf16", header + good + "\"v\"=hex(2):41\n", "odd byte count"},
      {"text after string", header + good + "\"v\"=\"1\" x\n", "text after the closing"},
      {"unknown data", header + good + "\"v\"=qword:1\n", "unknown value data 'qword:1'"},
      {"stray line", header + good + "hello\n", "expected a [key] or a \"name\"=value line"},
      {"open continuation", header + good + "\"v\"=hex:01,\\", "goes on past the end"},
      {"bad byte on a continuation line", header + good + "\"v\"=hex:01,\\\n  02,zz\n",
       "Line 5 of the registry text: 'zz' is no hexadecimal byte"},
      // Names are checked against the registry's limits before anything is stored.
      {"empty key name", header + good + "[HKEY_CURRENT_USER\\A\\\\B]\n",
       "Line 4 of the registry text: Registry key path contains an empty key name"},
      {"key name too long", header + good + "[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\n",
       "Line 4 of the registry text: Registry key name 'kkk"},
      {"key path too deep", header + good + "[HKEY_CURRENT_USER" + Repeat("\\k", 513) + "]\n",
       "Line 4 of the registry text: Registry key path is deeper than 512 levels"},
      {"NUL in a key name", header + good + std::string("[HKEY_CURRENT_USER\\A\0B]\n", 24),
       "Line 4 of the registry text: Registry key name 'A"},
      {"NUL in a value name", header + good + std::string("\"a\0b\"=\"1\"\n", 10),
       "Line 4 of the registry text: Registry value name 'a"},
      {"value name too long", header + good + "\"" + std::string(16384, 'v') + "\"=\"1\"\n",
       "Line 4 of the registry text: Registry value name 'vvv"},
      {"root key deleted", header + good + "[-HKEY_CURRENT_USER]\n",
       "Line 4 of the registry text: the root key 'HKEY_CURRENT_USER' cannot be deleted"},
      {"root key deleted, with backslash", header + good + "[-hkey_local_machine\\]\n",
       "Line 4 of the registry text: the root key 'hkey_local_machine' cannot be deleted"},
  };
  for (const auto& row : rows) {
    try {
      ImportRegText(row.text);
      ADD_FAILURE() << row.id << ": no error";
    } catch (const ERegistryException& e) {
      EXPECT_THAT(e.Message(), HasSubstr(row.message)) << row.id;
    }
    // Nothing deletes Fresh between rows, so one row that leaves it behind makes the later rows
    // fail as well.
    EXPECT_FALSE(TRegistry().KeyExists("\\Fresh")) << row.id;
  }
}

// Hex data split inside an item joins it up again, as if the lines were one.
TEST_F(RegTextTest, HexItemsContinueAcrossLines) {
  // The 0 that ends the first line and the 2 after the next line's blanks join to 02. The line
  // holding only a backslash adds nothing, so the result is 01 02 03.
  ImportRegText(
      "REGEDIT4\n[HKEY_CURRENT_USER\\Hex]\n"
      "\"split\"=hex:01,0\\\n  2,\\\n  \\\n  03\n");
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Hex"));
  EXPECT_EQ(registry.ReadValue("split")->Data, "\x01\x02\x03");
}

#ifndef _WIN32
// A failure of the store on the way through an import (here a trigger that refuses one
// value) leaves the store as it was: the import is one transaction.
TEST_F(RegTextTest, ImportThatFailsInTheStoreChangesNothing) {
  ImportRegText("REGEDIT4\n[HKEY_CURRENT_USER\\Old]\n\"keep\"=\"1\"\n");
  // The store fails in the middle of the import: a child may not make files larger than
  // the store is now, so the write of the big value on line 6 cannot be kept.
  const std::string text =
      "REGEDIT4\n"
      "[-HKEY_CURRENT_USER\\Old]\n"
      "[HKEY_CURRENT_USER\\Imp]\n"
      "\"a\"=\"1\"\n"
      "[HKEY_CURRENT_USER\\Imp2]\n"
      "\"boom\"=\"" +
      std::string(8 << 20, 'x') + "\"\n";
  // Leaves 64 KiB of room above the present size, far less than the 8 MiB value needs.
  const auto limit = rlim_t(std::filesystem::file_size(temp_.File()) + 65536);
  // The limit applies to a whole process and an unprivileged one cannot raise its hard limit
  // again, so the import runs in a child.
  pid_t child = fork();
  if (child == 0) {
    // By default this signal kills the process. When it is ignored, the oversized write returns an
    // error that the store can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit size{limit, limit};
    setrlimit(RLIMIT_FSIZE, &size);
    try {
      ImportRegText(text);
    } catch (const ERegistryException&) {
      // _exit runs no destructors, so the child's copies of temp_ and dir_ clean up nothing the
      // parent still uses. Status 0 means the import threw, 1 that it went through.
      _exit(0);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the import did not fail";
  TRegistry registry;
  // The deletion of Old and the creation of Imp both come before the failing value, so both must
  // have been undone.
  EXPECT_FALSE(registry.KeyExists("\\Imp"));
  EXPECT_TRUE(registry.OpenKeyReadOnly("\\Old"));
  EXPECT_EQ(registry.ReadString("keep"), "1");
}
#endif

// Export refuses what its own import would reject or change, and writes no file then.
TEST_F(RegTextTest, ExportRefusesWhatItsImportCouldNotReadBack) {
  struct {
    const char* id;
    std::string name;
    TRegValue value;
    // In these three flags true means the export must throw. Bytes that are no UTF-8 can pass
    // through 8-bit output but have no UTF-16 form. Version 5.00 writes expandable and
    // multi-strings as UTF-16 hex even in the text result, so those rows fail there while the
    // plain string does not.
    bool textFails;     // ExportRegText, version 5.00 (UTF-8 text)
    bool version5File;  // ExportRegFile, version 5.00 (UTF-16)
    bool regedit4File;  // ExportRegFile, REGEDIT4 (8-bit)
  } rows[] = {
      {"line feed in a value name", "a\nb", {TRegValueType::rtSz, "1"}, true, true, true},
      {"carriage return in a value name", "a\rb", {TRegValueType::rtSz, "1"}, true, true, true},
      {"value name no UTF-8", "\xFF", {TRegValueType::rtSz, "1"}, false, true, false},
      {"string no UTF-8", "s", {TRegValueType::rtSz, "caf\xE9"}, false, true, false},
      {"expandable string no UTF-8", "e", {TRegValueType::rtExpandSz, "\xE9"}, true, true, false},
      {"multi-string no UTF-8",
       "m",
       {TRegValueType::rtMultiSz, std::string("\xE9\0", 2)},
       true,
       true,
       false},
  };
  const std::string file = dir_.File("out.reg");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
#ifdef _WIN32
    // The Windows registry holds UTF-16, so it has no names or texts that are no UTF-8.
    if (!IsValidUtf8(row.name) || !IsValidUtf8(row.value.Data)) continue;
#endif
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Exp", true));
    registry.WriteValue(row.name, row.value);
    registry.CloseKey();
    // Only ERegistryException counts as a refusal, and its message must name the key. Any other
    // exception leaves the lambda and fails the test.
    auto fails = [&](auto action) {
      try {
        action();
      } catch (const ERegistryException& e) {
        EXPECT_THAT(e.Message(),
                    HasSubstr("Cannot export the registry key 'HKEY_CURRENT_USER\\Exp'"));
        return true;
      }
      return false;
    };
    EXPECT_EQ(fails([&] { ExportRegText(HKEY_CURRENT_USER, "Exp"); }), row.textFails);
    // Removes the file of an earlier row, so that the existence check below sees only what this
    // export did.
    DeleteFileIfExists(file);
    EXPECT_EQ(fails([&] { ExportRegFile(file, HKEY_CURRENT_USER, "Exp"); }), row.version5File);
    EXPECT_EQ(GetFileStamp(file).Exists, !row.version5File);
    DeleteFileIfExists(file);
    EXPECT_EQ(
        fails([&] { ExportRegFile(file, HKEY_CURRENT_USER, "Exp", TRegFileFormat::rfRegedit4); }),
        row.regedit4File);
    // What is written imports back to the same value.
    if (!row.regedit4File) {
      // The key has to go first, or the old value would satisfy the comparison.
      registry.DeleteKey("\\Exp");
      ImportRegFile(file);
      ASSERT_TRUE(registry.OpenKeyReadOnly("\\Exp"));
      EXPECT_EQ(registry.ReadValue(row.name), row.value);
      registry.CloseKey();
    }
    // A value left here would be exported along with the next row's and could make that export
    // fail for the wrong reason.
    registry.DeleteKey("\\Exp");
  }
}

}  // namespace
