#include "inspect/manifest_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect/check.h"
#include "inspect/console_texts.h"
#include "inspect/decimal_text.h"
#include "inspect/image_reader.h"
#include "inspect/manifest_reader.h"
#include "pack/console_texts.h"
#include "pack/hash_pipeline.h"
#include "platform/console.h"
#include "platform/content_hash.h"

namespace {

// What one check holds, on the stack of the command: memory stays bounded
// by the buffer and the manifest's table of members, whatever their sizes.
struct ManifestCheck {
  ManifestInput manifest;
  ManifestEntry entry;
  ImageInput image;
  // The image's hash runs in the pipeline's thread, beside the members'
  // here: each byte is read once and hashed twice at the same time.
  HashPipeline* pipeline;
  Sha256 member_hash;
  uint64_t problems;
  char label[kEscapedLabelBytes];  // the member's, as the console shows it
};

[[noreturn]] void HashFails() { ConsoleFail("%s", Localized(kHashFailed)); }

void Hash(Sha256* hash, const char* bytes, size_t length) {
  if (!AddToSha256(hash, bytes, length)) HashFails();
}

void Problem(ManifestCheck* check, const ConsoleText& text, const char* name,
             const char* detail = nullptr, const char* more = nullptr) {
  ConsolePrint(Localized(text), name, detail, more);
  ++check->problems;
}

// Reads the member's bytes and its padding from the image, straight into
// the pipeline's buffers, which then go to the image's hash, and tells a
// padding byte that isn't zero and a member whose bytes are not the ones
// hashed.
void CheckMember(ManifestCheck* check) {
  const ManifestEntry& entry = check->entry;
  ImageInput* image = &check->image;
  if (!BeginSha256(&check->member_hash)) HashFails();
  uint64_t data_left = entry.length;
  uint64_t padding_left = entry.padded_length - entry.length;
  bool padding_found = false;
  while (data_left + padding_left > 0) {
    uint64_t left = data_left + padding_left;
    size_t chunk = left < kPipeBufferBytes ? static_cast<size_t>(left) : kPipeBufferBytes;
    uint64_t at = image->position;
    char* bytes = TakePipeBuffer(check->pipeline);
    ReadImageBytes(image, bytes, chunk);
    size_t data = data_left < chunk ? static_cast<size_t>(data_left) : chunk;
    Hash(&check->member_hash, bytes, data);
    for (size_t i = data; i < chunk && !padding_found; ++i) {
      if (bytes[i] != 0) {
        DecimalText offset;
        Problem(check, kPaddingNotZero, check->label, Decimal(at + i, &offset));
        padding_found = true;
      }
    }
    SubmitPipeBuffer(check->pipeline, bytes, chunk);
    data_left -= data;
    padding_left -= chunk - data;
  }
  unsigned char digest[kSha256Bytes];
  if (!EndSha256(&check->member_hash, digest)) HashFails();
  if (memcmp(digest, entry.sha256, kSha256Bytes) != 0) {
    Problem(check, kManifestMemberDiffers, check->label);
  }
}

}  // namespace

int CheckAgainstManifest(const char* manifest_path, const char* image_path) {
  ManifestCheck check;
  check.problems = 0;
  ManifestInput* manifest = &check.manifest;
  ManifestEntry* entry = &check.entry;
  // A manifest the packer could not have written is told before anything
  // of the image: read through once, then again beside the image.
  OpenManifestInput(manifest, manifest_path);
  while (ReadManifestMember(manifest, entry)) {
  }
  CloseManifestInput(manifest);
  OpenManifestInput(manifest, manifest_path);
  OpenImageInput(&check.image, image_path);
  check.pipeline = StartHashPipeline();
  if (check.pipeline == nullptr || !OpenSha256(&check.member_hash)) HashFails();
  uint64_t image_length = check.image.length;
  if (image_length != manifest->image_length) {
    DecimalText found, said;
    char* shown = PathAsShown(image_path);
    Problem(&check, kManifestLengthDiffers, shown != nullptr ? shown : image_path,
            Decimal(image_length, &found), Decimal(manifest->image_length, &said));
    free(shown);
  }

  // Members lie back to back, so the image is read straight through, each
  // byte once, until the member where it ends; a member that shares blocks
  // has the bytes of the earlier one it points at, checked already.
  bool cut = false;
  while (ReadManifestMember(manifest, entry)) {
    if (entry->shares >= 0 || cut) continue;
    ManifestNameForConsole(entry->label, check.label);
    if (entry->offset + entry->padded_length > image_length) {
      Problem(&check, kManifestImageCut, check.label);
      cut = true;
      continue;
    }
    CheckMember(&check);
  }
  unsigned char digest[kSha256Bytes];
  if (!FinishHashPipeline(check.pipeline, digest)) HashFails();
  // An image of another length has been told so; its hash says no more.
  if (image_length == manifest->image_length &&
      memcmp(digest, manifest->image_sha256, kSha256Bytes) != 0) {
    char* shown = PathAsShown(image_path);
    Problem(&check, kManifestImageDiffers, shown != nullptr ? shown : image_path);
    free(shown);
  }
  EndHashPipeline(check.pipeline);
  CloseSha256(&check.member_hash);
  CloseImageInput(&check.image);
  CloseManifestInput(manifest);

  return TellVerdict(check.problems);
}
