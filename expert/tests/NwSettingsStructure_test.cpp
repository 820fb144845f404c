// Structure model (names, node lists and their ownership, group types) and the structure
// generator base (the build walk, type and link naming, path helpers).
#include "NwSettingsStructure.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedReader.h"

using namespace nw;
using nw::test::TScriptedReader;
using nw::test::TSourceGroup;

namespace {

// Records its own destruction by name.
class TTrackedSetting : public TSetting {
  NW_CLASS(TTrackedSetting, TSetting)
  TTrackedSetting(TSettNodes* owner, std::vector<std::string>* log, const std::string& name)
      : TSetting(owner), log_(log) {
    // The name is set here because the destructor later reports it, so a node has its log entry
    // ready from construction on.
    SetName(name);
  }
  // The base part of the object is still alive while this body runs, so Name() can still be read
  // here.
  ~TTrackedSetting() override { log_->push_back(Name()); }

 private:
  // Borrowed from the test, which must declare the log before the nodes so that it outlives them;
  // the destructor writes through this pointer unchecked.
  std::vector<std::string>* log_;
};

// Raises a flag when it is destroyed, so a test can tell whether something deleted a type it did
// not own.
class TTrackedGroupType : public TGroupType {
  NW_CLASS(TTrackedGroupType, TGroupType)
  TTrackedGroupType(const std::string& name, bool* destroyed)
      : TGroupType(name), destroyed_(destroyed) {}
  ~TTrackedGroupType() override { *destroyed_ = true; }

 private:
  // Borrowed. The flag must outlive the type, because the destructor writes to it without a null
  // check.
  bool* destroyed_;
};

// Lets a test put nodes of its own making into a list.
class TTestNodes : public TSettNodes {
  // The using-declarations below let a test call Append directly and construct the list with the
  // base's own arguments, which is a null owner where this class is used.
  NW_CLASS(TTestNodes, TSettNodes)
  using TSettNodes::Append;
  using TSettNodes::TSettNodes;
};

}  // namespace

// Pins how free text becomes a name: characters other than ASCII letters, digits and the
// underscore drop out, and a letter that follows a dropped one, or starts the text, is raised to
// upper case.
TEST(SystemNameFrom, Table) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Some rows fix finer points. An underscore is kept and starts no new word, so "my_value" gives
  // "My_value". Letters inside a word keep their case, so "ABC def" gives "ABCDef". Both bytes of
  // a UTF-8 accented letter vanish, and a text with nothing usable gives an empty name. A leading
  // digit stays, so the result need not be a valid identifier.
  const Case cases[] = {
      {"main window", "MainWindow"},
      {"last-used.file", "LastUsedFile"},
      {"my_value", "My_value"},
      {"2nd place", "2ndPlace"},
      {"Top", "Top"},
      {"", ""},
      {"***", ""},
      {"a b c", "ABC"},
      {"ABC def", "ABCDef"},
      {"x\\y", "XY"},
      {"\xE4\xF6\xFC\xC4", ""},
      {"caf\xC3\xA9 au lait", "CafAuLait"},
      {"  _x", "_x"},
      {"9lives", "9lives"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemNameFrom(c.input), c.expected) << c.input;
    // Feeding a result back in must change nothing: "MainWindow" has nothing left to drop and
    // already starts in upper case.
    EXPECT_EQ(SystemNameFrom(SystemNameFrom(c.input)), c.expected) << "not idempotent: " << c.input;
  }
}

TEST(GetTypeName, EveryEnumeratorInOrdinalOrder) {
  const char* names[] = {"Unknown", "Byte",  "Word",   "Integer",    "Cardinal", "Int64", "Double",
                         "Char",    "PChar", "String", "WideString", "Boolean",  "Enum"};
  // Ties the table to the enumeration: adding a type without adding its name here stops the build
  // instead of reading past the array.
  static_assert(std::size(names) == PropTypeCount);
  for (int ordinal = 0; ordinal < PropTypeCount; ++ordinal)
    EXPECT_EQ(GetTypeName(static_cast<TPropType>(ordinal)), names[ordinal]) << ordinal;
  // Holds the enumeration to a one-byte underlying type.
  EXPECT_EQ(sizeof(TPropType), 1u);
}

TEST(Settings, NewAppendsStringSettingOwnedByTheList) {
  TGroupType type("TSettings");
  TSetting* a = type.Settings().New("A");
  // An empty name is accepted, and the setting is appended like any other.
  TSetting* b = type.Settings().New("");
  // A new setting is a string until SetPropType says otherwise; the list tests further down rely
  // on this default.
  EXPECT_EQ(a->PropType(), TPropType::ptString);
  EXPECT_EQ(a->Owner(), &type.Settings());
  // Ownership forms a chain that can be followed upwards: the setting names its list, and the list
  // names its group type.
  EXPECT_EQ(type.Settings().Owner(), &type);
  EXPECT_EQ(type.Settings().Count(), 2);
  EXPECT_EQ(type.Settings().GetElems(0), a);
  EXPECT_EQ(type.Settings().GetElems(1), b);
  // With two settings the valid indexes are 0 and 1, so both the count itself and -1 must throw
  // instead of reading outside the list.
  EXPECT_THROW(type.Settings().GetElems(2), EListError);
  EXPECT_THROW(type.Settings().GetElems(-1), EListError);
}

TEST(GroupLinks, NewKeepsNamePathAndTypeWithoutOwningIt) {
  // Declared before the type that writes to it, so it is still there when that type is destroyed
  // at the end of the test.
  bool targetDestroyed = false;
  auto target = std::make_unique<TTrackedGroupType>("TWindowSettings", &targetDestroyed);
  {
    // The inner scope destroys the parent, its link list and both links while the target is still
    // held outside.
    TGroupType parent("TSettings");
    TGroupLink* link = parent.GroupLinks().New("MainWindow", "main window", target.get());
    EXPECT_EQ(link->Name(), "MainWindow");
    EXPECT_EQ(link->Path(), "main window");
    EXPECT_EQ(link->GroupType(), target.get());
    EXPECT_EQ(link->Owner(), &parent.GroupLinks());
    // A second link to the same type: if links owned their targets, closing the scope would delete
    // this one twice.
    parent.GroupLinks().New("Second", "second", target.get());
  }
  EXPECT_FALSE(targetDestroyed);  // the parent's links are gone, the type they named is not
  // Using the target after the links are gone shows that it still works, beyond the flag staying
  // unset.
  target->Settings().New("Left");
  EXPECT_EQ(target->Settings().Count(), 1);
}

TEST(SettNodes, IndexOfSearchesFromTheEndAndMatchesExactly) {
  TGroupType type("T");
  TSettings& list = type.Settings();
  // An empty list answers -1, the same result as for a name that is not found.
  EXPECT_EQ(list.IndexOf("A"), -1);
  list.New("A");
  list.New("B");
  list.New("A");
  // Names may repeat within a list. "A" stands at 0 and 2, and the search from the end meets the
  // one at 2 first.
  EXPECT_EQ(list.IndexOf("A"), 2);
  EXPECT_EQ(list.IndexOf("B"), 1);
  // The comparison respects letter case, and the empty name on the next line matches nothing
  // because no setting here has one.
  EXPECT_EQ(list.IndexOf("a"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
}

TEST(SettNodes, RemoveHandsTheNodeOverAndDestroyFreesTheRest) {
  std::vector<std::string> log;
  // A list may stand alone with a null owner. It is held by pointer so that the test can choose
  // the moment it is destroyed.
  auto nodes = std::make_unique<TTestNodes>(nullptr);
  // The node is handed over as a unique_ptr, so the list owns it from here on. The list is also
  // passed to the node as its owner, which Append leaves to the caller here.
  for (const char* name : {"a", "b", "c"})
    nodes->Append(std::make_unique<TTrackedSetting>(nodes.get(), &log, name));
  // Borrowed while the list still holds the node; Remove below turns it into a pointer the test
  // has to delete.
  TSettNode* b = nodes->GetElems(1);

  // The result is the index the node had before it was taken out.
  EXPECT_EQ(nodes->Remove(b), 1);
  EXPECT_EQ(nodes->Count(), 2);
  EXPECT_EQ(nodes->GetElems(1)->Name(), "c");  // later nodes move up
  EXPECT_EQ(b->Name(), "b");                   // intact, not destroyed
  EXPECT_EQ(nodes->Remove(b), -1);             // no longer in the list: nothing changes
  EXPECT_EQ(nodes->Count(), 2);
  EXPECT_TRUE(log.empty());

  // Destroying the list frees what it still holds, in list order: "a", then "c". The removed node
  // must not appear in the log.
  nodes.reset();
  EXPECT_EQ(log, std::vector<std::string>({"a", "c"}));
  // This runs after the list is gone, so destroying a removed node must not reach back into its
  // former list.
  delete b;  // the remover owns it
  EXPECT_EQ(log.back(), "b");
}

TEST(GroupType, SetNameAndOwnedLists) {
  TGroupType type("TSettings");
  EXPECT_EQ(type.GroupLinks().Owner(), &type);
  type.SetName("TOther");
  EXPECT_EQ(type.Name(), "TOther");
  // Since a link does not own its type, this cycle neither keeps the type alive nor deletes it a
  // second time.
  type.GroupLinks().New("Self", "self", &type);  // a link may even name its own type
  EXPECT_EQ(type.GroupLinks().GetElems(0)->GroupType(), &type);
}

TEST(PascalText, IdentifiersReservedWordsAndLiterals) {
  struct IdentifierCase {
    const char* name;
    bool identifier;
    const char* written;  // as it stands where it is an identifier of its own
  };
  // Reserved words are recognised in any letter case and are written with a leading ampersand,
  // keeping the case they came in: "END" becomes "&END". The whole word has to match, so "Types"
  // stays plain. Text that is no identifier comes back unchanged, which means a caller has to ask
  // IsPascalIdentifier first when that matters.
  const IdentifierCase identifiers[] = {
      {"Left", true, "Left"},   {"_x1", true, "_x1"},      {"Type", true, "&Type"},
      {"END", true, "&END"},    {"begin", true, "&begin"}, {"Published", true, "&Published"},
      {"Types", true, "Types"}, {"", false, ""},           {"my value", false, "my value"},
      {"a-b", false, "a-b"},    {"2nd", false, "2nd"},     {"caf\xC3\xA9", false, "caf\xC3\xA9"},
  };
  for (const IdentifierCase& c : identifiers) {
    EXPECT_EQ(IsPascalIdentifier(c.name), c.identifier) << c.name;
    EXPECT_EQ(PascalIdentifier(c.name), c.written) << c.name;
  }

  struct LiteralCase {
    const char* text;
    const char* literal;
  };
  // Quotes are doubled inside the literal, so a lone quote takes four: one to open, two for the
  // character, one to close. Control characters are written as # and their decimal code outside
  // the quotes. "a\r\nb" becomes 'a', then #13#10, then 'b'. A text that starts or ends with a
  // control character gets no empty pair of quotes there, while an empty text is written as one.
  const LiteralCase literals[] = {
      {"Demo", "'Demo'"},
      {"", "''"},
      {"O'Brien", "'O''Brien'"},
      {"'", "''''"},
      {"C:\\My 'Data'\\x.ini", "'C:\\My ''Data''\\x.ini'"},
      {"a\r\nb", "'a'#13#10'b'"},
      {"\t", "#9"},
      {"x\x01", "'x'#1"},
  };
  for (const LiteralCase& c : literals) EXPECT_EQ(PascalStringLiteral(c.text), c.literal) << c.text;
}

// ---- structure generator base ----------------------------------------------------------

namespace {

// Root holding A and B, A holding A1; every level holds one value.
TSourceGroup NestedSource() {
  // The braces hold name, values and sub-groups, in that order. Each value below the root carries
  // its group's name in lower case, so a value read at the wrong level shows up at once in the
  // expected texts.
  return {"",
          {{"r", TPropType::ptInteger}},
          {{"A", {{"a", TPropType::ptString}}, {{"A1", {{"a1", TPropType::ptBoolean}}, {}}}},
           {"B", {{"b", TPropType::ptDouble}}, {}}}};
}

// "TypeName: link Name(Path) -> TargetType, ...; settings" for every group type in order.
std::vector<std::string> Describe(const TStructureGenerator& generator) {
  std::vector<std::string> out;
  for (int i = 0; i < generator.GroupTypeCount(); ++i) {
    TGroupType* type = generator.GetGroupTypes(i);
    // Each link and setting brings its own leading space, so a type that has neither comes out as
    // "Name:;".
    std::string text = type->Name() + ":";
    for (int l = 0; l < type->GroupLinks().Count(); ++l) {
      TGroupLink* link = type->GroupLinks().GetElems(l);
      // The target is dereferenced unchecked, so every link must already have its type when this
      // runs.
      text += " " + link->Name() + "(" + link->Path() + ")->" + link->GroupType()->Name();
    }
    text += ";";
    for (int s = 0; s < type->Settings().Count(); ++s) {
      // Settings are written as name and type name here; SourceValues below covers values and
      // descriptions.
      TSetting* setting = type->Settings().GetElems(s);
      text += " " + setting->Name() + "=" + GetTypeName(setting->PropType());
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace

TEST(StructureGenerator, CreatedEmptyWithTheBaseDefaults) {
  // Supplies only what every reader must; inherits the rest.
  class TBareReader : public TStructureGenerator {
    // These overrides are private because the test calls just inherited members and never builds
    // with this reader.
    void PathEnter(const std::string&) override {}
    void PathExit() override {}
    void PopGroupLinks(TGroupLinks&) override {}
    void PopSettings(TSettings&) override {}
    std::string StorageClass() override { return {}; }
    std::string StorageConstructionCode() override { return {}; }
  } reader;
  // Construction reads nothing. The root link exists from the start, but it has no name, path,
  // owner or type until a build fills it in.
  EXPECT_EQ(reader.GroupTypeCount(), 0);
  EXPECT_EQ(reader.Structure()->Name(), "");
  EXPECT_EQ(reader.Structure()->Path(), "");
  EXPECT_EQ(reader.Structure()->Owner(), nullptr);
  EXPECT_EQ(reader.Structure()->GroupType(), nullptr);
  EXPECT_EQ(reader.StorageUses(), "");
  EXPECT_TRUE(reader.IsAutoInitialized());
  EXPECT_THROW(reader.GetGroupTypes(0), EListError);
}

TEST(BuildStructure, EmptySourceGivesTheRootTypeAlone) {
  TScriptedReader reader({});
  reader.BuildStructure();
  ASSERT_EQ(reader.GroupTypeCount(), 1);
  // The build names the root link and points it at the first group type, so even a source with no
  // groups or values gives one type.
  EXPECT_EQ(reader.Structure()->Name(), "Settings");
  EXPECT_EQ(reader.Structure()->Path(), "Demo");
  EXPECT_EQ(reader.Structure()->GroupType(), reader.GetGroupTypes(0));
  EXPECT_EQ(Describe(reader), std::vector<std::string>({"TSettings:;"}));
}

TEST(BuildStructure, VisitsTheSourceInTheDocumentedOrder) {
  TScriptedReader reader(NestedSource());
  reader.BuildStructure();
  // A group is opened, read and closed before its sub-groups are entered, so no two paths are open
  // at once. PathEnter and PathExit wrap the whole subtree: A is left after A1 is done. The root
  // is opened and closed like the others, but never entered or left.
  const std::vector<std::string> expected = {
      "OpenPath /",        "PopGroupLinks /", "PopSettings /",    "ClosePath /",
      "PathEnter A",       "OpenPath /A",     "PopGroupLinks /A", "PopSettings /A",
      "ClosePath /A",      "PathEnter A1",    "OpenPath /A/A1",   "PopGroupLinks /A/A1",
      "PopSettings /A/A1", "ClosePath /A/A1", "PathExit /A/A1",   "PathExit /A",
      "PathEnter B",       "OpenPath /B",     "PopGroupLinks /B", "PopSettings /B",
      "ClosePath /B",      "PathExit /B"};
  EXPECT_EQ(reader.calls, expected);
  EXPECT_EQ(reader.Depth(), 0u);  // every PathEnter matched by a PathExit
  // The types are numbered in a different order from the visits. Reading the links of a level
  // makes all their types at once, so TBSettings stands before TA1Settings although A1 is visited
  // before B.
  EXPECT_EQ(Describe(reader),
            std::vector<std::string>({"TSettings: A(A)->TASettings B(B)->TBSettings; r=Integer",
                                      "TASettings: A1(A1)->TA1Settings; a=String",
                                      "TBSettings:; b=Double", "TA1Settings:; a1=Boolean"}));
}

TEST(BuildStructure, FailingPopGroupLinksStillClosesThePathAndLeavesTheDepth) {
  TScriptedReader reader(NestedSource());
  // The failure strikes while the second level is being read, after the root has been completed.
  reader.failPopGroupLinksAt = "/A";
  EXPECT_THROW(reader.BuildStructure(), Exception);
  const std::vector<std::string> expected = {"OpenPath /",       "PopGroupLinks /", "PopSettings /",
                                             "ClosePath /",      "PathEnter A",     "OpenPath /A",
                                             "PopGroupLinks /A", "ClosePath /A"};
  // After the failure PopSettings is skipped for /A, yet ClosePath still runs for it, and neither
  // A1 nor B is entered.
  EXPECT_EQ(reader.calls, expected);
  EXPECT_EQ(reader.Depth(), 1u);          // no PathExit for the level that failed
  // The three are the root type and the types for A and B, all made while the root was read; the
  // type for A1 was never reached.
  EXPECT_EQ(reader.GroupTypeCount(), 3);  // what was made so far stays, freed with the reader
}

TEST(BuildStructure, RunningTwiceRebuildsTheSameStructure) {
  TScriptedReader reader(NestedSource());
  reader.BuildStructure();
  const std::vector<std::string> first = Describe(reader);
  reader.calls.clear();
  // A path set by the caller has to survive the next build, while the group types are made anew.
  reader.Structure()->SetPath("Kept");
  reader.BuildStructure();
  EXPECT_EQ(Describe(reader), first);  // names from a fresh list: no TSettings0 and the like
  EXPECT_EQ(reader.GroupTypeCount(), 4);
  EXPECT_EQ(reader.Structure()->Path(), "Kept");
  EXPECT_EQ(reader.Structure()->GroupType(), reader.GetGroupTypes(0));
  // Four groups take four calls each, which is 16, and the three below the root add one PathEnter
  // and one PathExit each: 16 + 6 = 22.
  EXPECT_EQ(reader.calls.size(), 22u);
}

TEST(BuildStructure, AlikeNamesGetNumberedTypesAndKeepTheirPaths) {
  // The names are picked to collide after conversion. "Main Window" and "main-window" both give
  // TMainWindowSettings, so the second gets a 0. "***" leaves nothing and falls back to TSettings,
  // which the root has already taken, hence TSettings0. The nested "Settings" is read after the
  // root's "settings", so it is the one that gets the number.
  TScriptedReader reader({"",
                          {},
                          {{"Main Window", {}, {{"Settings", {}, {}}}},
                           {"main-window", {}, {}},
                           {"***", {}, {}},
                           {"settings", {}, {}}}});
  reader.BuildStructure();
  // Just the type names are made unique. Two links may both be called MainWindow, and one here has
  // an empty name, while the path in brackets keeps the source's spelling for finding the group
  // again.
  EXPECT_EQ(
      Describe(reader),
      std::vector<std::string>({"TSettings: MainWindow(Main Window)->TMainWindowSettings "
                                "MainWindow(main-window)->TMainWindowSettings0 (***)->TSettings0 "
                                "Settings(settings)->TSettingsSettings;",
                                "TMainWindowSettings: Settings(Settings)->TSettingsSettings0;",
                                "TMainWindowSettings0:;", "TSettings0:;", "TSettingsSettings:;",
                                "TSettingsSettings0:;"}));
}

TEST(TypeNameFrom, Table) {
  TScriptedReader reader({});
  struct Case {
    std::vector<const char*> existing;
    const char* name;
    const char* expected;
  };
  // The plain name is tried first, then the numbers from 0 upwards, and the lowest free one wins.
  // In the last row the plain name and 0, 1 and 2 are taken in mixed order, which leaves 3.
  const Case cases[] = {
      {{}, "window", "TWindowSettings"},
      {{"TWindowSettings"}, "Window", "TWindowSettings0"},
      {{"TWindowSettings", "TWindowSettings0"}, "window", "TWindowSettings1"},
      {{"TWindowSettings", "TWindowSettings1"}, "window", "TWindowSettings0"},  // lowest free
      {{"TSettings"}, "Settings", "TSettingsSettings"},
      {{"TSettings"}, "", "TSettings0"},
      {{"TSettings"}, "- -", "TSettings0"},
      {{"twindowsettings"}, "window", "TWindowSettings"},  // case matters
      {{"TWindowSettings", "TWindowSettings00", "TWindowSettings01", "TWindowSettings-1"},
       "window",
       "TWindowSettings0"},  // only base + the digits of n count as taken
      {{"TWindowSettings", "TWindowSettings0", "TWindowSettings2", "TWindowSettings1"},
       "window",
       "TWindowSettings3"},
  };
  for (const Case& c : cases) {
    reader.BuildStructure();  // start from TSettings alone, then rename it away
    // The root type would otherwise occupy the name TSettings in every row, including those whose
    // list of existing types leaves it out.
    reader.GetGroupTypes(0)->SetName("TRoot");
    // MakeGroupType takes the name exactly as given, which is how odd ones such as
    // "TWindowSettings-1" get into the index.
    for (const char* name : c.existing) reader.MakeGroupType(name);
    EXPECT_EQ(reader.TypeNameFrom(c.name), c.expected) << c.name;
  }
}

TEST(BuildStructure, ManyAlikeSiblingsGetConsecutiveNumbers) {
  TSourceGroup root;
  // All siblings want the same type name, so a build that restarted its search at 0 each time
  // would try millions of names in total.
  for (int i = 0; i < 3000; ++i) root.groups.push_back({"item", {}, {}});
  TScriptedReader reader(root);
  reader.BuildStructure();
  TGroupLinks& links = reader.GetGroupTypes(0)->GroupLinks();
  // An assertion that stops the test, because the loop below relies on this count.
  ASSERT_EQ(links.Count(), 3000);
  // The first sibling takes the plain name, so the numbers run one behind the index: sibling 1
  // ends in 0 and sibling 2999 in 2998.
  EXPECT_EQ(links.GetElems(0)->GroupType()->Name(), "TItemSettings");
  for (int i = 1; i < links.Count(); ++i)
    ASSERT_EQ(links.GetElems(i)->GroupType()->Name(), "TItemSettings" + std::to_string(i - 1));
}

TEST(BuildStructure, DeepSourcesNeedNoDeepCallStack) {
  // A source nesting one group per level, walked on a thread with a small stack.
  class TDeepReader : public TStructureGenerator {
   public:
    explicit TDeepReader(int levels) : levels_(levels) {}
    // depth is the level the walk stands on, and deepest is the highest it has reached; the walk
    // should bring depth back to 0.
    int depth = 0, deepest = 0;
    void PathEnter(const std::string&) override { deepest = std::max(deepest, ++depth); }
    void PathExit() override { --depth; }
    void PopGroupLinks(TGroupLinks& links) override {
      // Levels 0 to 9999 each get one link and level 10000 gets none, which ends the nesting.
      if (depth < levels_) MakeGroupLink("level " + std::to_string(depth), links);
    }
    void PopSettings(TSettings&) override {}
    std::string StorageClass() override { return {}; }
    std::string StorageConstructionCode() override { return {}; }

   private:
    int levels_;
  };
  // This is far beyond the depth limit of the source tree, which does not apply here because the
  // reader overrides the hooks instead of filling a tree.
  TDeepReader reader(10000);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // 256 KiB shared by 10000 levels is about 26 bytes a level, less than a call frame needs, so a
  // walk that called itself once per level would overrun this stack.
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  // The lambda captures nothing, so it converts to the plain function pointer that pthread_create
  // takes; the reader travels through the void pointer.
  auto build = [](void* generator) -> void* {
    static_cast<TDeepReader*>(generator)->BuildStructure();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, build, &reader), 0);
  // The thread works on an object on this function's stack, so it has to finish before the results
  // are read and before the test returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(reader.deepest, 10000);
  EXPECT_EQ(reader.depth, 0);
  // One type for each of the 10000 links, plus the root's.
  EXPECT_EQ(reader.GroupTypeCount(), 10001);
}

namespace {

// A reader that only fills the source tree; everything else is the base's.
class TTreeReader : public TStructureGenerator {
 public:
  // The fill function is stored here and not run; the tree is filled when BuildStructure asks for
  // it.
  explicit TTreeReader(std::function<void(TSourceTree&)> fill, TStorageSource storage = {})
      : fill_(std::move(fill)) {
    Source().SetStorage(std::move(storage));
    // This name opens the message when a source is refused, as the test of the nesting limit
    // shows.
    Source().SetSourceName("The tree");
  }
  // Counts the calls of ReadSource, so a test can check that each build reads the source once.
  int reads = 0;

 protected:
  void ReadSource(TSourceTree& tree) override {
    ++reads;
    fill_(tree);
  }

 private:
  // Called again for every build, so anything it captures by reference must outlive the reader.
  std::function<void(TSourceTree&)> fill_;
};

// Every setting of the structure as "Type.Name=value (description)", "-" for no value.
std::vector<std::string> SourceValues(const TStructureGenerator& generator) {
  std::vector<std::string> out;
  for (int i = 0; i < generator.GroupTypeCount(); ++i) {
    const TSettings& settings = generator.GetGroupTypes(i)->Settings();
    for (int k = 0; k < settings.Count(); ++k) {
      const TSetting* setting = settings.GetElems(k);
      // The dash keeps a missing value apart from an empty one: "Ratio=- ()" has no value, while
      // "Visible= ()" has an empty one.
      out.push_back(generator.GetGroupTypes(i)->Name() + "." + setting->Name() + "=" +
                    setting->SourceValue().value_or("-") + " (" + setting->Description() + ")");
    }
  }
  return out;
}

}  // namespace

TEST(SourceTree, TheBaseBuildsTheStructureFromTheTreeOfEachBuild) {
  TTreeReader reader([](TSourceTree& tree) {
    tree.AddValue(TSourceTree::kRoot, "Title", TPropType::ptString, "Main", "The caption.");
    // AddGroup returns a handle that later calls use as the parent, so a group can be filled at
    // any time after it was added.
    const uint32_t window = tree.AddGroup(TSourceTree::kRoot, "main window");
    // Values and sub-groups may come in any order; each group keeps its own in order.
    const uint32_t recent = tree.AddGroup(TSourceTree::kRoot, "Recent");
    tree.AddValue(recent, "File1", TPropType::ptString, "a.txt");
    tree.AddValue(window, "Left", TPropType::ptInteger, "10");
    tree.AddValue(window, "Ratio", TPropType::ptUnknown, std::nullopt);
    tree.AddValue(tree.AddGroup(window, "Bar"), "Visible", TPropType::ptBoolean, "");
    // Sub-groups of one name are kept apart; shared, each has what the last one holds.
    const uint32_t first = tree.AddGroup(TSourceTree::kRoot, "Item");
    tree.AddValue(first, "x", TPropType::ptString, "1");
    tree.AddGroup(first, "Inner");
    tree.AddValue(tree.AddGroup(TSourceTree::kRoot, "Item"), "y", TPropType::ptString, "2");
    // Called once both Items are filled. Both then hold what the last one has, so the first loses
    // x and its Inner group and shows y=2 as well. They remain two links with two types.
    tree.ShareContentsOfSameNames(TSourceTree::kRoot);
  });
  // The second round shows that each build starts with an empty tree; leftovers from the first
  // would double every group and value.
  for (int build = 1; build <= 2; ++build) {
    reader.BuildStructure();
    EXPECT_EQ(reader.reads, build);
    // TBarSettings comes last because the types of all the root's groups are made before the walk
    // goes down into the main window. No type exists for Inner, which was dropped by the sharing.
    EXPECT_EQ(Describe(reader),
              std::vector<std::string>(
                  {"TSettings: MainWindow(main window)->TMainWindowSettings"
                   " Recent(Recent)->TRecentSettings Item(Item)->TItemSettings"
                   " Item(Item)->TItemSettings0; Title=String",
                   "TMainWindowSettings: Bar(Bar)->TBarSettings; Left=Integer Ratio=Unknown",
                   "TRecentSettings:; File1=String", "TItemSettings:; y=String",
                   "TItemSettings0:; y=String", "TBarSettings:; Visible=Boolean"}));
    EXPECT_EQ(SourceValues(reader),
              std::vector<std::string>(
                  {"TSettings.Title=Main (The caption.)", "TMainWindowSettings.Left=10 ()",
                   "TMainWindowSettings.Ratio=- ()", "TRecentSettings.File1=a.txt ()",
                   "TItemSettings.y=2 ()", "TItemSettings0.y=2 ()", "TBarSettings.Visible= ()"}));
  }
}

TEST(SourceTree, ANameNoSubGroupHasEntersAnEmptyLevel) {
  TTreeReader reader([](TSourceTree& tree) {
    tree.AddValue(tree.AddGroup(TSourceTree::kRoot, "Window"), "Left", TPropType::ptInteger, "1");
  });
  reader.BuildStructure();
  // A separate type whose two lists collect what the reader delivers, leaving the types of the
  // build untouched.
  TGroupType type("TProbe");
  // No group has this spelling, but the call still goes down one level, so it needs its own
  // PathExit. "Window" on the next line is then looked up below that empty level and finds nothing
  // either.
  reader.PathEnter("window");  // names are matched exactly
  reader.PathEnter("Window");
  reader.PopGroupLinks(type.GroupLinks());
  reader.PopSettings(type.Settings());
  EXPECT_EQ(type.GroupLinks().Count() + type.Settings().Count(), 0);
  // Two exits undo the two enters and bring the reader back to the root, where "Window" can be
  // found.
  reader.PathExit();
  reader.PathExit();
  reader.PathEnter("Window");
  reader.PopSettings(type.Settings());
  ASSERT_EQ(type.Settings().Count(), 1);
  EXPECT_EQ(type.Settings().GetElems(0)->Name(), "Left");
  reader.PathExit();
  // One exit more than there were enters. The read that follows still yields the root's single
  // link, so the position did not go above the root.
  reader.PathExit();  // at the root already: stays there
  reader.PopGroupLinks(type.GroupLinks());
  EXPECT_EQ(type.GroupLinks().Count(), 1);
}

TEST(SourceTree, NestingBeyondTheLimitIsRefusedNamingTheSource) {
  auto nested = [](int levels) {
    // The count is captured by value, because the returned function runs long after this call has
    // ended.
    return [levels](TSourceTree& tree) {
      uint32_t group = TSourceTree::kRoot;
      for (int i = 0; i < levels; ++i) group = tree.AddGroup(group, "L");
    };
  };
  // Depth is counted without the root: 512 nested groups are still accepted and make 513 types.
  TTreeReader deepest(nested(kMaxGroupDepth));
  deepest.BuildStructure();
  EXPECT_EQ(deepest.GroupTypeCount(), kMaxGroupDepth + 1);
  TTreeReader refused(nested(kMaxGroupDepth + 1));
  // Caught by hand instead of with EXPECT_THROW, since the message has to be compared too.
  try {
    refused.BuildStructure();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The tree nests groups deeper than 512 levels");
  }
}

// The Object Pascal storage texts are made from the neutral storage description.
TEST(SourceTree, PascalStorageTextsFollowTheStorageSource) {
  struct Row {
    TStorageSource storage;
    const char* storageClass;
    const char* construction;
    const char* uses;
  };
  // Fields left out keep their defaults, so the first row stands for a reader with no storage and
  // gives three empty texts. File names and paths become Pascal literals with quotes doubled,
  // while the registry root key is written bare as an identifier. XML given as text has no file
  // name, so its construction passes an empty literal.
  const Row rows[] = {
      {{}, "", "", ""},
      {{.Kind = TStorageKind::skIni, .FileName = "C:\\Data\\it's.ini"},
       "TIniSettingsStorage",
       "TIniSettingsStorage.Create('C:\\Data\\it''s.ini')",
       "NwSettingsIni"},
      {{.Kind = TStorageKind::skXml, .FileName = "C:\\Data\\Demo.xml"},
       "TXMLSettingsStorage",
       "TXMLSettingsStorage.Create(NewXMLDocument, 'C:\\Data\\Demo.xml')",
       "NwSettingsMyXML, MyXML"},
      {{.Kind = TStorageKind::skXml, .XmlText = "<Config/>"},
       "TXMLSettingsStorage",
       "TXMLSettingsStorage.Create(NewXMLDocument, '')",
       "NwSettingsMyXML, MyXML"},
      {{.Kind = TStorageKind::skRegistry,
        .RootKeyName = "HKEY_CURRENT_USER",
        .Path = "\\Software\\Demo"},
       "TRegSettingsStorage",
       "TRegSettingsStorage.Create(HKEY_CURRENT_USER, '\\Software\\Demo')",
       "NwSettingsReg, Windows"},
  };
  for (const Row& row : rows) {
    // No build is needed: the texts come from the storage description alone, so the fill function
    // does nothing.
    TTreeReader reader([](TSourceTree&) {}, row.storage);
    EXPECT_EQ(reader.StorageClass(), row.storageClass) << row.construction;
    EXPECT_EQ(reader.StorageConstructionCode(), row.construction);
    EXPECT_EQ(reader.StorageUses(), row.uses) << row.construction;
    // The description itself keeps the raw file name; quoting happens just in the generated texts,
    // so "it's.ini" still has one quote here.
    EXPECT_EQ(reader.StorageSource().FileName, row.storage.FileName) << row.construction;
  }
}

TEST(StructureGenerator, FindTypeAndGetAllGroupTypes) {
  TScriptedReader reader(NestedSource());
  reader.BuildStructure();
  TGroupType* again = reader.MakeGroupType("TASettings");             // duplicates are not refused
  EXPECT_EQ(reader.FindType("TASettings"), reader.GetGroupTypes(1));  // the first of them
  EXPECT_EQ(reader.FindType("tasettings"), nullptr);
  EXPECT_EQ(reader.FindType(""), nullptr);
  // Renames move a type in the index: the name it left finds the next type of that name,
  // the name it took finds it, and TypeNameFrom may hand out the name it freed.
  reader.GetGroupTypes(1)->SetName("TRenamed");
  // The duplicate made above takes over the name, which shows that the index keeps every type of a
  // name and not just the first.
  EXPECT_EQ(reader.FindType("TASettings"), again);
  EXPECT_EQ(reader.FindType("TRenamed"), reader.GetGroupTypes(1));
  again->SetName("TOther");
  EXPECT_EQ(reader.FindType("TASettings"), nullptr);
  // With both holders renamed the name is free again, so it is handed out without a number.
  EXPECT_EQ(reader.TypeNameFrom("a"), "TASettings");
  // Both types take the name back, the later one first, so the listing below has to follow the
  // order of creation and not that of the renames.
  again->SetName("TASettings");
  reader.GetGroupTypes(1)->SetName("TASettings");

  TStringList list;
  // An entry that must be gone afterwards: the call replaces the contents of the list instead of
  // adding to them.
  list.Add("stale");
  reader.GetAllGroupTypes(list);
  // Four types come from the build and one was added by hand.
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.ToVector(), std::vector<std::string>({"TSettings", "TASettings", "TBSettings",
                                                       "TA1Settings", "TASettings"}));
  // Each entry carries its type as the attached object, which is what tells the two entries named
  // TASettings apart.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Objects(i), reader.GetGroupTypes(i));
  EXPECT_EQ(list.Objects(4), again);
}

TEST(MergePath, Table) {
  struct Case {
    const char* head;
    const char* name;
    const char* expected;
  };
  // Exactly one backslash ends up between the parts, whether the head ends with one, the name
  // starts with one or neither does. With an empty part the other is returned as it is, so no
  // separator is added at either end.
  const Case cases[] = {
      {"\\Software", "Demo", "\\Software\\Demo"},
      {"\\Software\\", "Demo", "\\Software\\Demo"},
      {"\\Software", "\\Demo", "\\Software\\Demo"},
      {"\\Software", "", "\\Software"},
      {"", "Demo", "Demo"},
      {"", "\\Demo", "\\Demo"},
      {"", "", ""},
      {"a", "b\\c", "a\\b\\c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TStructureGenerator::MergePath(c.head, c.name), c.expected)
        << c.head << " + " << c.name;
}

TEST(SplitPath, Table) {
  struct Case {
    const char* path;
    const char* head;
    const char* tail;
  };
  // The cut is made at the last backslash, which belongs to neither part. With two in a row the
  // first stays in the head, so the head of the last row ends in a backslash. A path without one
  // is all tail. "\Software" loses its leading backslash, so merging the parts again gives
  // "Software" and not the original path.
  const Case cases[] = {
      {"\\Software\\Demo", "\\Software", "Demo"},
      {"\\Software", "", "Software"},
      {"Demo", "", "Demo"},
      {"a\\", "a", ""},
      {"", "", ""},
      {"\\", "", ""},
      {"a\\\\b", "a\\", "b"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that an output the function leaves unwritten shows up as "old" where
    // empty text is expected.
    std::string head = "old", tail = "old";
    TStructureGenerator::SplitPath(c.path, head, tail);
    EXPECT_EQ(head, c.head) << c.path;
    EXPECT_EQ(tail, c.tail) << c.path;
    std::string current = c.path;  // the readers pass their current path as path and head
    // Path and head are the same string here. Writing the head before the tail has been taken
    // would cut "\Software\Demo" to "\Software" first and then yield "Software" as the tail
    // instead of "Demo".
    TStructureGenerator::SplitPath(current, current, tail);
    EXPECT_EQ(current, c.head) << c.path;
    EXPECT_EQ(tail, c.tail) << c.path;
  }
}

namespace {

// One setting of a list under test: name, type and source value.
struct TListCaseSetting {
  std::string name;
  TPropType type;
  // A plain string, so every setting in the table has a value, even if it is an empty one.
  std::string value;
};

// "Name : Type[ list] = value" or "... = [a, b]" for each setting, in list order.
std::vector<std::string> Describe(const TSettings& settings) {
  std::vector<std::string> out;
  for (int i = 0; i < settings.Count(); ++i) {
    const TSetting& s = *settings.GetElems(i);
    std::string text = s.Name() + " : " + SettingTypeText(s) + " = ";
    if (s.IsList()) {
      text += "[";
      // The values follow the numbers of the settings they came from, not the places those had in
      // the list; a missing value is shown as a dash.
      for (size_t v = 0; v < s.ListValues().size(); ++v)
        text += (v ? ", " : "") + s.ListValues()[v].value_or("-");
      text += "]";
    } else {
      text += s.SourceValue().value_or("-");
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace

TEST(ListSettings, RunsOfNumberedSettingsBecomeOneListEach) {
  using enum TPropType;
  struct Case {
    const char* id;
    std::vector<TListCaseSetting> settings;
    std::vector<std::string> after;
  };
  // A run becomes a list when its numbers start at 1 without a gap, it has at least two members of
  // one type, and the shared prefix is not empty and not itself a setting. If one condition fails,
  // all members stay as they are: with File1, File2 and File4 not even the first two are joined.
  // Names are grouped regardless of letter case, and "File01" does not count as number 1.
  const Case cases[] = {
      {"a run",
       {{"File1", ptString, "a"}, {"File2", ptString, "b"}, {"File3", ptString, "c"}},
       {"File : String list = [a, b, c]"}},
      {"out of order, among others",
       {{"Max", ptInteger, "4"}, {"File2", ptString, "b"}, {"File1", ptString, "a"}},
       {"Max : Integer = 4", "File : String list = [a, b]"}},
      {"two runs",
       {{"A1", ptInteger, "1"},
        {"B1", ptBoolean, "0"},
        {"A2", ptInteger, "2"},
        {"B2", ptBoolean, "1"}},
       {"A : Integer list = [1, 2]", "B : Boolean list = [0, 1]"}},
      {"letter case",
       {{"file1", ptString, "a"}, {"FILE2", ptString, "b"}},
       {"file : String list = [a, b]"}},
      {"a gap",
       {{"File1", ptString, "a"}, {"File2", ptString, "b"}, {"File4", ptString, "d"}},
       {"File1 : String = a", "File2 : String = b", "File4 : String = d"}},
      {"two types",
       {{"Size1", ptInteger, "1"}, {"Size2", ptString, "x"}},
       {"Size1 : Integer = 1", "Size2 : String = x"}},
      {"the prefix is a setting",
       {{"File", ptString, ""}, {"File1", ptString, "a"}, {"File2", ptString, "b"}},
       {"File : String = ", "File1 : String = a", "File2 : String = b"}},
      {"one alone", {{"File1", ptString, "a"}}, {"File1 : String = a"}},
      {"no number one",
       {{"File2", ptString, "b"}, {"File3", ptString, "c"}},
       {"File2 : String = b", "File3 : String = c"}},
      {"leading zero is no number",
       {{"File01", ptString, "z"}, {"File1", ptString, "a"}, {"File2", ptString, "b"}},
       {"File01 : String = z", "File : String list = [a, b]"}},
      {"numbers alone",
       {{"1", ptString, "a"}, {"2", ptString, "b"}},
       {"1 : String = a", "2 : String = b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TSettings settings(nullptr);
    for (const TListCaseSetting& s : c.settings) {
      TSetting* setting = settings.New(s.name);
      setting->SetPropType(s.type);
      setting->SetSourceValue(s.value);
    }
    // Count() is read anew on every pass because joining a run shortens the list while the loop is
    // running. For A1, B1, A2, B2 the first pass leaves A, B1, B2, and the second turns the rest
    // into B.
    for (int i = 0; i < settings.Count(); ++i) MakeListSetting(settings, *settings.GetElems(i));
    EXPECT_EQ(Describe(settings), c.after);
  }
}

TEST(ListSettings, SplittingGivesTheNumberedSettingsBack) {
  TSettings settings(nullptr);
  settings.New("Max")->SetPropType(TPropType::ptInteger);
  TSetting* list = settings.New("File");
  // The three values turn the plain string setting into a list, without any numbered settings
  // having existed before.
  list->SetList({"a", "b", "c"});
  settings.New("Last");
  // Splitting returns the very node it was given. The numbered settings take the place of the
  // list, between Max and Last, so three entries become five.
  EXPECT_EQ(SplitListSetting(settings, *list), list);
  EXPECT_EQ(Describe(settings), (std::vector<std::string>{
                                    "Max : Integer = -", "File1 : String = a", "File2 : String = b",
                                    "File3 : String = c", "Last : String = -"}));
  // Index 2 is File2, so any member of a run can start the joining, not just number 1. A null
  // result would mean that no list was made.
  EXPECT_NE(MakeListSetting(settings, *settings.GetElems(2)), nullptr);
  EXPECT_EQ(Describe(settings)[1], "File : String list = [a, b, c]");
}

TEST(ListSettings, EveryGroupTypeOfTheStructure) {
  using enum TPropType;
  TScriptedReader reader({"",
                          {{"Size1", ptInteger}, {"Size2", ptInteger}},
                          {{"Recent", {{"File1", ptString}, {"File2", ptString}}, {}}}});
  reader.BuildStructure();
  // The result counts the lists made over all group types: Size in the root's type and File in the
  // one for Recent.
  EXPECT_EQ(MakeListSettings(reader), 2);
  // The source gives names and types but no values, so each list keeps two entries without a
  // value; the length still tells how many settings were joined.
  EXPECT_EQ(Describe(reader.FindType("TSettings")->Settings()),
            std::vector<std::string>{"Size : Integer list = [-, -]"});
  EXPECT_EQ(Describe(reader.FindType("TRecentSettings")->Settings()),
            std::vector<std::string>{"File : String list = [-, -]"});
}
