// Settings groups, property descriptors and the base storage, driven through an
// in-memory storage that records every call.
#include "nw/NwSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <variant>
#include <vector>

using namespace nw;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

// The ordinals are 0, 1 and 2, and a set holds one bit for each: Red with Blue is 1 + 4 = 5, Green
// alone is 2. The tests below rely on these numbers.
enum class TColor : uint8_t { Red, Green, Blue };
NW_ENUM(TColor, Red, Green, Blue)

// Keeps settings in a map keyed by group path and name, and logs each call: the
// positioning on a group ("Load path"), and every typed read and write ("ReadInt name").
class TMemoryStorage : public TSettingsStorage {
  NW_CLASS(TMemoryStorage, TSettingsStorage)
  NW_INTERFACES(TSettingsStorage, ISettingsStorageQuery, ISettingsStorageDelete,
                ISettingsStorageWrite, ISettingsStorageRead)
  using TValue = std::variant<int32_t, std::string, std::u16string, double, int64_t>;

  // The log is borrowed, not owned: the vector must outlive the storage. The tests declare it
  // first for that reason.
  explicit TMemoryStorage(std::vector<std::string>* log) : log_(log) {}

  // The position has to be set before the inherited Load runs, because that calls the typed reads
  // below, and they build their keys from the current path. In the other order the values would be
  // looked up under the previous group.
  void Load(TSettingsGroup* AGroup) override {
    Position("Load", AGroup);
    TSettingsStorage::Load(AGroup);
  }
  void Save(TSettingsGroup* AGroup) override {
    Position("Save", AGroup);
    TSettingsStorage::Save(AGroup);
  }
  int32_t ReadInt(const std::string& AName) override { return Read<int32_t>("ReadInt", AName); }
  std::string ReadString(const std::string& AName) override {
    return Read<std::string>("ReadString", AName);
  }
  std::u16string ReadWideString(const std::string& AName) override {
    return Read<std::u16string>("ReadWideString", AName);
  }
  double ReadFloat(const std::string& AName) override { return Read<double>("ReadFloat", AName); }
  int64_t ReadInt64(const std::string& AName) override { return Read<int64_t>("ReadInt64", AName); }
  void WriteInt(const std::string& AName, int32_t AValue) override {
    Write("WriteInt", AName, AValue);
  }
  void WriteString(const std::string& AName, const std::string& AValue) override {
    Write("WriteString", AName, AValue);
  }
  void WriteWideString(const std::string& AName, const std::u16string& AValue) override {
    Write("WriteWideString", AName, AValue);
  }
  void WriteFloat(const std::string& AName, double AValue) override {
    Write("WriteFloat", AName, AValue);
  }
  void WriteInt64(const std::string& AName, int64_t AValue) override {
    Write("WriteInt64", AName, AValue);
  }

  // The stored value of group path `path`, setting `name`.
  std::map<std::string, TValue> values;

 private:
  // Remembers the group's path for the reads and writes that follow and logs the visit. The group
  // is used at once, so it must not be null here.
  void Position(const char* what, TSettingsGroup* group) {
    path_ = group->GetGroupPath();
    log_->push_back(std::string(what) + " " + path_);
  }
  // Looks up "path/name", for example "Top\A/Width". A missing value comes back as zero or an
  // empty text, not as the property's current value. A value stored as another alternative of the
  // variant makes std::get throw, so a property must be read with the type it was written with.
  template <class T>
  T Read(const char* what, const std::string& name) {
    log_->push_back(std::string(what) + " " + name);
    auto it = values.find(path_ + "/" + name);
    return it == values.end() ? T{} : std::get<T>(it->second);
  }
  // Stores under the same key form that Read uses. The name is taken exactly as given, so "i32"
  // and "I32" are two different entries of the map.
  void Write(const char* what, const std::string& name, TValue value) {
    log_->push_back(std::string(what) + " " + name);
    values[path_ + "/" + name] = std::move(value);
  }

  std::vector<std::string>* log_;
  // Path of the group positioned on last. It stays set after Load or Save returns, which lets a
  // test call ReadValue or WriteValue for that group directly. Until the first positioning it is
  // empty, and keys then begin with the slash.
  std::string path_;
};

// A group that logs its hooks and its destruction; it publishes nothing.
class TLoggedGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(TLoggedGroup, TSettingsGroup)
  TLoggedGroup(std::vector<std::string>* log, std::string name, TSettingsGroup* parent)
      : TSettingsGroup(std::move(name), parent), log_(log) {}
  // The name can still be read here because the base class part is destroyed after this body. The
  // log must still be alive at this point.
  ~TLoggedGroup() override { log_->push_back("~" + GetName()); }

  void Loading(const IPtr<ISettingsStorage>&) override { Log("Loading"); }
  void Loaded(const IPtr<ISettingsStorage>&) override { Log("Loaded"); }
  void Saving(const IPtr<ISettingsStorage>&) override { Log("Saving"); }
  void Saved(const IPtr<ISettingsStorage>&) override { Log("Saved"); }

 private:
  void Log(const char* hook) { log_->push_back(std::string(hook) + " " + GetName()); }
  std::vector<std::string>* log_;
};

// A logged group with one integer.
class TWidthGroup : public TLoggedGroup {
  NW_SETTINGS_GROUP(TWidthGroup, TLoggedGroup)
  using TLoggedGroup::TLoggedGroup;
  int32_t Width = 0;
  static void Publish(TPublisher<TWidthGroup>& p) { p.Field("Width", &TWidthGroup::Width); }
};

// Adds no properties of its own (it inherits Width).
class TPlainGroup : public TWidthGroup {
  NW_SETTINGS_GROUP(TPlainGroup, TWidthGroup)
  using TWidthGroup::TWidthGroup;
};

// A descriptor list made by hand: publishing a type that no storage can hold does not
// compile, so only a list built without TPublisher can carry such a property.
template <class Group>
const TPropList& WithOddProps(std::initializer_list<std::pair<const char*, TTypeKind>> odd) {
  // The static list belongs to one instantiation, so it is built once per Group from the arguments
  // of the first call. A later call for the same Group with other properties would get the first
  // list back. Each caller here therefore passes a base class of its own.
  static const TPropList list = [odd] {
    // Works on a copy, so the group's own class list does not gain the extra properties.
    TPropList made = Group::ClassPropList();
    for (auto [name, kind] : odd) made.Publish(std::make_shared<TPropInfo>(name, kind));
    return made;
  }();
  return list;
}

// An event property (by hand) between two integers.
class TEventBase : public TWidthGroup {
  NW_SETTINGS_GROUP(TEventBase, TWidthGroup)
  using TWidthGroup::TWidthGroup;
};
class TEventGroup : public TEventBase {
  NW_CLASS(TEventGroup, TEventBase)
  using TEventBase::TEventBase;
  int32_t After = 0;
  // The resulting order is Width, OnChange, After. OnChange stands between two storable integers
  // so that a walk can be seen to handle Width, stop at OnChange and never reach After.
  const TPropList& GetPropList() const override {
    static const TPropList list = [] {
      TPropList made = WithOddProps<TEventBase>({{"OnChange", TTypeKind::tkMethod}});
      // A pointer to the member serves as both getter and setter of the descriptor, hence the type
      // given twice and the argument passed twice.
      auto field = &TEventGroup::After;
      made.Publish(std::make_shared<
                   detail::TPropInfoOf<TEventGroup, int32_t, decltype(field), decltype(field)>>(
          "After", field, field));
      return made;
    }();
    return list;
  }
};

// One property of every storable kind.
class TAllKinds : public TSettingsGroup {
  NW_SETTINGS_GROUP(TAllKinds, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int8_t I8 = 0;
  uint8_t U8 = 0;
  int16_t I16 = 0;
  uint16_t U16 = 0;
  int32_t I32 = 0;
  uint32_t U32 = 0;
  char Ch = 0;
  char16_t WCh = 0;
  bool Flag = false;
  TColor Color = TColor::Red;
  TSet<TColor> Colors;
  float Single = 0;
  double Dbl = 0;
  long double Ext = 0;
  // Holds at most five characters; a longer text is cut, so "abcdefgh" is kept as "abcde".
  TShortString<5> Short;
  std::string Long;
  std::u16string Wide;
  int64_t Big = 0;

  // The order here is part of what the tests check: the table of kinds is compared by index, and
  // the log of a Save must list the writes in this sequence. A new property needs an entry in both
  // places.
  static void Publish(TPublisher<TAllKinds>& p) {
    p.Field("I8", &TAllKinds::I8).Field("U8", &TAllKinds::U8);
    p.Field("I16", &TAllKinds::I16).Field("U16", &TAllKinds::U16);
    p.Field("I32", &TAllKinds::I32).Field("U32", &TAllKinds::U32);
    p.Field("Ch", &TAllKinds::Ch).Field("WCh", &TAllKinds::WCh);
    p.Field("Flag", &TAllKinds::Flag).Field("Color", &TAllKinds::Color);
    p.Field("Colors", &TAllKinds::Colors);
    p.Field("Single", &TAllKinds::Single).Field("Dbl", &TAllKinds::Dbl);
    p.Field("Ext", &TAllKinds::Ext);
    p.Field("Short", &TAllKinds::Short).Field("Long", &TAllKinds::Long);
    p.Field("Wide", &TAllKinds::Wide).Field("Big", &TAllKinds::Big);
  }
};

// Has no NW_ENUM line, so its identifiers are unknown to the library and its kind comes out as
// tkUnknown.
enum class TUnregistered : int { A };
struct TPoint {
  int X = 0, Y = 0;
};

// An object reference, and (by hand) one property of every kind a storage cannot hold.
class TOddBase : public TSettingsGroup {
  NW_SETTINGS_GROUP(TOddBase, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  TObject* Obj = nullptr;
  static void Publish(TPublisher<TOddBase>& p) { p.Field("Obj", &TOddBase::Obj); }
};
class TOddKinds : public TOddBase {
  NW_CLASS(TOddKinds, TOddBase)
  using TOddBase::TOddBase;
  // The list starts with the inherited Obj, followed by the six unsupported kinds in this order.
  // Save relies on it: Obj is passed over and Event is the first property to raise.
  const TPropList& GetPropList() const override {
    return WithOddProps<TOddBase>({{"Event", TTypeKind::tkMethod},
                                   {"Var", TTypeKind::tkVariant},
                                   {"Arr", TTypeKind::tkArray},
                                   {"Rec", TTypeKind::tkRecord},
                                   {"Intf", TTypeKind::tkInterface},
                                   {"Unreg", TTypeKind::tkUnknown}});
  }
};

// Ancestor order and redeclaration: Base publishes A, B, C; Derived publishes D, then B
// again through a getter/setter pair.
class TBaseProps : public TSettingsGroup {
  NW_SETTINGS_GROUP(TBaseProps, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  int32_t A = 0, B = 0, C = 0;
  static void Publish(TPublisher<TBaseProps>& p) {
    p.Field("A", &TBaseProps::A).Field("B", &TBaseProps::B).Field("C", &TBaseProps::C);
  }
};
class TDerivedProps : public TBaseProps {
  NW_SETTINGS_GROUP(TDerivedProps, TBaseProps)
  using TBaseProps::TBaseProps;
  int32_t D = 0;
  // The pair works on twice the stored field: B = 21 reads as 42, and setting 10 stores 5. That
  // makes it visible whether an access went through the getter and setter or straight to the
  // field. An odd number loses its half, so setting 5 stores 2 and reads back as 4.
  int32_t GetDoubleB() const { return B * 2; }
  void SetDoubleB(int32_t value) { B = value / 2; }
  static void Publish(TPublisher<TDerivedProps>& p) {
    p.Field("D", &TDerivedProps::D);
    // The lower-case name matches the inherited B without regard to case, so this replaces that
    // entry in place instead of adding a fifth property, and the list shows the new spelling.
    p.Property("b", &TDerivedProps::GetDoubleB, &TDerivedProps::SetDoubleB);
  }
};

std::vector<std::string> Names(const TPropList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i].Name());
  return names;
}

std::vector<std::string> SubGroupNames(const TSettingsGroup& group) {
  std::vector<std::string> names;
  for (int i = 0; i < group.GetSubGroupCount(); ++i)
    names.push_back(group.GetSubGroups(i)->GetName());
  return names;
}

// Runs `action` and returns the ESettings message it raised ("" when none).
template <class F>
std::string SettingsError(F&& action) {
  // Exceptions of other types are not caught and reach the test framework, so a wrong kind of
  // error cannot pass for a message. An empty result means that nothing was raised.
  try {
    action();
  } catch (const ESettings& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

// --- SameText ---------------------------------------------------------------------------

TEST(SameText, ComparesAsciiLettersWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The pairs "[" with "{" and "@" with "`" differ by 0x20, just as a capital differs from its
  // small letter. A comparison that merely ignored that bit would take them for equal. The
  // two-byte texts are an accented small letter and its capital in UTF-8, which stay different
  // because only ASCII letters are folded.
  const Case cases[] = {
      {"", "", true},
      {"Window", "window", true},
      {"WINDOW", "window", true},
      {"Window", "Windows", false},
      {"a1_[", "A1_[", true},
      {"[", "{", false},
      {"\xC3\xA9", "\xC3\x89", false},
      {"\xC3\xA9", "\xC3\xA9", true},
      {"@", "`", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// --- group tree -------------------------------------------------------------------------

TEST(SettingsGroup, SubGroupsKeepTheOrderOfAdding) {
  TSettingsGroup top("Top", nullptr);
  EXPECT_EQ(top.GetSubGroupCount(), 0);
  // Index 0 is already out of range while the list is empty. Later the same error is expected at
  // the count and at -1.
  EXPECT_THROW(top.GetSubGroups(0), EListError);
  // The constructors add the groups to the parent, in order of construction. Top is declared first
  // and so outlives its sub-groups.
  TSettingsGroup a("A", &top), b("B", &top), c("C", &top);
  EXPECT_THAT(SubGroupNames(top), ElementsAre("A", "B", "C"));
  EXPECT_EQ(a.GetParent(), &top);
  EXPECT_THROW(top.GetSubGroups(3), EListError);
  EXPECT_THROW(top.GetSubGroups(-1), EListError);

  // Neither call may add a second entry or move A to the end of the list.
  top.AddSubGroup(&a);  // already there
  a.SetParent(&top);    // current parent
  EXPECT_THAT(SubGroupNames(top), ElementsAre("A", "B", "C"));
}

TEST(SettingsGroup, MovesBetweenParents) {
  TSettingsGroup p("P", nullptr), q("Q", nullptr);
  TSettingsGroup x("X", &p), y("Y", &p), z("Z", &q);

  // A group is in one list at a time: taking a new parent removes it from the old one, and the
  // order of those left behind is kept.
  x.SetParent(&q);  // to the end of Q's list
  EXPECT_THAT(SubGroupNames(p), ElementsAre("Y"));
  EXPECT_THAT(SubGroupNames(q), ElementsAre("Z", "X"));
  EXPECT_EQ(x.GetParent(), &q);

  p.AddSubGroup(&z);  // AddSubGroup moves as well
  EXPECT_THAT(SubGroupNames(p), ElementsAre("Y", "Z"));
  EXPECT_THAT(SubGroupNames(q), ElementsAre("X"));
  EXPECT_EQ(z.GetParent(), &p);

  // A null parent detaches the group and turns it into the top of its own tree.
  y.SetParent(nullptr);
  EXPECT_THAT(SubGroupNames(p), ElementsAre("Z"));
  EXPECT_EQ(y.GetParent(), nullptr);
}

TEST(SettingsGroup, RemoveSubGroupKeepsTheParent) {
  TSettingsGroup top("Settings", nullptr);
  TSettingsGroup window("Window", &top);
  // Removal takes the group out of the list, so a walk from the top no longer reaches it, but the
  // link upwards stays. The path is built from that link and therefore still begins with Settings.
  top.RemoveSubGroup(&window);
  top.RemoveSubGroup(&window);  // absent: nothing
  EXPECT_EQ(top.GetSubGroupCount(), 0);
  EXPECT_EQ(window.GetParent(), &top);
  EXPECT_EQ(window.GetGroupPath(), "Settings\\Window");
}

TEST(SettingsGroup, GroupPaths) {
  struct Case {
    const char* id;
    std::vector<std::string> names;  // top first
    const char* path;
  };
  // Names are joined with a backslash and nothing is escaped or left out: an empty name still gets
  // its separator, and a name containing a backslash looks like two levels. Different trees can
  // thus have equal paths.
  const Case cases[] = {
      {"top", {"Settings"}, "Settings"},
      {"two levels", {"Settings", "Window"}, "Settings\\Window"},
      {"three levels", {"Settings", "Window", "Pos"}, "Settings\\Window\\Pos"},
      {"empty top", {""}, ""},
      {"empty sub-group", {"Settings", ""}, "Settings\\"},
      {"under empty top", {"", "Window"}, "\\Window"},
      {"backslash kept", {"a\\b", "c"}, "a\\b\\c"},
  };
  for (const Case& c : cases) {
    // The groups are held by pointer because each one keeps the address of its parent; growing the
    // vector moves the pointers and leaves the groups where they are.
    std::vector<std::unique_ptr<TSettingsGroup>> chain;
    for (const std::string& name : c.names)
      chain.push_back(
          std::make_unique<TSettingsGroup>(name, chain.empty() ? nullptr : chain.back().get()));
    EXPECT_EQ(chain.back()->GetGroupPath(), c.path) << c.id;
    while (!chain.empty()) chain.pop_back();  // deepest first
  }
}

TEST(SettingsGroup, SubGroupByNameIgnoresAsciiCaseOnly) {
  TSettingsGroup top("Top", nullptr);
  EXPECT_EQ(top.SubGroupByName("window"), nullptr);  // no list yet
  // The order matters. Windows comes first to show that a longer name starting with the searched
  // text is no match, and WINDOW comes last to show that the earlier of two equal names wins.
  TSettingsGroup windows("Windows", &top), window("Window", &top), second("WINDOW", &top);
  TSettingsGroup accented("\xC3\xA9t\xC3\xA9", &top);
  EXPECT_EQ(top.SubGroupByName("window"), &window);  // first match in list order
  EXPECT_EQ(top.SubGroupByName("windows"), &windows);
  EXPECT_EQ(top.SubGroupByName("wind"), nullptr);
  EXPECT_EQ(top.SubGroupByName("\xC3\xA9t\xC3\xA9"), &accented);
  EXPECT_EQ(top.SubGroupByName("\xC3\x89T\xC3\x89"), nullptr);
}

TEST(SettingsGroup, ClearSubGroupsDestroysDirectSubGroupsOnly) {
  std::vector<std::string> log;
  TSettingsGroup top("Top", nullptr);
  // Created with new and never deleted here, because ClearSubGroups destroys the groups in the
  // list. A group living on the stack must not be in the list at that call.
  new TLoggedGroup(&log, "A", &top);
  auto* b = new TLoggedGroup(&log, "B", &top);
  new TLoggedGroup(&log, "C", &top);
  // This one is on the stack, so destroying it along with B would destroy it twice. It is detached
  // instead, and logs its own end after the checks, when the test returns.
  TLoggedGroup grandChild(&log, "B1", b);
  top.ClearSubGroups();
  EXPECT_THAT(log, ElementsAre("~A", "~B", "~C"));
  EXPECT_EQ(top.GetSubGroupCount(), 0);
  EXPECT_EQ(grandChild.GetParent(), nullptr);  // B detached it
  top.ClearSubGroups();                        // nothing left
}

TEST(SettingsGroup, DestroyingAGroupTakesItOutOfItsParent) {
  TSettingsGroup top("Top", nullptr);
  TSettingsGroup a("A", &top);
  {
    TSettingsGroup b("B", &top);
    EXPECT_EQ(top.GetSubGroupCount(), 2);
  }
  EXPECT_THAT(SubGroupNames(top), ElementsAre("A"));
}

TEST(SettingsGroup, DestroyedParentLeavesNoDanglingParent) {
  auto top = std::make_unique<TSettingsGroup>("Top", nullptr);
  TSettingsGroup listed("Listed", top.get());
  TSettingsGroup removed("Removed", top.get());
  // Now the group is absent from the list but still points to Top. The destructor of Top has to
  // clear that pointer too, which a pass over its list alone would not do.
  top->RemoveSubGroup(&removed);
  top.reset();
  EXPECT_EQ(listed.GetParent(), nullptr);
  EXPECT_EQ(removed.GetParent(), nullptr);
  EXPECT_EQ(listed.GetGroupPath(), "Listed");
  TSettingsGroup other("Other", nullptr);
  // Changing the parent normally involves the old parent's list. With a stale pointer this call
  // would reach into freed memory.
  removed.SetParent(&other);  // must not touch the destroyed group
  EXPECT_THAT(SubGroupNames(other), ElementsAre("Removed"));
}

TEST(SettingsGroup, CyclesAreRefusedAndChangeNothing) {
  TSettingsGroup top("Top", nullptr);
  TSettingsGroup a("A", &top);
  TSettingsGroup a1("A1", &a);

  struct Case {
    const char* id;
    std::function<void()> action;
  };
  // The tree is Top, A, A1. Two cases join a group to itself and two put Top below its own
  // descendant, each through SetParent and through AddSubGroup.
  const Case cases[] = {
      {"own parent", [&] { a.SetParent(&a); }},
      {"parent below", [&] { top.SetParent(&a1); }},
      {"add itself", [&] { a.AddSubGroup(&a); }},
      {"add an ancestor", [&] { a1.AddSubGroup(&top); }},
  };
  // The cases share one tree, which works because a refused call must leave it as it was. The
  // checks after each case confirm that for links and lists alike.
  for (const Case& c : cases) {
    EXPECT_THAT(SettingsError(c.action), ::testing::HasSubstr("cannot become a sub-group of"))
        << c.id;
    EXPECT_EQ(top.GetParent(), nullptr) << c.id;
    EXPECT_EQ(a.GetParent(), &top) << c.id;
    EXPECT_THAT(SubGroupNames(top), ElementsAre("A")) << c.id;
    EXPECT_THAT(SubGroupNames(a), ElementsAre("A1")) << c.id;
    EXPECT_EQ(a1.GetSubGroupCount(), 0) << c.id;
  }
  EXPECT_EQ(SettingsError([&] { top.SetParent(&a1); }),
            "Settings group Top cannot become a sub-group of Top\\A\\A1, which is the group "
            "itself or lies below it");
}

// --- property descriptors ---------------------------------------------------------------

TEST(PropList, AncestorsFirstAndRedeclarationKeepsItsPlace) {
  EXPECT_EQ(TSettingsGroup::ClassPropList().Count(), 0);
  EXPECT_THAT(Names(TBaseProps::ClassPropList()), ElementsAre("A", "B", "C"));
  // Inherited properties come before D although Derived publishes D first. The redeclared B keeps
  // index 1 and is listed with its new spelling.
  EXPECT_THAT(Names(TDerivedProps::ClassPropList()), ElementsAre("A", "b", "C", "D"));
  EXPECT_THAT(Names(TPlainGroup::ClassPropList()), ElementsAre("Width"));
  EXPECT_EQ(&TDerivedProps::ClassPropList(), &TDerivedProps::ClassPropList());  // built once

  TDerivedProps group("G", nullptr);
  group.B = 21;
  // Through a base reference the call shows that the virtual GetPropList returns the list of the
  // object's real class.
  const TSettingsGroup& asGroup = group;
  EXPECT_EQ(&asGroup.GetPropList(), &TDerivedProps::ClassPropList());
  EXPECT_EQ(asGroup.GetPropList().Find("B")->GetOrd(group), 42);  // through the getter
  // The setter halves the value, so 10 must arrive in the field as 5.
  asGroup.GetPropList().Find("B")->SetOrd(group, 10);
  EXPECT_EQ(group.B, 5);
  // The ancestor's own list is untouched by the redeclaration.
  EXPECT_EQ(TBaseProps::ClassPropList().Find("b")->GetOrd(group), 5);
}

// A class of many settings: its name index grows several times while they are published.
class TManyProps : public TSettingsGroup {
  NW_SETTINGS_GROUP(TManyProps, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  std::array<int32_t, 40> Values{};
  static void Publish(TPublisher<TManyProps>& p) {
    // The lambdas capture the index by value, since they are kept in the descriptors and run long
    // after this loop has ended.
    for (size_t i = 0; i < 40; ++i)
      p.Property(
          "Value" + std::to_string(i), [i](const TManyProps& g) { return g.Values[i]; },
          [i](TManyProps& g, int32_t v) { g.Values[i] = v; });
  }
};

TEST(PropList, EveryNameOfALongListIsFoundAndNoOther) {
  const TPropList& props = TManyProps::ClassPropList();
  ASSERT_EQ(props.Count(), 40);
  // Searching in capitals checks the index and the case folding together, and the position found
  // must equal the order of publishing.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(props.IndexOf("VALUE" + std::to_string(i)), i) << i;
  // Near misses: one past the last number, the bare prefix, an empty name, and a number with a
  // leading zero that equals 1 in value but not as text.
  for (const char* name : {"Value40", "Value", "", "Value01"})
    EXPECT_EQ(props.Find(name), nullptr) << name;
  EXPECT_EQ(TSettingsGroup::ClassPropList().Find("Value0"), nullptr);
}

TEST(PropList, FindIgnoresAsciiCase) {
  const TPropList& props = TAllKinds::ClassPropList();
  for (const char* name : {"Long", "long", "LONG", "lOnG"}) {
    ASSERT_NE(props.Find(name), nullptr) << name;
    EXPECT_EQ(props.Find(name)->Name(), "Long");
  }
  EXPECT_EQ(props.Find("Lon"), nullptr);
  EXPECT_EQ(props.Find(""), nullptr);
}

TEST(PropList, KindsAndTypeDetailsComeFromTheCppType) {
  using K = TTypeKind;
  // The defaults let a row leave out details that do not apply to its kind. The order type is
  // compared for integers and the float type for floats, so the filler values in other rows are
  // never checked.
  struct Case {
    const char* name;
    TTypeKind kind;
    TOrdType ord = TOrdType::otSLong;
    TFloatType fl = TFloatType::ftDouble;
    int maxLength = 0;
    int enumCount = -1;  // -1: no enumeration
  };
  const Case cases[] = {
      {"I8", K::tkInteger, TOrdType::otSByte},
      {"U8", K::tkInteger, TOrdType::otUByte},
      {"I16", K::tkInteger, TOrdType::otSWord},
      {"U16", K::tkInteger, TOrdType::otUWord},
      {"I32", K::tkInteger, TOrdType::otSLong},
      {"U32", K::tkInteger, TOrdType::otULong},
      {"Ch", K::tkChar},
      {"WCh", K::tkWChar},
      {"Flag", K::tkEnumeration, TOrdType::otSLong, TFloatType::ftDouble, 0, 2},
      {"Color", K::tkEnumeration, TOrdType::otSLong, TFloatType::ftDouble, 0, 3},
      {"Colors", K::tkSet, TOrdType::otSLong, TFloatType::ftDouble, 0, 3},
      {"Single", K::tkFloat, TOrdType::otSLong, TFloatType::ftSingle},
      {"Dbl", K::tkFloat, TOrdType::otSLong, TFloatType::ftDouble},
      {"Ext", K::tkFloat, TOrdType::otSLong, TFloatType::ftExtended},
      {"Short", K::tkString, TOrdType::otSLong, TFloatType::ftDouble, 5},
      {"Long", K::tkLString},
      {"Wide", K::tkWString},
      {"Big", K::tkInt64},
  };
  const TPropList& props = TAllKinds::ClassPropList();
  // Stops the test on a mismatch, because the loop below runs to the property count and indexes
  // the table with it.
  ASSERT_EQ(props.Count(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < props.Count(); ++i) {
    const Case& c = cases[i];
    const TPropInfo& p = props[i];
    EXPECT_EQ(p.Name(), c.name);
    EXPECT_EQ(p.Kind(), c.kind) << c.name;
    if (c.kind == K::tkInteger) {
      EXPECT_EQ(p.OrdType(), c.ord) << c.name;
    }
    if (c.kind == K::tkFloat) {
      EXPECT_EQ(p.FloatType(), c.fl) << c.name;
    }
    EXPECT_EQ(p.MaxLength(), c.maxLength) << c.name;
    // A bool counts two identifiers, and a set reports the enumeration of its elements, hence 3
    // for Colors.
    EXPECT_EQ(p.EnumType() ? p.EnumType()->Count() : -1, c.enumCount) << c.name;
  }
  EXPECT_EQ(props.Find("Flag")->EnumType()->GetEnumName(1), "True");
  EXPECT_EQ(props.Find("Colors")->EnumType()->GetEnumName(2), "Blue");

  // The kinds of the types that cannot be published (Publish refuses them at compile time).
  static_assert(detail::KindOf<TObject*>() == K::tkClass);
  static_assert(detail::KindOf<TNotifyEvent>() == K::tkMethod);
  static_assert(detail::KindOf<TVariant>() == K::tkVariant);
  static_assert(detail::KindOf<std::array<int32_t, 3>>() == K::tkArray);
  // The element type decides: a vector of 32-bit integers is a storable list, while a vector of
  // unsigned 64-bit integers is an array that cannot be published, as uint64_t itself has no known
  // kind.
  static_assert(detail::KindOf<std::vector<uint64_t>>() == K::tkArray);
  static_assert(detail::KindOf<std::vector<int32_t>>() == K::tkList);
  static_assert(detail::KindOf<TPoint>() == K::tkRecord);
  static_assert(detail::KindOf<IPtr<IInterface>>() == K::tkInterface);
  static_assert(detail::KindOf<TUnregistered>() == K::tkUnknown);
  static_assert(detail::KindOf<uint64_t>() == K::tkUnknown);
}

// SetOrd keeps the low bits that fit the field, and GetOrd widens them by the field's own sign.
// For I8, 0x17F loses its upper bits, leaving 0x7F = 127, and 0x80 reads back as -128. U8 turns -1
// into 255. U32 uses the whole 32 bits, so 4294967295 travels as -1.
TEST(PropList, OrdinalsWidenOnGetAndKeepTheLowBitsOnSet) {
  struct Case {
    const char* name;
    int32_t set;     // value given to SetOrd
    int32_t stored;  // what GetOrd gives back
  };
  // Ch reads back 0xE9 as a positive number whatever the sign of char on the platform. Flag is cut
  // to one byte first and then counts as true when not zero: 0x100 gives 0 and 2 gives 1. Color
  // keeps 7 though no identifier has that ordinal, and Colors keeps eight bits.
  const Case cases[] = {
      {"I8", -1, -1},           {"I8", 0x17F, 127},
      {"I8", 0x80, -128},       {"U8", 255, 255},
      {"U8", -1, 255},          {"U8", 0x1FF, 255},
      {"I16", 0x18000, -32768}, {"U16", -1, 65535},
      {"U16", 0x12345, 0x2345}, {"I32", INT32_MIN, INT32_MIN},
      {"U32", -1, -1},          {"Ch", 65, 65},
      {"Ch", 0xE9, 0xE9},       {"Ch", 0x141, 0x41},
      {"WCh", 0xFFFF, 0xFFFF},  {"WCh", 0x10041, 0x41},
      {"Flag", 1, 1},           {"Flag", 0x100, 0},
      {"Flag", 2, 1},           {"Color", 2, 2},
      {"Color", 7, 7},          {"Color", 0x102, 2},
      {"Colors", 5, 5},         {"Colors", 0x1FF, 0xFF},
  };
  TAllKinds g("G", nullptr);
  const TPropList& props = TAllKinds::ClassPropList();
  for (const Case& c : cases) {
    props.Find(c.name)->SetOrd(g, c.set);
    EXPECT_EQ(props.Find(c.name)->GetOrd(g), c.stored) << c.name << " " << c.set;
  }
  // Relies on the last U32 and Colors rows of the table, since the cases write to one shared
  // group: -1 fills every bit, and 0xFF includes bit 2 for Blue.
  EXPECT_EQ(g.U32, 0xFFFFFFFFu);
  EXPECT_TRUE(g.Colors.Contains(TColor::Blue));
}

TEST(PropList, FloatsStringsAndInt64) {
  TAllKinds g("G", nullptr);
  const TPropList& props = TAllKinds::ClassPropList();
  props.Find("Single")->SetFloat(g, 0.1);
  EXPECT_EQ(g.Single, 0.1f);
  // The value was rounded to float when it was set, so it comes back as the double nearest to that
  // float, which differs from 0.1.
  EXPECT_EQ(props.Find("Single")->GetFloat(g), double(0.1f));
  props.Find("Ext")->SetFloat(g, 2.5);
  EXPECT_EQ(g.Ext, 2.5L);
  props.Find("Short")->SetString(g, "abcdefgh");
  // The text is cut to the five characters the type can hold, without an error.
  EXPECT_EQ(g.Short.str(), "abcde");
  EXPECT_EQ(props.Find("Short")->GetString(g), "abcde");
  props.Find("Wide")->SetWideString(g, u"\u00E9t\u00E9");
  EXPECT_EQ(props.Find("Wide")->GetWideString(g), u"\u00E9t\u00E9");
  props.Find("Big")->SetInt64(g, INT64_MIN);
  EXPECT_EQ(props.Find("Big")->GetInt64(g), INT64_MIN);
  // The accessors of another kind are refused.
  EXPECT_EQ(SettingsError([&] { props.Find("Long")->GetOrd(g); }), "Unrecognised type");
}

TEST(Enumerations, NamesAndSetText) {
  const TEnumInfo& colors = EnumInfoOf<TColor>();
  EXPECT_EQ(EnumCount<TColor>(), 3);
  EXPECT_EQ(colors.GetEnumName(1), "Green");
  // With three identifiers the valid ordinals are 0 to 2. Outside that range the name is empty; in
  // the other direction an unknown or empty name gives -1.
  EXPECT_EQ(colors.GetEnumName(3), "");
  EXPECT_EQ(colors.GetEnumName(-1), "");
  EXPECT_EQ(colors.GetEnumValue("BLUE"), 2);
  EXPECT_EQ(colors.GetEnumValue(""), -1);
  EXPECT_EQ(colors.GetEnumValue("Purple"), -1);
  EXPECT_EQ(BooleanEnumInfo().GetEnumValue("true"), 1);

  EXPECT_EQ(SetToString(colors, 0), "");
  EXPECT_EQ(SetToString(colors, 5), "Red,Blue");
  // The mask 0x87 has bits 0, 1, 2 and 7 set. Bits without an identifier are dropped from the
  // text, so converting it back would give 7.
  EXPECT_EQ(SetToString(colors, 7 | 0x80), "Red,Green,Blue");  // bit 7 has no identifier

  struct Case {
    const char* text;
    int32_t mask;  // -1: raises
  };
  // Brackets are optional, and commas and blanks both separate, so three spellings give 1 + 4 = 5.
  // A repeated name sets the same bit again. A semicolon is no separator, which makes "Red;Blue" a
  // single unknown element.
  const Case cases[] = {
      {"Red,Blue", 5},  {"[Red, Blue]", 5}, {"red blue", 5},
      {"", 0},          {"[]", 0},          {"  [ Green ]", 2},
      {"Blue,Blue", 4}, {"Red;Blue", -1},   {"Red,Purple", -1},
  };
  for (const Case& c : cases) {
    // The error quotes the whole text, not the one element that was not recognised: for
    // "Red,Purple" the message ends in "Red,Purple".
    if (c.mask < 0)
      EXPECT_EQ(SettingsError([&] { StringToSet(colors, c.text); }),
                std::string("Invalid property element ") + c.text);
    else
      EXPECT_EQ(StringToSet(colors, c.text), c.mask) << c.text;
  }
}

// --- base storage -----------------------------------------------------------------------

TEST(SettingsStorage, BaseOperationsRaiseWithTheClassName) {
  // Held through a reference from the start, as a storage has to be while it loads or saves; the
  // walks at the end of this test depend on it.
  IPtr<TSettingsStorage> storage(new TSettingsStorage);
  TStringList list;
  struct Case {
    const char* message;
    std::function<void()> call;
  };
  TSettingsStorage& s = *storage;
  const Case cases[] = {
      {"Reading Integer", [&] { s.ReadInt("X"); }},
      {"Reading String", [&] { s.ReadString("X"); }},
      {"Reading Wide String", [&] { s.ReadWideString("X"); }},
      {"Reading Float", [&] { s.ReadFloat("X"); }},
      {"Reading Int64", [&] { s.ReadInt64("X"); }},
      {"Writing Integer", [&] { s.WriteInt("X", 1); }},
      {"Writing String", [&] { s.WriteString("X", "a"); }},
      {"Writing Wide String", [&] { s.WriteWideString("X", u"a"); }},
      {"Writing Float", [&] { s.WriteFloat("X", 1); }},
      {"Writing Int64", [&] { s.WriteInt64("X", 1); }},
      {"Deleting settings", [&] { s.DeleteSetting("X"); }},
      {"Querying settings names", [&] { s.GetSettingNames(list); }},
      {"Querying group names", [&] { s.GetGroupNames(list); }},
  };
  // The base class implements no medium, so each typed operation raises. The message carries the
  // name of the storage's class, which helps when a derived storage has left one out.
  for (const Case& c : cases)
    EXPECT_EQ(SettingsError(c.call),
              std::string(c.message) + " is not supported in TSettingsStorage");

  EXPECT_EQ(SettingsError([&] { s.DeleteAll(nullptr); }),
            "TSettingsStorage cannot delete a null settings group object");
  TSettingsGroup group("G", nullptr);
  // Deleting the settings of a group that exists raises nothing here, unlike the single
  // DeleteSetting above.
  EXPECT_EQ(SettingsError([&] { s.DeleteAll(&group); }), "");
  // A group without properties loads and saves without touching the medium.
  s.LoadAll(&group);
  s.SaveAll(&group);
}

TEST(SettingsStorage, AnswersItsInterfacesAndReachesOverrides) {
  std::vector<std::string> log;
  IPtr<ISettingsStorage> base(new TSettingsStorage);
  IPtr<ISettingsStorage> memory(new TMemoryStorage(&log));
  IPtr<ISettingsStorageRead> read;
  IPtr<ISettingsStorageWrite> write;
  IPtr<ISettingsStorageDelete> del;
  IPtr<ISettingsStorageQuery> query;
  // The base class has these methods but does not answer for the interfaces. Supports tells
  // callers whether a storage offers an operation, so they need not try it and catch the error.
  // TMemoryStorage answers because it names the interfaces in its own declaration.
  EXPECT_FALSE(Supports(base, read));
  EXPECT_FALSE(Supports(base, write));
  EXPECT_FALSE(Supports(base, del));
  EXPECT_FALSE(Supports(base, query));
  ASSERT_TRUE(Supports(memory, read));
  ASSERT_TRUE(Supports(memory, write));
  ASSERT_TRUE(Supports(memory, del));
  ASSERT_TRUE(Supports(memory, query));
  // No group has been positioned on yet, so the value goes under an empty path; the read on the
  // next line uses the same path and finds it.
  write->WriteInt("A", 7);
  EXPECT_EQ(read->ReadInt("A"), 7);
  // Answering an interface does not mean that the operation works. TMemoryStorage inherits the
  // raising version, which reports the name of the actual class and not that of the base.
  EXPECT_EQ(SettingsError([&] { del->DeleteSetting("A"); }),
            "Deleting settings is not supported in TMemoryStorage");
  TStringList list;
  EXPECT_EQ(SettingsError([&] { query->GetGroupNames(list); }),
            "Querying group names is not supported in TMemoryStorage");
}

TEST(SettingsStorage, LoadAllAndSaveAllWalkDepthFirst) {
  std::vector<std::string> log;
  TWidthGroup top(&log, "Top", nullptr);
  TWidthGroup a(&log, "A", &top);
  TWidthGroup a1(&log, "A1", &a);
  TWidthGroup b(&log, "B", &top);
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));

  // A group is finished, from positioning to its Loaded hook, before its first sub-group starts,
  // and A1 comes before B. Each group is positioned on before its Loading hook, so a hook can
  // already use the storage for its own values.
  storage->LoadAll(&top);
  EXPECT_THAT(log, ElementsAre("Load Top", "Loading Top", "ReadInt Width", "Loaded Top",
                               "Load Top\\A", "Loading A", "ReadInt Width", "Loaded A",
                               "Load Top\\A\\A1", "Loading A1", "ReadInt Width", "Loaded A1",
                               "Load Top\\B", "Loading B", "ReadInt Width", "Loaded B"));
  log.clear();
  a1.Width = 11;
  // The walk starts at the group given, so Top and B do not appear, but the path is still counted
  // from the real top of the tree.
  storage->SaveAll(&a);
  EXPECT_THAT(log, ElementsAre("Save Top\\A", "Saving A", "WriteInt Width", "Saved A",
                               "Save Top\\A\\A1", "Saving A1", "WriteInt Width", "Saved A1"));
  EXPECT_EQ(std::get<int32_t>(storage->values.at("Top\\A\\A1/Width")), 11);
}

// An empty property list does not shorten the sequence, so a group can do its storing entirely in
// its hooks.
TEST(SettingsStorage, AGroupWithoutPropertiesStillGetsItsHooks) {
  std::vector<std::string> log;
  TLoggedGroup group(&log, "G", nullptr);
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  storage->Load(&group);
  storage->Save(&group);
  EXPECT_THAT(log, ElementsAre("Load G", "Loading G", "Loaded G", "Save G", "Saving G", "Saved G"));
}

TEST(SettingsStorage, UnrecognisedTypeStopsTheWalk) {
  std::vector<std::string> log;
  TWidthGroup top(&log, "Top", nullptr);
  TEventGroup a(&log, "A", &top);
  TWidthGroup b(&log, "B", &top);
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  // The one value present beforehand. Its arrival in the field shows that reading took place
  // before the error.
  storage->values["Top\\A/Width"] = int32_t(3);

  EXPECT_EQ(SettingsError([&] { storage->LoadAll(&top); }),
            "Unrecognised type: property OnChange of class TEventGroup (group Top\\A, setting "
            "OnChange)");
  // The log ends at Width: After is not read, the Loaded hook of A does not run, and B is never
  // visited.
  EXPECT_THAT(log, ElementsAre("Load Top", "Loading Top", "ReadInt Width", "Loaded Top",
                               "Load Top\\A", "Loading A", "ReadInt Width"));
  EXPECT_EQ(a.Width, 3);  // values read before the failure stay
  log.clear();
  EXPECT_THAT(SettingsError([&] { storage->Save(&a); }), StartsWith("Unrecognised type: "));
  EXPECT_THAT(log, ElementsAre("Save Top\\A", "Saving A", "WriteInt Width"));
}

TEST(SettingsStorage, EveryKindTravelsThroughItsTypedOperation) {
  std::vector<std::string> log;
  TAllKinds out("G", nullptr);
  out.I8 = -5;
  out.U8 = 200;
  out.I16 = -300;
  out.U16 = 60000;
  out.I32 = -70000;
  out.U32 = 4294967295u;
  out.Ch = 'A';
  out.WCh = u'\u20AC';
  out.Flag = true;
  out.Color = TColor::Green;
  out.Colors = {TColor::Red, TColor::Blue};
  out.Single = 1.5f;
  out.Dbl = 0.1;
  out.Ext = 2.25L;
  out.Short = "short";
  out.Long = "a long text";
  out.Wide = u"\u00E9\u20AC";
  out.Big = INT64_MAX;
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  storage->Save(&out);
  // Small integers, characters, the bool, the enumeration and the set all go through WriteInt; the
  // three float types share WriteFloat. Only the wide string and the 64-bit integer have
  // operations of their own. No hook shows up because this group does not log them.
  EXPECT_THAT(
      log, ElementsAre("Save G", "WriteInt I8", "WriteInt U8", "WriteInt I16", "WriteInt U16",
                       "WriteInt I32", "WriteInt U32", "WriteInt Ch", "WriteInt WCh",
                       "WriteInt Flag", "WriteInt Color", "WriteInt Colors", "WriteFloat Single",
                       "WriteFloat Dbl", "WriteFloat Ext", "WriteString Short", "WriteString Long",
                       "WriteWideString Wide", "WriteInt64 Big"));
  auto stored = [&](const char* name) { return storage->values.at(std::string("G/") + name); };
  // WriteInt takes a signed 32-bit number, so the largest unsigned value is stored as -1. The bits
  // are the same, and the load below brings 4294967295 back.
  EXPECT_EQ(std::get<int32_t>(stored("U32")), -1);
  EXPECT_EQ(std::get<int32_t>(stored("Ch")), 65);
  EXPECT_EQ(std::get<int32_t>(stored("Flag")), 1);
  EXPECT_EQ(std::get<int32_t>(stored("Color")), 1);
  EXPECT_EQ(std::get<int32_t>(stored("Colors")), 5);

  // Has the same name as the saved group and therefore the same path, which is how the load finds
  // the stored values. Its fields start at zero or empty, so a matching value must have been read.
  TAllKinds in("G", nullptr);
  storage->Load(&in);
  EXPECT_EQ(in.I8, -5);
  EXPECT_EQ(in.U8, 200);
  EXPECT_EQ(in.I16, -300);
  EXPECT_EQ(in.U16, 60000);
  EXPECT_EQ(in.I32, -70000);
  EXPECT_EQ(in.U32, 4294967295u);
  EXPECT_EQ(in.Ch, 'A');
  EXPECT_EQ(in.WCh, u'\u20AC');
  EXPECT_TRUE(in.Flag);
  EXPECT_EQ(in.Color, TColor::Green);
  EXPECT_EQ(in.Colors, (TSet<TColor>{TColor::Red, TColor::Blue}));
  EXPECT_EQ(in.Single, 1.5f);
  EXPECT_EQ(in.Dbl, 0.1);
  EXPECT_EQ(in.Ext, 2.25L);
  EXPECT_EQ(in.Short.str(), "short");
  EXPECT_EQ(in.Long, "a long text");
  EXPECT_EQ(in.Wide, u"\u00E9\u20AC");
  EXPECT_EQ(in.Big, INT64_MAX);
}

// Defaults are kept in a compact form of their own; every kind must come back exactly,
// empty texts and lists included.
class TAllKindsAndLists : public TAllKinds {
  NW_SETTINGS_GROUP(TAllKindsAndLists, TAllKinds)
  using TAllKinds::TAllKinds;
  std::vector<std::string> Files{"a.txt", "b.txt"};
  std::vector<int32_t> Empty;
  static void Publish(TPublisher<TAllKindsAndLists>& p) {
    p.Field("Files", &TAllKindsAndLists::Files).Field("Empty", &TAllKindsAndLists::Empty);
  }
};

TEST(SettingsGroup, DefaultsOfEveryKindComeBackExactly) {
  TAllKindsAndLists group("G", nullptr);
  group.U32 = 4294967295u;
  group.Colors = {TColor::Blue};
  // Negative zero equals positive zero under ==, so it tells whether defaults are kept and
  // compared exactly or by value.
  group.Dbl = -0.0;
  group.Short = "abc";
  group.Wide = u"\u00E9";
  group.Big = INT64_MIN;
  // Takes the current values as the defaults, replacing those given in the class. The assignments
  // above thus count as unchanged from here on.
  group.CaptureDefaults();
  group.I8 = 1, group.U32 = 7, group.Colors = {}, group.Dbl = 0.0, group.Ext = 3;
  group.Short = "", group.Long = "now", group.Wide = u"", group.Big = 1;
  group.Files = {}, group.Empty = {5};
  // Dbl is listed although it went from -0.0 to 0.0, which == would call equal. Inherited settings
  // come first, in publishing order, and those left alone, such as I16, are absent.
  EXPECT_THAT(group.GetChangedSettings(), ElementsAre("I8", "U32", "Colors", "Dbl", "Ext", "Short",
                                                      "Long", "Wide", "Big", "Files", "Empty"));
  group.RestoreDefaults();
  EXPECT_THAT(group.GetChangedSettings(), testing::IsEmpty());
  EXPECT_EQ(group.I8, 0);
  EXPECT_EQ(group.U32, 4294967295u);
  EXPECT_EQ(group.Colors, TSet<TColor>{TColor::Blue});
  // Comparing with -0.0 would also succeed for a plain zero; the sign bit is what proves that the
  // exact default came back.
  EXPECT_TRUE(std::signbit(group.Dbl));
  EXPECT_EQ(group.Ext, 0);
  EXPECT_EQ(group.Short.str(), "abc");
  EXPECT_EQ(group.Long, "");
  EXPECT_EQ(group.Wide, u"\u00E9");
  EXPECT_EQ(group.Big, INT64_MIN);
  EXPECT_THAT(group.Files, ElementsAre("a.txt", "b.txt"));
  EXPECT_THAT(group.Empty, testing::IsEmpty());
}

TEST(SettingsStorage, EnumNamesWrittenAndRead) {
  std::vector<std::string> log;
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  EXPECT_FALSE(storage->GetUseEnumNames());
  storage->SetUseEnumNames(true);
  TAllKinds g("G", nullptr);
  g.Flag = true;
  g.Color = TColor::Green;
  g.Colors = {TColor::Red, TColor::Blue};
  storage->Save(&g);  // also positions the storage on G for the reads below
  EXPECT_EQ(std::get<std::string>(storage->values.at("G/Flag")), "True");
  EXPECT_EQ(std::get<std::string>(storage->values.at("G/Color")), "Green");
  EXPECT_EQ(std::get<std::string>(storage->values.at("G/Colors")), "Red,Blue");
  g.Colors = {};
  // Writes one property at the position the Save above left behind. An empty set becomes an empty
  // text.
  storage->WriteValue(&g, "Colors");
  EXPECT_EQ(std::get<std::string>(storage->values.at("G/Colors")), "");

  struct Case {
    const char* name;
    const char* text;
    int32_t expected;  // ordinal after reading
    bool reported;     // the text is unusable: the value stays and a problem is reported
  };
  // The group starts with Flag true, Color Green and Colors {Green}, so a reported row expects the
  // ordinals 1, 1 and 2 to be unchanged. An empty text is a valid empty set but no valid
  // enumeration name. The row "green" also ends at 2, and is told apart from a kept value by
  // having no problem reported.
  const Case cases[] = {
      {"Color", "blue", 2, false},   {"Color", "", 1, true},   {"Color", "Purple", 1, true},
      {"Flag", "FALSE", 0, false},   {"Flag", "yes", 1, true}, {"Colors", "[Red, Blue]", 5, false},
      {"Colors", "green", 2, false}, {"Colors", "", 0, false}, {"Colors", "Red;Blue", 2, true},
  };
  const TPropList& props = TAllKinds::ClassPropList();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.text);
    TAllKinds in("G", nullptr);
    in.Flag = true;
    in.Color = TColor::Green;
    in.Colors = {TColor::Green};
    storage->values["G/" + std::string(c.name)] = std::string(c.text);
    // The list of problems grows over the cases, since reading single values does not clear it, so
    // each case is compared with the count before it.
    const size_t before = storage->GetLoadProblems().size();
    storage->ReadValue(&in, c.name);
    EXPECT_EQ(props.Find(c.name)->GetOrd(in), c.expected);
    ASSERT_EQ(storage->GetLoadProblems().size(), before + (c.reported ? 1 : 0));
    if (c.reported) {
      EXPECT_EQ(storage->GetLoadProblems().back().StoredText, c.text);
    }
  }
  // Refers to the last row of the table, which must remain a reported one for this check to hold.
  EXPECT_THAT(storage->GetLoadProblems().back().Reason,
              ::testing::HasSubstr("Invalid property element Red;Blue"));
}

TEST(SettingsStorage, ReadValueAndWriteValueFindNamesIgnoringCase) {
  std::vector<std::string> log;
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  TAllKinds g("G", nullptr);
  storage->Save(&g);  // position on G
  log.clear();
  g.I32 = 42;
  // The name finds the property I32 without regard to case, yet the storage receives it as
  // written. The new value lands under "G/i32", beside the "G/I32" entry from the Save.
  storage->WriteValue(&g, "i32");  // the medium gets the name as given
  EXPECT_EQ(std::get<int32_t>(storage->values.at("G/i32")), 42);
  // Nothing is stored under "G/BIG", so the in-memory storage answers with 0. What matters is the
  // log: the read used the 64-bit operation chosen by the property's kind.
  storage->ReadValue(&g, "BIG");
  EXPECT_EQ(g.Big, 0);
  EXPECT_THAT(log, ElementsAre("WriteInt i32", "ReadInt64 BIG"));
  EXPECT_EQ(SettingsError([&] { storage->ReadValue(&g, "Missing"); }),
            "Property Missing does not exist in class TAllKinds");
  // The start of an existing name, here of I32, is not accepted for the whole.
  EXPECT_EQ(SettingsError([&] { storage->WriteValue(&g, "I3"); }),
            "Property I3 does not exist in class TAllKinds");
}

TEST(SettingsStorage, PropertiesNoMediumCanHold) {
  std::vector<std::string> log;
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  TOddKinds g("G", nullptr);
  TObject target;
  g.Obj = &target;
  // Obj (class kind) is skipped; Save stops at Event, the next property.
  EXPECT_THAT(SettingsError([&] { storage->Save(&g); }), StartsWith("Unrecognised type: "));
  EXPECT_THAT(log, ElementsAre("Save G"));
  // An object reference is passed over in both directions: no error, no access to the medium, as
  // the unchanged log shows, and the pointer in the group stays as it was.
  storage->WriteValue(&g, "Obj");
  storage->ReadValue(&g, "Obj");
  EXPECT_EQ(g.Obj, &target);
  EXPECT_THAT(log, ElementsAre("Save G"));
  for (const char* name : {"Event", "Var", "Arr", "Rec", "Intf", "Unreg"}) {
    const std::string message = "Unrecognised type: property " + std::string(name) +
                                " of class TOddKinds (group G, setting " + name + ")";
    // Asked for by name, each kind raises on its own, so the later ones are checked although a
    // walk would stop at the first.
    EXPECT_EQ(SettingsError([&] { storage->ReadValue(&g, name); }), message);
    EXPECT_EQ(SettingsError([&] { storage->WriteValue(&g, name); }), message);
  }
}

TEST(SettingsStorage, GetPropNamesRefillsTheList) {
  IPtr<TSettingsStorage> storage(new TSettingsStorage);
  TDerivedProps g("G", nullptr);
  TStringList list;
  list.Add("stale");
  storage->GetPropNames(&g, list);
  // The earlier entry is gone, and the names come in the order of the property list, the
  // redeclared one with its new spelling.
  EXPECT_THAT(list.ToVector(), ElementsAre("A", "b", "C", "D"));
}

TEST(SettingsStorage, NullGroupsAreRefused) {
  std::vector<std::string> log;
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  TStringList list;
  // The qualified call goes past the override in TMemoryStorage, which would use the null group
  // for its path before the check in the base class is reached. The message still names the real
  // class.
  EXPECT_EQ(SettingsError([&] { storage->TSettingsStorage::Load(nullptr); }),
            "TMemoryStorage cannot load a null settings group object");
  EXPECT_EQ(SettingsError([&] { storage->LoadAll(nullptr); }),
            "TMemoryStorage cannot load a null settings group object");
  EXPECT_EQ(SettingsError([&] { storage->SaveAll(nullptr); }),
            "TMemoryStorage cannot save a null settings group object");
  EXPECT_EQ(SettingsError([&] { storage->ReadValue(nullptr, "X"); }),
            "TMemoryStorage cannot read a null settings group object");
  EXPECT_EQ(SettingsError([&] { storage->GetPropNames(nullptr, list); }),
            "TMemoryStorage cannot list the properties of a null settings group object");
}

TEST(SettingsStorage, AStorageNoReferenceHoldsIsRefused) {
  std::vector<std::string> log;
  TMemoryStorage unheld(&log);  // on the stack: no reference may ever release it
  TWidthGroup group(&log, "G", nullptr);
  const std::string message =
      "TMemoryStorage must be held through an interface reference while it loads or saves";
  EXPECT_EQ(SettingsError([&] { unheld.LoadAll(&group); }), message);
  EXPECT_EQ(SettingsError([&] { unheld.Save(&group); }), message);
  EXPECT_THAT(log, ElementsAre("Load G", "Save G"));  // positioned, nothing read or written
}

// A hook that stores a value of its own through the typed interfaces lands it in its
// own group's place, and may hold the storage beyond the call.
class THookGroup : public TSettingsGroup {
  NW_SETTINGS_GROUP(THookGroup, TSettingsGroup)
  using TSettingsGroup::TSettingsGroup;
  // The storage is already positioned on this group when the hook runs, so a typed write needs no
  // path of its own and ends up under Top\Sub.
  void Saving(const IPtr<ISettingsStorage>& AStorage) override {
    IPtr<ISettingsStorageWrite> write;
    if (Supports(AStorage, write)) write->WriteString("Extra", "hook");
    // Keeping the reference is allowed because the storage is counted: it stays alive for as long
    // as this group holds it.
    kept = AStorage;
  }
  IPtr<ISettingsStorage> kept;
};

TEST(SettingsStorage, HooksReachTheTypedInterfaces) {
  std::vector<std::string> log;
  IPtr<TMemoryStorage> storage(new TMemoryStorage(&log));
  TSettingsGroup top("Top", nullptr);
  THookGroup sub("Sub", &top);
  storage->SaveAll(&top);
  EXPECT_EQ(std::get<std::string>(storage->values.at("Top\\Sub/Extra")), "hook");
  EXPECT_EQ(sub.kept.get(), static_cast<ISettingsStorage*>(storage.get()));
  // One reference is the local variable and one is kept by the group. Any reference taken for the
  // walk itself must have been released by now.
  EXPECT_EQ(storage->RefCount(), 2);
  sub.kept.reset();
}
