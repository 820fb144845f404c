// Number text under both decimal separators, UTF-8 / UTF-16 conversion, file names and
// the separator taken from the user's locale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

#include "SeparatorScope.h"
#include "nw/platform/SysUtils.h"

using namespace nw;
using nw::testing::TSeparatorScope;

struct FloatCase {
  const char* id;
  double value;
  const char* dotText;  // text under "."; "," gives the same with a comma
};

TEST(NumberText, FloatsRoundTripUnderBothSeparators) {
  const FloatCase cases[] = {
      {"sum", 0.1 + 0.2, "0.30000000000000004"},
      {"huge", 1e300, "1E300"},
      {"denormal", 5e-324, "5E-324"},
      {"negative zero", -0.0, "-0"},
      {"big integer", 123456789012345678.0, "1.2345678901234568E17"},
      {"short", 0.75, "0.75"},
      {"integral", 42.0, "42"},
      {"small fixed", 0.0001234, "0.0001234"},
      {"small exp", 1.5e-7, "1.5E-7"},
      {"max fixed", 123456789012345.0, "123456789012345"},
      {"negative", -2.5, "-2.5"},
  };
  for (const FloatCase& c : cases) {
    for (char sep : {'.', ','}) {
      TSeparatorScope scope(sep);
      std::string expected = c.dotText;
      for (char& ch : expected)
        if (ch == '.') ch = sep;
      std::string text = FloatToStr(c.value);
      EXPECT_EQ(text, expected) << c.id;
      double back = StrToFloat(text);
      EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << c.id << " " << text;
    }
  }
}

TEST(NumberText, WrongLocaleAndBadTextFail) {
  {
    TSeparatorScope scope(',');
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloat(" 1,5 "), 1.5);
  }
  {
    TSeparatorScope scope('.');
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
    try {
      StrToFloat("abc");
      FAIL();
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
    for (const char* bad : {"", "-", "1e", "1.2.3", "e5", "1e400", "--1"})
      EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    EXPECT_TRUE(std::isinf(StrToFloat("-INF")));
    EXPECT_TRUE(std::isnan(StrToFloat(FloatToStr(std::nan("")))));
  }
}

TEST(NumberText, Integers) {
  struct Case {
    const char* text;
    bool ok32;
    int64_t value;
    bool ok64;
  } cases[] = {
      {"0", true, 0, true},
      {"-2147483648", true, -2147483648LL, true},
      {"2147483647", true, 2147483647, true},
      {"2147483648", false, 2147483648LL, true},
      {"123456789012345678", false, 123456789012345678LL, true},
      {"-9223372036854775808", false, std::numeric_limits<int64_t>::min(), true},
      {"9223372036854775808", false, 0, false},
      {"  12", true, 12, true},
      {"$FF", true, 255, true},
      {"0x10", true, 16, true},
      {"+7", true, 7, true},
      {"12 ", false, 0, false},
      {"1.0", false, 0, false},
      {"", false, 0, false},
      {"-", false, 0, false},
  };
  for (const Case& c : cases) {
    int32_t v32 = 0;
    int64_t v64 = 0;
    EXPECT_EQ(TryStrToInt(c.text, v32), c.ok32) << c.text;
    if (c.ok32) {
      EXPECT_EQ(v32, c.value) << c.text;
    }
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.ok64) << c.text;
    if (c.ok64) {
      EXPECT_EQ(v64, c.value) << c.text;
      EXPECT_EQ(StrToInt64(IntToStr(v64)), v64);
    }
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
  }
}

TEST(Utf, ConvertsAndReplacesBrokenInput) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"a\u00e9\u20ac\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "?");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a?b");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"?");      // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"?");  // encoded surrogate
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"?");      // cut short
}

TEST(FileNames, AllSeparators) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
    const char* noExt;
  } cases[] = {
      {"C:\\a.b\\Unit2.pas", "Unit2.pas", ".pas", "C:\\a.b\\Unit2"},
      {"x.y.pas", "x.y.pas", ".pas", "x.y"},
      {"Unit2", "Unit2", "", "Unit2"},
      {"/home/u/demo.ini", "demo.ini", ".ini", "/home/u/demo"},
      {"C:Demo.xml", "Demo.xml", ".xml", "C:Demo"},
      {"dir.d/file", "file", "", "dir.d/file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ChangeFileExt(c.path, ""), c.noExt) << c.path;
  }
}

#ifndef _WIN32
// POSIX only: the separator comes from LC_ALL / LC_NUMERIC / LANG.
TEST(Locale, SeparatorFromEnvironment) {
  const char* saved = std::getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(DecimalSeparatorFromEnvironment(), ',');
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(DecimalSeparatorFromEnvironment(), '.');
  for (const char* c : {"C", "POSIX", "C.UTF-8"}) {
    setenv("LC_ALL", c, 1);
    EXPECT_EQ(DecimalSeparatorFromEnvironment(), '.') << c;
  }
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}
#else
// Windows only: the separator is the one of the user's regional settings.
TEST(Locale, SeparatorFromUserLocale) {
  wchar_t saved[8] = {};
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8), 0);
  for (auto [chosen, expected] : {std::pair{L",", ','}, std::pair{L".", '.'}}) {
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, chosen));
    EXPECT_EQ(DecimalSeparatorFromEnvironment(), expected);
  }
  SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
}
#endif
