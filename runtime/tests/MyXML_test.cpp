// XML library: node tree, text reader and writer, document and files.
#include "nw/MyXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "SeparatorScope.h"
#include "TestFiles.h"

using namespace nw;

namespace {

// The second constructor argument is the parent, so nullptr gives a free-standing element whose
// GetParent() is null. The tests pass "" as the name where SetAsString will set it.
IPtr<IMyXMLNode> NewElement(const std::string& name) {
  return IPtr<IMyXMLNode>(new TMyXMLNode(name, nullptr));
}

// The names of the children, in list order, joined by ",".
std::string ChildNames(const IPtr<IMyXMLNode>& node) {
  IPtr<IMyXMLNodes> children = node->GetChildren();
  std::string names;
  for (int32_t i = 0; i < children->GetCount(); ++i)
    names += (i ? "," : "") + children->GetXMLNode(i)->GetName();
  return names;
}

// Gives the attribute names in list order, so that a test can tell a replacement in place from an
// append and see where a removal has moved an entry.
std::string AttributeNames(const IPtr<IMyXMLNode>& node) {
  IPtr<IMyXMLAttributes> attrs = node->GetAttributes();
  std::string names;
  for (int32_t i = 0; i < attrs->GetCount(); ++i) names += (i ? "," : "") + attrs->GetNames(i);
  return names;
}

// Runs `action` and gives the EMyXML message it raised, or "no error".
template <class F>
std::string ErrorOf(F action) {
  // An exception of another type is not caught here: it leaves ErrorOf and fails the calling test
  // instead of being taken for an expected message.
  try {
    action();
  } catch (const EMyXML& e) {
    // Message() is the bare text. For a parse error what() also names the line and column, so
    // comparing Message() keeps the expected strings free of positions.
    return e.Message();
  }
  return "no error";
}

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Reads `text` as one element and gives its canonical text, or the error message.
std::string Reread(const std::string& text) {
  // A new element for each text, because SetAsString adds to what an element already holds.
  IPtr<IMyXMLNode> node = NewElement("");
  try {
    node->SetAsString(text);
  } catch (const EMyXML& e) {
    // The prefix keeps a failure apart from canonical text, so one expected string per case can
    // stand for either result.
    return "error: " + e.Message();
  }
  return node->GetAsString();
}

// A scratch folder for each test of files.
class XMLFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Write(const std::string& name, const std::string& contents) const {
    nw::testing::WriteText(Path(name), contents);
  }
  std::string Read(const std::string& name) const { return nw::testing::ReadText(Path(name)); }

  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // seen by the next.
  nw::testing::TTempDir dir_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Node tree

TEST(XMLTree, LookupByNameFindsTheLastAndIsCaseSensitive) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLNodes> children = e->GetChildren();
  children->NewNode("A");
  children->NewNode("B");
  // With A, B, A in the list, the name "A" stands at positions 0 and 2. The lookups below must
  // give position 2 and this very node.
  IPtr<IMyXMLNode> secondA = children->NewNode("A");
  auto* list = dynamic_cast<TMyXMLNodes*>(children.get());
  EXPECT_EQ(list->IndexOfName("A"), 2);
  EXPECT_EQ(children->GetXMLNode("A"), secondA);
  // A wide-string name selects the same child as a narrow one.
  EXPECT_EQ(children->GetXMLNode(u"A"), secondA);
  EXPECT_EQ(list->IndexOfName("a"), -1);
  EXPECT_EQ(children->GetCount(), 3);

  IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
  auto* attrList = dynamic_cast<TMyXMLAttributes*>(attrs.get());
  attrs->SetAttributes("Width", 1);
  // "width" and "Width" are different names: the position lookup answers -1, while GetAttributes
  // raises an error that names the element.
  EXPECT_EQ(attrList->IndexOfName("width"), -1);
  EXPECT_EQ(ErrorOf([&] { attrs->GetAttributes("width"); }),
            "Attribute'width' not found in XML node e");
  EXPECT_EQ(attrs->GetAttributes(u"Width").AsInteger(), 1);
}

// Removal does not shift the later entries down. The last entry takes the freed place, so the
// order changes: A,B,C without A becomes C,B. A caller that removes while walking by position must
// look at the same position again.
TEST(XMLTree, RemovalMovesTheLastEntryIntoTheGap) {
  IPtr<IMyXMLNode> e = NewElement("e");
  for (const char* name : {"A", "B", "C"}) {
    e->GetChildren()->NewNode(name);
    e->GetAttributes()->SetAttributes(name, name);
  }
  e->GetChildren()->Remove("A");
  EXPECT_EQ(ChildNames(e), "C,B");
  e->GetAttributes()->Remove(0);
  EXPECT_EQ(AttributeNames(e), "C,B");
  // B is the last entry here, so nothing has to move into its place.
  e->GetAttributes()->Remove("B");
  EXPECT_EQ(AttributeNames(e), "C");

  // Children are stricter than attributes: removing an unknown child raises an error, while the
  // attribute calls further down pass silently.
  EXPECT_EQ(ErrorOf([&] { e->GetChildren()->Remove("X"); }),
            "Trying to remove node 'X' which is not a child of e");
  EXPECT_EQ(ChildNames(e), "C,B");
  e->GetAttributes()->Remove("missing");  // an absent attribute is no error
  // A negative position removes nothing and raises nothing, although reading an attribute at -1 is
  // an error.
  e->GetAttributes()->Remove(-1);
  EXPECT_EQ(AttributeNames(e), "C");
  e->GetChildren()->Clear();
  // A cleared list stays usable, and new children start again at position 0.
  e->GetChildren()->NewNode("again");
  EXPECT_EQ(ChildNames(e), "again");
}

// Setting a known name keeps its position and the count, so x stays ahead of y. Numbers select by
// position and strings by name.
TEST(XMLTree, SetAttributesAppendsOrReplacesInPlace) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
  attrs->SetAttributes("x", 1);
  attrs->SetAttributes("y", "text");
  attrs->SetAttributes("x", 2);
  EXPECT_EQ(attrs->GetCount(), 2);
  EXPECT_EQ(AttributeNames(e), "x,y");
  EXPECT_EQ(attrs->GetAttributes("x"), TVariant(2));
  // A negative position is no error when setting: it appends an attribute whose name is the number
  // as text. With x and y present, the new "-1" lands at position 2.
  attrs->SetAttributes(-1, 3.5);
  EXPECT_EQ(AttributeNames(e), "x,y,-1");
  EXPECT_EQ(attrs->GetAttributes(2), TVariant(3.5));
  // The narrower integer kinds count as positions too: 1 is y here, and no attribute named "1" is
  // made.
  attrs->SetAttributes(int16_t(1), "by position");
  EXPECT_EQ(attrs->GetAttributes("y"), TVariant("by position"));
}

// Covers the three outcomes of an index: null for a child that is not there, a range error that
// gives the position and the count, and an error for a kind of value that cannot be an index.
TEST(XMLTree, IndexesThatSelectNothingOrCannotBeUnderstood) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLNodes> children = e->GetChildren();
  children->NewNode("A");
  IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
  attrs->SetAttributes("x", 1);

  // For children a negative position and an unknown name both mean "none" and give null. Only a
  // position at or past the count raises, as the "child past end" case shows.
  EXPECT_EQ(children->GetXMLNode(-1), nullptr);
  EXPECT_EQ(children->GetXMLNode("nobody"), nullptr);
  EXPECT_EQ(children->GetXMLNode(int8_t(0))->GetName(), "A");

  struct Case {
    const char* id;
    std::function<void()> action;
    std::string message;
  };
  const std::string childKind = "Do not understand index of child node";
  const std::string attrKind = "Do not understand index of attribute";
  const std::string childRange = "Child node index 1 is out of range in XML node e (1 children)";
  const std::string attrRange = "Attribute index 5 is out of range in XML node e (1 attributes)";
  // Each action makes one call on the shared element e. Floats are refused even when they are
  // whole numbers such as 1.0 or 0.0; they are not rounded to a position. The lambdas hold
  // references to the locals above, so they must run inside this test.
  const std::vector<Case> cases = {
      {"child by float", [&] { children->GetXMLNode(1.0); }, childKind},
      {"child by empty", [&] { children->GetXMLNode(TVariant()); }, childKind},
      {"child past end", [&] { children->GetXMLNode(1); }, childRange},
      {"get by float", [&] { attrs->GetAttributes(0.0); }, attrKind},
      {"set by float", [&] { attrs->SetAttributes(0.0, 1); }, attrKind},
      {"remove by float", [&] { attrs->Remove(0.0); }, attrKind},
      {"get absent name", [&] { attrs->GetAttributes("y"); },
       "Attribute'y' not found in XML node e"},
      {"get negative", [&] { attrs->GetAttributes(-1); },
       "Attribute index -1 is out of range in XML node e (1 attributes)"},
      {"get past end", [&] { attrs->GetAttributes(5); }, attrRange},
      {"set past end", [&] { attrs->SetAttributes(5, 1); }, attrRange},
      {"remove past end", [&] { attrs->Remove(5); }, attrRange},
      {"name past end", [&] { attrs->GetNames(5); }, attrRange},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.action), c.message) << c.id;
    // The element is written out after each failure, so an action that changed something before
    // raising shows up under its own id.
    EXPECT_EQ(e->GetAsString(), "<e x=\"1\" ><A /></e>") << c.id << ": nothing changes";
  }
}

TEST(XMLTree, ChildListsAndLinks) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLNodes> children = e->GetChildren();
  EXPECT_EQ(e->GetChildren(), children) << "made once";
  EXPECT_EQ(children->GetOwner(), e);
  EXPECT_EQ(e->GetAttributes()->GetOwner(), e);
  IPtr<IMyXMLNode> a = children->NewNode("A");
  IPtr<IMyXMLNode> a2 = children->NewNode("A");
  // Two children may share a name and still be separate nodes.
  EXPECT_NE(a, a2);
  EXPECT_EQ(a->GetParent(), e);
  EXPECT_EQ(e->GetParent(), nullptr);
  // The parent can also be given straight to the constructor, without going through NewNode of the
  // parent's list.
  IPtr<IMyXMLNode> made(new TMyXMLNode("m", a));
  EXPECT_EQ(made->GetParent(), a);
}

// The links from a child to its parent and from a list to its owner do not keep the element alive.
// Once the element is gone they read as null, so code that climbs the tree has to hold the root or
// the document.
TEST(XMLTree, LinksToAnElementThatWentAwayReadAsNone) {
  IPtr<IMyXMLNode> child;
  IPtr<IMyXMLNodes> list;
  IPtr<IMyXMLAttributes> attrs;
  {
    // This is the only lasting reference to the element, so it goes away at the closing brace,
    // while the child and the two lists live on through the outer pointers.
    IPtr<IMyXMLNode> e = NewElement("e");
    child = e->GetChildren()->NewNode("c");
    list = e->GetChildren();
    attrs = e->GetAttributes();
  }
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(list->GetOwner(), nullptr);
  EXPECT_EQ(attrs->GetOwner(), nullptr);
  EXPECT_EQ(list->GetCount(), 1) << "a held list keeps its children";
  // A list without an owner can still make nodes, but those have no parent to point to.
  EXPECT_EQ(list->NewNode("d")->GetParent(), nullptr);
  // The element's name is missing from the message because there is no owner left to ask, so the
  // text ends in a blank.
  EXPECT_EQ(ErrorOf([&] { attrs->GetAttributes("x"); }), "Attribute'x' not found in XML node ");
}

TEST(XMLTree, ParentsStayReachableWhileTheDocumentIsHeld) {
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->SetAsString("<r><a><b><c/></b></a></r>");
  // Only c is kept from this chain; the pointers to a and b are temporaries. The climb below works
  // because doc holds the root and each child list holds its nodes.
  IPtr<IMyXMLNode> c = doc->GetNode()
                           ->GetChildren()
                           ->GetXMLNode("a")
                           ->GetChildren()
                           ->GetXMLNode("b")
                           ->GetChildren()
                           ->GetXMLNode("c");
  std::string path;
  // Goes from c up to the root and puts each name in front: "c/", then "b/c/", and at last
  // "r/a/b/c/". The root's null parent ends the loop.
  for (IPtr<IMyXMLNode> n = c; n; n = n->GetParent()) path = n->GetName() + "/" + path;
  EXPECT_EQ(path, "r/a/b/c/");
  EXPECT_EQ(c->GetParent()->GetParent()->GetChildren()->GetOwner()->GetName(), "a");
}

// Lookups, appends, removals and renames in long lists agree with a plain model that
// scans from the end.
TEST(XMLTree, LongListsAgreeWithAScanningModel) {
  // With 300 names the 20000 steps repeat names often; with 5000 many names occur once or not at
  // all, and the child list grows longer.
  for (unsigned names : {300u, 5000u}) {
    // A fixed seed gives the same steps in each run, so the step number in a failure message is
    // enough to reproduce it.
    std::mt19937 random(names);
    IPtr<IMyXMLNode> e = NewElement("e");
    IPtr<IMyXMLNodes> children = e->GetChildren();
    IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
    auto* childList = dynamic_cast<TMyXMLNodes*>(children.get());
    auto* attrList = dynamic_cast<TMyXMLAttributes*>(attrs.get());
    std::vector<std::string> childModel, attrModel;
    // The slow but plain answer that the lists must match: the last position of a name, or -1.
    // Testing i before it is decremented keeps the unsigned counter from wrapping on an empty
    // model.
    auto lastOf = [](const std::vector<std::string>& model, const std::string& name) {
      for (size_t i = model.size(); i-- > 0;)
        if (model[i] == name) return int32_t(i);
      return int32_t(-1);
    };
    // Mirrors the lists' removal, in which the last entry fills the gap. If p is the last
    // position, the entry is copied onto itself and then dropped.
    auto removeAt = [](std::vector<std::string>& model, int32_t p) {
      model[size_t(p)] = model.back();
      model.pop_back();
    };
    for (int step = 0; step < 20000; ++step) {
      std::string name = "n" + std::to_string(random() % names);
      // Two of six draws add, one removes, one renames a child and two compare lookups. Children
      // therefore pile up between checks, and names that occur several times are common.
      switch (random() % 6) {
        case 0:
        case 1:
          children->NewNode(name);
          childModel.push_back(name);
          attrs->SetAttributes(name, step);
          // Setting a known attribute replaces its value, so the model, which holds names only,
          // grows just for a new name. Children, in contrast, gain an entry each time.
          if (lastOf(attrModel, name) < 0) attrModel.push_back(name);
          if (step % 500 == 0) {  // a negative position appends "-1" even when it is there
            attrs->SetAttributes(int32_t(-1), step);
            attrModel.push_back("-1");
          }
          break;
        case 2:
          // Remove(name) takes the last child of that name, which is why the model looks up the
          // same position first. The test for presence is needed because removing an unknown child
          // raises an error.
          if (int32_t p = lastOf(childModel, name); p >= 0) {
            children->Remove(name);
            removeAt(childModel, p);
          }
          if (int32_t p = lastOf(attrModel, name); p >= 0) {
            attrs->Remove(name);
            removeAt(attrModel, p);
          }
          break;
        case 3:
          if (!childModel.empty()) {
            int32_t p = int32_t(random() % childModel.size());
            // The rename goes through the node and not through the list, so the list's later
            // lookups by name must still notice it: the old name no longer leads to this child,
            // and the new one does.
            children->GetXMLNode(p)->SetName(name);
            childModel[size_t(p)] = name;
          }
          break;
        default: {
          ASSERT_EQ(childList->IndexOfName(name), lastOf(childModel, name)) << names << " " << step;
          ASSERT_EQ(attrList->IndexOfName(name), lastOf(attrModel, name)) << names << " " << step;
          // A hinted lookup finds the same whether the hint is the place, the one before it
          // or further off, and sets the hint to the place.
          const std::string wanted = step % 7 == 0 ? "-1" : name;
          // Every seventh step number asks for "-1", the one attribute name that can occur more
          // than once here.
          const int32_t place = lastOf(attrModel, wanted);
          // The hint is 0 to 2 places before the true one: place 4 gives 4, 3 or 2. For an absent
          // name, place is -1 and the hint becomes -1, -2 or -3, so hints below zero have to be
          // accepted as well.
          int32_t hint = place - int32_t(random() % 3);
          const int32_t found = attrList->Find(wanted, hint);
          ASSERT_EQ(found, place) << names << " " << step;
          if (found >= 0) {
            ASSERT_EQ(hint, place) << names << " " << step;
          }
        }
      }
      // Clears the children late in the run, so the remaining steps also check that no name from
      // before the clearing is still found.
      if (step == 15000) {
        children->Clear();
        childModel.clear();
      }
    }
    // The checks along the way compare single lookups; this last one compares the whole child
    // list, order included.
    ASSERT_EQ(children->GetCount(), int32_t(childModel.size()));
    for (int32_t i = 0; i < children->GetCount(); ++i)
      ASSERT_EQ(children->GetXMLNode(i)->GetName(), childModel[size_t(i)]);
  }
}

// A hint at an earlier attribute of a name that occurs again (appended by a negative
// position) still leads to the last one; SetValue replaces that one.
TEST(XMLTree, HintedLookupsFindTheLastOfARepeatedName) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
  attrs->SetAttributes(int32_t(-1), "first");
  attrs->SetAttributes("a", 1);
  attrs->SetAttributes(int32_t(-1), "second");
  auto& list = dynamic_cast<TMyXMLAttributes&>(*attrs);
  // The list now holds "-1", "a", "-1". Hint 0 points at a matching name, yet the answer has to be
  // 2, so a hit at the hint must not end the search by itself.
  int32_t hint = 0;
  ASSERT_EQ(list.Find("-1", hint), 2);
  EXPECT_EQ(list.ValueAt(2).AsString(), "second");
  EXPECT_EQ(hint, 2);
  // -1 stands for no known place. SetValue still finds position 2, replaces the value there and
  // moves the hint to it.
  hint = -1;
  list.SetValue("-1", TVariant("third"), hint);
  EXPECT_EQ(hint, 2);
  EXPECT_EQ(attrs->GetAttributes(0).AsString(), "first");
  EXPECT_EQ(attrs->GetAttributes(2).AsString(), "third");
  // "b" is new, so it is appended at position 3, and the hint follows to the new entry even though
  // it started elsewhere.
  hint = 0;
  list.SetValue("b", TVariant(2), hint);
  EXPECT_EQ(hint, 3);
  // A lookup that finds nothing leaves the hint where it was.
  EXPECT_EQ(list.Find("missing", hint), -1);
  EXPECT_EQ(hint, 3);
}

// Sets a value through the typed setter of its kind, as the XML storage does.
void SetTyped(TMyXMLAttributes& list, const std::string& name, const TVariant& value,
              int32_t& hint) {
  // Three kinds have setters of their own, which take the plain value. Other kinds, the empty
  // value among them, go through SetValue as a whole variant, so their kind is not lost.
  switch (value.VarType()) {
    case TVarType::varInteger:
      return list.SetInteger(name, value.AsInteger(), hint);
    case TVarType::varDouble:
      return list.SetFloat(name, value.AsFloat(), hint);
    case TVarType::varString:
      // StringValue() gives a pointer, and it is followed only in this branch, where the kind is
      // known to be a string.
      return list.SetText(name, *value.StringValue(), hint);
    default:
      return list.SetValue(name, value, hint);
  }
}

// Values of every kind keep their kind and value through replacements that grow, shrink
// and change the kind, removals and clearing, checked against a plain model after every
// step; many replacements make the list pack its values on the way. Every other value is
// set through the typed setters with a hint, the others through the interface.
TEST(XMLTree, AttributeValuesOfEveryKindSurviveReplacementAndRemoval) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
  auto& list = dynamic_cast<TMyXMLAttributes&>(*attrs);
  // One hint serves the whole run and is not reset after Remove, Clear or a set through the
  // interface. The setters therefore often get a stale hint, possibly past the end, and must still
  // hit the right entry.
  int32_t hint = -1;
  std::vector<std::pair<std::string, TVariant>> model;
  std::mt19937 random(7);
  // Draws one of seven kinds. The ranges fit the types: the 8-bit values run from -99 to 0, the
  // 16-bit ones stay below 20000, and 19999 * 7919 is about 158 million, well inside 32 bits. Text
  // lengths vary from 0 to 299, so a replacement may need more or less room than the old value.
  auto valueFor = [&](int step) -> TVariant {
    switch (random() % 7) {
      case 0:
        return TVariant();
      case 1:
        return TVariant(int8_t(-step % 100));
      case 2:
        return TVariant(int16_t(step % 30000));
      case 3:
        return TVariant(int32_t(-step * 7919));
      case 4:
        return TVariant(step / 3.0);
      case 5:
        return TVariant(std::u16string(size_t(random() % 40), u'\u00e9'));
      default:
        return TVariant(std::string(size_t(random() % 300), char('a' + step % 26)));
    }
  };
  for (int step = 0; step < 20000; ++step) {
    const std::string name = "n" + std::to_string(random() % 24);
    // Searches from the end, since a name stands for its last entry in the list.
    auto known =
        std::find_if(model.rbegin(), model.rend(), [&](auto& p) { return p.first == name; });
    // About one draw in five asks for a removal. If the name is not there, the step sets it
    // instead, so each step changes the list.
    if (random() % 5 == 0 && known != model.rend()) {
      attrs->Remove(name);
      // Turns the reverse iterator into a forward position. With five entries, a match on the last
      // one has distance 5 to rend(), which gives 4.
      const auto at = size_t(std::distance(known, model.rend()) - 1);
      model[at] = model.back();
      model.pop_back();
    } else {
      TVariant value = valueFor(step);
      // Even steps use the typed setters and odd steps the interface, so both ways of writing meet
      // on the same entries.
      if (step % 2)
        attrs->SetAttributes(name, value);
      else
        SetTyped(list, name, value, hint);
      if (known != model.rend())
        known->second = value;
      else
        model.emplace_back(name, value);
    }
    // Happens after steps 4999, 9999, 14999 and 19999; the first three are followed by refilling
    // the emptied list.
    if (step % 5000 == 4999) {
      attrs->Clear();
      model.clear();
    }
    // With 24 possible names the list stays short enough to compare in full after each step, which
    // pins a damaged neighbour to the step that caused it.
    ASSERT_EQ(attrs->GetCount(), int32_t(model.size())) << step;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(attrs->GetNames(int32_t(i)), model[i].first) << step;
      ASSERT_TRUE(attrs->GetAttributes(int32_t(i)) == model[i].second) << step << " " << i;
    }
  }
}

// A text taken in place from the list may be written back into the same list.
TEST(XMLTree, AValueSetFromTheListsOwnTextStaysWhole) {
  IPtr<IMyXMLNode> e = NewElement("e");
  // The pointer returned by GetAttributes() is a temporary. The reference stays valid because e
  // holds the list, so e must outlive it.
  auto& list = dynamic_cast<TMyXMLAttributes&>(*e->GetAttributes());
  int32_t hint = -1;
  list.SetText("a", std::string(100, 'x') + "end", hint);
  list.SetText("b", "short", hint);
  // A view into the list's own storage, not a copy. It has to be taken again after a change to the
  // list, as is done before the second write below.
  std::string_view text;
  // Position 0 is "a", whose text is 100 times x and "end", 103 characters in all.
  ASSERT_TRUE(list.TextAt(0, text));
  list.SetText("b", text, hint);  // longer than what "b" held: appended to the buffer
  ASSERT_TRUE(list.TextAt(1, text));
  // Dropping 90 of the 103 characters leaves ten x and "end". The source now lies in the value of
  // "b", which must come through unchanged.
  list.SetText("a", text.substr(90), hint);  // shorter: in the place of "a"'s old value
  EXPECT_EQ(list.ValueAt(1).AsString(), std::string(100, 'x') + "end");
  EXPECT_EQ(list.ValueAt(0).AsString(), "xxxxxxxxxxend");
  list.SetValue("a", TVariant(3), hint);
  // TextAt answers false for a value that is not text, here the integer 3.
  EXPECT_FALSE(list.TextAt(0, text));
}

// Builds a chain of a million elements. One call per level while writing or releasing it could
// exhaust the stack, so both have to work with loops.
TEST(XMLTree, TreesOfAnyDepthAreWrittenAndReleasedWithoutRecursion) {
  const int depth = 1000000;
  IPtr<IMyXMLNode> root = NewElement("r");
  IPtr<IMyXMLNode> node = root;
  for (int i = 0; i < depth; ++i) node = node->GetChildren()->NewNode("d");
  // Lets go of the deepest element, so the reset of root at the end releases the whole chain at
  // once.
  node.reset();
  std::string text = root->GetAsString();
  // The root's two tags take 8 characters, the 999999 elements d that have a child take 8 each,
  // and the innermost "<d />" takes 5: together 8 * depth + 5.
  EXPECT_EQ(text.size(), size_t(8) * depth + 5);  // "<r >", "<d >"..., "<d />", "</d>"..., "</r>"
  EXPECT_TRUE(text.starts_with("<r ><d ><d >"));
  EXPECT_TRUE(text.ends_with("</d></d></r>"));
  root.reset();  // must not exhaust the stack
}

// ---------------------------------------------------------------------------------------
// Text reading and writing

TEST(XMLText, ElementsReadAndWriteBackCanonically) {
  struct Case {
    const char* id;
    std::string text;
    std::string written;  // canonical text, or "error: ..." for a failure
  };
  // What Reread gives for a parse failure: its own prefix and the message without a position.
  const std::string fail = "error: Error parsing XML";
  // The reader takes a narrow form of XML: blanks may stand before the equals sign but not after
  // it, a tab is part of a name, and text, comments or line feeds between elements are errors.
  // When a name is repeated, the later value replaces the earlier one in its first place, so x, y,
  // x is written as x="3" y="2". Reading stops after the element's own end.
  const std::vector<Case> cases = {
      {"short form", "<a />", "<a />"},
      {"start and end tag", "<a></a>", "<a />"},
      {"attribute", "<a x=\"1\"/>", "<a x=\"1\" />"},
      {"blanks around", "  \t<a   x=\"1\"   />  ", "<a x=\"1\" />"},
      {"blank before equals", "<a x =\"1\"/>", "<a x=\"1\" />"},
      {"blank after equals", "<a x= \"1\"/>", fail},
      {"no blank between attributes", "<a x=\"1\"y='2'/>", "<a x=\"1\" y=\"2\" />"},
      {"same name twice", "<a x=\"1\" y=\"2\" x=\"3\"/>", "<a x=\"3\" y=\"2\" />"},
      {"apostrophes around a quote", "<a x='say \"hi\"'/>", "<a x=\"say &quot;hi&quot;\" />"},
      {"quotes around an apostrophe", "<a x=\"it's\"/>", "<a x=\"it&apos;s\" />"},
      {"specials inside quotes", "<a x=\"<b>\"/>", "<a x=\"&lt;b&gt;\" />"},
      {"children", "<a><b/><c y=\"1\"><d/></c></a>", "<a ><b /><c y=\"1\" ><d /></c></a>"},
      {"blanks before end tag", "<a><b/>  </a>", "<a ><b /></a>"},
      {"tab belongs to a name", "<a\tb/>", "<a\tb />"},
      {"text after the root", "<a/> trailing <junk", "<a />"},
      {"wrong end tag", "<a></b>", fail},
      {"blank inside end tag", "<a></a >", fail},
      {"text between elements", "<a>text<b/></a>", fail},
      {"line feed between elements", "<a>\n<b/></a>", fail},
      {"value without closing quote", "<a x=\"1/>", fail},
      {"attribute without value", "<a x/>", fail},
      {"comment", "<a><!-- note --></a>", fail},
      {"unclosed start tag", "<a", fail},
      {"missing end tag", "<a><b/>", fail},
      {"empty text", "", fail},
  };
  for (const Case& c : cases) EXPECT_EQ(Reread(c.text), c.written) << c.id;
}

TEST(XMLText, ValuesRoundTripThroughEntitiesAndCharacterReferences) {
  struct Case {
    const char* id;
    std::string value;
    std::string written;
  };
  // Both directions are checked. Control characters must be written as references, since a file's
  // reader turns plain line breaks into blanks. The ampersand has to be escaped as well: the value
  // "&lt;" is written "&amp;lt;", otherwise it would come back as "<".
  const std::vector<Case> cases = {
      {"five specials, ampersand first", "&<>\"'", "&amp;&lt;&gt;&quot;&apos;"},
      {"text of an entity", "&lt;", "&amp;lt;"},
      {"control characters", "a\nb\r\tc\x01", "a&#10;b&#13;&#9;c&#1;"},
      {"bytes above 127 unchanged", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
      {"empty", "", ""},
      {"a long value of nothing but escapes, six times its length written",
       Repeat("&<>\"'\x1f", 2000), Repeat("&amp;&lt;&gt;&quot;&apos;&#31;", 2000)},
  };
  for (const Case& c : cases) {
    IPtr<IMyXMLNode> e = NewElement("e");
    e->GetAttributes()->SetAttributes("v", c.value);
    std::string text = e->GetAsString();
    EXPECT_EQ(text, "<e v=\"" + c.written + "\" />") << c.id;
    // Reads the text into a fresh element, so the value compared below can only come from the
    // text.
    IPtr<IMyXMLNode> back = NewElement("");
    back->SetAsString(text);
    EXPECT_EQ(back->GetAttributes()->GetAttributes("v"), TVariant(c.value)) << c.id;
  }
}

TEST(XMLText, ReferencesAreDecodedOnceAndUnknownOnesKept) {
  struct Case {
    const char* id;
    std::string raw;
    std::string value;
  };
  // Decoding makes one pass: "&amp;lt;" gives "&lt;" and is not decoded further. Whatever is not a
  // valid reference stays as written and raises no error: an unknown name, a capital X, a missing
  // semicolon, a surrogate, a number above 0x10FFFF such as 1114112, or a hexadecimal number of
  // nine digits.
  const std::vector<Case> cases = {
      {"entities", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"no second reading", "&amp;lt; &amp;#65;", "&lt; &#65;"},
      {"decimal and hex", "&#65;&#x42;&#X43;&#x63;", "AB&#X43;c"},
      {"ASCII one byte", "&#1;&#127;", "\x01\x7F"},
      {"128 to 255 as UTF-8", "&#128;&#233;&#xFF;", "\xC2\x80\xC3\xA9\xC3\xBF"},
      {"above 255 as UTF-8", "&#x20AC;&#128512;", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"edges of the lengths", "&#x7FF;&#x800;&#xFFFF;&#x10000;&#x10FFFF;",
       "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"not references", "& &#; &#x; &#12 &#xG; &foo; &amp", "& &#; &#x; &#12 &#xG; &foo; &amp"},
      {"out of range", "&#xD800; &#1114112; &#x000000041;", "&#xD800; &#1114112; &#x000000041;"},
  };
  for (const Case& c : cases) {
    IPtr<IMyXMLNode> e = NewElement("");
    e->SetAsString("<e v=\"" + c.raw + "\"/>");
    EXPECT_EQ(e->GetAttributes()->GetAttributes("v"), TVariant(c.value)) << c.id;
  }
}

// Every code point outside the surrogates, as a decimal and as a hexadecimal reference,
// reads as its UTF-8 form, which turns into the same code point as UTF-16.
TEST(XMLText, EveryCodePointReferenceDecodesToUtf8) {
  std::string decimal, hex;
  std::u16string expected;
  for (uint32_t code = 1; code <= 0x10FFFF; ++code) {
    // References to surrogates are not decoded but kept as text, so they would not match the
    // expected characters.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    decimal += "&#" + std::to_string(code) + ";";
    // The longest reference, "&#x10FFFF;", needs 10 characters and the closing zero, so 16 are
    // enough.
    char digits[16];
    std::snprintf(digits, sizeof digits, "&#x%X;", unsigned(code));
    hex += digits;
    if (code < 0x10000) {
      expected += char16_t(code);
    } else {
      // Above 0xFFFF, UTF-16 needs two units. For 0x1F600 the rest after subtracting 0x10000 is
      // 0xF600; its upper bits give 0xD800 + 0x3D = 0xD83D and its lower ten bits 0xDC00 + 0x200 =
      // 0xDE00.
      expected += char16_t(0xD800 + ((code - 0x10000) >> 10));
      expected += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  for (const std::string* raw : {&decimal, &hex}) {
    IPtr<IMyXMLNode> e = NewElement("");
    // The quote and the ampersand are among the code points, but they too appear as references, so
    // they do not end the value early.
    e->SetAsString("<e v=\"" + *raw + "\"/>");
    const std::string value = e->GetAttributes()->GetAttributes("v").AsString();
    EXPECT_EQ(value, Utf16ToUtf8(expected));
    EXPECT_TRUE(Utf8ToUtf16(value) == expected) << "every character survives as UTF-16";
  }
}

TEST(XMLText, ValueKindsAreWrittenAsText) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
  attrs->SetAttributes("i", -42);
  attrs->SetAttributes("f", 0.5);
  attrs->SetAttributes("w", u"\u00e9&");
  // An empty variant is written as an empty value, so its text no longer tells it from an empty
  // string.
  attrs->SetAttributes("n", TVariant());
  nw::testing::TSeparatorScope scope('.');
  EXPECT_EQ(e->GetAsString(), "<e i=\"-42\" f=\"0.5\" w=\"\xC3\xA9&amp;\" n=\"\" />");
  // The separator is looked up when the text is made and not when the value is set: the same
  // stored 0.5 now comes out as 0,5.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(attrs->GetAsString(), "i=\"-42\" f=\"0,5\" w=\"\xC3\xA9&amp;\" n=\"\" ");
}

// SetAsString does not clear the element first. The name is replaced, known attributes get new
// values in place, and new attributes and children go after the old ones. Callers who want a clean
// result need a new element.
TEST(XMLText, ReadingAddsToWhatTheObjectHolds) {
  IPtr<IMyXMLNode> e = NewElement("old");
  e->GetAttributes()->SetAttributes("x", 1);
  e->GetChildren()->NewNode("kept");
  e->SetAsString("<new x=\"2\" y=\"3\"><c/></new>");
  EXPECT_EQ(e->GetAsString(), "<new x=\"2\" y=\"3\" ><kept /><c /></new>");

  IPtr<IMyXMLAttributes> attrs = e->GetAttributes();
  // An empty text is valid for an attribute list and changes nothing, whereas an element read from
  // an empty text is an error.
  attrs->SetAsString("");
  attrs->SetAsString("z='4' x=\"5\"");
  EXPECT_EQ(attrs->GetAsString(), "x=\"5\" y=\"3\" z=\"4\" ");
}

// A child list read by itself needs the "</" of an enclosing element to know where it ends; the
// end of the text will not do.
TEST(XMLText, ChildListReadsUpToAnEndTag) {
  IPtr<IMyXMLNode> e = NewElement("e");
  IPtr<IMyXMLNodes> children = e->GetChildren();
  EXPECT_EQ(ErrorOf([&] { children->SetAsString("<a/><b/>"); }), "Error parsing XML");
  // The trailing comma shows a third child with an empty name: it was added before the reader
  // found that no further element followed, and the failure does not take it back.
  EXPECT_EQ(ChildNames(e), "a,b,");
  children->Clear();
  // The "</" ends the list. Nothing after it is needed, not even a name.
  children->SetAsString("<a/><b x=\"1\"/></");
  EXPECT_EQ(children->GetAsString(), "<a /><b x=\"1\" />");
}

TEST(XMLText, AFailureKeepsWhatWasRead) {
  IPtr<IMyXMLNode> e = NewElement("");
  EXPECT_EQ(ErrorOf([&] { e->SetAsString("<r a=\"1\"><c b=\"2\"/><d e=\"3\" f=></r>"); }),
            "Error parsing XML");
  // Attribute f failed before it had a value, so it is absent, but d and everything read before it
  // remain. Nothing is rolled back after an error.
  EXPECT_EQ(e->GetAsString(), "<r a=\"1\" ><c b=\"2\" /><d e=\"3\" /></r>");
}

// The limit counts the outermost element and is inclusive: kMaxXMLDepth levels can be read, one
// more is a parse error.
TEST(XMLText, NestingIsBounded) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<d>";
    for (int i = 0; i < depth; ++i) text += "</d>";
    return text;
  };
  IPtr<IMyXMLNode> e = NewElement("");
  e->SetAsString(nested(kMaxXMLDepth));
  int levels = 0;
  // Counts e itself first, then goes down one child at a time. GetXMLNode gives null for the
  // innermost element, which ends the loop.
  for (IPtr<IMyXMLNode> n = e; n; n = n->GetChildren()->GetXMLNode("d")) ++levels;
  EXPECT_EQ(levels, kMaxXMLDepth);
  IPtr<IMyXMLNode> deeper = NewElement("");
  EXPECT_EQ(ErrorOf([&] { deeper->SetAsString(nested(kMaxXMLDepth + 1)); }), "Error parsing XML");
  // Many opening brackets without a finished tag must end in the same error too, and not in an
  // exhausted stack.
  EXPECT_EQ(ErrorOf([&] { deeper->SetAsString(std::string(1000000, '<') + "a"); }),
            "Error parsing XML");
}

// ---------------------------------------------------------------------------------------
// Document and declaration

TEST(XMLDocument, NewDocumentHasNoRoot) {
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  EXPECT_EQ(doc->GetNode(), nullptr);
  EXPECT_EQ(doc->GetDeclaration()->GetAsString(), "<?xml version=\"1.0\" standalone=\"no\" ?>");
  // A document without a root has a declaration but no text form: asking for the text raises an
  // error and does not give the declaration alone.
  EXPECT_EQ(ErrorOf([&] { doc->GetAsString(); }),
            "Cannot write an XML document that has no root element");
  doc->SetNode(NewElement("r"));
  EXPECT_EQ(doc->GetAsString(), "<?xml version=\"1.0\" standalone=\"no\" ?><r />");
  // Setting null takes the root out again, which returns the document to the state it was made in.
  doc->SetNode(nullptr);
  EXPECT_EQ(doc->GetNode(), nullptr);
}

TEST(XMLDocument, DeclarationRules) {
  struct Case {
    const char* id;
    std::string text;
    std::string declaration;  // after reading, or "error"
  };
  // The attributes are optional, but their order is fixed: version, encoding, standalone. UTF-8 is
  // the one encoding accepted here, in capital or small letters, and it is not written back. The
  // value "Yes" reads as no, since the comparison with "yes" heeds letter case.
  const std::vector<Case> cases = {
      {"both", "<?xml version=\"1.1\" standalone=\"yes\" ?><r/>",
       "<?xml version=\"1.1\" standalone=\"yes\" ?>"},
      {"capital Yes", "<?xml version=\"1.0\" standalone=\"Yes\"?><r/>",
       "<?xml version=\"1.0\" standalone=\"no\" ?>"},
      {"version only", "<?xml version='2'?><r/>", "<?xml version=\"2\" standalone=\"yes\" ?>"},
      {"none", "<r/>", "<?xml version=\"0.9\" standalone=\"yes\" ?>"},
      {"empty", "<?xml?><r/>", "<?xml version=\"0.9\" standalone=\"yes\" ?>"},
      {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>",
       "<?xml version=\"1.0\" standalone=\"yes\" ?>"},
      {"utf-8 in small letters, then standalone",
       "<?xml version=\"1.0\" encoding='utf-8' standalone=\"no\"?><r/>",
       "<?xml version=\"1.0\" standalone=\"no\" ?>"},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", "error"},
      {"UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", "error"},
      {"encoding after standalone", "<?xml standalone=\"no\" encoding=\"UTF-8\"?><r/>", "error"},
      {"wrong order", "<?xml standalone=\"yes\" version=\"1.0\"?><r/>", "error"},
  };
  for (const Case& c : cases) {
    IPtr<IMyXMLDocument> doc = NewXMLDocument();
    // These values differ from those of a new document, so a case that still shows 0.9 or yes
    // proves that the text left that setting alone. With only version='2' in the text, standalone
    // stays yes.
    doc->GetDeclaration()->SetVersion("0.9");
    doc->GetDeclaration()->SetStandAlone(true);
    IPtr<IMyXMLDeclaration> declaration = doc->GetDeclaration();
    std::string error = ErrorOf([&] { doc->SetAsString(c.text); });
    // Reading updates the declaration in place, also when it fails, so a pointer taken earlier
    // goes on showing the document's declaration.
    EXPECT_EQ(doc->GetDeclaration(), declaration) << c.id << ": the same object";
    if (c.declaration == "error") {
      EXPECT_EQ(error, "Error parsing XML") << c.id;
    } else {
      EXPECT_EQ(doc->GetDeclaration()->GetAsString(), c.declaration) << c.id;
      EXPECT_EQ(doc->GetNode()->GetName(), "r") << c.id;
    }
  }
}

namespace {

// A text or file that does not parse, and where reading it stops.
struct ParseErrorCase {
  const char* id;
  std::string text;
  int line, column;
};

// Runs `read`, which must raise EXMLParseError "Error parsing XML" at the case's line and
// column of `fileName` (empty for a text), with what() naming that place.
template <class F>
void ExpectParseError(const ParseErrorCase& c, const std::string& fileName, F read) {
  // Adds the id of the case to each failure reported from this function, which is called in loops
  // over many cases.
  SCOPED_TRACE(c.id);
  try {
    read();
    // Reached only if read() returned normally. The failure is recorded and the remaining cases
    // still run.
    ADD_FAILURE() << "no error";
  } catch (const EXMLParseError& e) {
    EXPECT_EQ(e.Message(), "Error parsing XML");
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_EQ(e.Column(), c.column);
    EXPECT_EQ(e.FileName(), fileName);
    const std::string place = (fileName.empty() ? "" : "in file '" + fileName + "', ") + "line " +
                              std::to_string(c.line) + ", column " + std::to_string(c.column);
    EXPECT_EQ(std::string(e.what()), "Error parsing XML (" + place + ")");
  }
}

}  // namespace

// A text that does not parse raises EXMLParseError: the message stays "Error parsing XML",
// the exception carries the line and column (counted from 1) where reading stopped, and
// what() names them.
TEST(XMLText, ParseErrorsCarryLineAndColumn) {
  // The column is where the reader gave up, which may lie before the visible mistake. In <a b="1/>
  // the value starts at column 7 and has no end, so 7 is reported; in <a b=1/> it is the equals
  // sign at column 5. At the end of the text the column is one past the last character: 4 for
  // "<a>".
  const std::vector<ParseErrorCase> cases = {
      {"value without its closing quote", "<a b=\"1/>", 1, 7},
      {"value without quotes", "<a b=1/>", 1, 5},
      {"end tag of another element", "<a><b></a>", 1, 9},
      {"text between elements", "<a>text</a>", 1, 4},
      {"on the third line", "<a\n b=\"1\"\n c></a>", 3, 2},
      {"at the end", "<a>", 1, 4},
      {"empty", "", 1, 1},
  };
  for (const ParseErrorCase& c : cases)
    ExpectParseError(c, "", [&] { NewXMLDocument()->SetAsString(c.text); });
}

// Unlike an element, a document starts a new root at each reading. The old root stays intact for
// those who hold it, but the document drops it even if the new text fails to parse.
TEST(XMLDocument, ReadingReplacesTheRoot) {
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->SetAsString("<a x=\"1\"/>");
  IPtr<IMyXMLNode> first = doc->GetNode();
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(ErrorOf([&] { doc->SetAsString("<b><c/>"); }), "Error parsing XML");
  EXPECT_NE(doc->GetNode(), first);
  // The nameless child is the element the reader had begun when the text ended.
  EXPECT_EQ(doc->GetNode()->GetAsString(), "<b ><c />< /></b>") << "partly read child kept";
  EXPECT_EQ(ErrorOf([&] { doc->SetAsString(""); }), "Error parsing XML");
  // Even an empty text replaces the root, here by an element without a name.
  EXPECT_EQ(doc->GetNode()->GetAsString(), "< />");
}

TEST_F(XMLFiles, FilesOfSeveralIndentedLinesReadLikeOneLine) {
  const std::string oneLine =
      "<?xml version=\"1.0\" standalone=\"yes\" ?><Config Width=\"640\" Title=\"A B\" >"
      "<Window Left=\"10\" /></Config>";
  // In a file, a line break and the indentation after it read as blanks, so attributes and
  // elements may stand on lines of their own; SetAsString refuses a line feed between elements.
  // The break inside Title also turns into one blank, giving "A B".
  Write("lines.xml",
        "<?xml version=\"1.0\"\r\n standalone=\"yes\"?>\n"
        "<Config Width=\"640\"\n\tTitle=\"A\r\nB\">\n"
        "    <Window Left='10'/>\n"
        "</Config>\n"
        "text after the root is not read <\n");
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->LoadFromFile(Path("lines.xml"));
  EXPECT_EQ(doc->GetAsString(), oneLine + "\ntext after the root is not read <\n")
      << "what follows the root is kept as the file has it";

  Write("cr.xml", "<r v=\"a\rb\" />");  // a carriage return alone ends no line
  // The same document is loaded again, so the new root replaces the one from the first file.
  doc->LoadFromFile(Path("cr.xml"));
  EXPECT_EQ(doc->GetNode()->GetAttributes()->GetAttributes("v"), TVariant("a\rb"));
}

TEST_F(XMLFiles, WhatFollowsTheRootIsKeptVerbatimAndWrittenBack) {
  const std::string declaration = "<?xml version=\"1.0\" standalone=\"no\" ?>";
  struct AfterRootCase {
    const char* id;
    std::string after;  // what the file holds after "<r a=\"1\"/>"
    std::string kept;   // what the document keeps of it and writes back
  };
  // Text after the root is kept byte for byte, whether or not it is XML. The exception is text
  // made up of blanks and line breaks alone, which is dropped.
  const AfterRootCase cases[] = {
      {"a second element", "<second b=\"2\"/>", "<second b=\"2\"/>"},
      {"text", "\nsome text & <more\n", "\nsome text & <more\n"},
      {"a comment", "\r\n<!-- a comment -->\r\n", "\r\n<!-- a comment -->\r\n"},
      {"a processing instruction", "\n<?app keep=\"me\"?>", "\n<?app keep=\"me\"?>"},
      {"lines and tabs", "\n\t<x/>\n\n  tail\t\n\n", "\n\t<x/>\n\n  tail\t\n\n"},
      {"blank lines only", " \n\t\r\n\n", ""},
      {"nothing", "", ""},
  };
  for (const AfterRootCase& c : cases) {
    SCOPED_TRACE(c.id);
    // The declaration and the root come out in canonical form and lose the file's line breaks;
    // only what follows the root keeps its own.
    const std::string expected = declaration + "<r a=\"1\" />" + c.kept;
    Write("after.xml", "<?xml version=\"1.0\"?>\n<r\n a=\"1\"/>" + c.after);
    IPtr<IMyXMLDocument> doc = NewXMLDocument();
    doc->LoadFromFile(Path("after.xml"));
    EXPECT_EQ(dynamic_cast<TMyXMLDocument&>(*doc).GetAfterRoot(), c.kept);
    EXPECT_EQ(doc->GetAsString(), expected);
    // Sets the value that is already there. The text stays the same, but the document has been
    // touched between loading and saving, and the kept text must survive that.
    doc->GetNode()->GetAttributes()->SetAttributes("a", "1");
    doc->SaveToFile(Path("after.xml"));
    EXPECT_EQ(Read("after.xml"), expected);
    // Read again, the file gives the same document: nothing added or lost at each save.
    IPtr<IMyXMLDocument> again = NewXMLDocument();
    again->LoadFromFile(Path("after.xml"));
    again->SaveToFile(Path("after.xml"));
    EXPECT_EQ(Read("after.xml"), expected);
    // A text read directly keeps what follows its root the same way.
    IPtr<IMyXMLDocument> text = NewXMLDocument();
    text->SetAsString("<r a=\"1\"/>" + c.after);
    EXPECT_EQ(text->GetAsString(), expected);
  }
  // Beyond its last mebibyte a file's line breaks are not kept: a longer text after the
  // root keeps every other byte, and its line breaks as the blanks they read as.
  std::string lines;
  while (lines.size() <= (1 << 20)) lines += "\r\n<!-- a line of a long comment -->";
  // The text is just over a mebibyte long, so its first line breaks lie beyond the range in which
  // they are kept.
  Write("long.xml", "<r/>" + lines + "\n");
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->LoadFromFile(Path("long.xml"));
  std::string blanks = lines;
  // Builds the expected text: each two-byte line break becomes one blank. The single line feed
  // that ends the file is not in it, because it leaves no blank behind.
  for (size_t at; (at = blanks.find("\r\n")) != std::string::npos;) blanks.replace(at, 2, " ");
  EXPECT_EQ(doc->GetAsString(), declaration + "<r />" + blanks);
}

TEST_F(XMLFiles, SaveAndLoadRoundTrip) {
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  // The text read next has no declaration, so this setting survives the reading and reaches the
  // file.
  doc->GetDeclaration()->SetStandAlone(true);
  doc->SetAsString("<r a=\"1\" b=\"x&amp;y\"><c/><d e=\"\"><f/></d></r>");
  // Line breaks in a value are written as references, "one&#10;two&#13;&#10;&#9;three". That keeps
  // the file on one line and brings the breaks back on loading, where plain ones would turn into
  // blanks.
  doc->GetNode()->GetAttributes()->SetAttributes("lines", "one\ntwo\r\n\tthree");
  doc->SaveToFile(Path("round.xml"));
  EXPECT_EQ(Read("round.xml"), doc->GetAsString()) << "one line, no line break at the end";

  IPtr<IMyXMLDocument> back = NewXMLDocument();
  back->LoadFromFile(Path("round.xml"));
  EXPECT_EQ(back->GetAsString(), doc->GetAsString());
  EXPECT_EQ(back->GetNode()->GetAttributes()->GetAttributes("lines"),
            TVariant("one\ntwo\r\n\tthree"));
}

TEST_F(XMLFiles, FailuresLeaveDocumentAndFileAsTheyWere) {
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->SetAsString("<?xml version=\"1.0\" standalone=\"yes\"?><r/>");
  IPtr<IMyXMLNode> root = doc->GetNode();
  // A file that cannot be opened raises an error of another type than a parse failure, and it does
  // so before the document is touched: root and declaration stay.
  EXPECT_THROW(doc->LoadFromFile(Path("missing.xml")), EInOutError);
  EXPECT_EQ(doc->GetNode(), root);
  EXPECT_TRUE(doc->GetDeclaration()->GetStandAlone());

  // A file that exists but holds no element is a parse error and not a file error.
  for (const char* contents : {"", "\n\n  \n"}) {
    Write("blank.xml", contents);
    EXPECT_EQ(ErrorOf([&] { doc->LoadFromFile(Path("blank.xml")); }), "Error parsing XML");
  }

  IPtr<IMyXMLDocument> empty = NewXMLDocument();
  // The missing root must be noticed before the file is made, or an empty file would be left
  // behind.
  EXPECT_EQ(ErrorOf([&] { empty->SaveToFile(Path("none.xml")); }),
            "Cannot write an XML document that has no root element");
  EXPECT_FALSE(std::filesystem::exists(Path("none.xml")));

  Write("kept.xml", "old contents");
  namespace fs = std::filesystem;
  // Sets permissions unlike the usual ones for a new file, so the check after saving can tell
  // whether replacing the contents kept them.
  fs::permissions(Path("kept.xml"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  doc->SaveToFile(Path("kept.xml"));
  EXPECT_EQ(Read("kept.xml"), doc->GetAsString());
#ifndef _WIN32
  // The mask leaves out special bits beyond read, write and execute. The check is skipped on
  // Windows, whose files do not have these owner and group bits.
  EXPECT_EQ(fs::status(Path("kept.xml")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "permissions kept";
#endif
  // Saving does not create missing folders; it raises an error.
  EXPECT_THROW(doc->SaveToFile(Path("no/such/folder.xml")), EInOutError);
}

// Lines and columns of a file count as in the file: line breaks of any kind end a line,
// and a byte-order mark is no column.
TEST_F(XMLFiles, ParseErrorsNameTheFileLineAndColumn) {
  const std::vector<ParseErrorCase> cases = {
      {"CR LF lines",
       "<?xml version=\"1.0\"?>\r\n<Config A=\"1\">\r\n  <Window Left=10/>\r\n</Config>\r\n", 3,
       15},
      {"LF lines", "<a>\n\n  <b c='1' d>\n</a>\n", 3, 13},
      {"first column of a line", "<a>\nx</a>", 2, 1},
      {"end of the last line", "<a>\n<b/>\n", 2, 5},
      {"after a byte-order mark", "\xEF\xBB\xBF<r a=1/>", 1, 5},
  };
  for (const ParseErrorCase& c : cases) {
    Write("bad.xml", c.text);
    ExpectParseError(c, Path("bad.xml"), [&] { NewXMLDocument()->LoadFromFile(Path("bad.xml")); });
  }
}

// A file that starts with a UTF-8 byte-order mark reads like one without it.
TEST_F(XMLFiles, AByteOrderMarkIsRead) {
  Write("bom.xml",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r v=\"caf&#233;\"/>\n");
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->LoadFromFile(Path("bom.xml"));
  EXPECT_EQ(doc->GetNode()->GetName(), "r");
  EXPECT_EQ(doc->GetNode()->GetAttributes()->GetAttributes("v"), TVariant("caf\xC3\xA9"));
  // A file with the mark alone counts as empty and fails in the same way.
  Write("bom-only.xml", "\xEF\xBB\xBF");
  EXPECT_EQ(ErrorOf([&] { doc->LoadFromFile(Path("bom-only.xml")); }), "Error parsing XML");
}

// A derived document changes the text form of its files too.
TEST_F(XMLFiles, DerivedDocumentTextFormReachesFiles) {
  // The two overrides stand in for a subclass with a text form of its own.
  class TUpperDocument : public TMyXMLDocument {
   public:
    std::string GetAsString() override { return "<saved/>"; }
    // The added bracket comes after the root, where nothing is parsed as an element, so the base
    // class still reads the text without an error.
    void SetAsString(const std::string& text) override { TMyXMLDocument::SetAsString(text + "<"); }
  };
  IPtr<IMyXMLDocument> doc(new TUpperDocument);
  // The root is named r, so "<saved/>" in the file can only come from the overridden GetAsString.
  doc->SetNode(NewElement("r"));
  doc->SaveToFile(Path("derived.xml"));
  EXPECT_EQ(Read("derived.xml"), "<saved/>");
  doc->LoadFromFile(Path("derived.xml"));
  EXPECT_EQ(doc->GetNode()->GetName(), "saved");
}

// A document's file holds exactly the document's text: also where escapes make the text
// many times longer than its values, and where a derived root gives its own text form.
TEST_F(XMLFiles, TheFileHoldsExactlyTheDocumentsText) {
  // This element's text has nothing to do with its attributes and children. A save that wrote the
  // tree from its parts and passed over GetAsString would give a different file.
  class TFixedNode : public TMyXMLNode {
   public:
    TFixedNode() : TMyXMLNode("fixed", nullptr) {}
    std::string GetAsString() override { return "<fixed own=\"1\" />"; }
  };
  IPtr<IMyXMLNode> escapes = NewElement("r");
  // The 120000 bytes of this value grow to 600000 when written, since each group of 6 characters
  // becomes 30. The 50 children add values in which each character takes five.
  escapes->GetAttributes()->SetAttributes("v", Repeat("&<>\"'\x1f", 20000));
  for (int i = 0; i < 50; ++i)
    escapes->GetChildren()->NewNode("c")->GetAttributes()->SetAttributes("w", Repeat("&", 1000));
  const std::pair<const char*, IPtr<IMyXMLNode>> cases[] = {
      {"escapes", escapes}, {"derived root", IPtr<IMyXMLNode>(new TFixedNode)}};
  for (const auto& [id, root] : cases) {
    SCOPED_TRACE(id);
    IPtr<IMyXMLDocument> doc = NewXMLDocument();
    doc->SetNode(root);
    doc->SaveToFile(Path("exact.xml"));
    EXPECT_EQ(Read("exact.xml"), doc->GetAsString());
  }
}

// A derived element's text form is what interface and document callers reach.
TEST(XMLDocument, DerivedRootTextFormIsUsed) {
  class TFixedNode : public TMyXMLNode {
   public:
    TFixedNode() : TMyXMLNode("fixed", nullptr) {}
    std::string GetAsString() override { return "<fixed own=\"1\" />"; }
  };
  IPtr<IMyXMLDocument> doc = NewXMLDocument();
  doc->SetNode(IPtr<IMyXMLNode>(new TFixedNode));
  // The child is really in the tree but does not show in the document's text, because the document
  // asks the root for its text and does not walk the children itself.
  doc->GetNode()->GetChildren()->NewNode("hidden");
  EXPECT_EQ(doc->GetAsString(), "<?xml version=\"1.0\" standalone=\"no\" ?><fixed own=\"1\" />");
}
