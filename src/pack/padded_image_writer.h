// The output image: every member's bytes in list order, each followed by
// zero bytes up to a whole number of blocks of the base size. The image has
// no header of its own; the offset header says where each member lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The member's length as the image and the header count it. Sizes are
// signed 32-bit numbers in the header, so a member of 2 GiB or more ends the
// run with a message.
int32_t CheckedMemberSize(int64_t size, const char* member_name);

// Blocks a member of `member_size` bytes takes: 0 for an empty member.
uint32_t UnitCount(int32_t member_size, uint32_t base_size);

// Appends the member, padded, to the image. `buffer` holds `buffer_bytes`,
// a whole number of blocks; the copy moves as many blocks per call as fit.
// The member stream stands at its start. A member that yields fewer than
// `member_size` bytes, or an image that can't be written, ends the run with
// its message.
void WritePaddedMember(FILE* member, const char* member_name, FILE* image, char* buffer,
                       size_t buffer_bytes, uint32_t base_size, int32_t member_size);

// Flushes and closes the image; any failure, even one recorded by an earlier
// write, ends the run with the image's write message.
void CloseOutputImage(FILE* image);
