// The output image: every member's bytes in list order, each followed by
// zero bytes up to a whole number of blocks of the base size. The image has
// no header of its own; the offset header says where each member lies.
//
// This writer owns the image from its open to its close: the stream, the
// stream's buffer, the block buffer the members are copied through, and
// every check of a write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pack/hash_pipeline.h"
#include "platform/content_hash.h"
#include "platform/file_io.h"
#include "platform/output_file.h"

struct ImageOutput {
  OutputFile file;      // the image as opened, in place or staged
  char* stream_buffer;  // the stream's, ours to release after its close
  char* buffer;         // a whole number of blocks, at least one
  size_t capacity;
  // The buffer holds only zeros from here on: padding clears only what
  // members' bytes have covered.
  size_t dirty;
  uint32_t base_size;
  // Padding that covers whole blocks of this many bytes is left as a hole;
  // 0 where the image can't keep holes and every zero is written.
  uint32_t hole_block;
  uint64_t length;  // of the image so far, holes included
  // FenceImageEnd put a block far past the image's end, for its close to
  // remove.
  bool fenced;
  // The image's file ends before `length`: its last padding was passed
  // over, and no write after it has made the file that long yet.
  bool ends_in_hole;
  // With HashImageContents: the image's and every member's SHA-256, from
  // the bytes as they went into the image, worked out beside the copy; the
  // hash of a member whose bytes pass through the buffer is taken here.
  bool hashing;
  HashPipeline* pipeline;
  Sha256 member_hash;
  uint32_t members_hashed;
  // For comparing a member with the bytes already in the image: the image
  // read back (opened when first asked for), and a buffer for its bytes.
  const char* path;
  NameCode code;
  FILE* written;
  char* compare;
};

// Creates or truncates the image, or with `staged` a new file beside it that
// replaces it at PutImageInPlace; a failed open ends the run with its
// message. `path` is in `code`, the path code (path_text.h).
void OpenOutputImage(ImageOutput* output, const char* path, NameCode code, bool staged);

// Obtains the block buffer for blocks of `base_size` bytes (at least 1 and
// at most 2147483647); one that can't be had ends the run with the buffer
// message.
void ObtainBlockBuffer(ImageOutput* output, uint32_t base_size);

// Appends the member, padded, to the image. The member stands at its start.
// Where the image keeps holes, the whole file-system blocks of the padding
// are passed over rather than written; they read back as zeros all the same.
// A member that yields fewer or more than `member_size` bytes, or an image
// that can't be written, ends the run with its message.
void WritePaddedMember(ImageOutput* output, const MemberFile& member, const char* member_name,
                       int32_t member_size);

// Has the image and every member hashed from here on, for a manifest; asked
// for before the first member. A hash the system can't give ends the run
// with its message.
void HashImageContents(ImageOutput* output);

// The SHA-256 of the whole image, padding and holes included, into
// `digest`, once the image is closed; the members' digests are ready then.
void TakeImageDigest(ImageOutput* output, unsigned char* digest);

// After TakeImageDigest: the SHA-256 of the `written`-th member
// WritePaddedMember wrote, from 0 (kSha256Bytes bytes).
const unsigned char* WrittenMemberDigest(const ImageOutput* output, uint32_t written);

// Releases the hashes once their digests have been taken.
void ReleaseImageHashes(ImageOutput* output);

// The SHA-256 of a member's `member_size` bytes into `digest`
// (kSha256Bytes), read through the block buffer from its start, its
// position left where it stood. A member that can't be read ends the run
// with its message.
void HashWholeMember(ImageOutput* output, const MemberFile& member, const char* member_name,
                     int32_t member_size, unsigned char* digest);

// Whether the image holds the member's `member_size` bytes from byte
// `offset` on, compared byte for byte with what was written, the member's
// position left where it stood. False where the image can't be read back (a
// pipe, a device, or on Windows a staged file): the member then gets blocks
// of its own.
bool ImageHoldsMember(ImageOutput* output, uint64_t offset, const MemberFile& member,
                      const char* member_name, int32_t member_size);

// Flushes and closes the image and releases the buffer; any failure, even
// one recorded by an earlier write, ends the run with the image's write
// message.
void CloseOutputImage(ImageOutput* output);

// Once the whole run has succeeded and the image is closed: a staged image
// takes its name. A failure ends the run with the image's write message.
void PutImageInPlace(ImageOutput* output);
