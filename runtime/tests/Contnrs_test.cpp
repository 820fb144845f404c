// Owned object list, DupeString.
#include "nw/Contnrs.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nw;

namespace {

// Records its own destruction, and where it stood in a watched list at that moment.
class TTracked : public TObject {
  NW_CLASS(TTracked, TObject)
  TTracked(std::vector<std::string>* log, std::string name, const TObjectList* list = nullptr)
      : log_(log), name_(std::move(name)), list_(list) {}
  // Looks itself up while it is being destroyed: "a@-1" means the list had already dropped the
  // entry, "c@0" that it still held it at index 0. A watched list must therefore outlive its
  // objects.
  ~TTracked() override {
    log_->push_back(name_ + (list_ ? "@" + std::to_string(list_->IndexOf(this)) : ""));
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  const TObjectList* list_;
};
// A descendant, so that FindInstanceOf can be asked for an exact class or for one that others
// derive from.
class TTrackedChild : public TTracked {
  NW_CLASS(TTrackedChild, TTracked)
  using TTracked::TTracked;
};

}  // namespace

TEST(ObjectList, FreeingRules) {
  std::vector<std::string> log;
  TObjectList list;
  auto* a = new TTracked(&log, "a", &list);
  auto* b = new TTracked(&log, "b", &list);
  auto* c = new TTracked(&log, "c", &list);
  auto* d = new TTracked(&log, "d", &list);
  EXPECT_EQ(list.Add(a), 0);
  list.Add(b);
  list.Add(c);
  // An index equal to Count is allowed and appends.
  list.Insert(3, d);

  // b stays alive outside the list and is stored again by SetItem below; c and d move down by one.
  EXPECT_EQ(list.Remove(b), 1);  // never frees
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(list.Remove(b), -1);
  list.Delete(0);  // entry gone before the object is freed
  EXPECT_EQ(log, std::vector<std::string>({"a@-1"}));
  list.SetItem(0, b);  // frees c, stores b
  EXPECT_EQ(log.back(), "c@0");
  list.SetItem(0, b);  // same object: stays, nothing freed
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(list.First(), b);
  EXPECT_EQ(list.Last(), d);
  list.Clear();  // frees in order, entries still present while freeing
  // d still stands at 1 when it is freed, so b's entry had not been taken out before it.
  EXPECT_EQ(log, std::vector<std::string>({"a@-1", "c@0", "b@0", "d@1"}));
  EXPECT_EQ(list.Count(), 0);

  auto* kept = new TTracked(&log, "kept");
  {
    TObjectList dropped;
    dropped.Add(kept);
  }  // destroying the list frees nothing
  // Still the four entries from above, so kept is alive and the test must delete it itself.
  EXPECT_EQ(log.size(), 4u);
  delete kept;
}

TEST(ObjectList, IndexErrorsChangeNothing) {
  std::vector<std::string> log;
  TObjectList list;
  EXPECT_THROW(list.First(), EListError);
  EXPECT_THROW(list.Last(), EListError);
  list.Clear();
  list.Add(new TTracked(&log, "x"));
  EXPECT_THROW(list.GetItem(1), EListError);
  EXPECT_THROW(list.Delete(-1), EListError);
  EXPECT_THROW(list.SetItem(1, nullptr), EListError);
  // Insert accepts indexes up to Count, here 1, so 2 is the first that raises.
  EXPECT_THROW(list.Insert(2, nullptr), EListError);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(log.empty());
  // Destroying a list frees nothing, so this call is what frees x.
  list.Clear();
}

TEST(ObjectList, FindInstanceOf) {
  std::vector<std::string> log;
  TObjectList list;
  list.Add(new TTrackedChild(&log, "child"));
  list.Add(new TTracked(&log, "base"));
  struct Case {
    const char* id;
    TClass cls;
    bool exact;
    // A start equal to Count, 2 here, finds nothing and gives -1, while a negative one raises.
    int start;
    int expected;
  } cases[] = {
      {"exact skips descendant", TTracked::ClassInfo(), true, 0, 1},
      {"inexact finds descendant", TTracked::ClassInfo(), false, 0, 0},
      {"exact descendant", TTrackedChild::ClassInfo(), true, 0, 0},
      {"start past match", TTrackedChild::ClassInfo(), false, 1, -1},
      {"start = Count", TObject::ClassInfo(), false, 2, -1},
      {"unrelated class", TObjectList::ClassInfo(), false, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list.FindInstanceOf(c.cls, c.exact, c.start), c.expected) << c.id;
  EXPECT_THROW(list.FindInstanceOf(TObject::ClassInfo(), false, -1), EListError);
  TObjectList empty;
  EXPECT_EQ(empty.FindInstanceOf(TObject::ClassInfo(), false, 0), -1);
  list.Clear();
}

TEST(DupeString, Repeats) {
  EXPECT_EQ(DupeString("ab", 3), "ababab");
  EXPECT_EQ(DupeString("ab", 0), "");
  // A negative count gives the empty string, as zero does.
  EXPECT_EQ(DupeString("ab", -2), "");
}
