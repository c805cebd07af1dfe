/*
 * Rounds a member's size up to whole blocks.
 */
#include "pack/header_format.h"

uint32_t UnitCount(int32_t member_size, uint32_t base_size) {
  // With base 2048, 2049 bytes give 4096 / 2048 = 2.
  return (static_cast<uint32_t>(member_size) + base_size - 1) / base_size;
}
