// The packer's offset header read back, once, into a table the commands
// walk. Only the lines the packer writes are taken (header_format.h), all
// with the line end of the first (CR LF, or LF for a header converted
// since), and only the names the packer derives: the stem from the file
// name on line 2, each define name from its label, in the Shift-JIS or the
// UTF-8 rules (the packer's locale need not be this one), or as older
// packers derived them. Labels are decoded from their %XX escapes; a label
// whose decoding doesn't give the stated define name, from a header of
// before the escapes, is taken as written. A file that isn't such a header,
// one edited into something else, or one cut short by a failed run (no
// closing lines) ends the process with a message naming the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/name_buffer.h"
#include "platform/file_io.h"

// What the whole header says about all of its members.
struct HeaderSummary {
  char stem[kNameBufferBytes];
  uint32_t base_size;
  uint32_t member_count;
  uint64_t total_blocks;  // of the image: a member that shares blocks adds none
  uint64_t total_size;    // the true bytes of the members that hold blocks of their own
};

// One member as the table keeps it: the header's own numbers, and where its
// label lies among the labels. The text itself is not kept: a header of a
// million members is some 150 MB of it, and the labels and numbers a tenth
// of that.
struct HeaderEntry {
  uint32_t offset;    // blocks of the base size before the member
  uint32_t blocks;    // blocks it takes
  uint32_t size;      // its true bytes
  uint32_t label_at;  // in HeaderTable::labels
};

// The header as the commands see it, owned by the command that reads it:
// the summary, then every member in image order. The labels lie one after
// the other, each after a byte that tells which of the packer's derivations
// gave its define name (and, in its high bit, whether the member shares an
// earlier member's blocks) and before its terminating zero.
struct HeaderTable {
  const char* path;
  FileIdentity identity;
  HeaderSummary summary;
  HeaderEntry* entries;  // summary.member_count of them
  size_t entry_capacity;
  char* labels;
  size_t labels_length;
  size_t labels_capacity;
};

// One member, handed out by GetHeaderMember. Numbers are the header's own:
// offset and blocks count blocks of the base size, size counts bytes.
struct HeaderMember {
  const char* label;  // the member's bytes, escapes decoded; lives as long as the table
  uint32_t offset;
  uint32_t blocks;
  uint32_t size;
  long line;    // the line of the member's label
  bool shares;  // its blocks are an earlier member's (the packer's --share-identical)
};

// Reads the whole header at `path`, so that a broken header is found before
// anything else happens. A failure ends the process with its message. The
// header must be a regular file: nothing may wait for a writer that never
// comes (a FIFO, a device).
void ReadHeader(HeaderTable* table, const char* path);

// The member at `index` in image order (below summary.member_count).
void GetHeaderMember(const HeaderTable& table, uint32_t index, HeaderMember* member);

// The define name the header states for the member at `index`, derived
// again from its label as the header's packer derived it, into
// `define_name` (kNameBufferBytes bytes); returns it.
const char* GetHeaderDefineName(const HeaderTable& table, uint32_t index, char* define_name);

// The code of the names the header's packer derived the member's define
// name in (the code its label is in).
NameCode GetHeaderNameCode(const HeaderTable& table, uint32_t index);

// Releases the table's memory.
void ReleaseHeader(HeaderTable* table);

// Bytes of padding after a member's true bytes in its last block.
uint64_t PaddingBytes(const HeaderMember& member, uint32_t base_size);
