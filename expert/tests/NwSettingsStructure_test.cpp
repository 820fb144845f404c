// Structure model: names, node lists and their ownership, group types.
#include "NwSettingsStructure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace nw;

namespace {

// Records its own destruction by name.
class TTrackedSetting : public TSetting {
  NW_CLASS(TTrackedSetting, TSetting)
  TTrackedSetting(TSettNodes* owner, std::vector<std::string>* log, const std::string& name)
      : TSetting(owner), log_(log) {
    SetName(name);
  }
  ~TTrackedSetting() override { log_->push_back(Name()); }

 private:
  std::vector<std::string>* log_;
};

class TTrackedGroupType : public TGroupType {
  NW_CLASS(TTrackedGroupType, TGroupType)
  TTrackedGroupType(const std::string& name, bool* destroyed)
      : TGroupType(name), destroyed_(destroyed) {}
  ~TTrackedGroupType() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// Lets a test put nodes of its own making into a list.
class TTestNodes : public TSettNodes {
  NW_CLASS(TTestNodes, TSettNodes)
  using TSettNodes::Append;
  using TSettNodes::TSettNodes;
};

}  // namespace

TEST(SystemNameFrom, Table) {
  struct Case {
    const char* input;
    const char* expected;
  };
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
    EXPECT_EQ(SystemNameFrom(SystemNameFrom(c.input)), c.expected) << "not idempotent: " << c.input;
  }
}

TEST(GetTypeName, EveryEnumeratorInOrdinalOrder) {
  const char* names[] = {"Unknown", "Byte",  "Word",   "Integer",    "Cardinal", "Int64", "Double",
                         "Char",    "PChar", "String", "WideString", "Boolean",  "Enum"};
  static_assert(std::size(names) == PropTypeCount);
  for (int ordinal = 0; ordinal < PropTypeCount; ++ordinal)
    EXPECT_EQ(GetTypeName(static_cast<TPropType>(ordinal)), names[ordinal]) << ordinal;
  EXPECT_EQ(sizeof(TPropType), 1u);
}

TEST(Settings, NewAppendsStringSettingOwnedByTheList) {
  TGroupType type("TSettings");
  TSetting* a = type.Settings().New("A");
  TSetting* b = type.Settings().New("");
  EXPECT_EQ(a->PropType(), TPropType::ptString);
  EXPECT_EQ(a->Owner(), &type.Settings());
  EXPECT_EQ(type.Settings().Owner(), &type);
  EXPECT_EQ(type.Settings().Count(), 2);
  EXPECT_EQ(type.Settings().GetElems(0), a);
  EXPECT_EQ(type.Settings().GetElems(1), b);
  EXPECT_THROW(type.Settings().GetElems(2), EListError);
  EXPECT_THROW(type.Settings().GetElems(-1), EListError);
}

TEST(GroupLinks, NewKeepsNamePathAndTypeWithoutOwningIt) {
  bool targetDestroyed = false;
  auto target = std::make_unique<TTrackedGroupType>("TWindowSettings", &targetDestroyed);
  {
    TGroupType parent("TSettings");
    TGroupLink* link = parent.GroupLinks().New("MainWindow", "main window", target.get());
    EXPECT_EQ(link->Name(), "MainWindow");
    EXPECT_EQ(link->Path(), "main window");
    EXPECT_EQ(link->GroupType(), target.get());
    EXPECT_EQ(link->Owner(), &parent.GroupLinks());
    parent.GroupLinks().New("Second", "second", target.get());
  }
  EXPECT_FALSE(targetDestroyed);  // the parent's links are gone, the type they named is not
  target->Settings().New("Left");
  EXPECT_EQ(target->Settings().Count(), 1);
}

TEST(SettNodes, IndexOfSearchesFromTheEndAndMatchesExactly) {
  TGroupType type("T");
  TSettings& list = type.Settings();
  EXPECT_EQ(list.IndexOf("A"), -1);
  list.New("A");
  list.New("B");
  list.New("A");
  EXPECT_EQ(list.IndexOf("A"), 2);
  EXPECT_EQ(list.IndexOf("B"), 1);
  EXPECT_EQ(list.IndexOf("a"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
}

TEST(SettNodes, RemoveHandsTheNodeOverAndDestroyFreesTheRest) {
  std::vector<std::string> log;
  auto nodes = std::make_unique<TTestNodes>(nullptr);
  for (const char* name : {"a", "b", "c"})
    nodes->Append(std::make_unique<TTrackedSetting>(nodes.get(), &log, name));
  TSettNode* b = nodes->GetElems(1);

  EXPECT_EQ(nodes->Remove(b), 1);
  EXPECT_EQ(nodes->Count(), 2);
  EXPECT_EQ(nodes->GetElems(1)->Name(), "c");  // later nodes move up
  EXPECT_EQ(b->Name(), "b");                   // intact, not destroyed
  EXPECT_EQ(nodes->Remove(b), -1);             // no longer in the list: nothing changes
  EXPECT_EQ(nodes->Count(), 2);
  EXPECT_TRUE(log.empty());

  nodes.reset();
  EXPECT_EQ(log, std::vector<std::string>({"a", "c"}));
  delete b;  // the remover owns it
  EXPECT_EQ(log.back(), "b");
}

TEST(GroupType, SetNameAndOwnedLists) {
  TGroupType type("TSettings");
  EXPECT_EQ(type.GroupLinks().Owner(), &type);
  type.SetName("TOther");
  EXPECT_EQ(type.Name(), "TOther");
  type.GroupLinks().New("Self", "self", &type);  // a link may even name its own type
  EXPECT_EQ(type.GroupLinks().GetElems(0)->GroupType(), &type);
}

TEST(PascalText, IdentifiersReservedWordsAndLiterals) {
  struct IdentifierCase {
    const char* name;
    bool identifier;
    const char* written;  // as it stands where it is an identifier of its own
  };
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
