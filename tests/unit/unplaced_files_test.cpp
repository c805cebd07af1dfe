/*
 * Checks how the table of unplaced files hands out its slots: a freed one is reused first, and a
 * full table drops the newcomer. Each test starts from a zeroed table and uses addresses of local
 * ints as entries.
 */
#include "platform/unplaced_files.h"

#include <gtest/gtest.h>

namespace {

// What a handler on the way out would find.
int NotedCount(const UnplacedFiles& unplaced) {
  int noted = 0;
  // Forgetting a file leaves a null hole below count, so holes are skipped: null then &files[1]
  // gives 1, though count is 2.
  for (sig_atomic_t i = 0; i < unplaced.count; ++i) noted += unplaced.files[i] != nullptr;
  return noted;
}

TEST(UnplacedFiles, AFreedSlotIsTakenAgainBeforeANewOne) {
  UnplacedFiles unplaced = {};
  int files[3] = {};
  NoteUnplaced(&unplaced, &files[0]);
  NoteUnplaced(&unplaced, &files[1]);
  ForgetUnplaced(&unplaced, &files[0]);
  EXPECT_EQ(NotedCount(unplaced), 1);
  NoteUnplaced(&unplaced, &files[2]);
  // Still 2, not 3, because the third file filled the hole at slot 0.
  EXPECT_EQ(unplaced.count, 2);
  EXPECT_EQ(unplaced.files[0], &files[2]);
  EXPECT_EQ(unplaced.files[1], &files[1]);
  ForgetUnplaced(&unplaced, &files[1]);
  ForgetUnplaced(&unplaced, &files[2]);
  ForgetUnplaced(&unplaced, &files[2]);  // forgotten twice: nothing else goes
  EXPECT_EQ(NotedCount(unplaced), 0);
}

TEST(UnplacedFiles, PastTheLastSlotAFileGoesUnnoted) {
  UnplacedFiles unplaced = {};
  const int kSlots = sizeof unplaced.files / sizeof unplaced.files[0];
  // One file more than the slots, so the last call meets a full table.
  int files[kSlots + 1] = {};
  for (int& file : files) NoteUnplaced(&unplaced, &file);
  EXPECT_EQ(unplaced.count, kSlots);
  EXPECT_EQ(NotedCount(unplaced), kSlots);
  for (sig_atomic_t i = 0; i < unplaced.count; ++i) EXPECT_EQ(unplaced.files[i], &files[i]);
  // Once one is placed, the next takes its slot.
  ForgetUnplaced(&unplaced, &files[3]);
  // This file found no room above; slot 3 is now the only free one.
  NoteUnplaced(&unplaced, &files[kSlots]);
  EXPECT_EQ(unplaced.files[3], &files[kSlots]);
}

}  // namespace
