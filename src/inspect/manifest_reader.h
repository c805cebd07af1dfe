// The packer's manifest read back, a line at a time (pack/manifest_format.h):
// only the lines the packer writes are taken, and the layout they state must
// be one the packer could have made (members back to back in blocks of the
// base size, a member that shares blocks pointing at an earlier one of the
// same bytes). Anything else ends the process with a message naming the
// line. Memory grows with the count of members, not with their sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/content_hash.h"
#include "platform/name_code.h"

// What a member that others may share is held to.
struct ManifestHeld {
  uint64_t offset;
  uint32_t length;
  bool shares;
  unsigned char sha256[kSha256Bytes];
};

// The longest line the packer writes: three names, each escaped and quoted
// for JSON, and the numbers and keys.
const size_t kManifestLineBytes = 6 * kEscapedLabelBytes + 1024;

struct ManifestInput {
  FILE* file;
  const char* path;
  long line;  // lines read so far
  uint32_t base_size;
  uint64_t image_length;
  unsigned char image_sha256[kSha256Bytes];
  NameCode code;     // the names' code the packer read them in
  uint64_t running;  // bytes of the members so far that hold their own blocks
  ManifestHeld* held;
  size_t held_count;
  size_t held_capacity;
  bool ended;
  char text[kManifestLineBytes + 1];
  size_t length;
};

// One member as its line gives it. The label is the manifest's own text:
// UTF-8, with the packer's %XX escapes.
struct ManifestEntry {
  char label[kEscapedLabelBytes];
  uint64_t offset;
  uint64_t padded_length;
  uint32_t length;
  unsigned char sha256[kSha256Bytes];
  int64_t shares;  // -1, or the member whose blocks these are
  long line;
};

// Opens the manifest and reads its top. A failure ends the process.
void OpenManifestInput(ManifestInput* manifest, const char* path);

// The next member into `entry`; false once the members' list and the
// manifest have ended as the packer ends them.
bool ReadManifestMember(ManifestInput* manifest, ManifestEntry* entry);

void CloseManifestInput(ManifestInput* manifest);

// A name of the manifest as the console shows it: as it is in a UTF-8
// locale; in Shift-JIS where that has the character, else the character's
// UTF-8 bytes as %XX. Into `text` (kEscapedLabelBytes bytes).
void ManifestNameForConsole(const char* name, char* text);
