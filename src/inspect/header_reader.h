// The packer's offset header read back. Only the lines the packer writes are
// taken, with CR LF or LF line ends, and the stem and define names are taken
// as they stand: a file that isn't such a header, one edited into something
// else, or one cut short by a failed run (no closing lines) ends the process
// with a message naming the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/file_io.h"

// One member's block. Numbers are the header's own: offset and blocks count
// blocks of the base size, size counts bytes.
struct HeaderMember {
  char label[kNameBufferBytes];
  char define_name[kNameBufferBytes];
  uint32_t offset;
  uint32_t blocks;
  uint32_t size;
  long line;  // the line of the member's label
};

// What the whole header says, known as soon as it is open.
struct HeaderSummary {
  char stem[kNameBufferBytes];
  uint32_t base_size;
  uint32_t member_count;
  uint64_t total_blocks;
  uint64_t total_size;  // the members' true bytes
  // The line of the first label that is no plain file name; 0 if none.
  long first_unplain_label;
  // The largest of each figure, for columns wide enough for all of them.
  uint32_t largest_offset;
  uint32_t largest_blocks;
  uint32_t largest_size;
  uint64_t largest_padding;
};

// The longest line of a well-formed header holds two names and a number.
const size_t kHeaderLineBytes = 2 * kNameMaxBytes + 64;

struct HeaderInput {
  FILE* file;
  const char* path;
  FileIdentity identity;
  HeaderSummary summary;
  long line;                // lines read so far
  uint32_t members_read;    // in this pass
  uint64_t running_offset;  // blocks of the members read in this pass
  char text[kHeaderLineBytes + 1];
  size_t length;
};

// Opens the header and reads it through once, so that a broken header is
// found before anything else happens and the summary is complete; then
// stands before the first member. A failure ends the process with its
// message.
void OpenHeaderInput(HeaderInput* header, const char* path);

// Reads the next member's block in image order; false once the closing lines
// have been read.
bool ReadHeaderMember(HeaderInput* header, HeaderMember* member);

void CloseHeaderInput(HeaderInput* header);

// Whether `label` names a file in a folder and nothing else: not empty, not
// "." or "..", and without a folder mark as the packer's name rules for
// `code` see one (a slash or a backslash that starts a character).
bool IsPlainFileName(const char* label, NameCode code);

// Bytes of padding after a member's true bytes in its last block.
uint64_t PaddingBytes(const HeaderMember& member, uint32_t base_size);
