#include "cli/padded_image_writer.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/header_format.h"
#include "pack/written_file.h"
#include "platform/console.h"

namespace {

// Members are copied through the block buffer in pieces of about this size:
// larger pieces fall out of the processor's caches between the read and the
// write.
const size_t kCopyBytes = 64 * 1024;

// The stream's own buffer gathers the blocks of small members into large
// writes, and it is what carries them to the disk should the run end in a
// failure: the process exit flushes it, so the image then holds every member
// before the failure. Writes larger than it go straight through.
const size_t kStreamBytes = 64 * 1024;

// Members at least this large are copied inside the kernel where it can,
// after the blocks the stream holds; smaller ones cost more in system calls
// that way than they save, and gather in the stream's buffer instead.
const int64_t kKernelCopyLeast = 64 * 1024;

void Write(ImageOutput* output, const char* bytes, size_t length) {
  if (fwrite(bytes, 1, length, output->file.stream) != length)
    ConsoleFail("%s", Localized(kImageWriteFailed));
  output->ends_in_hole = false;
}

// Writes past the stream's buffer, after what it holds of earlier members.
void WriteStraight(ImageOutput* output, const char* bytes, size_t length) {
  if (fflush(output->file.stream) != 0 || !WriteImageBytes(output->file.stream, bytes, length)) {
    ConsoleFail("%s", Localized(kImageWriteFailed));
  }
  output->ends_in_hole = false;
}

// Makes the buffer's bytes from `start` to `end` zeros, where they may not
// be already.
void ClearBuffer(ImageOutput* output, size_t start, size_t end) {
  if (output->dirty <= start) return;
  if (output->dirty <= end) {
    memset(output->buffer + start, 0, output->dirty - start);
    output->dirty = start;
  } else {
    memset(output->buffer + start, 0, end - start);
  }
}

void WriteZeros(ImageOutput* output, uint64_t length) {
  while (length > 0) {
    size_t chunk = length < output->capacity ? static_cast<size_t>(length) : output->capacity;
    ClearBuffer(output, 0, chunk);
    Write(output, output->buffer, chunk);
    length -= chunk;
  }
}

// The whole file-system blocks inside `padding` bytes that follow `start` in
// the image, as the bytes before them and how many; 0 blocks where the image
// keeps no holes or the padding covers no whole block.
uint64_t HoleInPadding(const ImageOutput* output, uint64_t start, uint64_t padding,
                       uint64_t* before) {
  *before = padding;
  uint64_t block = output->hole_block;
  if (block == 0 || padding < block) return 0;
  uint64_t first = (start + block - 1) / block * block;
  uint64_t last = (start + padding) / block * block;
  if (last <= first) return 0;
  *before = first - start;
  return last - first;
}

[[noreturn]] void HashFails() { ConsoleFail("%s", Localized(kHashFailed)); }

void Hash(Sha256* hash, const char* bytes, size_t length) {
  if (!AddToSha256(hash, bytes, length)) HashFails();
}

// Bytes that went into the image: the member's own go into its hash too.
void HashImageBytes(ImageOutput* output, const char* bytes, size_t member_bytes,
                    size_t zero_bytes) {
  if (!output->hashing) return;
  Hash(&output->member_hash, bytes, member_bytes);
  PipeImageBytes(output->pipeline, bytes, member_bytes + zero_bytes);
}

// Zeros that never passed through the buffer (a hole and what follows it):
// the image's hash still reads them.
void HashZeros(ImageOutput* output, uint64_t length) {
  if (output->hashing && length > 0) PipeImageZeros(output->pipeline, length);
}

// Reads the member's first `member_size` bytes from its start, a buffer at a
// time, through the block buffer, and hands each piece to `take`, which
// returns false to stop there. A member that yields fewer ends the run with
// its message. Returns whether every piece was taken.
template <typename Take>
bool ReadMemberThroughBuffer(ImageOutput* output, const MemberFile& member, const char* member_name,
                             int64_t member_size, Take take) {
  int64_t at = 0;
  while (at < member_size) {
    int64_t left = member_size - at;
    size_t chunk = left < static_cast<int64_t>(output->capacity) ? static_cast<size_t>(left)
                                                                 : output->capacity;
    if (ReadMemberBytesAt(member, output->buffer, chunk, at) != chunk) {
      ConsoleFail(Localized(kMemberReadFailed), member_name);
    }
    if (chunk > output->dirty) output->dirty = chunk;
    if (!take(output->buffer, chunk)) return false;
    at += static_cast<int64_t>(chunk);
  }
  return true;
}

// The image opened again for reading, once, where it can be: false where
// it can't (its file gone to a reader of its own, say).
bool OpenWrittenImage(ImageOutput* output) {
  if (output->written == nullptr) {
    output->written = OpenOutputFileForReading(&output->file, output->path, output->code);
  }
  return output->written != nullptr;
}

// A member the kernel copied never passed through the process: its bytes
// are read once, from the image itself, for both hashes, in the pipeline's
// threads through a handle of their own. The kernel copies into the image
// only where it reads back, and the image's bytes are what the manifest
// vouches for, even where the member changed after its copy. The member's
// position is left where the copy put it, for the check of its end. True
// when the pipeline has the member's hash to work out.
bool HashCopiedMember(ImageOutput* output, int64_t member_size) {
  if (!output->hashing) return false;
  MemberFile copy;
  if (MemberFileOverStream(output->written, &copy)) {
    PipeMemberFile(output->pipeline, copy, static_cast<int64_t>(output->length), member_size,
                   output->members_hashed);
    return true;
  }
  // No descriptor to spare for a thread: read here, from the image all the
  // same.
  FILE* written = output->written;
  if (!MoveStreamTo(written, output->length)) ConsoleFail("%s", Localized(kImageWriteFailed));
  for (int64_t at = 0; at < member_size;) {
    int64_t left = member_size - at;
    size_t chunk = left < static_cast<int64_t>(output->capacity) ? static_cast<size_t>(left)
                                                                 : output->capacity;
    // The image was written up to here: a short read is a failure of its own.
    if (fread(output->buffer, 1, chunk, written) != chunk) {
      ConsoleFail("%s", Localized(kImageWriteFailed));
    }
    if (chunk > output->dirty) output->dirty = chunk;
    HashImageBytes(output, output->buffer, chunk, 0);
    at += static_cast<int64_t>(chunk);
  }
  return false;
}

}  // namespace

void OpenOutputImage(ImageOutput* output, const char* path, NameCode code, bool staged) {
  if (!OpenOutputFile(&output->file, path, code, false, staged)) {
    ConsoleFail("%s", Localized(kImageNotOpened));
  }
  FILE* image = output->file.stream;
  // A buffer of our own: given none, some runtimes ignore the size asked for.
  output->stream_buffer = static_cast<char*>(malloc(kStreamBytes));
  if (output->stream_buffer != nullptr) {
    setvbuf(image, output->stream_buffer, _IOFBF, kStreamBytes);
  }
  output->buffer = nullptr;
  output->capacity = 0;
  output->dirty = 0;
  output->base_size = 0;
  output->hole_block = HoleBlockBytes(image);
  output->length = 0;
  output->fenced = false;
  output->ends_in_hole = false;
  output->hashing = false;
  output->path = path;
  output->code = code;
  output->written = nullptr;
  output->compare = nullptr;
}

void ObtainBlockBuffer(ImageOutput* output, uint32_t base_size) {
  size_t blocks = base_size < kCopyBytes ? kCopyBytes / base_size : 1;
  output->capacity = blocks * base_size;
  // Cleared from the start, so padding clears only what members cover; a
  // large buffer comes cleared from the system without being touched.
  output->buffer = static_cast<char*>(calloc(output->capacity, 1));
  if (output->buffer == nullptr) ConsoleFail(Localized(kBufferNotObtained), Signed32(base_size));
  output->dirty = 0;
  output->base_size = base_size;
  // Only padding longer than a file-system block can hold a hole; the fence
  // goes up before the first write, so that no write ever finds the file
  // unfenced. A run that fails leaves it: a block past the file's end, freed
  // when the file is next cut.
  if (output->hole_block != 0 && base_size > output->hole_block) {
    output->fenced = FenceImageEnd(output->file.stream);
  }
}

void WritePaddedMember(ImageOutput* output, const MemberFile& member, const char* member_name,
                       int32_t member_size) {
  uint64_t data_left = static_cast<uint64_t>(member_size);
  uint64_t padded =
      static_cast<uint64_t>(UnitCount(member_size, output->base_size)) * output->base_size;
  uint64_t padding = padded - data_left;
  uint64_t zeros_before_hole;
  uint64_t hole = HoleInPadding(output, output->length + data_left, padding, &zeros_before_hole);
  // What goes out as written bytes before the hole: the member and the
  // padding up to the hole's first block (all of it where there is none).
  uint64_t image_left = data_left + zeros_before_hole;
  bool end_confirmed = false;
  bool piped = false;
  // The file already reaches past the member's padding.
  bool extended = false;
  if (output->hashing && !BeginSha256(&output->member_hash)) HashFails();
  // A member the manifest vouches for is hashed from the image after the
  // kernel's copy, so the kernel copies it only where the image reads back;
  // else it goes through the block buffer, hashed as it is written. Hashed
  // from the member again, it could be bytes the image doesn't hold.
  if (member_size >= kKernelCopyLeast && (!output->hashing || OpenWrittenImage(output))) {
    // The kernel writes at the file's own position: what the stream holds
    // goes first.
    if (fflush(output->file.stream) != 0) ConsoleFail("%s", Localized(kImageWriteFailed));
    // A fenced file that shares the member's blocks would reserve blocks
    // around them for the next write past its end to fill: made long enough
    // first, it has no end the copy or that write goes past. One change of
    // its length is nothing beside a member this large. Where it can't be
    // made that long, the writes fail as they would.
    if (output->fenced) extended = ExtendImageTo(output->file.stream, output->length + padded);
    int64_t copied = CopyInsideKernel(member, output->file.stream, member_size);
    if (copied == member_size) {
      output->ends_in_hole = false;
      data_left = 0;
      image_left -= static_cast<uint64_t>(copied);
      piped = HashCopiedMember(output, member_size);
    } else if (copied != 0) {
      ConsoleFail("%s", Localized(kImageWriteFailed));
    }
  }
  while (image_left > 0) {
    // The member's last piece shares its write with as much of the padding
    // as fits; only that part of the buffer is ever cleared, and only as
    // far as an earlier member's bytes reach.
    size_t chunk =
        image_left < output->capacity ? static_cast<size_t>(image_left) : output->capacity;
    size_t data = data_left < chunk ? static_cast<size_t>(data_left) : chunk;
    if (data > 0) {
      // The member's last piece asks for a byte more where the buffer has
      // room, so that the same read tells its end (before a hole, too, as
      // the write of its padding would have).
      bool room = data < chunk || (hole > 0 && data < output->capacity);
      size_t asked = data == data_left && room ? data + 1 : data;
      if (ReadMemberBytes(member, output->buffer, asked) != data) {
        ConsoleFail(Localized(kMemberReadFailed), member_name);
      }
      end_confirmed = asked > data;
      if (data > output->dirty) output->dirty = data;
    }
    ClearBuffer(output, data, chunk);
    HashImageBytes(output, output->buffer, data, chunk - data);
    // Before a hole the stream is emptied anyway, so what comes before it
    // goes out at once, straight from the block buffer, without a copy into
    // the stream's.
    if (hole > 0) {
      WriteStraight(output, output->buffer, chunk);
    } else {
      Write(output, output->buffer, chunk);
    }
    data_left -= data;
    image_left -= chunk;
  }
  if (hole > 0) {
    // The hole goes where the file's position stands: the stream holds
    // nothing by now (the straight writes and the kernel's copy empty it
    // first), and emptying it again costs no call. Where the position can't
    // pass over the hole its zeros are written. The padding after the hole's
    // last block shares that block with the next member, so it is written.
    if (fflush(output->file.stream) != 0) ConsoleFail("%s", Localized(kImageWriteFailed));
    bool skipped = MoveImagePosition(output->file.stream, static_cast<int64_t>(hole));
    if (skipped && !extended) output->ends_in_hole = true;
    WriteZeros(output, padding - zeros_before_hole - (skipped ? hole : 0));
    HashZeros(output, padding - zeros_before_hole);
  }
  output->length += padded;
  // The size was measured when the member was opened; a file that holds
  // more than that (one that grew, or one of /proc that measures 0) would
  // otherwise be packed short without a word.
  char beyond;
  if (!end_confirmed && ReadMemberBytes(member, &beyond, 1) != 0) {
    ConsoleFail(Localized(kMemberReadFailed), member_name);
  }
  if (output->hashing) {
    if (!piped) {
      unsigned char digest[kSha256Bytes];
      if (!EndSha256(&output->member_hash, digest)) HashFails();
      SetPipedDigest(output->pipeline, output->members_hashed, digest);
    }
    ++output->members_hashed;
  }
}

void HashWholeMember(ImageOutput* output, const MemberFile& member, const char* member_name,
                     int32_t member_size, unsigned char* digest) {
  Sha256 hash;
  if (!OpenSha256(&hash) || !BeginSha256(&hash)) HashFails();
  ReadMemberThroughBuffer(output, member, member_name, member_size,
                          [&hash](const char* bytes, size_t chunk) {
                            Hash(&hash, bytes, chunk);
                            return true;
                          });
  // A member that shares an earlier one's blocks is never copied, so the
  // copy's check of its end is made here: one that grew since it was opened
  // would otherwise be shared short without a word.
  char beyond;
  if (ReadMemberBytesAt(member, &beyond, 1, member_size) != 0) {
    ConsoleFail(Localized(kMemberReadFailed), member_name);
  }
  if (!EndSha256(&hash, digest)) HashFails();
  CloseSha256(&hash);
}

bool ImageHoldsMember(ImageOutput* output, uint64_t offset, const MemberFile& member,
                      const char* member_name, int32_t member_size) {
  // What the stream holds goes to the file first, so that it reads back.
  if (fflush(output->file.stream) != 0) ConsoleFail("%s", Localized(kImageWriteFailed));
  if (!OpenWrittenImage(output)) return false;
  if (output->compare == nullptr) {
    output->compare = static_cast<char*>(malloc(output->capacity));
    if (output->compare == nullptr) {
      ConsoleFail(Localized(kBufferNotObtained), Signed32(output->base_size));
    }
  }
  FILE* written = output->written;
  if (!MoveStreamTo(written, offset)) ConsoleFail("%s", Localized(kImageWriteFailed));
  char* compare = output->compare;
  return ReadMemberThroughBuffer(output, member, member_name, member_size,
                                 [written, compare](const char* bytes, size_t chunk) {
                                   // The image was written up to here: a short read is a failure of its own.
                                   if (fread(compare, 1, chunk, written) != chunk) {
                                     ConsoleFail("%s", Localized(kImageWriteFailed));
                                   }
                                   return memcmp(bytes, compare, chunk) == 0;
                                 });
}

void HashImageContents(ImageOutput* output) {
  output->pipeline = StartHashPipeline();
  if (output->pipeline == nullptr || !OpenSha256(&output->member_hash)) HashFails();
  output->members_hashed = 0;
  output->hashing = true;
}

void TakeImageDigest(ImageOutput* output, unsigned char* digest) {
  if (!FinishHashPipeline(output->pipeline, digest)) HashFails();
  output->hashing = false;
}

const unsigned char* WrittenMemberDigest(const ImageOutput* output, uint32_t written) {
  return PipedDigest(output->pipeline, written);
}

void ReleaseImageHashes(ImageOutput* output) {
  EndHashPipeline(output->pipeline);
  output->pipeline = nullptr;
  CloseSha256(&output->member_hash);
}

void CloseOutputImage(ImageOutput* output) {
  if (output->ends_in_hole) {
    // An image that ends in a hole gets its very last zero written: that
    // sets its length, and fails as the zeros' write would where the file
    // can't be that long. It costs one block of the disk.
    if (!MoveImagePosition(output->file.stream, -1)) {
      ConsoleFail("%s", Localized(kImageWriteFailed));
    }
    output->buffer[0] = '\0';
    Write(output, output->buffer, 1);
  }
  if (output->fenced) RemoveImageFence(output->file.stream, output->length);
  free(output->buffer);
  output->buffer = nullptr;
  if (output->written != nullptr) fclose(output->written);
  output->written = nullptr;
  free(output->compare);
  output->compare = nullptr;
  FILE* image = output->file.stream;
  output->file.stream = nullptr;
  CloseWrittenFile(image, kImageWriteFailed, nullptr);
  free(output->stream_buffer);
  output->stream_buffer = nullptr;
}

void PutImageInPlace(ImageOutput* output) {
  if (!PutOutputFileInPlace(&output->file)) ConsoleFail("%s", Localized(kImageWriteFailed));
}
