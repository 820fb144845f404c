// XML storage: layout of a settings tree in a document and file, values of every kind,
// elements and attributes of nobody kept, deletion, listings, settings added since a file
// was written, and a saving process killed at random moments.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "SeparatorScope.h"
#include "TestFiles.h"
#include "TestGroups.h"
#include "nw/NwSettingsMyXML.h"
#include "nw/platform/FileUtils.h"

using namespace nw;
using nw::testing::ReadText;
using nw::testing::TTempDir;
using nw::testing::WriteText;

namespace {

// Each expected file text below starts with this exact line, also where the test wrote a shorter
// declaration by hand: a save replaces the file's own declaration with this one. In the default
// layout the root element follows it without a line break.
const std::string kDeclaration = "<?xml version=\"1.0\" standalone=\"no\" ?>";

enum class TShade : uint8_t { Light, Dark, Auto };
NW_ENUM(TShade, Light, Dark, Auto)

// One property of every kind the XML storage handles.
class TAllKinds : public TSettingsGroup {
  // An Int64 member must not be added here: the storage raises on it in Save and in Load, which
  // would end the round trip for the other kinds too. TWithInt64 holds that case alone.
  NW_SETTINGS_GROUP(TAllKinds, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Int = 0;
  uint32_t UInt = 0;
  int16_t Small = 0;
  char Ch = 0;
  char16_t WCh = 0;
  bool Flag = false;
  TShade Shade = TShade::Light;
  TSet<TShade> Shades;
  float Single = 0;
  double Dbl = 0;
  long double Ext = 0;
  TShortString<8> Short;
  std::string Text;
  std::u16string Wide;

  // The order of the Field calls is the order in which a new element gets its attributes. Tests
  // that compare whole files rely on this for the smaller groups below; this group is compared
  // value by value.
  static void Publish(TPublisher<TAllKinds>& p) {
    p.Field("Int", &TAllKinds::Int).Field("UInt", &TAllKinds::UInt);
    p.Field("Small", &TAllKinds::Small).Field("Ch", &TAllKinds::Ch);
    p.Field("WCh", &TAllKinds::WCh).Field("Flag", &TAllKinds::Flag);
    p.Field("Shade", &TAllKinds::Shade).Field("Shades", &TAllKinds::Shades);
    p.Field("Single", &TAllKinds::Single).Field("Dbl", &TAllKinds::Dbl);
    p.Field("Ext", &TAllKinds::Ext).Field("Short", &TAllKinds::Short);
    p.Field("Text", &TAllKinds::Text).Field("Wide", &TAllKinds::Wide);
  }
};

// A group with an integer and a string, logging its hooks into a shared log.
class TPlain : public TSettingsGroup {
  NW_SETTINGS_GROUP(TPlain, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Width = 0;
  std::string Title;
  // Not owned, and null means that nothing is logged. Several groups may share one vector, which
  // then shows the order of the hooks across groups. It has to outlive every load of the group.
  std::vector<std::string>* log = nullptr;

  // The two hooks enclose the reading of one group. A group whose element is missing gets neither
  // call, so the log also shows which groups a load skipped.
  void Loading(const IPtr<ISettingsStorage>&) override { Log("Loading"); }
  void Loaded(const IPtr<ISettingsStorage>&) override { Log("Loaded"); }
  static void Publish(TPublisher<TPlain>& p) {
    p.Field("Width", &TPlain::Width).Field("Title", &TPlain::Title);
  }

 private:
  // Adds one entry per call, hook first and then the group's name, as in "Loading Config".
  void Log(const char* hook) {
    if (log) log->push_back(std::string(hook) + " " + GetName());
  }
};

// The worked example's sub-group: one integer.
class TWindow : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWindow, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Left = 0;
  static void Publish(TPublisher<TWindow>& p) { p.Field("Left", &TWindow::Left); }
};

// Kept apart from TAllKinds so that the refusal of its one setting can be checked without
// disturbing the kinds that do work.
class TWithInt64 : public TSettingsGroup {
  NW_SETTINGS_GROUP(TWithInt64, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int64_t Big = 0;
  static void Publish(TPublisher<TWithInt64>& p) { p.Field("Big", &TWithInt64::Big); }
};

// The groups of a test tree; a plain group unless said otherwise.
class TGroups : public nw::testing::TGroupTree {
 public:
  template <class G = TPlain>
  G* Add(const std::string& name, TSettingsGroup* parent) {
    // The qualification is needed: this template hides the one it inherits, so a plain
    // Add<G>(name, parent) would call itself without end.
    return TGroupTree::Add<G>(name, parent);
  }
};

// An empty file name gives a storage that works on the document alone, which tests use to set the
// XML with SetAsString. Each call makes a new storage that has neither loaded nor saved anything,
// so two calls on one file act like two separate runs of a program.
IPtr<TXMLSettingsStorage> Storage(const IPtr<IMyXMLDocument>& doc, const std::string& file) {
  return IPtr<TXMLSettingsStorage>(new TXMLSettingsStorage(doc, file));
}

// Turns the outcome of an action into one string, so that a single comparison checks both the
// exception class and its text, as in "ESettings: ...". An action that does not raise gives "no
// error", which then shows up in the failed comparison. Exceptions not derived from Exception pass
// through.
template <class F>
std::string MessageOf(F action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.ClassName() + ": " + e.Message();
  }
  return "no error";
}

// The test framework builds a new fixture for every test, so each starts with its own directory,
// no settings file and an empty document. `file` is initialized from `dir` and therefore has to
// stay declared after it.
class XMLStorageTest : public ::testing::Test {
 protected:
  TTempDir dir;
  std::string file = dir.File("settings.xml");
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
};

// The tree of the worked example: Config (Width 640, Title A&B) with Window (Left 10).
struct TExample {
  // Members are initialized in the order of their declaration, so `groups` must stay first: the
  // two pointers below are filled by calls on it, and `window` also needs `config` as its parent.
  TGroups groups;
  TPlain* config = groups.Add("Config", nullptr);
  TWindow* window = groups.Add<TWindow>("Window", config);
  TExample() {
    config->Width = 640;
    config->Title = "A&B";
    window->Left = 10;
  }
};

}  // namespace

// Fixes the details of the default layout: one blank before each ">" and "/>", the ampersand of
// the title escaped as &amp;, a group's attributes before its sub-groups, and no line break at the
// end.
TEST_F(XMLStorageTest, WorkedExampleIsWrittenByteForByte) {
  TExample example;
  Storage(NewXMLDocument(), file)->SaveAll(example.config);
  EXPECT_EQ(ReadText(file), kDeclaration +
                                "<Config Width=\"640\" Title=\"A&amp;B\" >"
                                "<Window Left=\"10\" /></Config>");
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // If `from` does not occur, the text comes back unchanged. Later occurrences are left alone too,
  // so `from` should be specific enough to hit the intended place first.
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The lines of a text, split at line feeds.
std::vector<std::string> LinesOf(const std::string& text) {
  // Only the line feed is dropped, so a CR stays at the end of its line and takes part in
  // comparisons. "a\nb\n" and "a\nb" both give two lines, which is why the test below checks the
  // final line break separately.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The indented layout: written as such, kept (with the file's own indent) by a rewrite in
// which one changed value changes one line, and read back as the one-line layout is; the
// default layout stays the one line without final line break.
TEST_F(XMLStorageTest, IndentedOptionWritesOneElementPerLineAndKeepsTheFilesIndent) {
  TGroups groups;
  TPlain* top = groups.Add("Top", nullptr);
  groups.Add<nw::testing::TNoSettingsGroup>("Empty", top);
  TPlain* b = groups.Add("B", top);
  TWindow* b1 = groups.Add<TWindow>("B1", b);
  b1->Left = 7;
  const std::string oneLine = kDeclaration +
                              "<Top Width=\"0\" Title=\"\" ><Empty /><B Width=\"0\" Title=\"\" >"
                              "<B1 Left=\"7\" /></B></Top>";
  Storage(NewXMLDocument(), file)->SaveAll(top);
  EXPECT_EQ(ReadText(file), oneLine) << "the default layout";

  // Uses a file of its own, so that the one-line file written above cannot influence the layout.
  // Indenting is off until it is asked for.
  IPtr<TXMLSettingsStorage> indented = Storage(NewXMLDocument(), dir.File("indented.xml"));
  EXPECT_FALSE(indented->GetIndented());
  indented->SetIndented(true);
  indented->SaveAll(top);
  const std::string twoBlanks = kDeclaration + "\n" +
                                "<Top Width=\"0\" Title=\"\" >\n"
                                "  <Empty />\n"
                                "  <B Width=\"0\" Title=\"\" >\n"
                                "    <B1 Left=\"7\" />\n"
                                "  </B>\n"
                                "</Top>\n";
  EXPECT_EQ(ReadText(dir.File("indented.xml")), twoBlanks);

  // Hand-indented files, with tabs, with four blanks, and with CR LF line ends: a rewrite
  // of one changed value keeps the file's indent and line ends and changes that one line.
  struct TLayout {
    const char* id;
    std::string unit, lineBreak;
  };
  for (const TLayout& layout : {TLayout{"tabs", "\t", "\n"}, TLayout{"four blanks", "    ", "\n"},
                                TLayout{"CR LF", "  ", "\r\n"}}) {
    SCOPED_TRACE(layout.id);
    const std::string& unit = layout.unit;
    std::string hand = twoBlanks;
    // Each pair of blanks is one level of indent and becomes one `unit`; the text has no double
    // blanks elsewhere. With tabs, the four blanks before B1 become two tabs. The search goes on
    // behind the inserted unit, since the four-blank unit contains the pair itself and would
    // otherwise be replaced forever.
    for (size_t at = hand.find("  "); at != std::string::npos;
         at = hand.find("  ", at + unit.size()))
      hand.replace(at, 2, unit);
    // After the replacement the line feed stands at `at + 1`. Searching from `at + 2` steps over
    // it; searching from `at + 1` would find the same line feed again and never finish.
    if (layout.lineBreak == "\r\n")
      for (size_t at = hand.find('\n'); at != std::string::npos; at = hand.find('\n', at + 2))
        hand.replace(at, 1, "\r\n");
    WriteText(file, hand);
    TGroups copy;
    TPlain* ctop = copy.Add("Top", nullptr);
    copy.Add<nw::testing::TNoSettingsGroup>("Empty", ctop);
    TPlain* cb = copy.Add("B", ctop);
    TWindow* cb1 = copy.Add<TWindow>("B1", cb);
    // The same storage loads and saves, with a new tree and document, so the indent and line ends
    // it writes can come from nowhere but the file. SetIndented takes no unit; the tabs or four
    // blanks have to be found in what was read.
    IPtr<TXMLSettingsStorage> storage = Storage(NewXMLDocument(), file);
    storage->SetIndented(true);
    storage->LoadAll(ctop);
    EXPECT_EQ(cb1->Left, 7) << "read as the one-line layout is";
    cb1->Left = 8;
    storage->SaveAll(ctop);
    const std::vector<std::string> before = LinesOf(hand), after = LinesOf(ReadText(file));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      // "Left" occurs in the line of B1 alone. Every other line has to match in full, including
      // its indent and a CR at its end.
      if (before[i].find("Left") == std::string::npos)
        EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
      else
        EXPECT_EQ(after[i], Replaced(before[i], "Left=\"7\"", "Left=\"8\"")) << "line " << i + 1;
    }
    // LinesOf cannot tell whether the last line was ended, so the final line break is checked on
    // the raw text.
    EXPECT_TRUE(ReadText(file).ends_with(layout.lineBreak));
  }

  // Text after the root of an indented file stays on a line of its own, rewrite after
  // rewrite.
  const std::string withComment = twoBlanks + "<!-- kept -->\n";
  WriteText(file, withComment);
  // Two rounds are needed: blank lines that pile up before the comment, or a comment pulled onto
  // the root's line, might show only when a file written by the storage is rewritten. Both rounds
  // compare with the first text, so the second expects 7 replaced by 9.
  for (int save = 0; save < 2; ++save) {
    IPtr<TXMLSettingsStorage> storage = Storage(NewXMLDocument(), file);
    storage->SetIndented(true);
    storage->LoadAll(top);
    b1->Left = 8 + save;
    storage->SaveAll(top);
    EXPECT_EQ(ReadText(file),
              Replaced(withComment, "Left=\"7\"", "Left=\"" + std::to_string(8 + save) + "\""))
        << "save " << save;
  }
}

// Parents come before their children and siblings follow the order in which they were added. A
// group without settings still gets an element, here <Empty />.
TEST_F(XMLStorageTest, SaveAllWritesEveryGroupAndSettingInOrder) {
  TGroups groups;
  TPlain* top = groups.Add("Top", nullptr);
  groups.Add<nw::testing::TNoSettingsGroup>("Empty", top);
  TPlain* b = groups.Add("B", top);
  groups.Add<TWindow>("B1", b);
  Storage(doc, file)->SaveAll(top);
  EXPECT_EQ(ReadText(file), kDeclaration +
                                "<Top Width=\"0\" Title=\"\" ><Empty /><B Width=\"0\" Title=\"\" >"
                                "<B1 Left=\"0\" /></B></Top>");
  EXPECT_EQ(doc->GetAsString(), ReadText(file)) << "the caller's document holds the same";
}

TEST_F(XMLStorageTest, EveryKindSurvivesSaveAndLoadUnderBothSeparators) {
  // The decimal separator of the surrounding program reaches the stored text of floating-point
  // values, so the round trip is done once with a point and once with a comma.
  for (char separator : {'.', ','}) {
    nw::testing::TSeparatorScope scope(separator);
    TGroups out;
    TAllKinds* a = out.Add<TAllKinds>("Kinds", nullptr);
    a->Int = std::numeric_limits<int32_t>::min();
    // Above the largest int32_t, 2147483647, so a detour through a signed 32-bit integer would
    // change it.
    a->UInt = 4000000000u;
    a->Small = -3;
    a->Ch = 'q';
    a->WCh = u'\u20ac';
    a->Flag = true;
    a->Shade = TShade::Auto;
    a->Shades = TSet<TShade>{TShade::Light, TShade::Auto};
    // Neither 0.1f nor 1.0 / 3.0 is a short decimal number, and both are compared for exact
    // equality below. The stored text therefore needs enough digits to give back the same binary
    // value.
    a->Single = 0.1f;
    a->Dbl = 1.0 / 3.0;
    a->Ext = 2.5e-300L;
    a->Short = "short";
    // Brings together the characters that mean something in XML (ampersand, angle brackets, both
    // quotes) with a line feed and a tab, which a reader could easily turn into blanks inside an
    // attribute.
    a->Text = "a&b<c>\"d\" 'e'\n\tf \xE9";  // the last byte is no UTF-8
    // The last character lies beyond the 16-bit range and takes two char16_t units, so both halves
    // must survive the way through the file.
    a->Wide = u"wide \u00e9\U0001F600";
    IPtr<TXMLSettingsStorage> storage = Storage(NewXMLDocument(), file);
    storage->SaveAll(a);

    // A second tree whose members start at zero or empty, read through a new storage and document,
    // so that the values compared below come from the file and not from memory.
    TGroups in;
    TAllKinds* b = in.Add<TAllKinds>("Kinds", nullptr);
    Storage(NewXMLDocument(), file)->LoadAll(b);
    EXPECT_EQ(b->Int, a->Int) << separator;
    EXPECT_EQ(b->UInt, a->UInt) << separator;
    EXPECT_EQ(b->Small, a->Small) << separator;
    EXPECT_EQ(b->Ch, a->Ch) << separator;
    EXPECT_EQ(b->WCh, a->WCh) << separator;
    EXPECT_EQ(b->Flag, a->Flag) << separator;
    EXPECT_EQ(b->Shade, a->Shade) << separator;
    EXPECT_EQ(b->Shades, a->Shades) << separator;
    EXPECT_EQ(b->Single, a->Single) << separator;
    EXPECT_EQ(b->Dbl, a->Dbl) << separator;
    // Compared as double because long double can hold more digits than the stored text is required
    // to keep.
    EXPECT_EQ(double(b->Ext), double(a->Ext)) << separator;
    EXPECT_EQ(std::string(b->Short), std::string(a->Short)) << separator;
    EXPECT_EQ(b->Text, a->Text) << separator;
    EXPECT_EQ(b->Wide, a->Wide) << separator;
    // Makes sure the comma case really differs: a third is stored as 0,333... and not with a
    // point.
    if (separator == ',') {
      EXPECT_NE(ReadText(file).find("Dbl=\"0,333"), std::string::npos);
    }
  }
}

// With no file name the messages say "in XML document" where they would otherwise name the file.
// The attribute Big has to exist before the Load, since a missing attribute just keeps the old
// value and would hide the refusal.
TEST_F(XMLStorageTest, Int64IsNotSupported) {
  TGroups groups;
  TWithInt64* g = groups.Add<TWithInt64>("G", nullptr);
  IPtr<TXMLSettingsStorage> storage = Storage(doc, "");
  EXPECT_EQ(MessageOf([&] { storage->Save(g); }),
            "ESettings: Writing Int64 is not supported in TXMLSettingsStorage"
            " (in XML document, group G, setting Big)");
  doc->SetAsString("<G Big=\"1\"/>");
  EXPECT_EQ(MessageOf([&] { storage->Load(g); }),
            "ESettings: Reading Int64 is not supported in TXMLSettingsStorage"
            " (in XML document, group G, setting Big)");
}

TEST_F(XMLStorageTest, ElementsAndAttributesOfNobodyAreKeptInPlace) {
  WriteText(file,
            "<?xml version=\"1.0\"?>\n<Other Keep=\"1\" Width=\"5\">\n"
            "  <Unknown A=\"x\"><Deep/></Unknown>\n"
            "  <Window Extra=\"e\" Left=\"7\"/>\n"
            "</Other>\n");
  TExample example;
  IPtr<TXMLSettingsStorage> storage = Storage(doc, file);
  // Set before loading, so that "old" afterwards proves the missing attribute did not reset the
  // title to an empty string.
  example.config->Title = "old";
  std::vector<std::string> log;
  example.config->log = &log;
  storage->LoadAll(example.config);
  EXPECT_EQ(example.config->Width, 5) << "a root of another name loads into the top group";
  EXPECT_EQ(example.config->Title, "old") << "no attribute Title: kept";
  EXPECT_EQ(example.window->Left, 7);
  EXPECT_EQ(log, (std::vector<std::string>{"Loading Config", "Loaded Config"}));

  // The listing works on the element of the group handled last. LoadAll ended with Window, so its
  // attributes are listed, including Extra, which belongs to no setting.
  TStringList names;
  storage->GetSettingNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Extra", "Left"})) << "current: Window";

  example.window->Left = 8;
  storage->SaveAll(example.config);
  // The root keeps its name Other although the group is called Config. Existing attributes stay
  // where they were, Title is appended as a new one, and the line breaks between elements go
  // because the storage writes the one-line layout.
  EXPECT_EQ(ReadText(file), kDeclaration +
                                "<Other Keep=\"1\" Width=\"5\" Title=\"old\" >"
                                "<Unknown A=\"x\" ><Deep /></Unknown>"
                                "<Window Extra=\"e\" Left=\"8\" /></Other>");
}

TEST_F(XMLStorageTest, WhatFollowsTheRootElementSurvivesEverySave) {
  // The tails cover a second element, bare text, a comment between CR LF line ends, and a
  // processing instruction. They must come back byte for byte, while the line break before the
  // root is not kept.
  const std::string tails[] = {
      "<Second A=\"1\"/>",
      "\ntext after the root\n",
      "\r\n<!-- written by hand -->\r\n",
      "\n<?app keep=\"me\"?>\n<!--x-->",
  };
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    WriteText(file, "<?xml version=\"1.0\"?>\n<Config Width=\"1\"/>" + tail);
    TGroups groups;
    TPlain* config = groups.Add("Config", nullptr);
    IPtr<TXMLSettingsStorage> loaded = Storage(NewXMLDocument(), file);
    loaded->LoadAll(config);
    EXPECT_EQ(config->Width, 1);
    config->Width = 2;
    loaded->SaveAll(config);
    EXPECT_EQ(ReadText(file), kDeclaration + "<Config Width=\"2\" Title=\"\" />" + tail);
    // A storage that never loaded takes the file in before its first save.
    config->Width = 3;
    Storage(NewXMLDocument(), file)->Save(config);
    EXPECT_EQ(ReadText(file), kDeclaration + "<Config Width=\"3\" Title=\"\" />" + tail);
    // A file another process changed since is read again under the lock, its tail too;
    // the setting this copy left unchanged is not written into it.
    WriteText(file, kDeclaration + "<Config Width=\"4\"/><!-- new -->");
    // This storage last wrote Width 2 and the group now holds 3, so 3 replaces the other process's
    // 4. Title is still the empty string it wrote before, so no Title attribute is added to the
    // new file.
    loaded->Save(config);
    EXPECT_EQ(ReadText(file), kDeclaration + "<Config Width=\"3\" /><!-- new -->");
  }
}

// Loading and saving have to agree on which sibling they mean. The load reads 2 from the second
// Window, and the save writes 3 into that same one; the first keeps its 1.
TEST_F(XMLStorageTest, TheLaterOfTwoSiblingElementsIsUsed) {
  doc->SetAsString("<Config><Window Left=\"1\"/><Window Left=\"2\"/></Config>");
  TExample example;
  IPtr<TXMLSettingsStorage> storage = Storage(doc, "");
  storage->LoadAll(example.config);
  EXPECT_EQ(example.window->Left, 2);
  example.window->Left = 3;
  storage->Save(example.window);
  EXPECT_EQ(doc->GetNode()->GetAsString(),
            "<Config ><Window Left=\"1\" /><Window Left=\"3\" /></Config>");
}

TEST_F(XMLStorageTest, AMissingElementSkipsItsGroupAndEverythingBelow) {
  TGroups groups;
  std::vector<std::string> log;
  TPlain* top = groups.Add("Top", nullptr);
  TPlain* a = groups.Add("A", top);
  TPlain* a1 = groups.Add("A1", a);
  TPlain* b = groups.Add("B", top);
  // The value 99 occurs nowhere in the XML, so finding it after the load shows that a group was
  // not touched.
  for (TPlain* g : {top, a, a1, b}) {
    g->log = &log;
    g->Width = 99;
  }
  doc->SetAsString("<Top Width=\"1\" Title=\"t\"><A1 Width=\"2\"/><B Width=\"3\"/></Top>");
  Storage(doc, "")->LoadAll(top);
  EXPECT_EQ(log, (std::vector<std::string>{"Loading Top", "Loaded Top", "Loading B", "Loaded B"}));
  EXPECT_EQ(a->Width, 99);
  EXPECT_EQ(a1->Width, 99) << "A1 lies below the missing A, not at the top";
  EXPECT_EQ(b->Width, 3);
  log.clear();
  // Loading the missing group directly is no error either: it does nothing and calls no hook.
  Storage(doc, "")->Load(a);
  EXPECT_TRUE(log.empty());
}

TEST_F(XMLStorageTest, SettingsAddedSinceTheFileWasWrittenKeepTheirValues) {
  WriteText(file, "<Config Title=\"saved\"><Window Left=\"3\"/></Config>");
  TExample example;
  std::vector<std::string> log;
  example.config->log = &log;
  IPtr<TXMLSettingsStorage> storage = Storage(doc, file);
  storage->LoadAll(example.config);
  EXPECT_EQ(example.config->Width, 640) << "no attribute Width: kept, loading went on";
  EXPECT_EQ(example.config->Title, "saved");
  EXPECT_EQ(example.window->Left, 3) << "the next group was loaded too";
  EXPECT_EQ(log, (std::vector<std::string>{"Loading Config", "Loaded Config"}));
  // The read goes to Window, the group loaded last. The text has no blank between "Attribute" and
  // the quote; the comparison is exact, so it must stay that way here.
  EXPECT_EQ(MessageOf([&] { storage->ReadInt("Right"); }),
            "EMyXML: Attribute'Right' not found in XML node Window")
      << "a typed read called directly still fails";
  // Width is published before Title but comes after it in the file, because attributes that were
  // already there keep their place and new ones are appended.
  storage->SaveAll(example.config);
  EXPECT_EQ(ReadText(file),
            kDeclaration + "<Config Title=\"saved\" Width=\"640\" ><Window Left=\"3\" /></Config>");
}

// One bad value must not stop the load: Width stays at 640 and Title is still read. The XML has no
// Window, so Config remains the current element and the direct ReadInt finds the same bad text,
// this time raising.
TEST_F(XMLStorageTest, ValuesThatDoNotConvertKeepTheValueWhileDirectReadsRaise) {
  doc->SetAsString("<Config Width=\"wide\" Title=\"t\"/>");
  TExample example;
  IPtr<TXMLSettingsStorage> storage = Storage(doc, "");
  storage->LoadAll(example.config);
  EXPECT_EQ(example.config->Width, 640);
  EXPECT_EQ(example.config->Title, "t");
  EXPECT_EQ(MessageOf([&] { storage->ReadInt("Width"); }),
            "EVariantError: Could not convert variant of type (OleStr) into type (Integer)"
            " (in XML document, group Config, setting Width)");
}

TEST_F(XMLStorageTest, SavingOneGroupKeepsTheOthersInTheFile) {
  WriteText(file, "<Config Width=\"1\" Title=\"x\"><Other O=\"1\"/><Window Left=\"2\"/></Config>");
  TExample example;
  // Saves the Window group alone through a storage that has not loaded. It takes the file in
  // first, so Left changes from 2 to 10 while Config keeps the file's Width 1 and not the 640 held
  // in memory.
  Storage(NewXMLDocument(), file)->Save(example.window);
  EXPECT_EQ(ReadText(file), kDeclaration +
                                "<Config Width=\"1\" Title=\"x\" ><Other O=\"1\" />"
                                "<Window Left=\"10\" /></Config>");

  // The text is 15 characters long and breaks off inside a tag, so the error is reported at column
  // 16, one past the end.
  WriteText(file, "<Config><broken");
  EXPECT_EQ(MessageOf([&] { Storage(NewXMLDocument(), file)->Save(example.window); }),
            "ESettings: Cannot save over a file that does not parse: Error parsing XML (in file '" +
                file + "', line 1, column 16)");
  EXPECT_EQ(ReadText(file), "<Config><broken") << "nothing written";

  std::filesystem::remove(file);
  Storage(NewXMLDocument(), file)->Save(example.window);
  // The missing parent element is created to hold Window, but without attributes, because Config
  // itself was not saved.
  EXPECT_EQ(ReadText(file), kDeclaration + "<Config ><Window Left=\"10\" /></Config>");
}

TEST_F(XMLStorageTest, DeleteAllOfTheTopGroupAndOfASubGroup) {
  TGroups groups;
  TPlain* top = groups.Add("Top", nullptr);
  TPlain* a = groups.Add("A", top);
  groups.Add("A1", a);
  TPlain* b = groups.Add("B", top);
  IPtr<TXMLSettingsStorage> storage = Storage(doc, file);
  storage->SaveAll(top);

  // Removes the element of A with A1 inside it and writes the file at once, without a separate
  // save. A second call finds no such child and raises.
  storage->DeleteAll(a);
  EXPECT_EQ(ReadText(file),
            kDeclaration + "<Top Width=\"0\" Title=\"\" ><B Width=\"0\" Title=\"\" /></Top>");
  EXPECT_EQ(MessageOf([&] { storage->DeleteAll(a); }),
            "EMyXML: Trying to remove node 'A' which is not a child of Top");

  // Deleting the top group leaves nothing to write, so the document loses its root and the file
  // itself is removed. The storage stays usable, as the Save below shows.
  storage->DeleteAll(top);
  EXPECT_EQ(doc->GetNode(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(file));
  storage->DeleteAll(nullptr);  // no file: nothing to do

  b->Width = 4;
  storage->Save(b);
  EXPECT_EQ(ReadText(file), kDeclaration + "<Top ><B Width=\"4\" Title=\"\" /></Top>");
}

TEST_F(XMLStorageTest, ListingsAndDeletionActOnTheCurrentElement) {
  TExample example;
  IPtr<TXMLSettingsStorage> storage = Storage(doc, "");
  // Every operation that works on the current element has to refuse when no group has been loaded
  // or saved yet. None of these actions sets a current group, so they can share one storage.
  const std::vector<std::function<void()>> beforeAnyGroup = {
      [&] { storage->ReadInt("Width"); },
      [&] { storage->WriteString("Title", "x"); },
      [&] { storage->ReadValue("Width"); },
      [&] { storage->DeleteSetting("Width"); },
      [&] {
        TStringList names;
        storage->GetSettingNames(names);
      },
      [&] {
        TStringList names;
        storage->GetGroupNames(names);
      },
  };
  for (const auto& action : beforeAnyGroup)
    EXPECT_EQ(MessageOf(action),
              "ESettings: TXMLSettingsStorage has no current settings group: load or save a "
              "group first");

  doc->SetAsString("<Config Width=\"640\" Extra=\"e\" Title=\"t\"><Window/><Logs/></Config>");
  // Load and not LoadAll: the latter would go on to Window and leave that as the current element,
  // and the listings below would be empty.
  storage->Load(example.config);
  TStringList names;
  // Proves that a listing replaces what the list held before and does not add to it.
  names.Add("stale");
  storage->GetSettingNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Width", "Extra", "Title"}));
  // Lists the child elements in document order. Logs is included although no group object exists
  // for it.
  storage->GetGroupNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Window", "Logs"}));
  EXPECT_EQ(storage->ReadValue("Width"), TVariant(u"640")) << "8-bit text comes as wide";
  storage->DeleteSetting("Extra");
  // Deleting a setting that is not there is silently accepted, unlike deleting a group a second
  // time.
  storage->DeleteSetting("NoSuchSetting");
  storage->GetSettingNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Width", "Title"}));
}

// An element of another implementation than the library's: it hands out its own attribute
// list, which the storage can only reach through the interface; its children are the
// library's own elements.
class TOtherElement : public TInterfacedObject, public IMyXMLNode {
  // Passes every call on to the library's list. As a class of its own it cannot be mistaken for
  // that list, so a storage that relies on the concrete type instead of the interface would fail
  // here.
  class TOtherAttributes : public TInterfacedObject, public IMyXMLAttributes {
   public:
    explicit TOtherAttributes(IPtr<IMyXMLAttributes> inner) : inner_(std::move(inner)) {}
    std::string GetAsString() override { return inner_->GetAsString(); }
    void SetAsString(const std::string& text) override { inner_->SetAsString(text); }
    IPtr<IMyXMLNode> GetOwner() override { return inner_->GetOwner(); }
    int32_t GetCount() override { return inner_->GetCount(); }
    TVariant GetAttributes(const TVariant& index) override { return inner_->GetAttributes(index); }
    void SetAttributes(const TVariant& index, const TVariant& value) override {
      inner_->SetAttributes(index, value);
    }
    std::string GetNames(int32_t position) override { return inner_->GetNames(position); }
    void Remove(const TVariant& index) override { inner_->Remove(index); }
    void Clear() override { inner_->Clear(); }
    int32_t IndexOfName(std::string_view name) const override { return inner_->IndexOfName(name); }

   protected:
    // Looks among the interfaces this class adds and leaves the rest to the base class. The
    // element below answers in the same way for its own interfaces.
    void* GetInterface(const TGUID& iid) override {
      if (void* p = detail::FindInterface<IMyXMLBase, IMyXMLAttributes>(this, iid)) return p;
      return TInterfacedObject::GetInterface(iid);
    }

   private:
    IPtr<IMyXMLAttributes> inner_;
  };

 public:
  // `attributes_` wraps the list of `inner_`, so `inner_` must stay declared first. The parent is
  // null here and in GetParent, as the element serves as a document's root.
  explicit TOtherElement(const std::string& name)
      : inner_(new TMyXMLNode(name, nullptr)),
        attributes_(new TOtherAttributes(inner_->GetAttributes())) {}
  std::string GetAsString() override { return inner_->GetAsString(); }
  void SetAsString(const std::string& text) override { inner_->SetAsString(text); }
  IPtr<IMyXMLNodes> GetChildren() override { return inner_->GetChildren(); }
  std::string GetName() override { return inner_->GetName(); }
  IPtr<IMyXMLNode> GetParent() override { return nullptr; }
  IPtr<IMyXMLAttributes> GetAttributes() override { return attributes_; }
  void SetName(const std::string& name) override { inner_->SetName(name); }

 protected:
  void* GetInterface(const TGUID& iid) override {
    if (void* p = detail::FindInterface<IMyXMLBase, IMyXMLNode>(this, iid)) return p;
    return TInterfacedObject::GetInterface(iid);
  }

 private:
  IPtr<IMyXMLNode> inner_;
  IPtr<IMyXMLAttributes> attributes_;
};

TEST_F(XMLStorageTest, ElementsOfAnotherImplementationAreReadAndWrittenThroughTheirInterface) {
  doc->SetNode(IPtr<IMyXMLNode>(new TOtherElement("Config")));
  {
    // The first tree is gone after this block, so the values checked later can come from the
    // document alone.
    TExample example;
    Storage(doc, "")->SaveAll(example.config);
  }
  EXPECT_EQ(doc->GetAsString(), kDeclaration +
                                    "<Config Width=\"640\" Title=\"A&amp;B\" >"
                                    "<Window Left=\"10\" /></Config>");
  // Puts a text in place of the number through the interface. The load below keeps Width at 7,
  // reads the remaining settings and records one load problem that holds the text it found.
  doc->GetNode()->GetAttributes()->SetAttributes("Width", "abc");
  TGroups groups;
  TPlain* config = groups.Add("Config", nullptr);
  TWindow* window = groups.Add<TWindow>("Window", config);
  config->Width = 7;
  IPtr<TXMLSettingsStorage> storage = Storage(doc, "");
  storage->LoadAll(config);
  EXPECT_EQ(config->Width, 7);
  EXPECT_EQ(config->Title, "A&B");
  EXPECT_EQ(window->Left, 10);
  ASSERT_EQ(storage->GetLoadProblems().size(), 1u);
  EXPECT_EQ(storage->GetLoadProblems()[0].StoredText, "abc");
}

TEST_F(XMLStorageTest, FindingTheElementOfANullGroupRaises) {
  IPtr<TXMLSettingsStorage> storage = Storage(doc, "");
  // The empty text leaves the document without a root in the first round. A null group must be
  // refused there as well as in a filled document, whether or not missing elements may be created.
  for (const char* text : {"", "<Config><Window/></Config>"}) {
    if (*text) doc->SetAsString(text);
    for (bool create : {false, true})
      EXPECT_EQ(MessageOf([&] { storage->FindXMLNode(nullptr, create); }),
                "ESettings: TXMLSettingsStorage cannot find a null settings group object")
          << text << " create " << create;
  }
}

TEST_F(XMLStorageTest, UnreadableOrBrokenFilesFailBeforeAnythingIsLoaded) {
  TExample example;
  doc->SetAsString("<Kept/>");
  example.config->Width = 5;
  // A missing file is no error. The document keeps the element it held and the group keeps its
  // value.
  Storage(doc, dir.File("missing.xml"))->LoadAll(example.config);  // a first start
  EXPECT_EQ(example.config->Width, 5);
  EXPECT_EQ(doc->GetNode()->GetName(), "Kept");
  // A directory under the file's name exists but cannot be read as a file, which must raise and
  // not pass for a first start.
  std::filesystem::create_directory(dir.File("folder.xml"));
  EXPECT_THROW(Storage(doc, dir.File("folder.xml"))->LoadAll(example.config), EInOutError);
  example.config->Width = 640;
  WriteText(file, "<Config Width=\"1\" Title=\"t\">\n  <Window Left=\"2\">");
  // Caught by hand because the position and the file name are checked as separate fields too. The
  // second line has 19 characters, so the end of the text is reported as column 20.
  try {
    Storage(doc, file)->LoadAll(example.config);
    ADD_FAILURE() << "no error";
  } catch (const EXMLParseError& e) {
    EXPECT_EQ(e.Message(), "Error parsing XML (in file '" + file + "', line 2, column 20)");
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Column(), 20);
    EXPECT_EQ(e.FileName(), file);
  }
  // The start tag with Width 1 is complete in the file, yet the group still holds 640: the whole
  // text has to parse before any group is filled.
  EXPECT_EQ(example.config->Width, 640);
  // A save does not create missing directories.
  EXPECT_THROW(Storage(doc, dir.File("no/folder.xml"))->SaveAll(example.config), EInOutError);
}

// A character reference beyond ASCII reads as UTF-8, so a wide-string setting gets the
// character and saves it back as it was read.
TEST_F(XMLStorageTest, CharacterReferencesReachWideAndByteSettingsAsUtf8) {
  WriteText(file, "<Kinds Wide=\"caf&#233; &#x20AC;\" Text=\"&#xE9;\"/>");
  TGroups groups;
  TAllKinds* kinds = groups.Add<TAllKinds>("Kinds", nullptr);
  IPtr<TXMLSettingsStorage> storage = Storage(doc, file);
  storage->Load(kinds);
  EXPECT_TRUE(kinds->Wide == u"caf\u00E9 \u20AC");
  EXPECT_EQ(kinds->Text, "\xC3\xA9");
  // The characters are written as plain UTF-8 bytes, not turned back into references: the euro
  // sign read from &#x20AC; becomes the three bytes E2 82 AC.
  storage->Save(kinds);
  EXPECT_NE(ReadText(file).find("Wide=\"caf\xC3\xA9 \xE2\x82\xAC\""), std::string::npos);
}

// Groups and settings whose names the reader would not give back: the save is refused,
// naming them, before the document or the file changes.
class TOddSettingName : public TSettingsGroup {
  NW_SETTINGS_GROUP(TOddSettingName, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t Value = 0;
  static void Publish(TPublisher<TOddSettingName>& p) {
    // Both names lead to the same member. The valid one comes first, so a save that checked names
    // only while writing would already have changed something when it reached "a b".
    p.Field("Fine", &TOddSettingName::Value).Field("a b", &TOddSettingName::Value);
  }
};

TEST_F(XMLStorageTest, NamesTheReaderWouldNotReadBackAreRefusedBeforeAnythingChanges) {
  const std::string before = kDeclaration + "<Config Width=\"1\" Title=\"\" />";
  // A leading tab is refused here, while the next test accepts a tab inside a name. The empty name
  // is refused as well.
  for (const std::string name :
       {"Main Window", "a/b", "x>y", "a<b", "a=b", "", "\tx", "a\nb", "a\rb"}) {
    SCOPED_TRACE(name);
    WriteText(file, before);
    TGroups groups;
    TPlain* config = groups.Add("Config", nullptr);
    TPlain* odd = groups.Add(name, config);
    // The message gives the path from the top group, with parts joined by a backslash, as in
    // 'Config\\Main Window'.
    const std::string message = "ESettings: The name of group 'Config\\" + name +
                                "' cannot be written as an XML element name";
    IPtr<IMyXMLDocument> fresh = NewXMLDocument();
    EXPECT_EQ(MessageOf([&] { Storage(fresh, file)->SaveAll(config); }), message);
    EXPECT_EQ(MessageOf([&] { Storage(fresh, file)->Save(odd); }), message);
    // Not even the existing file has been read into the document at this point, so the names are
    // checked before anything else is done.
    EXPECT_EQ(fresh->GetNode(), nullptr) << "the document is not changed";
    EXPECT_EQ(ReadText(file), before) << "the file is not changed";

    // The same name as a top group has no path before it in the message, and no new file may
    // appear.
    TGroups alone;
    TPlain* top = alone.Add(name, nullptr);
    EXPECT_EQ(
        MessageOf([&] { Storage(fresh, dir.File("new.xml"))->SaveAll(top); }),
        "ESettings: The name of group '" + name + "' cannot be written as an XML element name");
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.xml")));
  }

  TGroups groups;
  TOddSettingName* odd = groups.Add<TOddSettingName>("Odd", nullptr);
  EXPECT_EQ(MessageOf([&] { Storage(doc, file)->SaveAll(odd); }),
            "ESettings: The name of setting 'a b' in group 'Odd' cannot be written as an XML "
            "attribute name");
  EXPECT_EQ(ReadText(file), before);
}

TEST_F(XMLStorageTest, OddNamesThatReadBackAreSavedAndLoaded) {
  for (const std::string name : {"a\"b", "a&b", "caf\xC3\xA9", "a\tb", "?x", "-1"}) {
    SCOPED_TRACE(name);
    TGroups out;
    TPlain* config = out.Add("Config", nullptr);
    out.Add(name, config)->Width = 7;
    // The file stays between rounds, so each new name is added to a file that already holds the
    // elements of the earlier ones.
    Storage(NewXMLDocument(), file)->SaveAll(config);
    TGroups in;
    TPlain* again = in.Add("Config", nullptr);
    TPlain* sub = in.Add(name, again);
    Storage(NewXMLDocument(), file)->LoadAll(again);
    EXPECT_EQ(sub->Width, 7);
  }
}

// A file that does not parse is never written over by a save: neither with the partly
// read tree that the failed load left in the document, nor by a fresh storage. Deleting
// the whole tree still removes it.
TEST_F(XMLStorageTest, ASaveOverAFileThatDoesNotParseRaisesAndChangesNothing) {
  const std::string broken = "<Config Width=\"1\" Title=\"t\"><Window Left=\"2\" ";
  WriteText(file, broken);
  TExample example;
  IPtr<TXMLSettingsStorage> storage = Storage(doc, file);
  EXPECT_THROW(storage->LoadAll(example.config), EXMLParseError);
  // What the failed load left in the document is remembered, not spelled out, since the test cares
  // that the refused calls do not change it, whatever it is.
  const std::string partly = doc->GetAsString();
  // The broken text has 45 characters, so its end is reported as column 46.
  const std::string message =
      "ESettings: Cannot save over a file that does not parse: Error parsing XML (in file '" +
      file + "', line 1, column 46)";
  EXPECT_EQ(MessageOf([&] { storage->SaveAll(example.config); }), message);
  EXPECT_EQ(MessageOf([&] { storage->Save(example.window); }), message);
  // Deleting a sub-group means writing the rest of the file back, so it is refused like a save.
  // Deleting the top group further down needs nothing from the file and is allowed.
  EXPECT_EQ(MessageOf([&] { storage->DeleteAll(example.window); }), message);
  EXPECT_EQ(doc->GetAsString(), partly) << "the document is as the load left it";
  EXPECT_EQ(ReadText(file), broken);

  IPtr<IMyXMLDocument> fresh = NewXMLDocument();
  EXPECT_EQ(MessageOf([&] { Storage(fresh, file)->SaveAll(example.config); }), message);
  EXPECT_EQ(fresh->GetNode(), nullptr);
  // A document with content of its own must not be used to replace the broken file, and must not
  // lose that content in the attempt.
  IPtr<IMyXMLDocument> held = NewXMLDocument();
  held->SetAsString("<Other/>");
  EXPECT_EQ(MessageOf([&] { Storage(held, file)->SaveAll(example.config); }), message);
  EXPECT_EQ(held->GetAsString(), kDeclaration + "<Other />");
  EXPECT_EQ(ReadText(file), broken);

  storage->DeleteAll(example.config);
  EXPECT_FALSE(std::filesystem::exists(file));
  storage->SaveAll(example.config);
  EXPECT_EQ(
      ReadText(file),
      kDeclaration + "<Config Width=\"640\" Title=\"A&amp;B\" ><Window Left=\"10\" /></Config>");

  WriteText(file, broken);  // damaged by someone else after this storage wrote it
  // The file is checked again on every save, even if this storage itself wrote it correctly
  // before.
  EXPECT_EQ(MessageOf([&] { storage->SaveAll(example.config); }), message);
  EXPECT_EQ(ReadText(file), broken);
}

// A file of nothing but blanks and line breaks holds nothing to lose: it is saved over.
TEST_F(XMLStorageTest, AnEmptyOrBlankFileIsSavedOver) {
  // The third text is a UTF-8 byte order mark followed by a line break, which counts as blank too.
  for (const char* contents : {"", "\n  \r\n\t", "\xEF\xBB\xBF\n"}) {
    WriteText(file, contents);
    TExample example;
    Storage(NewXMLDocument(), file)->SaveAll(example.config);
    EXPECT_EQ(ReadText(file), kDeclaration +
                                  "<Config Width=\"640\" Title=\"A&amp;B\" >"
                                  "<Window Left=\"10\" /></Config>");
  }
}

// ---- a saving process killed at random moments ----------------------------------------
#ifndef _WIN32

TEST_F(XMLStorageTest, AKilledSaverNeverLeavesAFileThatFailsToLoad) {
  // 40 groups of 25 settings each; every value of one save carries the same generation.
  TGroups groups;
  // The tree has 1000 leaf groups, enough for a save to take a measurable time, so that a kill can
  // land in the middle of one.
  nw::testing::TNoSettingsGroup* top = groups.Add<nw::testing::TNoSettingsGroup>("Top", nullptr);
  std::vector<TPlain*> leaves;
  for (int g = 0; g < 40; ++g) {
    nw::testing::TNoSettingsGroup* parent =
        groups.Add<nw::testing::TNoSettingsGroup>("G" + std::to_string(g), top);
    for (int k = 0; k < 25; ++k) leaves.push_back(groups.Add("K" + std::to_string(k), parent));
  }
  // Writes the number into both settings of each leaf, so 7 gives Width 7 and "generation 7 <&>".
  // The trailing characters need escaping, so a value cut off or wrongly escaped is noticed as
  // well.
  auto setGeneration = [&](int generation) {
    for (TPlain* leaf : leaves) {
      leaf->Width = generation;
      leaf->Title = "generation " + std::to_string(generation) + " <&>";
    }
  };
  // Gives the generation shared by all leaves, or -1 if a leaf differs from the first or its title
  // does not fit its width. A file mixed from two saves is caught this way.
  auto commonGeneration = [&] {
    for (TPlain* leaf : leaves)
      if (leaf->Width != leaves.front()->Width ||
          leaf->Title != "generation " + std::to_string(leaf->Width) + " <&>")
        return -1;
    return leaves.front()->Width;
  };

  // Five saves put generations 0 to 4 through the file and give the mean time of one save. They
  // also make sure that a complete file exists before the first child starts.
  auto started = std::chrono::steady_clock::now();
  for (int generation = 0; generation < 5; ++generation) {
    setGeneration(generation);
    Storage(NewXMLDocument(), file)->SaveAll(top);
  }
  auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count() /
                    5;
  std::mt19937 random(2024);
  // The delay runs from zero to about two saves, so kills fall early, late and between saves. The
  // fixed seed repeats the random sequence, but the range depends on the time measured.
  std::uniform_int_distribution<long> delay(0, 2 * saveMicros + 100);
  int previous = 4;
  for (int kill = 0; kill < 100; ++kill) {
    // Taken before the fork, so that the child's first finished save is sure to count as a change.
    TFileStamp before = GetFileStamp(file);
    pid_t child = ::fork();
    if (child == 0) {
      // The child saves until it is killed. Nothing may leave this branch: an exception or a
      // return would carry on the test run in a second process, and a normal exit could clean up
      // what the parent still uses. Hence the catch and _exit.
      try {
        IPtr<TXMLSettingsStorage> storage = Storage(NewXMLDocument(), file);
        for (int generation = previous + 1;; ++generation) {
          setGeneration(generation);
          storage->SaveAll(top);
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    ASSERT_GT(child, 0);
    while (GetFileStamp(file) == before) ::usleep(50);  // the child's first save is in
    ::usleep(useconds_t(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only if a signal ended the child. A child that gave up after an exception exits with
    // code 1 and fails here, since its kill would have tested nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself: " << status;

    // Marks every leaf with a number no save has written. If the load brought nothing in, the
    // result is -2 and the next check fails, where old values in memory could have passed.
    setGeneration(-2);
    Storage(NewXMLDocument(), file)->LoadAll(top);
    int generation = commonGeneration();
    // The parent waited for one finished save, which carried at least previous + 1. A smaller
    // number would mean that a completed save was lost, and -1 that the file mixes two saves.
    ASSERT_GT(generation, previous) << "after kill " << kill;
    previous = generation;
  }
  // The next save removes the temporary files that killed savers left beside the file.
  setGeneration(previous + 1);
  Storage(NewXMLDocument(), file)->SaveAll(top);
  // The directory must hold the settings file and nothing else.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"settings.xml"});
}

#endif  // _WIN32
