// The header writer's block for a member, with the member's names derived
// from its name in the list as the packer derives them.
#pragma once

#include <cstdint>

#include "cli/offset_header_writer.h"

void WriteMemberBlock(OffsetHeader* output, const char* member_name, uint32_t running_offset,
                      uint32_t unit_count, int32_t member_size, NameCode code);
