/*
 * Doubles a capacity until the needed items fit, with 0 standing for overflow, then reallocates
 * the array to it.
 */
#include "pack/growable_array.h"

#include <cstdint>
#include <cstdlib>

size_t GrownCapacity(size_t capacity, size_t needed, size_t item_bytes, size_t least) {
  // Must not be 0 here: doubling 0 never reaches `needed`.
  size_t grown = capacity < least ? least : capacity;
  while (grown < needed) {
    // On a 32-bit system the doubling could wrap around.
    if (grown > SIZE_MAX / 2) return 0;
    grown *= 2;
  }
  return grown > SIZE_MAX / item_bytes ? 0 : grown;
}

void* GrowArray(void* items, size_t* capacity, size_t needed, size_t item_bytes, size_t least) {
  size_t grown = GrownCapacity(*capacity, needed, item_bytes, least);
  if (grown == 0) return nullptr;
  void* moved = realloc(items, grown * item_bytes);
  // A failed realloc leaves the old block allocated, still the caller's to free.
  if (moved == nullptr) return nullptr;
  *capacity = grown;
  return moved;
}
