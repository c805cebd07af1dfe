#include "pack/padded_image_writer.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace {

// "\n%s  出力ファイルを開きます。"
const char kImageOpened[] =
    "\n%s  \x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xab\x82\xdc\x82\xb7\x81\x42";
// "\n 出力ファイルを開けませんでした。"
const char kImageNotOpened[] =
    "\n \x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "\n%ldbyteのメモリーを確保できませんでした。"
const char kBufferNotObtained[] =
    "\n%ldbyte\x82\xcc\x83\x81\x83\x82\x83\x8a\x81\x5b\x82\xf0\x8a\x6d\x95\xdb\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "\n 出力ファイルに書き込めませんでした。"
const char kImageWriteFailed[] =
    "\n \x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "\n%s 連結するファイルを読み込めませんでした。"
const char kMemberReadFailed[] =
    "\n%s \x98\x41\x8c\x8b\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

// Members are copied through the block buffer in pieces of about this size;
// 64 KiB measured fastest here (larger pieces fall out of the processor's
// caches between the read and the write).
const size_t kCopyBytes = 64 * 1024;

// The stream's own buffer gathers the blocks of small members into large
// writes, and it is what carries them to the disk should the run end in a
// failure: the process exit flushes it, so the image then holds every member
// before the failure. Writes larger than it go straight through.
const size_t kStreamBytes = 64 * 1024;

void Write(ImageOutput* output, const char* bytes, size_t length) {
  if (fwrite(bytes, 1, length, output->image) != length) ConsoleFail("%s", kImageWriteFailed);
}

}  // namespace

void OpenOutputImage(ImageOutput* output, const char* path) {
  FILE* image = fopen(path, "wb");
  if (image == nullptr) ConsoleFail("%s", kImageNotOpened);
  // A buffer of our own: given none, some runtimes ignore the size asked for.
  output->stream_buffer = static_cast<char*>(malloc(kStreamBytes));
  if (output->stream_buffer != nullptr) {
    setvbuf(image, output->stream_buffer, _IOFBF, kStreamBytes);
  }
  ConsolePrint(kImageOpened, path);
  output->image = image;
  output->identity = IdentifyStream(image);
  output->buffer = nullptr;
  output->capacity = 0;
  output->base_size = 0;
}

void ObtainBlockBuffer(ImageOutput* output, uint32_t base_size) {
  size_t blocks = base_size < kCopyBytes ? kCopyBytes / base_size : 1;
  output->capacity = blocks * base_size;
  output->buffer = static_cast<char*>(malloc(output->capacity));
  if (output->buffer == nullptr) ConsoleFail(kBufferNotObtained, Signed32(base_size));
  output->base_size = base_size;
}

uint32_t UnitCount(int32_t member_size, uint32_t base_size) {
  return (static_cast<uint32_t>(member_size) + base_size - 1) / base_size;
}

void WritePaddedMember(ImageOutput* output, FILE* member, const char* member_name,
                       int32_t member_size) {
  uint64_t data_left = static_cast<uint64_t>(member_size);
  uint64_t image_left =
      static_cast<uint64_t>(UnitCount(member_size, output->base_size)) * output->base_size;
  while (image_left > 0) {
    // The member's last piece shares its write with as much of the padding
    // as fits; only that part of the buffer is ever cleared.
    size_t chunk =
        image_left < output->capacity ? static_cast<size_t>(image_left) : output->capacity;
    size_t data = data_left < chunk ? static_cast<size_t>(data_left) : chunk;
    if (data > 0 && fread(output->buffer, 1, data, member) != data) {
      ConsoleFail(kMemberReadFailed, member_name);
    }
    memset(output->buffer + data, 0, chunk - data);
    Write(output, output->buffer, chunk);
    data_left -= data;
    image_left -= chunk;
  }
  // The size was measured when the member was opened; a file that holds
  // more than that (one that grew, or one of /proc that measures 0) would
  // otherwise be packed short without a word.
  if (getc(member) != EOF || ferror(member)) ConsoleFail(kMemberReadFailed, member_name);
}

void CloseOutputImage(ImageOutput* output) {
  free(output->buffer);
  output->buffer = nullptr;
  // Some runtimes report success from fclose after its own flush failed,
  // and an error seen by an earlier write may not be reported again: flush
  // first and look at the error state before closing.
  FILE* image = output->image;
  output->image = nullptr;
  if (fflush(image) != 0 || ferror(image)) ConsoleFail("%s", kImageWriteFailed);
  if (fclose(image) != 0) ConsoleFail("%s", kImageWriteFailed);
  free(output->stream_buffer);
  output->stream_buffer = nullptr;
}
