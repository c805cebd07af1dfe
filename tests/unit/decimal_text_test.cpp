/*
 * Checks numbers written as decimal text, their widths, and shares written as percentages with one
 * decimal.
 */
#include "inspect/decimal_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The width steps up between 9 and 10, is 1 for 0, and reaches 20 for the largest 64-bit value.
TEST(DecimalText, DigitsAndWidths) {
  const struct {
    uint64_t value;
    const char* digits;
  } cases[] = {{0, "0"},
               {9, "9"},
               {10, "10"},
               {2147483647, "2147483647"},
               {4294967296ULL, "4294967296"},
               {18446744073709551615ULL, "18446744073709551615"}};
  for (const auto& c : cases) {
    DecimalText text;
    EXPECT_STREQ(Decimal(c.value, &text), c.digits);
    EXPECT_EQ(DecimalWidth(c.value), static_cast<int>(strlen(c.digits)));
  }
}

// 2144 of 6144 is 34.896 percent, shown as "34.9"; a whole of 0 gives "0.0". In the last case, the
// part times 1000 would overflow 64 bits.
TEST(DecimalText, PercentagesRoundHalfUp) {
  const struct {
    uint64_t part;
    uint64_t whole;
    const char* shown;
  } cases[] = {
      {0, 0, "0.0"},
      {0, 6144, "0.0"},
      {2144, 6144, "34.9"},
      {6144, 6144, "100.0"},
      {1, 2000, "0.1"},  // 0.05 exactly: up
      {1, 2001, "0.0"},  // just under
      {1, 3, "33.3"},
      {2, 3, "66.7"},
      // Beyond the whole-number range: a padding of most of a huge image.
      {18446744073709551615ULL / 2, 18446744073709551615ULL, "50.0"},
  };
  for (const auto& c : cases) {
    DecimalText text;
    EXPECT_STREQ(Percentage(c.part, c.whole, &text), c.shown) << c.part << "/" << c.whole;
  }
}

}  // namespace
