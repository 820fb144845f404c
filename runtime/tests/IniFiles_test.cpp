// The INI engine: value round trips, names, file layout kept on rewrite, refused writes,
// missing files, update groups and several writers.
#include "nw/platform/IniFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "SeparatorScope.h"
#include "TestFiles.h"
#include "nw/platform/FileUtils.h"

using namespace nw;
using nw::testing::ReadText;
using nw::testing::TTempDir;
using nw::testing::WriteText;

namespace {

std::vector<std::string> Items(const TStrings& list) { return list.ToVector(); }

// The lists are copied into vectors so that a whole list, order included, can be compared in one
// expectation.
std::vector<std::string> SectionsOf(TIniFile& ini) {
  TStringList list;
  ini.ReadSections(list);
  return Items(list);
}

std::vector<std::string> KeysOf(TIniFile& ini, std::string_view section) {
  TStringList list;
  ini.ReadSection(section, list);
  return Items(list);
}

class IniFileTest : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string file = dir.File("test.ini");
};

struct ValueCase {
  const char* id;
  std::string value;
  const char* line;  // how the key line is written
};

}  // namespace

// A value gets quotes around it where reading would otherwise change it: when it begins or ends
// with a blank or tab, or already begins and ends with the same quote mark. Reading takes off one
// outer pair, so "a" with its quotes is stored as ""a"" and comes back with one pair. A lone quote
// or two different ones form no pair and are stored as they are.
TEST_F(IniFileTest, EveryStorableValueReadsBackExactly) {
  const ValueCase cases[] = {
      {"plain", "abc", "K=abc"},
      {"empty", "", "K="},
      {"inner blanks", "a  b", "K=a  b"},
      {"leading blank", " a", "K=\" a\""},
      {"trailing blank", "a ", "K=\"a \""},
      {"leading tab", "\ta", "K=\"\ta\""},
      {"only blanks", "   ", "K=\"   \""},
      {"double-quoted", "\"a\"", "K=\"\"a\"\""},
      {"single-quoted", "'a'", "K=\"'a'\""},
      {"two quotes", "\"\"", "K=\"\"\"\""},
      {"lone quote", "\"", "K=\""},
      {"different quotes", "\"a'", "K=\"a'"},
      {"quote inside", "a\"b", "K=a\"b"},
      {"equals and semicolon", "a=b;c #d", "K=a=b;c #d"},
      {"looks like a section", "[x]", "K=[x]"},
      {"UTF-8", "\xC3\xA4\xC3\xB6", "K=\xC3\xA4\xC3\xB6"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case starts without a file, so the text compared below is exactly one section with one
    // key.
    DeleteFileIfExists(file);
    // Writer and reader are separate objects, so the value has to pass through the file and cannot
    // come from what the writer remembers.
    TIniFile(file).WriteString("S", "K", c.value);
    EXPECT_EQ(ReadText(file), std::string("[S]\n") + c.line + "\n");
    EXPECT_EQ(TIniFile(file).ReadString("S", "K", "default"), c.value);
  }
}

TEST_F(IniFileTest, NamesIgnoreCaseAndBlanksAndKeepFileOrder) {
  TIniFile ini(file);
  ini.WriteString("Zeta", "b", "1");
  ini.WriteString("alpha", "Width", "2");
  // ZETA finds the section first written as Zeta, and its key joins that block although alpha was
  // added in between. The first spelling of a section or key stays: the write to " WIDTH " changes
  // the value of Width and leaves its name alone.
  ini.WriteString("ZETA", "a", "3");
  ini.WriteString(" Alpha ", " WIDTH ", "4");
  ini.WriteString("Mid", "x", "5");

  EXPECT_EQ(SectionsOf(ini), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  EXPECT_EQ(KeysOf(ini, "zeta"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(KeysOf(ini, "ALPHA"), (std::vector<std::string>{"Width"}));
  EXPECT_EQ(ini.ReadString("aLpHa", "width", ""), "4");
  EXPECT_EQ(ReadText(file), "[Zeta]\nb=1\na=3\n\n[alpha]\nWidth=4\n\n[Mid]\nx=5\n");
}

TEST_F(IniFileTest, RewritingKeepsEveryLineItDoesNotChange) {
  struct LayoutCase {
    const char* id;
    std::string before;
    std::function<void(TIniFile&)> change;
    std::string after;
  };
  // The sample holds what a rewrite could easily lose: comments, blank lines, blanks around the
  // equals sign, a quoted value and a line that is no key at all.
  const std::string commented =
      "; settings of the demo\n"
      "\n"
      "[Window]\n"
      "# position\n"
      "Left = 10\n"
      "Top=\"5\"\n"
      "not a key line\n"
      "\n"
      "; the toolbar\n"
      "[Toolbar]\n"
      "Visible=1\n";
  // A block runs from its header to the next header, whatever stands between. Erasing Window
  // therefore also takes "; the toolbar", which stands above the next header but still inside
  // Window's block. A new key goes right after the last key line of the first block of its name,
  // so Width lands before "not a key line". Where the file has no final line break, the added line
  // gets a break before it and none after: "[A]\r\nx=1" becomes "[A]\r\nx=1\r\ny=2".
  const LayoutCase cases[] = {
      {"change one value", commented, [](TIniFile& i) { i.WriteString("window", "top", "6"); },
       "; settings of the demo\n\n[Window]\n# position\nLeft = 10\nTop=6\nnot a key line\n\n"
       "; the toolbar\n[Toolbar]\nVisible=1\n"},
      {"add a key after the last key", commented,
       [](TIniFile& i) { i.WriteString("Window", "Width", "640"); },
       "; settings of the demo\n\n[Window]\n# position\nLeft = 10\nTop=\"5\"\nWidth=640\n"
       "not a key line\n\n; the toolbar\n[Toolbar]\nVisible=1\n"},
      {"add a section", commented, [](TIniFile& i) { i.WriteString("New", "K", "v"); },
       commented + "\n[New]\nK=v\n"},
      {"delete a key", commented, [](TIniFile& i) { i.DeleteKey("WINDOW", "left"); },
       "; settings of the demo\n\n[Window]\n# position\nTop=\"5\"\nnot a key line\n\n"
       "; the toolbar\n[Toolbar]\nVisible=1\n"},
      {"erase a section", commented, [](TIniFile& i) { i.EraseSection("window"); },
       "; settings of the demo\n\n[Toolbar]\nVisible=1\n"},
      {"same value writes nothing", commented,
       [](TIniFile& i) { i.WriteString("Window", "Top", "5"); }, commented},
      {"CRLF line ends and byte-order mark kept", "\xEF\xBB\xBF[A]\r\nx=1\r\n",
       [](TIniFile& i) { i.WriteString("A", "y", "2"); }, "\xEF\xBB\xBF[A]\r\nx=1\r\ny=2\r\n"},
      {"header spelling kept", "[ Main ]\nx=1\n",
       [](TIniFile& i) { i.WriteString("main", "x", "2"); }, "[ Main ]\nx=2\n"},
      {"repeated section stays where it stands, new keys go to the first",
       "[A]\nx=1\n[B]\n; about B\ny=2\n[a]\nz=3\n",
       [](TIniFile& i) { i.WriteString("A", "w", "4"); },
       "[A]\nx=1\nw=4\n[B]\n; about B\ny=2\n[a]\nz=3\n"},
      {"key of a repeated section changes where it stands", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n",
       [](TIniFile& i) { i.WriteString("A", "z", "5"); }, "[A]\nx=1\n[B]\ny=2\n[a]\nz=5\n"},
      {"key in both blocks: the first counts", "[A]\nx=1\n[B]\n[A]\nx=2\n",
       [](TIniFile& i) { i.WriteString("A", "x", "3"); }, "[A]\nx=3\n[B]\n[A]\nx=2\n"},
      {"delete a key deletes every repeat of it", "[A]\nx=1\nX=2\ny=0\n[B]\n[a]\nx=3\ny=1\n",
       [](TIniFile& i) { i.DeleteKey("A", "x"); }, "[A]\ny=0\n[B]\n[a]\ny=1\n"},
      {"delete several keys at once, repeats and other cases included",
       "[A]\nx1=1\n; kept\nX2=2\ny=0\n[B]\nx1=9\n[a]\nx1=3\ny=1\nx2=4\n",
       [](TIniFile& i) {
         // Names match without regard to case in both blocks of the section, while x1 under [B]
         // stays. A name that is not there, such as "absent", is passed over.
         i.DeleteKeys("a", {"X1", "x2", "absent"});
       },
       "[A]\n; kept\ny=0\n[B]\nx1=9\n[a]\ny=1\n"},
      {"erase a section erases every block", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n",
       [](TIniFile& i) { i.EraseSection("a"); }, "[B]\ny=2\n"},
      {"mixed line ends each kept", "[A]\r\nx=1\ny=2\r\nz=3\r",
       [](TIniFile& i) { i.WriteString("A", "y", "5"); }, "[A]\r\nx=1\ny=5\r\nz=3\r"},
      {"new key takes the file's first line end", "[A]\r\nx=1\n",
       [](TIniFile& i) { i.WriteString("A", "y", "2"); }, "[A]\r\nx=1\ny=2\r\n"},
      {"CR line ends", "[A]\rx=1\r[B]\ry=2\r", [](TIniFile& i) { i.WriteString("A", "w", "4"); },
       "[A]\rx=1\rw=4\r[B]\ry=2\r"},
      {"no final line break: change the last line", "[A]\nx=1",
       [](TIniFile& i) { i.WriteString("A", "x", "2"); }, "[A]\nx=2"},
      {"no final line break: add a key", "[A]\r\nx=1",
       [](TIniFile& i) { i.WriteString("A", "y", "2"); }, "[A]\r\nx=1\r\ny=2"},
      {"no final line break: add a section", "[A]\nx=1",
       [](TIniFile& i) { i.WriteString("B", "k", "v"); }, "[A]\nx=1\n\n[B]\nk=v"},
      {"no final line break: delete another key", "[A]\nx=1\ny=2",
       [](TIniFile& i) { i.DeleteKey("A", "x"); }, "[A]\ny=2"},
      {"repeated key kept, first one counts", "[A]\nx=1\nx=2\n",
       [](TIniFile& i) { i.WriteString("A", "x", "3"); }, "[A]\nx=3\nx=2\n"},
      {"lines before the first section kept", "x=1\n[A]\n",
       [](TIniFile& i) { i.WriteString("A", "k", "v"); }, "x=1\n[A]\nk=v\n"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.id);
    WriteText(file, c.before);
    TIniFile ini(file);
    c.change(ini);
    // The whole file is compared, so a changed line end, a lost comment or a moved line fails the
    // case even if the values still read correctly.
    EXPECT_EQ(ReadText(file), c.after);
  }
}

TEST_F(IniFileTest, ReadsWhatHandWrittenFilesHold) {
  // These lines test lenient reading. A key above the first header belongs to no section, a header
  // without its closing bracket still opens one, and a line starting with an equals sign is a key
  // with an empty name.
  WriteText(file,
            "stray=1\n"
            "[A]\n"
            "  Spaced Key  =   spaced value  \n"
            "Quoted='  kept  '\n"
            "Mismatched=\"x'\n"
            "Empty=\n"
            "=no name\n"
            "x=1\n"
            "X=2\n"
            "[Unclosed\n"
            "k=v\n");
  TIniFile ini(file);
  EXPECT_EQ(SectionsOf(ini), (std::vector<std::string>{"A", "Unclosed"}));
  // X=2 repeats x under another case, so the key is listed once, in its first spelling, and
  // reading it gives the first value, 1.
  EXPECT_EQ(KeysOf(ini, "A"),
            (std::vector<std::string>{"Spaced Key", "Quoted", "Mismatched", "Empty", "", "x"}));
  EXPECT_EQ(ini.ReadString("A", "spaced key", "?"), "spaced value");
  EXPECT_EQ(ini.ReadString("A", "Quoted", "?"), "  kept  ");
  EXPECT_EQ(ini.ReadString("A", "Mismatched", "?"), "\"x'");
  EXPECT_EQ(ini.ReadString("A", "Empty", "?"), "");
  EXPECT_EQ(ini.ReadString("A", "", "?"), "no name");
  EXPECT_EQ(ini.ReadString("A", "x", "?"), "1");
  EXPECT_EQ(ini.ReadString("A", "stray", "?"), "?");
  EXPECT_EQ(ini.ReadString("Unclosed", "k", "?"), "v");
}

TEST_F(IniFileTest, EveryLineEndAndRepeatedSectionsReadAlike) {
  struct ReadCase {
    const char* id;
    std::string text;
    std::vector<std::string> sections;
    std::vector<std::string> keysOfA;
  };
  // In the last case [a] continues [A] after [B]: y is found there, but its x=9 is hidden by the
  // earlier x=1, and the section is listed once at its first place.
  const ReadCase cases[] = {
      {"LF", "[A]\nx=1\ny=2\n[B]\n", {"A", "B"}, {"x", "y"}},
      {"CR LF", "[A]\r\nx=1\r\ny=2\r\n[B]\r\n", {"A", "B"}, {"x", "y"}},
      {"CR", "[A]\rx=1\ry=2\r[B]\r", {"A", "B"}, {"x", "y"}},
      {"mixed, no final break", "[A]\rx=1\r\ny=2\n[B]", {"A", "B"}, {"x", "y"}},
      {"repeated section", "[A]\nx=1\n[B]\n[a]\ny=2\nx=9\n", {"A", "B"}, {"x", "y"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.id);
    WriteText(file, c.text);
    TIniFile ini(file);
    EXPECT_EQ(SectionsOf(ini), c.sections);
    EXPECT_EQ(KeysOf(ini, "a"), c.keysOfA);
    EXPECT_EQ(ini.ReadString("A", "x", "?"), "1");
    EXPECT_EQ(ini.ReadString("A", "y", "?"), "2");
    // Read whole, the file gives the same as read name by name.
    std::vector<std::string> whole, byName;
    // ReadAll calls back with a section and then with its keys. For the repeated section it has to
    // merge the blocks and skip the hidden x=9, giving [A], x=1, y=2, [B], or it would differ from
    // the reads by name.
    ini.ReadAll([&](const std::string& section) { whole.push_back("[" + section + "]"); },
                [&](const std::string& key, const std::string& value) {
                  whole.push_back(key + "=" + value);
                });
    for (const std::string& section : SectionsOf(ini)) {
      byName.push_back("[" + section + "]");
      for (const std::string& key : KeysOf(ini, section))
        byName.push_back(key + "=" + ini.ReadString(section, key, "?"));
    }
    EXPECT_EQ(whole, byName);
  }
}

TEST_F(IniFileTest, Utf16FilesAreReadAndWrittenBackInUtf16) {
  // "[Ä]" CR LF "k=é" CR LF, then the new key "n=€" CR LF.
  const std::u16string before = u"[\u00C4]\r\nk=\u00E9\r\n";
  const std::u16string after = u"[\u00C4]\r\nk=\u00E9\r\nn=\u20AC\r\n";
  // Builds the file's bytes by hand, byte-order mark first, so the check does not lean on the
  // engine's own conversion. The unit 0x20AC becomes AC 20 in little-endian and 20 AC in
  // big-endian.
  auto bytes = [](const std::u16string& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
      char low = char(unit & 0xFF), high = char(unit >> 8);
      out += little ? low : high;
      out += little ? high : low;
    }
    return out;
  };
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    WriteText(file, bytes(before, little));
    TIniFile ini(file);
    EXPECT_EQ(SectionsOf(ini), (std::vector<std::string>{"\xC3\x84"}));
    EXPECT_EQ(ini.ReadString("\xC3\x84", "k", "?"), "\xC3\xA9");
    ini.WriteString("\xC3\x84", "n", "\xE2\x82\xAC");
    EXPECT_EQ(ReadText(file), bytes(after, little));
    // Text the file cannot hold is refused, not turned into "?".
    EXPECT_THROW(ini.WriteString("\xC3\x84", "bad", "\xFF"), EIniFileException);
    EXPECT_EQ(ReadText(file), bytes(after, little));
  }
}

TEST_F(IniFileTest, BrokenUtf16AndUtf32AreRefusedAndNeverOverwritten) {
  const std::string kBrokenUtf16 = "' begins with a UTF-16 byte-order mark but is no valid UTF-16";
  const std::string kUtf32 = "' begins with a UTF-32 byte-order mark: UTF-32 is an encoding";
  struct RefusedText {
    const char* id;
    std::string text;
    // A reference to one of the two strings above, which must outlive the table.
    const std::string& message;  // follows "INI file '<name>"
  };
  // The lengths are given because the texts contain zero bytes, at which a string built from the
  // bare literal would end. The little-endian UTF-32 mark begins with the UTF-16 mark FF FE, so it
  // has to be recognised first: the four bytes of the last case would otherwise pass as valid
  // UTF-16 holding one zero character.
  const RefusedText cases[] = {
      {"odd byte count", std::string("\xFF\xFE[\0A\0]", 7), kBrokenUtf16},
      {"unpaired high surrogate", std::string("\xFF\xFE[\0\x00\xD8]\0", 8), kBrokenUtf16},
      {"unpaired low surrogate", std::string("\xFE\xFF\xDC\x00\0=\0x", 8), kBrokenUtf16},
      {"UTF-32 little-endian", std::string("\xFF\xFE\0\0[\0\0\0A\0\0\0]\0\0\0", 16), kUtf32},
      {"UTF-32 big-endian", std::string("\0\0\xFE\xFF\0\0\0[\0\0\0A\0\0\0]", 16), kUtf32},
      {"UTF-32 mark alone", std::string("\xFF\xFE\0\0", 4), kUtf32},
  };
  for (const RefusedText& c : cases) {
    SCOPED_TRACE(c.id);
    WriteText(file, c.text);
    // Creating the object raises nothing here; the error comes with the first read. Such a file
    // raises on reading too, unlike a missing one, which reads as empty.
    TIniFile ini(file);
    try {
      ini.ReadString("A", "k", "");
      ADD_FAILURE() << "read without error";
    } catch (const EIniFileException& e) {
      EXPECT_NE(e.Message().find("INI file '" + file + c.message), std::string::npos)
          << e.Message();
    }
    // Writing or erasing would start from text that could not be understood and so lose it. Both
    // must raise and leave the bytes as they were.
    EXPECT_THROW(ini.WriteString("A", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.EraseSection("A"), EIniFileException);
    EXPECT_EQ(ReadText(file), c.text);
  }
}

TEST_F(IniFileTest, RefusedWritesNameTheKeyAndChangeNothing) {
  struct RefusedCase {
    const char* id;
    std::string section, key, value;
  };
  // Each of these would read back as something else. Key "a=b" with value "v" would be found as
  // key "a" with value "b=v", a key starting with a bracket, semicolon or hash would look like a
  // header or comment, and a line break would split the line in two. The blank before ";K" does
  // not help, since names are trimmed first.
  const RefusedCase cases[] = {
      {"line feed in value", "S", "K", "a\nb"},    {"carriage return in value", "S", "K", "a\r"},
      {"line break in key", "S", "K\nX", "v"},     {"equals in key", "S", "a=b", "v"},
      {"key begins with bracket", "S", "[K", "v"}, {"key begins with semicolon", "S", " ;K", "v"},
      {"key begins with hash", "S", "#K", "v"},    {"line break in section", "S\nT", "K", "v"},
      {"bracket in section", "S]T", "K", "v"},
  };
  const std::string before = "; keep me\n[S]\nK=old\n";
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.id);
    WriteText(file, before);
    TIniFile ini(file);
    try {
      ini.WriteString(c.section, c.key, c.value);
      ADD_FAILURE() << "write was accepted";
    } catch (const EIniFileException& e) {
      std::string message = e.Message();
      // The message carries the names as trimmed, so they are trimmed here before the search.
      EXPECT_NE(message.find(std::string(Trim(c.key))), std::string::npos) << message;
      EXPECT_NE(message.find(std::string(Trim(c.section))), std::string::npos) << message;
      EXPECT_NE(message.find(file), std::string::npos) << message;
    }
    EXPECT_EQ(ReadText(file), before);
    // The same object must still give the old value: a refused write may not linger in memory any
    // more than in the file.
    EXPECT_EQ(ini.ReadString("S", "K", ""), "old");
  }
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsNeverCreatedByReadsOrRemovals) {
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
  EXPECT_EQ(ini.ReadFloat("S", "K", 1.5), 1.5);
  EXPECT_TRUE(SectionsOf(ini).empty());
  EXPECT_TRUE(KeysOf(ini, "S").empty());
  // Removing from a file that does not exist is no error and must not create an empty one. The
  // folder is compared as a whole, so a leftover helper file would fail this too.
  ini.DeleteKey("S", "K");
  ini.EraseSection("S");
  ini.EraseFile();
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(IniFileTest, NumbersReadWithDefaultsForWhatIsNoNumber) {
  struct NumberCase {
    const char* text;
    int32_t integer;
    double number;
  };
  // The reads below pass -1 as the default, so -1 marks text not taken as that kind of number.
  // Hexadecimal is read as an integer but not as a float; "1.5" and "1E3" are floats and are not
  // rounded or converted to integers.
  const NumberCase cases[] = {
      {"42", 42, 42},
      {"-5", -5, -5},
      {"$1F", 31, -1},
      {"0x10", 16, -1},
      {"2147483647", INT32_MAX, 2147483647.0},
      {"4294967295", -1, 4294967295.0},
      {"1.5", -1, 1.5},
      {"", -1, -1},
      {"abc", -1, -1},
      {"1E3", -1, 1000},
  };
  TIniFile ini(file);
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    ini.WriteString("N", "v", c.text);
    EXPECT_EQ(ini.ReadInteger("N", "v", -1), c.integer);
    EXPECT_EQ(ini.ReadFloat("N", "v", -1), c.number);
  }
  ini.WriteInteger("N", "i", INT32_MIN);
  EXPECT_EQ(ini.ReadString("N", "i", ""), "-2147483648");
  // The comparison is exact, so the text must carry enough digits to give back the same double;
  // 1.0 / 3 cut to 15 digits would already differ.
  for (double value : {0.1, 1.0 / 3, -2.5e-300, 1e300, 123456789012345678.0}) {
    ini.WriteFloat("N", "f", value);
    EXPECT_EQ(TIniFile(file).ReadFloat("N", "f", 0), value);
  }
}

TEST_F(IniFileTest, FloatsUseTheLocaleSeparator) {
  nw::testing::TSeparatorScope scope(',');
  TIniFile ini(file);
  ini.WriteFloat("N", "f", 2.75);
  std::string text = ini.ReadString("N", "f", "");
  // With a comma as separator, text with a dot is no number and gives the default -1 instead of
  // 2.75 or 2.
  ini.WriteString("N", "dot", "2.75");
  double dotted = ini.ReadFloat("N", "dot", -1);
  double read = ini.ReadFloat("N", "f", -1);
  EXPECT_EQ(text, "2,75");
  EXPECT_EQ(read, 2.75);
  EXPECT_EQ(dotted, -1);
}

TEST_F(IniFileTest, SeesChangesOfOtherWritersAndLosesNone) {
  // Both objects stay open on one file for the whole test, so neither may rely on what it read
  // earlier without noticing that the file has changed.
  TIniFile first(file), second(file);
  first.WriteString("A", "x", "1");
  EXPECT_EQ(second.ReadString("A", "x", ""), "1");
  second.WriteString("B", "y", "2");
  first.WriteString("A", "z", "3");  // must not drop the other object's B
  EXPECT_EQ(ReadText(file), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");
  WriteText(file, "[C]\nw=4\n");  // an edit by hand
  EXPECT_EQ(first.ReadString("C", "w", ""), "4");
  EXPECT_EQ(SectionsOf(second), (std::vector<std::string>{"C"}));
}

TEST_F(IniFileTest, UpdateGroupWritesOnceAtTheEnd) {
  TIniFile ini(file);
  ini.WriteString("A", "x", "0");
  // Groups nest, and only the outermost EndUpdate writes. After the inner one the file still holds
  // x=0, while reads through this object already see the pending x=1 and y=2.
  ini.BeginUpdate();
  ini.WriteString("A", "x", "1");
  ini.BeginUpdate();
  ini.WriteString("B", "y", "2");
  ini.EndUpdate();
  EXPECT_EQ(ReadText(file), "[A]\nx=0\n");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("B", "y", ""), "2");
  ini.EndUpdate();
  EXPECT_EQ(ReadText(file), "[A]\nx=1\n\n[B]\ny=2\n");
}

TEST_F(IniFileTest, UpdateThatRaisesStillWritesWhatCameBefore) {
  TIniFile ini(file);
  // The second write raises inside the group and the third is never reached. Update still has to
  // close the group and write x=1 before the exception reaches the caller; otherwise later writes
  // would stay pending.
  EXPECT_THROW(ini.Update([&] {
    ini.WriteString("A", "x", "1");
    ini.WriteString("A", "bad=key", "2");
    ini.WriteString("A", "y", "3");
  }),
               EIniFileException);
  EXPECT_EQ(ReadText(file), "[A]\nx=1\n");
}

TEST_F(IniFileTest, EraseFileDeletesItAndLaterWritesMakeANewOne) {
  TIniFile ini(file);
  ini.WriteString("A", "x", "1");
  ini.EraseFile();
  EXPECT_FALSE(GetFileStamp(file).Exists);
  EXPECT_EQ(ini.ReadString("A", "x", "gone"), "gone");
  // Within a group, EraseFile also drops what was written before it, so A never reaches the file
  // and only B does.
  ini.Update([&] {
    ini.WriteString("A", "x", "1");
    ini.EraseFile();
    ini.WriteString("B", "y", "2");
  });
  EXPECT_EQ(ReadText(file), "[B]\ny=2\n");
}

TEST_F(IniFileTest, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  TIniFile ini(dir.File("no/such/folder.ini"));
  EXPECT_THROW(ini.WriteString("A", "x", "1"), EInOutError);
  // The failed write leaves nothing behind in the object either: the read gives its default, not
  // "1".
  EXPECT_EQ(ini.ReadString("A", "x", "none"), "none");
  EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(IniFileTest, UnreadableFileReadsEmptyButIsNeverOverwritten) {
  // A folder of that name exists but cannot be read as a file. Reads fall back to their defaults,
  // but a write must not take this for a missing file and replace it.
  ASSERT_TRUE(std::filesystem::create_directory(file));  // a folder where the file should be
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("A", "x", "none"), "none");
  EXPECT_THROW(ini.WriteString("A", "x", "1"), EInOutError);
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(IniDocument, ManyKeysAreFoundInAnyOrderAfterInsertsAndDeletes) {
  TIniDocument doc;
  std::string text = "[S]\n";
  for (int i = 0; i < 300; i += 2)
    text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  doc.Parse(text);
  // The even keys come from the parsed text and the odd ones are added after it, so lookups must
  // find both kinds. The deletions that follow hit both as well, as every third number is even or
  // odd in turn.
  for (int i = 1; i < 300; i += 2) doc.Set("s", "KEY" + std::to_string(i), "v" + std::to_string(i));
  for (int i = 0; i < 300; i += 3) EXPECT_TRUE(doc.DeleteKey("S", "key" + std::to_string(i)));
  EXPECT_FALSE(doc.DeleteKey("S", "key0"));
  for (int i = 299; i >= 0; --i) {
    std::optional<std::string_view> value = doc.Find("S", "kEy" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_FALSE(value) << i;
    } else {
      ASSERT_TRUE(value) << i;
      EXPECT_EQ(*value, "v" + std::to_string(i));
    }
  }
  TStringList keys;
  doc.ReadSection("S", keys);
  // 150 parsed and 150 added keys less the 100 multiples of three leave 200. Key0 is gone, so Key2
  // comes first, and KEY299, added last, ends the list in the spelling it was added with.
  EXPECT_EQ(keys.Count(), 200);
  EXPECT_EQ(keys[0], "Key2");
  EXPECT_EQ(keys[keys.Count() - 1], "KEY299");
}

TEST(IniDocument, ValuesRewrittenManyTimesKeepEveryOtherLineAsItStood) {
  TIniDocument doc;
  doc.Parse("; head\n[S]\n  a = 1\nb=\"2\"\n; mid\nc=3\n[T]\nd=4\n");
  // A plain map kept in step with the document; at the end both must agree on every key.
  std::map<std::string, std::string> want{{"a", "1"}, {"b", "2"}, {"c", "3"}};
  // Values that grow and shrink, so that lines are written over their old text and into
  // new text, and values read from the document itself written back into it.
  for (int round = 0; round < 3000; ++round) {
    const std::string name(1, "abc"[round % 3]);
    // The run of v is 0 to 39 long and the round number follows, so no value is empty. Round 41
    // sets c to "v41": 41 % 3 picks the name and 41 % 40 gives one v.
    std::string value = std::string(size_t(round % 40), 'v') + std::to_string(round);
    if (round % 11 == 0) value = " padded ";
    doc.Set("S", name, value);
    want[name] = value;
    if (round % 5 == 0) {
      std::optional<std::string_view> a = doc.Find("s", "A");
      ASSERT_TRUE(a);
      // The view from Find goes straight back into Set with no copy in between, so Set has to cope
      // with a value that may lie in the very text it is changing.
      doc.Set("S", "c", *a);
      want["c"] = want["a"];
    }
  }
  auto stored = [&](const std::string& name) {
    const std::string& v = want[name];
    // Only " padded " starts with a blank, so it alone is expected in quotes. front() needs a
    // value that is not empty, which the loop ensures. Rewritten lines lose the blanks of "  a =
    // 1" and the quotes of b.
    return name + "=" + (v.front() == ' ' ? "\"" + v + "\"" : v) + "\n";
  };
  EXPECT_EQ(doc.Text(),
            "; head\n[S]\n" + stored("a") + stored("b") + "; mid\n" + stored("c") + "[T]\nd=4\n");
  for (const auto& [name, value] : want) EXPECT_EQ(doc.Find("S", name), value) << name;
}

TEST(IniDocument, SectionsOfMoreThan65535LinesFindEveryKey) {
  // Keys added past the 65,535th line of a section, then the same text parsed afresh.
  std::string text = "[Big]\n";
  // Parsing gives 65,530 keys and the loop below adds 4,470 more, so the additions cross the point
  // where a 16-bit line number would wrap round to 0.
  for (int i = 0; i < 65530; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  TIniDocument grown;
  grown.Parse(text);
  for (int i = 65530; i < 70000; ++i) grown.Set("Big", "k" + std::to_string(i), std::to_string(i));
  TIniDocument parsed;
  // The extra line repeats the last key in another case. The first one counts, so looking up 69999
  // must still give "69999" and not "repeated".
  parsed.Parse(grown.Text() + "K69999=repeated\n");
  for (TIniDocument* doc : {&grown, &parsed}) {
    for (int i : {69999, 0, 65534, 65535, 65536, 12345, 68000})
      EXPECT_EQ(doc->Find("big", "K" + std::to_string(i)), std::to_string(i)) << i;
    doc->Set("Big", "k70000", "new");
    EXPECT_EQ(doc->Find("Big", "k70000"), "new");
    TStringList keys;
    doc->ReadSection("Big", keys);
    // 70,000 keys and the new k70000 make 70,001 in both documents; the repeat in the parsed one
    // is not counted again.
    EXPECT_EQ(keys.Count(), 70001);
    EXPECT_TRUE(doc->DeleteKey("Big", "k69999"));
    // In the parsed document the deletion has to remove the repeated line too, or "repeated" would
    // now come to light. Keys before the deleted line must still be found.
    EXPECT_FALSE(doc->Find("Big", "k69999"));
    EXPECT_EQ(doc->Find("Big", "k65535"), "65535");
  }
}
