// ASCII letter case: folding, comparing and hashing names that ignore the case of A-Z and
// leave every other byte alone.
#include "nw/platform/Ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

using namespace nw;

namespace {

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not on its size.
int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

TEST(Ascii, FoldingChangesOnlyAsciiLetters) {
  // '@', '[', '`' and '{' are the direct neighbours of A-Z and a-z. The bytes \x84 and \xA4 lie 32
  // apart, as a letter's two cases do, so a fold that reached beyond ASCII would change one of
  // them.
  const std::string all = "Az@[`{_09 \xC3\x84\xC3\xA4\xFF";
  EXPECT_EQ(LowerCaseAscii(all), "az@[`{_09 \xC3\x84\xC3\xA4\xFF");
  EXPECT_EQ(UpperCaseAscii(all), "AZ@[`{_09 \xC3\x84\xC3\xA4\xFF");
  for (int c = 0; c < 256; ++c) {
    const char ch = char(c);
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(AsciiToLower(ch), upper ? char(c + 32) : ch) << c;
    EXPECT_EQ(AsciiToUpper(ch), lower ? char(c - 32) : ch) << c;
  }
}

TEST(Ascii, ComparingAndHashingIgnoreOnlyAsciiCase) {
  struct Case {
    const char* id;
    std::string a, b;
    bool same;
    int lowerOrder;  // sign of CompareTextAscii
    // Can disagree with lowerOrder for '_' (95), which lies between 'Z' (90) and 'a' (97): against
    // "Ba" it sorts before 'b' (98) but after 'B' (66).
    bool upperLess;  // LessUpperCaseAscii(a, b)
  } cases[] = {
      {"equal", "Width", "Width", true, 0, false},
      {"case only", "WIDTH", "width", true, 0, false},
      {"prefix", "Wid", "width", false, -1, true},
      {"letters", "alpha", "BETA", false, -1, true},
      {"underscore between the folds", "_a", "Ba", false, -1, false},
      {"bytes beyond ASCII keep their case", "\xC3\x84", "\xC3\xA4", false, -1, true},
      {"high bytes sort above ASCII", "\xC3", "z", false, 1, false},
      {"empty", "", "", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SameTextAscii(c.a, c.b), c.same);
    EXPECT_EQ(Sign(CompareTextAscii(c.a, c.b)), c.lowerOrder);
    EXPECT_EQ(Sign(CompareTextAscii(c.b, c.a)), -c.lowerOrder);
    EXPECT_EQ(LessUpperCaseAscii(c.a, c.b), c.upperLess);
    // Unequal names may share a hash, so only equal ones are checked.
    if (c.same) {
      EXPECT_EQ(HashTextAscii(c.a), HashTextAscii(c.b));
    }
  }
}

TEST(Ascii, UnorderedSetsFindNamesInAnyCase) {
  std::unordered_set<std::string, TAsciiCaseHash, TAsciiCaseEqual> names{"Width", "Top"};
  EXPECT_FALSE(names.insert("WIDTH").second);
  // Finding by string_view needs both the hash and the equality to be transparent.
  EXPECT_EQ(names.count(std::string_view("top")), 1u);
  EXPECT_EQ(names.count(std::string_view("Left")), 0u);
}
