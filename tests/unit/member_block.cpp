/*
 * Works out a member's label with GetFileName, derives the define name from that label, and passes
 * both to WriteHeaderBlock.
 */
#include "member_block.h"

#include "pack/name_derivation.h"

void WriteMemberBlock(OffsetHeader* output, const char* member_name, uint32_t running_offset,
                      uint32_t unit_count, int32_t member_size, NameCode code) {
  const char* label = GetFileName(member_name, code);
  WriteHeaderBlock(output, label, GetDefineName(label, code), running_offset, unit_count,
                   member_size, code);
}
