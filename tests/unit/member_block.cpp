/*
 * Cuts a member's list name down to its label, then passes label, define name and numbers on to
 * WriteHeaderBlock.
 */
#include "member_block.h"

#include "pack/name_derivation.h"

void WriteMemberBlock(OffsetHeader* output, const char* member_name, uint32_t running_offset,
                      uint32_t unit_count, int32_t member_size, NameCode code) {
  char label[kNameBufferBytes];
  char define_name[kNameBufferBytes];
  GetFileName(member_name, code, label);
  // The define name is made from the label, not the path: data\a.bin gives a.bin, then a_bin.
  WriteHeaderBlock(output, label, GetDefineName(label, code, define_name), running_offset,
                   unit_count, member_size, code);
}
