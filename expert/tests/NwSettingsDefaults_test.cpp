// Source values as defaults: how each text reads as each type and the literal it gives in
// C++ and Object Pascal. The compiled headers and units that start with these values are
// tested with the writers.
#include "NwSettingsDefaults.h"

#include <gtest/gtest.h>

#include "SeparatorScope.h"

using namespace nw;

namespace {

// One row of the table: `source`, read as `type`, should give the literal `cpp` in C++ and
// `pascal` in Object Pascal. A text that does not fit its type has nullptr in both columns,
// because a refusal depends on the text and the type, not on the language. `id` names the row when
// an expectation fails.
struct TDefaultCase {
  const char* id;
  TPropType type;
  const char* source;
  const char* cpp;     // nullptr: no literal
  const char* pascal;  // nullptr: no literal
};

// Rows sit on both sides of the limits. A Cardinal may come in its stored form, a signed 32-bit
// number: -1 gives 4294967296 - 1 = 4294967295, -2147483648 gives 2147483648, and one less is
// refused. The lowest Int64 is an expression in C++, since 9223372036854775808 alone does not fit
// a signed 64-bit literal. A whole Double gets ".0" in C++, so 2 becomes 2.0 and stays a
// floating-point literal.
const TDefaultCase kCases[] = {
    {"integer", TPropType::ptInteger, "160", "160", "160"},
    {"negative", TPropType::ptInteger, "-3", "-3", "-3"},
    {"hex as the runtime reads it", TPropType::ptInteger, "$10", "16", "16"},
    {"integer too big", TPropType::ptInteger, "4294967295", nullptr, nullptr},
    {"integer of words", TPropType::ptInteger, "abc", nullptr, nullptr},
    {"byte in range", TPropType::ptByte, "255", "255", "255"},
    {"byte out of range", TPropType::ptByte, "256", nullptr, nullptr},
    {"word negative", TPropType::ptWord, "-1", nullptr, nullptr},
    {"cardinal top", TPropType::ptCardinal, "4294967295", "4294967295", "4294967295"},
    {"cardinal in its stored form", TPropType::ptCardinal, "-1", "4294967295", "4294967295"},
    {"cardinal lowest stored form", TPropType::ptCardinal, "-2147483648", "2147483648",
     "2147483648"},
    {"cardinal below the stored form", TPropType::ptCardinal, "-2147483649", nullptr, nullptr},
    {"cardinal too big", TPropType::ptCardinal, "4294967296", nullptr, nullptr},
    {"int64 lowest", TPropType::ptInt64, "-9223372036854775808", "-9223372036854775807 - 1",
     "Low(Int64)"},
    {"int64 big", TPropType::ptInt64, "99999999999", "99999999999", "99999999999"},
    {"double", TPropType::ptDouble, "1.25", "1.25", "1.25"},
    {"double with comma", TPropType::ptDouble, "1,5", "1.5", "1.5"},
    {"double whole", TPropType::ptDouble, "2", "2.0", "2"},
    {"double exponent", TPropType::ptDouble, "1E300", "1E300", "1E300"},
    {"double not finite", TPropType::ptDouble, "INF", nullptr, nullptr},
    {"double of words", TPropType::ptDouble, "wide", nullptr, nullptr},
    {"boolean digit", TPropType::ptBoolean, "1", "true", "True"},
    {"boolean word", TPropType::ptBoolean, "FALSE", "false", "False"},
    {"boolean other", TPropType::ptBoolean, "yes", nullptr, nullptr},
    {"char code", TPropType::ptChar, "120", "'x'", "'x'"},
    {"char quote", TPropType::ptChar, "39", "'\\''", "''''"},
    {"char control", TPropType::ptChar, "10", "'\\012'", "#10"},
    {"char as a letter", TPropType::ptChar, "x", nullptr, nullptr},
    {"string quotes and backslash", TPropType::ptString, "a\"b\\c'd", "\"a\\\"b\\\\c'd\"",
     "'a\"b\\c''d'"},
    {"string empty", TPropType::ptString, "", "\"\"", "''"},
    {"string non-ASCII", TPropType::ptString, "caf\xC3\xA9", "\"caf\\303\\251\"", "'caf\xC3\xA9'"},
    {"wide string non-ASCII", TPropType::ptWideString, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
     "u\"caf\\351 \\u20ac \\U0001f600\"",
     "'caf' + WideChar(233) + ' ' + WideChar(8364) + ' ' + WideChar(55357) + WideChar(56832)"},
    {"wide string escapes", TPropType::ptWideString, "\"\\??\n", "u\"\\\"\\\\?\\?\\012\"",
     "'\"\\?\?'#10"},
    {"enum ordinal", TPropType::ptEnum, "2", "2", "2"},
};

TEST(DefaultLiteral, EachSourceTextAsEachTypeInBothLanguages) {
  // Numbers are read alike under either separator.
  nw::testing::TSeparatorScope separator(',');
  for (const TDefaultCase& c : kCases) {
    SCOPED_TRACE(c.id);
    const TDefaultLiteral cpp = CppDefaultLiteral(c.type, c.source);
    const TDefaultLiteral pascal = PascalDefaultLiteral(c.type, c.source);
    if (c.cpp) {
      // A missing literal becomes "(none)", so the row fails with a readable difference;
      // dereferencing the empty optional would be undefined.
      EXPECT_EQ(cpp.Literal.value_or("(none)"), c.cpp);
    } else {
      // The message is streamed when the expectation fails, which means a literal exists, so the
      // dereference is valid there.
      EXPECT_FALSE(cpp.Literal) << *cpp.Literal;
      EXPECT_NE(cpp.Reason, "");
    }
    if (c.pascal) {
      EXPECT_EQ(pascal.Literal.value_or("(none)"), c.pascal);
    } else {
      EXPECT_FALSE(pascal.Literal) << *pascal.Literal;
      // Both languages must explain a refusal in the same words. The C++ reason was just required
      // to be non-empty, so this one is as well.
      EXPECT_EQ(pascal.Reason, cpp.Reason);
    }
  }
}

// Tells two cases without a literal apart: with no source value the reason is empty, while a value
// that does not fit its type comes with a reason.
TEST(DefaultLiteral, ASettingWithoutSourceValueHasNoneAndNoReason) {
  TSettings settings(nullptr);
  TSetting* setting = settings.New("Width");
  setting->SetPropType(TPropType::ptInteger);
  EXPECT_FALSE(CppDefaultOf(*setting).Literal);
  EXPECT_EQ(CppDefaultOf(*setting).Reason, "");
  // The same setting now has a value its type cannot hold, so the reason appears. It is worded to
  // follow the value in a sentence.
  setting->SetSourceValue("abc");
  EXPECT_EQ(CppDefaultOf(*setting).Reason, "is no Integer");
  EXPECT_EQ(PascalDefaultOf(*setting).Reason, "is no Integer");
}

}  // namespace
