// TRegistry on the embedded store: keys and paths, names without regard to case, listing
// order, typed values, limits, commit on close, and the database file itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "TempRegistry.h"
#include "nw/platform/Registry.h"

using namespace nw;
using nw::test::ErrorOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> KeyNames(TRegistry& reg) {
  TStringList list;
  reg.GetKeyNames(list);
  return list.ToVector();
}

std::vector<std::string> ValueNames(TRegistry& reg) {
  TStringList list;
  reg.GetValueNames(list);
  return list.ToVector();
}

#ifndef _WIN32
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

class RegistryTest : public ::testing::Test {
 protected:
  // Makes each key with a value "v" that holds the key's own path.
  void MakeKeysNamingThemselves(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      ASSERT_TRUE(reg_.OpenKey(key, true));
      reg_.WriteString("v", key);
      reg_.CloseKey();
    }
  }
  // The key's value "v", read as a load reads it, or "missing" when the key is not there.
  std::string ReadOrMissing(const char* key) {
    if (!reg_.OpenKeyReadOnly(key)) return "missing";
    std::string value = reg_.ReadString("v");
    reg_.CloseKey();
    return value;
  }

  test::TTempRegistry temp_;
  TRegistry reg_;
};

TEST(RootKeys, NamesAreExactAndRoundTrip) {
  const std::pair<TRootKey, const char*> roots[] = {
      {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
      {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
      {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
      {HKEY_USERS, "HKEY_USERS"},
      {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA"},
      {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
      {HKEY_DYN_DATA, "HKEY_DYN_DATA"}};
  for (auto [key, name] : roots) {
    EXPECT_EQ(RootKeyName(key), name);
    EXPECT_EQ(RootKeyFromName(name), key);
  }
  EXPECT_EQ(RootKeyName(0x1234), "");
  for (const char* wrong : {"hkey_current_user", "HKCU", "", "HKEY_CURRENT_USER\\"})
    EXPECT_EQ(RootKeyFromName(wrong), std::nullopt) << wrong;
}

TEST(RootKeys, KeyTextSplitsAtTheFirstBackslash) {
  constexpr TKeyTextKind typed = TKeyTextKind::ktTyped;
  constexpr TKeyTextKind regFile = TKeyTextKind::ktRegFile;
  struct Case {
    const char* id;
    std::string_view text;
    TKeyTextKind kind;
    std::optional<TRootKey> root;
    std::string_view path;
  };
  const Case cases[] = {
      {"root and path", "HKEY_CURRENT_USER\\Software\\Demo", typed, HKEY_CURRENT_USER,
       "\\Software\\Demo"},
      {"bare root", "HKEY_LOCAL_MACHINE", typed, HKEY_LOCAL_MACHINE, ""},
      {"root and backslash", "HKEY_USERS\\", typed, HKEY_USERS, "\\"},
      {"last backslash kept", "HKEY_CLASSES_ROOT\\a\\", typed, HKEY_CLASSES_ROOT, "\\a\\"},
      {"typed: case counts", "hkey_current_user\\Software", typed, std::nullopt, ""},
      {"typed: HKCR", "HKCR\\a", typed, HKEY_CLASSES_ROOT, "\\a"},
      {"typed: HKCU", "HKCU\\Software", typed, HKEY_CURRENT_USER, "\\Software"},
      {"typed: HKLM", "HKLM", typed, HKEY_LOCAL_MACHINE, ""},
      {"typed: HKU", "HKU\\S-1-5-18", typed, HKEY_USERS, "\\S-1-5-18"},
      {"typed: HKCC", "HKCC\\System", typed, HKEY_CURRENT_CONFIG, "\\System"},
      {"typed: abbreviation in lower case", "hkcu\\Software", typed, std::nullopt, ""},
      {"typed: no abbreviation of HKEY_PERFORMANCE_DATA", "HKPD\\x", typed, std::nullopt, ""},
      {"reg file: case ignored", "hkey_current_user\\Software", regFile, HKEY_CURRENT_USER,
       "\\Software"},
      {"reg file: no abbreviations", "HKCU\\Software", regFile, std::nullopt, ""},
      {"no root", "\\Software\\Demo", typed, std::nullopt, ""},
      {"unknown root", "HKEY_NOWHERE\\x", regFile, std::nullopt, ""},
      {"empty", "", typed, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::optional<TRegKeyName> key = ParseRegKeyName(c.text, c.kind);
    ASSERT_EQ(key.has_value(), c.root.has_value());
    if (!key) continue;
    EXPECT_EQ(key->RootKey, *c.root);
    EXPECT_EQ(key->Path, c.path);
  }
  EXPECT_EQ(TypedRootKeyForms(),
            "HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, "
            "HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA or HKCR, HKCU, HKLM, HKU, "
            "HKCC");
}

TEST_F(RegistryTest, PathsResolveFromRootOrFromCurrentKey) {
  EXPECT_FALSE(reg_.OpenKeyReadOnly("\\Software\\MyApp"));
  EXPECT_FALSE(reg_.HasCurrentKey());
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp", true));
  EXPECT_EQ(reg_.GetCurrentPath(), "Software\\MyApp");
  ASSERT_TRUE(reg_.OpenKey("Settings\\Window", true));  // relative to the current key
  EXPECT_EQ(reg_.GetCurrentPath(), "Software\\MyApp\\Settings\\Window");
  ASSERT_TRUE(reg_.OpenKey("\\Other", true));  // "\" always starts at the root key
  EXPECT_EQ(reg_.GetCurrentPath(), "Other");
  reg_.CloseKey();
  EXPECT_FALSE(reg_.HasCurrentKey());

  EXPECT_TRUE(reg_.KeyExists("\\Software\\MyApp\\Settings\\Window"));
  EXPECT_TRUE(reg_.KeyExists("Software\\MyApp\\"));  // no key current: from the root
  EXPECT_FALSE(reg_.KeyExists("\\Software\\MyApp\\Window"));
  EXPECT_FALSE(reg_.KeyExists("\\Software\\\\MyApp"));

  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\"));  // the root key itself
  EXPECT_THAT(KeyNames(reg_), ElementsAre("Other", "Software"));

  reg_.SetRootKey(HKEY_LOCAL_MACHINE);  // root keys are separate trees
  EXPECT_FALSE(reg_.HasCurrentKey());
  EXPECT_FALSE(reg_.KeyExists("\\Software"));
  EXPECT_FALSE(reg_.OpenKey("\\Software", false));
}

TEST_F(RegistryTest, FailedOpenLeavesNoKeyCurrent) {
  ASSERT_TRUE(reg_.OpenKey("\\A", true));
  reg_.WriteInteger("x", 1);
  EXPECT_FALSE(reg_.OpenKeyReadOnly("\\Missing"));
  EXPECT_FALSE(reg_.HasCurrentKey());
  EXPECT_TRUE(KeyNames(reg_).empty());
  EXPECT_FALSE(reg_.ValueExists("x"));
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\A"));
  EXPECT_EQ(reg_.ReadInteger("x"), 1);  // the first key's change was committed
}

TEST_F(RegistryTest, NamesIgnoreAsciiCaseAndKeepWrittenCase) {
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp", true));
  reg_.WriteString("Caption", "one");
  ASSERT_TRUE(reg_.OpenKey("\\SOFTWARE\\myapp", true));
  EXPECT_EQ(reg_.ReadString("CAPTION"), "one");
  reg_.WriteString("caption", "two");  // replaces, keeps the first spelling
  EXPECT_THAT(ValueNames(reg_), ElementsAre("Caption"));
  EXPECT_EQ(reg_.ReadString("Caption"), "two");
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\software"));
  EXPECT_THAT(KeyNames(reg_), ElementsAre("MyApp"));
#ifndef _WIN32
  // Letter case is ASCII only: other letters are compared as written. (The Windows
  // registry folds the case of other letters as well.)
  ASSERT_TRUE(reg_.OpenKey("\\\xC3\x84pfel", true));
  EXPECT_FALSE(reg_.KeyExists("\\\xC3\xA4pfel"));
#endif
}

TEST_F(RegistryTest, SubKeysSortedIgnoringCaseValuesInFirstWrittenOrder) {
  ASSERT_TRUE(reg_.OpenKey("\\K", true));
  for (const char* name : {"beta", "_under", "Alpha", "alpha2", "Gamma", "10"})
    ASSERT_TRUE(reg_.OpenKey(std::string("\\K\\") + name, true));
  ASSERT_TRUE(reg_.OpenKey("\\K", false));
  // Upper-case folding, as the Windows registry compares: "_" sorts after the letters.
  EXPECT_THAT(KeyNames(reg_), ElementsAre("10", "Alpha", "alpha2", "beta", "Gamma", "_under"));

  for (const char* name : {"z", "a", "M"}) reg_.WriteInteger(name, 1);
  reg_.WriteInteger("A", 2);  // replacing keeps the place
  EXPECT_TRUE(reg_.DeleteValue("z"));
  EXPECT_FALSE(reg_.DeleteValue("z"));
  reg_.WriteInteger("z", 3);  // written again after deletion: last
  EXPECT_THAT(ValueNames(reg_), test::ValueNamesInWrittenOrder({"a", "M", "z"}));
}

#ifndef _WIN32
// A key opened for reading answers from what it read at its first read: every value in
// any ASCII letter case, in first-written order, however many values the key holds. (The
// Windows registry folds other letters too and lists values in its own order.)
TEST_F(RegistryTest, KeyOpenedForReadingFindsEveryValueInAnyCase) {
  ASSERT_TRUE(reg_.OpenKey("\\Many", true));
  std::vector<std::string> written;
  for (int i = 0; i < 300; ++i) {
    written.push_back("Value" + std::to_string(i));
    reg_.WriteInteger(written.back(), i);
  }
  reg_.WriteString("\xC3\x84", "upper umlaut");  // other letters keep their case
  reg_.WriteString("\xC3\xA4", "lower umlaut");
  reg_.WriteInteger("value7", -7);  // replaces Value7 in its place
  ASSERT_TRUE(reg_.DeleteValue("Value3"));
  reg_.WriteInteger("value3", 33);  // written again: last
  written.erase(written.begin() + 3);
  for (const char* name : {"\xC3\x84", "\xC3\xA4", "Value3"}) written.push_back(name);
  reg_.CloseKey();

  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\many"));
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const int expected = i == 7 ? -7 : i == 3 ? 33 : i;
    EXPECT_EQ(reg_.ReadInteger("VALUE" + std::to_string(i)), expected);
    EXPECT_TRUE(reg_.ValueExists("vAlUe" + std::to_string(i)));
  }
  EXPECT_EQ(reg_.ReadString("\xC3\x84"), "upper umlaut");
  EXPECT_EQ(reg_.ReadString("\xC3\xA4"), "lower umlaut");
  for (const char* missing : {"Value300", "Value", "", "Value1 ", "alue1"}) {
    SCOPED_TRACE(missing);
    EXPECT_FALSE(reg_.ValueExists(missing));
    EXPECT_THROW(reg_.ReadInteger(missing), ERegistryException);
  }
  std::vector<std::string> names = ValueNames(reg_);
  ASSERT_EQ(names.size(), written.size());
  EXPECT_EQ(names[3], "Value4");
  EXPECT_EQ(names[6], "Value7");  // the first spelling stays
  EXPECT_EQ(names.back(), "value3");
}
#endif

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  ASSERT_TRUE(reg_.OpenKey("\\Values", true));
  const unsigned char bytes[] = {0, 1, 0xFF, 0x80};
  reg_.WriteInteger("int", -123456789);
  reg_.WriteString("text", "h\xC3\xA9llo");
  reg_.WriteString("", "default value");
  reg_.WriteExpandString("path", "%HOME%/x");
  reg_.WriteFloat("float", -0.1);
  reg_.WriteBinaryData("bin", bytes, sizeof bytes);
  reg_.WriteBinaryData("empty", bytes, 0);
  reg_.CloseKey();

  TRegistry other;  // a second connection sees what the first committed
  ASSERT_TRUE(other.OpenKeyReadOnly("\\Values"));
  EXPECT_EQ(other.ReadInteger("int"), -123456789);
  EXPECT_EQ(other.ReadString("text"), "h\xC3\xA9llo");
  EXPECT_EQ(other.ReadString(""), "default value");
  EXPECT_EQ(other.ReadString("path"), "%HOME%/x");
  EXPECT_EQ(other.ReadFloat("float"), -0.1);
  unsigned char buffer[8] = {};
  EXPECT_EQ(other.ReadBinaryData("bin", buffer, sizeof buffer), 4);
  EXPECT_EQ(0, std::memcmp(buffer, bytes, 4));
  EXPECT_EQ(other.ReadBinaryData("empty", buffer, sizeof buffer), 0);
  EXPECT_EQ(other.ReadString("missing"), "");
  EXPECT_THAT(ValueNames(other),
              test::ValueNamesInWrittenOrder({"int", "text", "", "path", "float", "bin", "empty"}));
}

// A write of one data type creates the value or replaces one of that type; a value of
// another type stays as it is, and the write says so.
TEST_F(RegistryTest, WriteValueOfTypeLeavesAValueOfAnotherTypeAlone) {
  ASSERT_TRUE(reg_.OpenKey("\\Types", true));
  const TRegValue dword{TRegValueType::rtDword, std::string("\7\0\0\0", 4)};
  const TRegValue text{TRegValueType::rtSz, "12"};
  EXPECT_TRUE(reg_.WriteValueOfType("new", dword));
  EXPECT_EQ(reg_.ReadValue("new"), dword);
  reg_.WriteValue("Same", {TRegValueType::rtDword, std::string(4, '\0')});
  EXPECT_TRUE(reg_.WriteValueOfType("same", dword));
  EXPECT_EQ(reg_.ReadValue("same"), dword);
  reg_.WriteValue("other", text);
  EXPECT_FALSE(reg_.WriteValueOfType("OTHER", dword));
  EXPECT_EQ(reg_.ReadValue("other"), text);
  EXPECT_THAT(ValueNames(reg_), test::ValueNamesInWrittenOrder({"new", "Same", "other"}));
  reg_.CloseKey();
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Types"));
  EXPECT_THROW(reg_.WriteValueOfType("new", dword), ERegistryException);
}

TEST_F(RegistryTest, DataInfoAndTypeMismatches) {
  ASSERT_TRUE(reg_.OpenKey("\\Types", true));
  reg_.WriteString("sz", "x");
  reg_.WriteExpandString("expand", "x");
  reg_.WriteInteger("dword", 7);
  reg_.WriteBinaryData("bin4", "abcd", 4);
  reg_.WriteValue("multi", {TRegValueType::rtMultiSz, std::string("a\0b\0", 4)});
  reg_.WriteValue("qword", {TRegValueType::rtQword, std::string(8, '\1')});
  struct {
    const char* name;
    TRegDataType type;
    uint32_t size;
  } info[] = {{"sz", TRegDataType::rdString, 1},     {"expand", TRegDataType::rdExpandString, 1},
              {"dword", TRegDataType::rdInteger, 4}, {"bin4", TRegDataType::rdBinary, 4},
              {"multi", TRegDataType::rdUnknown, 4}, {"qword", TRegDataType::rdUnknown, 8}};
  for (auto row : info) {
    TRegDataInfo data;
    EXPECT_TRUE(reg_.GetDataInfo(row.name, data)) << row.name;
    EXPECT_EQ(data.RegData, row.type) << row.name;
    EXPECT_EQ(data.DataSize, row.size) << row.name;
  }
  TRegDataInfo missing{TRegDataType::rdBinary, 9};
  EXPECT_FALSE(reg_.GetDataInfo("missing", missing));
  EXPECT_EQ(missing.RegData, TRegDataType::rdUnknown);
  EXPECT_EQ(missing.DataSize, 0u);

  char buffer[8];
  struct {
    const char* id;
    std::function<void()> read;
    const char* message;
  } errors[] = {
      {"int of string", [&] { reg_.ReadInteger("sz"); }, "Invalid data type for 'sz'"},
      {"int of binary", [&] { reg_.ReadInteger("bin4"); }, "Invalid data type for 'bin4'"},
      {"int missing", [&] { reg_.ReadInteger("nope"); }, "Failed to get data for 'nope'"},
      {"string of dword", [&] { reg_.ReadString("dword"); }, "Invalid data type for 'dword'"},
      {"float of 4 bytes", [&] { reg_.ReadFloat("bin4"); }, "Invalid data type for 'bin4'"},
      {"float missing", [&] { reg_.ReadFloat("nope"); }, "Failed to get data for 'nope'"},
      {"binary of string", [&] { reg_.ReadBinaryData("sz", buffer, 8); },
       "Invalid data type for 'sz'"},
      {"binary too long", [&] { reg_.ReadBinaryData("qword", buffer, 4); },
       "Data of 'qword' is 8 bytes long and does not fit in 4 bytes"},
  };
  for (auto& row : errors) EXPECT_EQ(ErrorOf<ERegistryException>(row.read), row.message) << row.id;
  EXPECT_EQ(reg_.ReadBinaryData("multi", buffer, 8), 4);  // other types read as bytes
}

TEST_F(RegistryTest, WritesNeedAWritableKey) {
  EXPECT_EQ(ErrorOf<ERegistryException>([&] { reg_.WriteInteger("x", 1); }),
            "Failed to set data for 'x'");
  ASSERT_TRUE(reg_.OpenKey("\\K", true));
  reg_.WriteInteger("x", 1);
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\K"));
  EXPECT_EQ(ErrorOf<ERegistryException>([&] { reg_.WriteString("y", "v"); }),
            "Failed to set data for 'y'");
  EXPECT_FALSE(reg_.DeleteValue("x"));
  EXPECT_EQ(reg_.ReadInteger("x"), 1);
}

TEST_F(RegistryTest, DeleteKeyTakesEverythingBelow) {
  ASSERT_TRUE(reg_.OpenKey("\\App\\Settings\\Window", true));
  reg_.WriteInteger("Left", 1);
  ASSERT_TRUE(reg_.OpenKey("\\App\\Keep", true));
  reg_.CloseKey();
  EXPECT_TRUE(reg_.DeleteKey("\\APP\\settings"));
  EXPECT_FALSE(reg_.KeyExists("\\App\\Settings"));
  EXPECT_FALSE(reg_.KeyExists("\\App\\Settings\\Window"));
  EXPECT_TRUE(reg_.KeyExists("\\App\\Keep"));
  EXPECT_FALSE(reg_.DeleteKey("\\App\\Settings"));
  EXPECT_FALSE(reg_.DeleteKey("\\"));  // a root key cannot go

  // Re-created under the same name, nothing of the old key comes back.
  ASSERT_TRUE(reg_.OpenKey("\\App\\Settings\\Window", true));
  EXPECT_FALSE(reg_.ValueExists("Left"));
}

TEST_F(RegistryTest, DeletingTheOpenKeyStopsItsWrites) {
  ASSERT_TRUE(reg_.OpenKey("\\App\\Group", true));
  reg_.WriteInteger("a", 1);
  EXPECT_TRUE(reg_.DeleteKey("\\App"));
  EXPECT_FALSE(reg_.ValueExists("a"));
  EXPECT_THAT(ErrorOf<ERegistryException>([&] { reg_.WriteInteger("b", 2); }),
              HasSubstr("has been deleted"));
  reg_.CloseKey();
  EXPECT_FALSE(reg_.KeyExists("\\App"));
}

TEST_F(RegistryTest, DeleteKeyWhileReadingKeepsTheKeyUsable) {
  ASSERT_TRUE(reg_.OpenKey("\\A", true));
  ASSERT_TRUE(reg_.OpenKey("\\B", true));
  reg_.WriteInteger("v", 5);
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\B"));
  EXPECT_TRUE(reg_.DeleteKey("\\A"));
  EXPECT_EQ(reg_.ReadInteger("v"), 5);
  reg_.CloseKey();
  EXPECT_FALSE(TRegistry().KeyExists("\\A"));
}

TEST_F(RegistryTest, LimitsRaiseAndWriteNothing) {
  std::string key255(255, 'k'), value16383(16383, 'v');
  ASSERT_TRUE(reg_.OpenKey("\\L\\" + key255, true));
  reg_.WriteInteger(value16383, 1);
  EXPECT_EQ(reg_.ReadInteger(value16383), 1);
  // Characters, not bytes: 255 two-byte characters are a valid name.
  std::string wide;
  for (int i = 0; i < 255; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(reg_.OpenKey("\\L\\" + wide, true));

  std::string deep511, deep513;
  for (int i = 0; i < 511; ++i) deep511 += "\\d";
  for (int i = 0; i < 513; ++i) deep513 += "\\e";
  EXPECT_TRUE(reg_.OpenKey("\\L" + deep511, true));  // 512 levels

  struct {
    const char* id;
    std::function<void()> write;
    const char* message;
  } rows[] = {
      {"key name", [&] { reg_.OpenKey("\\New\\" + key255 + "k", true); },
       "is longer than 255 characters"},
      {"depth", [&] { reg_.OpenKey(deep513, true); }, "deeper than 512 levels"},
      {"empty name", [&] { reg_.OpenKey("\\New\\\\x", true); }, "empty key name"},
      {"value name", [&] { reg_.OpenKey("\\L", false), reg_.WriteInteger(value16383 + "v", 1); },
       "is longer than 16383 characters"},
  };
  for (auto& row : rows)
    EXPECT_THAT(ErrorOf<ERegistryException>(row.write), HasSubstr(row.message)) << row.id;
  EXPECT_FALSE(reg_.KeyExists("\\New"));
  EXPECT_FALSE(reg_.KeyExists("\\e"));
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\L"));
  EXPECT_THAT(ValueNames(reg_), ElementsAre());
  // Reading beyond the limits finds nothing and raises nothing.
  EXPECT_FALSE(reg_.OpenKeyReadOnly("\\L\\" + key255 + "k"));
  EXPECT_FALSE(reg_.KeyExists(deep513));
}

#ifdef _WIN32
// Windows only: the facility's values are the system registry's own, as Windows's own
// "reg" tool reads and writes them.
TEST_F(RegistryTest, WindowsRegToolReadsAndWritesTheSameValues) {
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Second", true));
  const unsigned char bytes[] = {1, 2, 0xFF};
  reg_.WriteInteger("Count", -5);
  reg_.WriteString("Caption", "two words \xC3\xA9");
  reg_.WriteExpandString("Path", "%WINDIR%\\x");
  reg_.WriteFloat("Ratio", 0.5);
  reg_.WriteBinaryData("Blob", bytes, sizeof bytes);
  reg_.WriteValue("List", {TRegValueType::rtMultiSz, std::string("a\0b\0", 4)});
  reg_.WriteValue("Big", {TRegValueType::rtQword, std::string("\5\0\0\0\0\0\0\0", 8)});
  ASSERT_TRUE(reg_.OpenKey("\\Software\\MyApp\\Second\\Child", true));
  reg_.CloseKey();

  const std::string key = temp_.BranchPath("HKEY_CURRENT_USER") + "\\Software\\MyApp\\Second";
  const std::string listing = test::RegQuery(key, "/s");
  for (const char* line :
       {"    Count    REG_DWORD    0xfffffffb\n", "    Path    REG_EXPAND_SZ    %WINDIR%\\x\n",
        "    Ratio    REG_BINARY    000000000000E03F\n", "    Blob    REG_BINARY    0102FF\n",
        "    List    REG_MULTI_SZ    a\\0b\n", "    Big    REG_QWORD", "\\Second\\Child\n"})
    EXPECT_THAT(listing, HasSubstr(line));
  // Text beyond ASCII, and the exact data of every type, as the registry editor's own
  // export writes them.
  const std::string exported = test::RegExport(key);
  for (const char* line :
       {"\"Caption\"=\"two words \xC3\xA9\"\n", "\"Big\"=hex(b):05,00,00,00,00,00,00,00\n",
        "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"})
    EXPECT_THAT(exported, HasSubstr(line));

  // What the reg tool writes, the facility reads.
  ASSERT_TRUE(test::RegTool("add \"HKCU\\" + key + "\" /v Added /t REG_DWORD /d 42 /f"));
  ASSERT_TRUE(test::RegTool("add \"HKCU\\" + key + "\" /v Note /t REG_SZ /d \"from reg\" /f"));
  ASSERT_TRUE(test::RegTool("add \"HKCU\\" + key + "\\Made\" /f"));
  ASSERT_TRUE(test::RegTool("delete \"HKCU\\" + key + "\" /v Blob /f"));
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Software\\MyApp\\Second"));
  EXPECT_EQ(reg_.ReadInteger("Added"), 42);
  EXPECT_EQ(reg_.ReadString("Note"), "from reg");
  EXPECT_FALSE(reg_.ValueExists("Blob"));
  EXPECT_THAT(KeyNames(reg_), ElementsAre("Child", "Made"));
}
#endif

#ifndef _WIN32
// The embedded store commits a key's changes when it closes; the Windows registry
// writes every value at once.
TEST_F(RegistryTest, ChangesBecomeVisibleTogetherWhenTheKeyCloses) {
  ASSERT_TRUE(reg_.OpenKey("\\Group", true));
  reg_.WriteInteger("a", 1);
  reg_.WriteInteger("b", 2);
  TRegistry reader;
  EXPECT_FALSE(reader.KeyExists("\\Group"));
  reg_.CloseKey();
  ASSERT_TRUE(reader.OpenKeyReadOnly("\\Group"));
  EXPECT_THAT(ValueNames(reader), ElementsAre("a", "b"));
}
#endif

// Another connection deletes and re-creates a key this one has opened before: this one
// must reach the new key, not remember the old one.
TEST_F(RegistryTest, KeysRecreatedByAnotherConnectionAreFound) {
  TRegistry other;
  ASSERT_TRUE(reg_.OpenKey("\\A\\B", true));
  reg_.WriteInteger("old", 1);
  reg_.CloseKey();
  ASSERT_TRUE(other.DeleteKey("\\A"));
  ASSERT_TRUE(other.OpenKey("\\A\\B", true));
  other.WriteInteger("new", 2);
  other.CloseKey();

  ASSERT_TRUE(reg_.OpenKey("\\A\\B", false));
  EXPECT_FALSE(reg_.ValueExists("old"));
  EXPECT_EQ(reg_.ReadInteger("new"), 2);
  reg_.WriteInteger("mine", 3);
  reg_.CloseKey();
  ASSERT_TRUE(other.OpenKeyReadOnly("\\A\\B"));
  EXPECT_EQ(other.ReadInteger("mine"), 3);
}

// Names of every length up to three words, some differing only in their last byte, are
// each found in any letter case by a key opened for reading.
TEST_F(RegistryTest, ReadingFindsNamesOfEveryLengthInAnyCase) {
  std::vector<std::string> names;
  for (size_t length = 1; length <= 24; ++length) {
    std::string name;
    for (size_t i = 0; i < length; ++i) name += char('a' + (i * 7 + length) % 26);
    names.push_back(name);
    names.push_back(name.substr(0, length - 1) + "_");
  }
  ASSERT_TRUE(reg_.OpenKey("\\Lengths", true));
  for (size_t i = 0; i < names.size(); ++i) reg_.WriteInteger(names[i], int32_t(i));
  reg_.CloseKey();
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Lengths"));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    std::string upper = names[i];
    for (char& c : upper) c = AsciiToUpper(c);
    EXPECT_EQ(reg_.ReadInteger(upper), int32_t(i));
    EXPECT_EQ(reg_.ReadInteger(names[i]), int32_t(i));
    EXPECT_FALSE(reg_.ValueExists(names[i] + "x"));
  }
}

#ifndef _WIN32
// Keys made in a transaction that was rolled back are gone for the keys made after it,
// and a key deleted inside a transaction is not reached through what was found before.
TEST_F(RegistryTest, KeysOfARolledBackTransactionAreNotReused) {
  EXPECT_THROW(reg_.InOneTransaction([&] {
    ASSERT_TRUE(reg_.OpenKey("\\T\\U\\V", true));
    reg_.WriteInteger("dropped", 1);
    throw ERegistryException("stop");
  }),
               ERegistryException);
  EXPECT_FALSE(reg_.KeyExists("\\T"));
  ASSERT_TRUE(reg_.OpenKey("\\T\\U\\W", true));
  reg_.WriteInteger("kept", 2);
  reg_.CloseKey();

  reg_.InOneTransaction([&] {
    ASSERT_TRUE(reg_.OpenKey("\\P\\Q\\A", true));
    reg_.CloseKey();
    ASSERT_TRUE(reg_.DeleteKey("\\P"));
    ASSERT_TRUE(reg_.OpenKey("\\P\\Q\\B", true));
    reg_.WriteInteger("after", 3);
  });

  TRegistry other;
  ASSERT_TRUE(other.OpenKeyReadOnly("\\T\\U\\W"));
  EXPECT_EQ(other.ReadInteger("kept"), 2);
  ASSERT_TRUE(other.OpenKeyReadOnly("\\P\\Q\\B"));
  EXPECT_EQ(other.ReadInteger("after"), 3);
  EXPECT_FALSE(other.KeyExists("\\P\\Q\\A"));
}
#endif

// Another connection replaces the keys above the ones this one reads in turn: the next
// key opened is found under the new parents.
TEST_F(RegistryTest, ParentsReplacedByAnotherConnectionAreFollowed) {
  for (const char* key : {"\\R\\S\\One", "\\R\\S\\Two"}) {
    ASSERT_TRUE(reg_.OpenKey(key, true));
    reg_.WriteString("v", "old");
    reg_.CloseKey();
  }
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\R\\S\\One"));
  EXPECT_EQ(reg_.ReadString("v"), "old");
  reg_.CloseKey();
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("\\R"));
  ASSERT_TRUE(other.OpenKey("\\Elsewhere\\Deeper", true));  // the new keys get other ids
  other.CloseKey();
  ASSERT_TRUE(other.OpenKey("\\R\\S\\Two", true));
  other.WriteString("v", "new");
  other.CloseKey();
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\R\\S\\Two"));
  EXPECT_EQ(reg_.ReadString("v"), "new");
  reg_.CloseKey();
  EXPECT_FALSE(reg_.KeyExists("\\R\\S\\One"));
}

// Keys opened for reading one sibling after another, as a load of a tree opens them, while
// another connection deletes one of the next ones and gives its id to a key elsewhere, or
// deletes and re-creates one: each key opened shows its own values, and a deleted one is
// missing.
TEST_F(RegistryTest, SiblingsChangedByAnotherConnectionBetweenReadsAreFollowed) {
  const char* const siblings[] = {"\\Top\\One", "\\Top\\Two", "\\Top\\Three", "\\Top\\Four",
                                  "\\Top\\Five"};
  MakeKeysNamingThemselves({siblings[0], siblings[1], siblings[2], siblings[3], siblings[4]});
  EXPECT_EQ(ReadOrMissing(siblings[0]), siblings[0]);
  EXPECT_EQ(ReadOrMissing(siblings[1]), siblings[1]);
  EXPECT_EQ(ReadOrMissing(siblings[2]), siblings[2]);
  TRegistry other;
  // The last key made has the highest id, which the next key made gets again.
  ASSERT_TRUE(other.DeleteKey(siblings[4]));
  ASSERT_TRUE(other.OpenKey("\\Elsewhere", true));
  other.WriteString("v", "elsewhere");
  other.CloseKey();
  EXPECT_EQ(ReadOrMissing(siblings[4]), "missing");
  EXPECT_EQ(ReadOrMissing(siblings[0]), siblings[0]);
  EXPECT_EQ(ReadOrMissing(siblings[1]), siblings[1]);
  ASSERT_TRUE(other.DeleteKey(siblings[3]));
  ASSERT_TRUE(other.OpenKey(siblings[3], true));
  other.WriteString("v", "again");
  other.CloseKey();
  EXPECT_EQ(ReadOrMissing(siblings[3]), "again");
  EXPECT_EQ(ReadOrMissing(siblings[2]), siblings[2]);
  EXPECT_EQ(ReadOrMissing("\\Elsewhere"), "elsewhere");
  // This connection's own deletion and a new sibling.
  ASSERT_TRUE(reg_.DeleteKey(siblings[2]));
  ASSERT_TRUE(reg_.OpenKey("\\Top\\Six", true));
  reg_.WriteString("v", "six");
  reg_.CloseKey();
  EXPECT_EQ(ReadOrMissing(siblings[0]), siblings[0]);
  EXPECT_EQ(ReadOrMissing(siblings[1]), siblings[1]);
  EXPECT_EQ(ReadOrMissing(siblings[2]), "missing");
  EXPECT_EQ(ReadOrMissing("\\Top\\six"), "six");
}

// The sub-keys read for one state of the store do not count for a later one, even when the
// parent has been found again since: Last, read among them, is deleted by another connection
// and its id (the highest, as it was made last) goes to the next key made.
TEST_F(RegistryTest, SubKeysReadBeforeAnotherConnectionsChangeAreNotReused) {
  MakeKeysNamingThemselves({"\\Top\\A", "\\Top\\B", "\\Top\\Last"});
  EXPECT_EQ(ReadOrMissing("\\Top\\A"), "\\Top\\A");
  EXPECT_EQ(ReadOrMissing("\\Top\\B"), "\\Top\\B");
  EXPECT_EQ(ReadOrMissing("\\Top\\Last"), "\\Top\\Last");
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("\\Top\\Last"));
  ASSERT_TRUE(other.OpenKey("\\Elsewhere", true));
  other.WriteString("v", "elsewhere");
  other.CloseKey();
  EXPECT_EQ(ReadOrMissing("\\Top"), "");  // the parent, found again in the new state
  EXPECT_EQ(ReadOrMissing("\\Top\\Last"), "missing");
  EXPECT_EQ(ReadOrMissing("\\Top\\A"), "\\Top\\A");
  EXPECT_EQ(ReadOrMissing("\\Elsewhere"), "elsewhere");
}

TEST_F(RegistryTest, DestructorCommitsTheOpenKey) {
  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("\\Group", true));
    writer.WriteString("s", "kept");
  }
  ASSERT_TRUE(reg_.OpenKeyReadOnly("\\Group"));
  EXPECT_EQ(reg_.ReadString("s"), "kept");
}

#ifndef _WIN32
// The database file of the embedded store; Windows keeps its own registry.
TEST(RegistryFile, CreatedPrivateUnderXdgConfigHome) {
  test::TTempRegistry temp;
  unsetenv("NWSETTINGS_REGISTRY");
  std::string config = temp.Folder() + "/config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software", true));
  }
  unsetenv("XDG_CONFIG_HOME");
  struct stat info {};
  ASSERT_EQ(stat((config + "/nwsettings").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((config + "/nwsettings/registry.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Reading a store that does not exist yet finds an empty registry and creates no file; the
// first write creates it, and later reads see what was written.
TEST(RegistryFile, ReadingAMissingStoreCreatesNothing) {
  test::TTempRegistry temp;
  std::string file = temp.Folder() + "/later/registry.db";
  setenv("NWSETTINGS_REGISTRY", file.c_str(), 1);
  TRegistry reader;
  EXPECT_FALSE(reader.OpenKeyReadOnly("\\Software"));
  EXPECT_FALSE(reader.KeyExists("\\Software"));
  EXPECT_FALSE(reader.DeleteKey("\\Software"));
  ASSERT_TRUE(reader.OpenKeyReadOnly("\\"));
  EXPECT_TRUE(KeyNames(reader).empty());
  reader.CloseKey();
  EXPECT_FALSE(std::filesystem::exists(temp.Folder() + "/later"));

  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("\\Software\\App", true));
    writer.WriteString("Name", "x");
  }
  EXPECT_TRUE(std::filesystem::exists(file));
  ASSERT_TRUE(reader.OpenKeyReadOnly("\\Software\\App"));  // the same object finds the file now
  EXPECT_EQ(reader.ReadString("Name"), "x");
}

#ifndef _WIN32
// A store the user may read but not write is read without write access: values and keys
// are there, writes fail, and no file appears beside it. Run as root, the reading child
// takes the user "nobody", for whom the file's mode holds.
TEST(RegistryFile, ReadOnlyStoreIsReadWithoutWriteAccess) {
  test::TTempRegistry temp;
  {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("\\Software\\App", true));
    writer.WriteString("Name", "x");
  }
  ASSERT_EQ(chmod(temp.Folder().c_str(), 0555), 0);
  ASSERT_EQ(chmod(temp.File().c_str(), 0444), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      TRegistry reader;
      if (!reader.OpenKeyReadOnly("\\Software\\App") || reader.ReadString("Name") != "x") _exit(4);
      if (KeyNames(reader) != std::vector<std::string>{}) _exit(5);
      reader.CloseKey();
      try {
        TRegistry writer;
        writer.OpenKey("\\Software\\Other", true);
        writer.CloseKey();
        _exit(6);
      } catch (const ERegistryException&) {
      }
      _exit(0);
    } catch (...) {
      _exit(7);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(temp.Folder().c_str(), 0700);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(temp.File() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(temp.File() + "-shm"));
}
#endif

// A file that is no registry database is refused with its name, and left as it was.
TEST(RegistryFile, ForeignOrDamagedFileGivesAClearError) {
  test::TTempRegistry temp;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((temp.Folder() + "/foreign.db").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  { std::ofstream(temp.Folder() + "/text.db") << "this is not a database, just some text\n"; }
  struct {
    const char* file;
    const char* message;
  } rows[] = {{"/foreign.db", "is not a registry database: it holds other data"},
              {"/text.db", "is damaged or is not a registry database"}};
  for (auto row : rows) {
    std::string file = temp.Folder() + row.file;
    std::string before = ReadFile(file);
    setenv("NWSETTINGS_REGISTRY", file.c_str(), 1);
    TRegistry reg;
    std::string message = ErrorOf<ERegistryException>([&] { reg.OpenKey("\\Software", true); });
    EXPECT_THAT(message, HasSubstr("'" + file + "'"));
    EXPECT_THAT(message, HasSubstr(row.message));
    EXPECT_TRUE(ReadFile(file) == before) << row.file << " was changed";
  }
}

// A store handed in with objects of its own (a trigger that would run inside our writes, a
// view, a table or an index) is refused with its name, and nothing is written to it.
TEST(RegistryFile, AStoreWithObjectsThisProgramDoesNotMakeIsRefused) {
  test::TTempRegistry temp;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\App", true));
    reg.WriteString("Caption", "mine");
  }
  const std::string clean = ReadFile(temp.File());
  struct {
    const char* id;
    const char* sql;
    const char* named;
  } rows[] = {
      {"a trigger rewriting values",
       "CREATE TRIGGER pwn AFTER INSERT ON reg_values BEGIN "
       "UPDATE reg_values SET data = 'pwned' WHERE id = new.id; END;",
       "trigger 'pwn'"},
      {"a trigger copying values",
       "CREATE TABLE loot(data); CREATE TRIGGER copy AFTER UPDATE ON reg_values BEGIN "
       "INSERT INTO loot VALUES(new.data); END;",
       "'loot'"},
      {"a recursive trigger",
       "CREATE TRIGGER loop AFTER INSERT ON reg_keys BEGIN "
       "INSERT INTO reg_keys(parent, name, fold) VALUES(new.id, new.name, new.fold); END;",
       "trigger 'loop'"},
      {"a view", "CREATE VIEW v AS SELECT * FROM reg_values;", "view 'v'"},
      {"an index", "CREATE INDEX byname ON reg_values(name);", "index 'byname'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const std::string file = temp.Folder() + "/handed-in.db";
    std::filesystem::remove(file);
    { std::ofstream(file, std::ios::binary) << clean; }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, row.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = ReadFile(file);
    setenv("NWSETTINGS_REGISTRY", file.c_str(), 1);
    std::string message = ErrorOf<ERegistryException>([&] {
      TRegistry reg;
      reg.OpenKey("\\Software\\App", true);
      reg.WriteString("Caption", "new");
      reg.CloseKey();
    });
    EXPECT_THAT(message, HasSubstr("Registry database '" + file + "' is refused"));
    EXPECT_THAT(message, HasSubstr(row.named));
    EXPECT_TRUE(ReadFile(file) == before) << "the store was written";
  }
}

TEST(RegistryFile, DamagedPagesGiveAClearErrorNotACrash) {
  test::TTempRegistry temp;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Big", true));
    for (int i = 0; i < 2000; ++i)
      reg.WriteString("value" + std::to_string(i), std::string(50, 'x'));
  }  // the last connection folds the write-ahead log into the file
  std::string image = ReadFile(temp.File());
  ASSERT_GT(image.size(), 16384u);
  for (size_t i = 4096; i < image.size(); ++i) image[i] = char(0xA5 ^ (i * 7));
  std::ofstream(temp.File(), std::ios::binary | std::ios::trunc) << image;

  TRegistry reg;
  std::string message = ErrorOf<ERegistryException>([&] {
    reg.OpenKeyReadOnly("\\Big");
    TStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) reg.ReadString(names[i]);
  });
  EXPECT_THAT(message, HasSubstr("'" + temp.File() + "'"));
  EXPECT_THAT(message, HasSubstr("damaged"));
}

#endif

}  // namespace
