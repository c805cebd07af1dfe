#include "pack/growable_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

TEST(GrownCapacity, DoublesFromTheLeastUntilTheItemsFit) {
  struct Case {
    size_t capacity, needed, item_bytes, least, grown;
  };
  const Case cases[] = {
      {0, 1, 1, 16, 16},
      {0, 16, 1, 16, 16},
      {0, 17, 1, 16, 32},
      {16, 17, 1, 16, 32},
      {16, 1000, 1, 16, 1024},        // several doublings at once
      {0, 100000, 1, 65536, 131072},  // a long name past the first room
      {1024, 1025, 32, 1024, 2048},
      {24, 25, 1, 16, 48},  // a room not a power of two keeps doubling from itself
      // Past a size_t: in bytes, and in the doubling itself.
      {0, SIZE_MAX / 8 + 1, 8, 16, 0},
      {0, SIZE_MAX / 2 + 2, 1, 16, 0},
      {SIZE_MAX / 2 + 1, SIZE_MAX, 1, 16, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GrownCapacity(c.capacity, c.needed, c.item_bytes, c.least), c.grown)
        << c.capacity << " " << c.needed << " " << c.item_bytes << " " << c.least;
  }
}

TEST(MakeRoom, KeepsTheItemsAsTheyGrow) {
  uint32_t* items = nullptr;
  size_t capacity = 0;
  for (uint32_t i = 0; i < 100000; ++i) {
    ASSERT_TRUE(MakeRoom(&items, &capacity, i + size_t{1}, 1024));
    ASSERT_GE(capacity, i + size_t{1});
    items[i] = i * 2654435761u;
  }
  EXPECT_EQ(capacity, size_t{131072});
  for (uint32_t i = 0; i < 100000; ++i) ASSERT_EQ(items[i], i * 2654435761u);
  free(items);
}

TEST(MakeRoom, WhatCantBeHadLeavesTheArrayAsItWas) {
  uint64_t* items = nullptr;
  size_t capacity = 0;
  ASSERT_TRUE(MakeRoom(&items, &capacity, 3, 4));
  uint64_t* before = items;
  items[0] = 7;
  // More items than a size_t counts in bytes: never asked of realloc, whose
  // wrapped-around size would be a small one.
  EXPECT_FALSE(MakeRoom(&items, &capacity, SIZE_MAX / 8 + 1, 4));
  EXPECT_EQ(items, before);
  EXPECT_EQ(capacity, size_t{4});
  EXPECT_EQ(items[0], uint64_t{7});
  // Room already there asks for nothing.
  EXPECT_TRUE(MakeRoom(&items, &capacity, 4, 4));
  EXPECT_EQ(items, before);
  free(items);
}

}  // namespace
