// Arrays that grow as items are added, for the lists a run gathers (names,
// paths, members, digests): the room doubles, so adding n items costs O(n)
// in all, and a size that would not fit a size_t is never asked for.
#pragma once

#include <cstddef>

// The number of items an array with room for `capacity` grows to for
// `needed` of them: doubled from at least `least` until they fit. 0 when
// that many items of `item_bytes` can't be counted in bytes in a size_t.
size_t GrownCapacity(size_t capacity, size_t needed, size_t item_bytes, size_t least);

// `items`, with room for `*capacity` items of `item_bytes`, moved to room for
// at least `needed` (more than `*capacity`) as GrownCapacity counts it, and
// `*capacity` set to that. Null when that much memory can't be had: `items`
// and `*capacity` are then as they were, and the caller ends the run with
// its own message.
void* GrowArray(void* items, size_t* capacity, size_t needed, size_t item_bytes, size_t least);

// Room for `needed` items in `*items`: false, everything kept as it was,
// when it can't be had.
template <typename Item>
bool MakeRoom(Item** items, size_t* capacity, size_t needed, size_t least) {
  if (needed <= *capacity) return true;
  void* grown = GrowArray(*items, capacity, needed, sizeof(Item), least);
  if (grown == nullptr) return false;
  *items = static_cast<Item*>(grown);
  return true;
}
