// The manifest --manifest asks for: the image's layout and a SHA-256 per
// member and for the whole image, as JSON that scripts read (the format is
// pack/manifest_format.h's), so that an image can be checked later without
// its sources or its header.
//
// This writer owns the manifest from its open to its close: the stream, its
// buffer, the members' lines gathered until the image's hash is known, and
// every check of a write. It is one more output of the run: opened, and cut
// or staged, with the image and header, and written only once the run has
// succeeded, so that a failed run never leaves an earlier manifest beside
// outputs that no longer match it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"
#include "platform/output_file.h"

struct Manifest {
  const char* path;    // as given; null when none is asked for
  NameCode code;       // of the names
  NameCode path_code;  // of `path` and the header's, as given (path_text.h)
  OutputFile file;
  char* stream_buffer;  // the stream's, ours to release after its close
  char* members;        // the members' lines so far, with the commas between them
  size_t length;
  size_t capacity;
  uint64_t count;
  // Where each member's hash that came later goes in `members`, in order.
  size_t* pending;
  size_t pending_count;
  size_t pending_capacity;
};

// One member as the manifest gives it. The names are the bytes the packer
// read and derived, in the run's names' code.
struct ManifestMember {
  const char* name;    // as listed
  const char* label;   // its file name
  const char* define;  // its define name, without a prefix
  uint64_t offset;     // in bytes
  uint64_t padded_length;
  uint32_t length;
  const unsigned char* sha256;  // kSha256Bytes; null for one FillManifestDigest gives later
  int64_t shares;               // the index of the member whose blocks it has, or -1
};

// Opens the manifest at `path` (null: none asked for, and nothing happens
// here or later), in place and cut to length 0, or with `staged` a new file
// beside it that replaces it at PutManifestInPlace. Names are in `code`,
// paths in `path_code`. A failed open ends the run with its message.
void OpenManifest(Manifest* manifest, const char* path, NameCode code, NameCode path_code,
                  bool staged);

// Keeps a member's line until WriteManifest. Memory grows with the names,
// not with the members' sizes.
void AddManifestMember(Manifest* manifest, const ManifestMember& member);

// The digest of the `later`-th member (from 0) that AddManifestMember was
// given none for, once it is known.
void FillManifestDigest(Manifest* manifest, size_t later, const unsigned char* digest);

// Writes the whole manifest, once the image is complete, and closes it.
// `header_path` is the header's name as given. A failure ends the run with
// the manifest's message.
void WriteManifest(Manifest* manifest, const char* header_path, uint32_t base_size,
                   uint64_t image_length, const unsigned char* image_sha256);

// Before any staged output takes its name: removes the earlier manifest that
// a staged one is to replace. A failure ends the run with the manifest's
// message.
void RemoveEarlierManifest(Manifest* manifest);

// Once the whole run has succeeded: a staged manifest takes its name. A
// failure ends the run with the manifest's message.
void PutManifestInPlace(Manifest* manifest);

// `digest` (kSha256Bytes) as lower-case hex into `text` (2 * kSha256Bytes
// + 1 bytes).
void Sha256Text(const unsigned char* digest, char* text);
