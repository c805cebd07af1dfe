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

// The image stream and the run's one block buffer, through which every byte
// reaches it. Whole blocks gather in the buffer and go out a full buffer at
// a time, so a run of small members costs one write per buffer rather than
// one per member, and a large member is read and written in big pieces
// without a second copy. The stream itself is unbuffered.
struct ImageOutput {
  FILE* image;
  char* buffer;
  size_t capacity;  // a whole number of blocks
  size_t pending;   // bytes at the buffer's start not yet written
};

// Starts writing through `output`. Should the run end in a failure, the
// blocks still in the buffer are written as the process exits, as the
// runtime does for its own stream buffers, so the image holds every member
// before the failure.
void BeginImageOutput(ImageOutput* output);

// Appends the member, padded, to the image. The member stream stands at its
// start. A member that yields fewer than `member_size` bytes, or an image
// that can't be written, ends the run with its message.
void WritePaddedMember(FILE* member, const char* member_name, ImageOutput* output,
                       uint32_t base_size, int32_t member_size);

// Writes what is pending, flushes and closes the image; any failure, even one
// recorded by an earlier write, ends the run with the image's write message.
void CloseOutputImage(ImageOutput* output);
