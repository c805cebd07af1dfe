// The packer's offset header read back. Only the lines the packer writes are
// taken, all with the line end of the first (CR LF, or LF for a header
// converted since), and only the names the packer derives: the stem from the
// file name on line 2, each define name from its label, in the Shift-JIS or
// the UTF-8 rules (the packer's locale need not be this one), or as older
// packers derived them. Labels are decoded from their %XX escapes; a label
// whose decoding doesn't give the stated define name, from a header of
// before the escapes, is taken as written. A file that
// isn't such a header, one edited into something else, or one cut short by
// a failed run (no closing lines) ends the process with a message naming the
// line.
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
  char label[kNameBufferBytes];  // the member's bytes, escapes decoded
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

// The longest line of a well-formed header holds two names and a number, or
// a label with every byte escaped (three bytes each).
const size_t kHeaderLineBytes = 3 * kNameMaxBytes + 64;

// One reading of a header, owned by the command that reads it (it is a few
// kilobytes: on the command's stack).
struct HeaderInput {
  FILE* file;
  const char* path;
  FileIdentity identity;
  HeaderSummary summary;
  bool second_pass;         // the members are being read again
  bool crlf;                // the first line ends in CR LF, so every line must
  long line;                // lines read so far in this pass
  uint32_t members_read;    // in this pass
  uint64_t running_offset;  // blocks of the members read in this pass
  uint64_t sizes_read;      // true bytes of the members read in this pass
  char text[kHeaderLineBytes + 1];
  size_t length;
};

// Opens the header and reads it through once, so that a broken header is
// found before anything else happens and the summary is complete. A
// failure ends the process with its message. The header must be a regular
// file: it is read twice.
void OpenHeaderInput(HeaderInput* header, const char* path);

// Reads the next member's block in image order, reading the header again
// from its start on the first call; false once the closing lines have been
// read. A header that no longer says what the first reading found (replaced
// or rewritten in between) ends the process with its message.
bool ReadHeaderMember(HeaderInput* header, HeaderMember* member);

void CloseHeaderInput(HeaderInput* header);

// Whether `label` names a file in a folder and nothing else: not empty, not
// "." or "..", without a folder mark as the packer's name rules for `code`
// see one (a slash or a backslash that starts a character), and without a
// byte that the system gives a meaning of its own in a name, such as a slash
// after a byte that only looks like a Shift-JIS lead byte.
bool IsPlainFileName(const char* label, NameCode code);

// Bytes of padding after a member's true bytes in its last block.
uint64_t PaddingBytes(const HeaderMember& member, uint32_t base_size);
