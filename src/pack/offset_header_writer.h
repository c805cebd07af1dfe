// The offset header: a C-preprocessor file that defines, per member, its
// offset, padded size and true size in terms of one base-size macro, inside
// an include guard named after the header's own file name (the stem).
#pragma once

#include <cstdint>
#include <cstdio>

#include "pack/name_derivation.h"

// The opening lines. Derives the stem from `ofsfile`, whose names are in
// `code`, and keeps it for the closing lines. The comment line shows the
// file name as it is.
void WriteHeaderPrologue(FILE* header, const char* ofsfile, uint32_t base_size, NameCode code);

// One member's block, labelled by the file name of `member_name` as read
// from the list. `running_offset` is the blocks of every member before this
// one and must be at most 2147483647, like every number printed here.
void WriteHeaderEntry(FILE* header, const char* member_name, uint32_t running_offset,
                      uint32_t unit_count, int32_t member_size, NameCode code);

// The closing lines.
void WriteHeaderEpilogue(FILE* header);

// Flushes and closes the header; any failure, even one recorded by an
// earlier write, ends the run with the header's write message.
void CloseOffsetHeader(FILE* header);
