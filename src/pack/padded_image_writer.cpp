#include "pack/padded_image_writer.h"

#include <cstring>

#include "platform/console.h"

namespace {

// "\n 出力ファイルに書き込めませんでした。"
const char kImageWriteFailed[] =
    "\n \x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "\n%s 連結するファイルを読み込めませんでした。"
const char kMemberReadFailed[] =
    "\n%s \x98\x41\x8c\x8b\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

// "\n%s 連結するファイルが2Gbyte以上です。"
const char kMemberTooLarge[] =
    "\n%s \x98\x41\x8c\x8b\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa"
    "2Gbyte\x88\xc8\x8f\xe3\x82\xc5\x82\xb7\x81\x42";

const int64_t kLargestMemberSize = 0x7FFFFFFF;

}  // namespace

int32_t CheckedMemberSize(int64_t size, const char* member_name) {
  if (size > kLargestMemberSize) ConsoleFail(kMemberTooLarge, member_name);
  return static_cast<int32_t>(size);
}

uint32_t UnitCount(int32_t member_size, uint32_t base_size) {
  return (static_cast<uint32_t>(member_size) + base_size - 1) / base_size;
}

void WritePaddedMember(FILE* member, const char* member_name, FILE* image, char* buffer,
                       size_t buffer_bytes, uint32_t base_size, int32_t member_size) {
  uint64_t data_left = static_cast<uint64_t>(member_size);
  uint64_t image_left = static_cast<uint64_t>(UnitCount(member_size, base_size)) * base_size;
  while (image_left > 0) {
    // Both counts are whole blocks, so only the member's last block ever
    // needs clearing, and only past its data.
    size_t chunk = image_left < buffer_bytes ? static_cast<size_t>(image_left) : buffer_bytes;
    size_t data = data_left < chunk ? static_cast<size_t>(data_left) : chunk;
    if (data > 0 && fread(buffer, 1, data, member) != data) {
      ConsoleFail(kMemberReadFailed, member_name);
    }
    memset(buffer + data, 0, chunk - data);
    if (fwrite(buffer, 1, chunk, image) != chunk || ferror(image)) {
      ConsoleFail("%s", kImageWriteFailed);
    }
    data_left -= data;
    image_left -= chunk;
  }
}

void CloseOutputImage(FILE* image) {
  // Some runtimes report success from fclose after its own flush failed,
  // and an error seen by an earlier write may not be reported again: flush
  // first and look at the error state before closing.
  if (fflush(image) != 0 || ferror(image)) ConsoleFail("%s", kImageWriteFailed);
  if (fclose(image) != 0) ConsoleFail("%s", kImageWriteFailed);
}
