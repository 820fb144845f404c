// Variant values: conversions between their kinds under the locale's separator.
#include "nw/platform/Variants.h"

#include <gtest/gtest.h>

#include "SeparatorScope.h"

using namespace nw;
using nw::testing::TSeparatorScope;

TEST(Variant, Conversions) {
  TSeparatorScope scope(',');
  EXPECT_EQ(TVariant().AsString(), "");
  EXPECT_EQ(TVariant(int16_t(-5)).AsString(), "-5");
  EXPECT_EQ(TVariant(int16_t(-5)).VarType(), TVarType::varSmallint);
  EXPECT_EQ(TVariant(2.5).AsString(), "2,5");
  EXPECT_DOUBLE_EQ(TVariant("2,5").AsFloat(), 2.5);
  EXPECT_EQ(TVariant(u"\u00e9").AsString(), "\xC3\xA9");
  EXPECT_EQ(TVariant("12").AsInteger(), 12);
  EXPECT_EQ(TVariant(2.5).AsInteger(), 2);
  EXPECT_EQ(TVariant().AsInteger(), 0);
  EXPECT_THROW(TVariant("x").AsInteger(), EVariantError);
  EXPECT_THROW(TVariant("2.5").AsFloat(), EVariantError);
  EXPECT_THROW(TVariant(1e20).AsInteger(), EVariantError);
  EXPECT_EQ(TVariant("\xC3\xA9").AsWideString(), u"\u00e9");
}
