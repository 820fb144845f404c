// String lists: sorted without duplicates ignoring ASCII case, and plain.
#include "nw/platform/Classes.h"

#include <gtest/gtest.h>

using namespace nw;

TEST(StringList, SortedCaseInsensitiveWithoutDuplicates) {
  TStringList list;
  list.SetSorted(true);
  EXPECT_EQ(list.Add("beta"), 0);
  // Sorts before "beta", so it takes index 0 and moves "beta" to 1, where IndexOf finds it below.
  EXPECT_EQ(list.Add("Alpha"), 0);
  EXPECT_EQ(list.Add("ALPHA"), 0);  // duplicate ignored
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf("BETA"), 1);
  EXPECT_EQ(list.IndexOf("gamma"), -1);
  EXPECT_THROW(list.Strings(2), EListError);

  TStringList plain;
  plain.Add("b");
  plain.Add("a");
  plain.Add("b");
  EXPECT_EQ(plain.Text(), "b\na\nb\n");
  // An unsorted list ignores case too, and gives the first of the two matches.
  EXPECT_EQ(plain.IndexOf("B"), 0);
}
