/*
 * Runs a table of size arguments through SettleBaseSize and compares the 32-bit results.
 */
#include <gtest/gtest.h>

#include "cli/run_driver.h"

namespace {

struct SizeCase {
  const char* argument;
  uint32_t base_size;
};

// The number is clamped to the signed range and then kept as unsigned bits, so "-1" gives
// 0xFFFFFFFF. Whatever reads as 0 gives 2048, "0x10" too: base ten stops at the x.
const SizeCase kSizeCases[] = {
    {nullptr, 2048},
    {"4096", 4096},
    {"4096byte", 4096},
    {" 4096", 4096},
    {"\t\n\v\f\r 7", 7},
    {"+512", 512},
    {"1", 1},
    {"0", 2048},
    {"abc", 2048},
    {"", 2048},
    {"-0", 2048},
    {"- 5", 2048},
    {"-1", 0xFFFFFFFFu},
    {"-2048", 0xFFFFF800u},
    {"2147483647", 0x7FFFFFFFu},
    {"2147483648", 0x7FFFFFFFu},
    {"4294967296", 0x7FFFFFFFu},
    {"99999999999999999999999", 0x7FFFFFFFu},
    {"-2147483648", 0x80000000u},
    {"-2147483649", 0x80000000u},
    {"-99999999999999999999999", 0x80000000u},
    {"0x10", 2048},
};

TEST(BaseSize, ReadsLikeStrtolClampedTo32Bits) {
  for (const SizeCase& c : kSizeCases) {
    EXPECT_EQ(SettleBaseSize(c.argument), c.base_size) << (c.argument ? c.argument : "(absent)");
  }
}

}  // namespace
