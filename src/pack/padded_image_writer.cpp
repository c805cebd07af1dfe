#include "pack/padded_image_writer.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "platform/console.h"

namespace {

const int64_t kLargestMemberSize = 0x7FFFFFFF;

// The output whose pending blocks are written at exit, until it is closed.
ImageOutput* exit_output = nullptr;

void WritePending(ImageOutput* output) {
  size_t pending = output->pending;
  output->pending = 0;
  if (pending == 0) return;
  if (fwrite(output->buffer, 1, pending, output->image) != pending || ferror(output->image)) {
    ConsoleFail("%s", Localized(kImageWriteFailed));
  }
}

// The run has already failed and said so; a failure here has nowhere to go.
void WritePendingAtExit() {
  if (exit_output == nullptr || exit_output->pending == 0) return;
  fwrite(exit_output->buffer, 1, exit_output->pending, exit_output->image);
  exit_output->pending = 0;
}

}  // namespace

void BeginImageOutput(ImageOutput* output) {
  static bool registered = false;
  if (!registered) registered = atexit(WritePendingAtExit) == 0;
  output->pending = 0;
  exit_output = output;
}

int32_t CheckedMemberSize(int64_t size, const char* member_name) {
  if (size > kLargestMemberSize) ConsoleFail(Localized(kMemberTooLarge), member_name);
  return static_cast<int32_t>(size);
}

uint32_t UnitCount(int32_t member_size, uint32_t base_size) {
  return (static_cast<uint32_t>(member_size) + base_size - 1) / base_size;
}

void WritePaddedMember(FILE* member, const char* member_name, ImageOutput* output,
                       uint32_t base_size, int32_t member_size) {
  uint64_t data_left = static_cast<uint64_t>(member_size);
  uint64_t image_left = static_cast<uint64_t>(UnitCount(member_size, base_size)) * base_size;
  while (image_left > 0) {
    // The room, the pending bytes and what is left are all whole blocks, so
    // only the member's last block ever needs clearing, and only past its
    // data.
    size_t room = output->capacity - output->pending;
    size_t chunk = image_left < room ? static_cast<size_t>(image_left) : room;
    size_t data = data_left < chunk ? static_cast<size_t>(data_left) : chunk;
    char* at = output->buffer + output->pending;
    if (data > 0 && fread(at, 1, data, member) != data) {
      ConsoleFail(Localized(kMemberReadFailed), member_name);
    }
    memset(at + data, 0, chunk - data);
    output->pending += chunk;
    data_left -= data;
    image_left -= chunk;
    if (output->pending == output->capacity) WritePending(output);
  }
}

void CloseOutputImage(ImageOutput* output) {
  WritePending(output);
  exit_output = nullptr;
  // Some runtimes report success from fclose after its own flush failed,
  // and an error seen by an earlier write may not be reported again: flush
  // first and look at the error state before closing.
  FILE* image = output->image;
  if (fflush(image) != 0 || ferror(image)) ConsoleFail("%s", Localized(kImageWriteFailed));
  if (fclose(image) != 0) ConsoleFail("%s", Localized(kImageWriteFailed));
}
