#include "cli/run_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/usage_screen.h"
#include "pack/console_texts.h"
#include "pack/list_reader.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "pack/offset_header_writer.h"
#include "pack/padded_image_writer.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

const uint32_t kDefaultBaseSize = 2048;
const uint32_t kLargestBaseSize = 0x7FFFFFFF;
const uint64_t kLargestOffset = 0x7FFFFFFF;

// Small bases are copied many blocks per call: one library call per byte of
// a base size of 1 would be far slower than a plain copy. 64 KiB measured
// fastest here; larger pieces fall out of the processor's caches between
// the read and the write.
const size_t kCopyBytes = 64 * 1024;

// The header is written a member's block at a time; a buffer of this size
// keeps its system calls few.
char header_stream_buffer[64 * 1024];

// What one run holds from its start to its exit.
struct Run {
  const char* list_path;
  const char* image_path;
  const char* header_path;
  FILE* list;
  ImageOutput image;
  FILE* header;
  FileIdentity image_identity;
  FileIdentity header_identity;
  uint32_t base_size;
  uint64_t running_offset;
  NameCode name_code;  // of the names in the list and on the command line
};

void OpenRunFiles(Run* run) {
  run->list = OpenTextForReading(run->list_path);
  if (run->list == nullptr) ConsoleFail(Localized(kListNotOpened), run->list_path);
  ConsolePrint(Localized(kListOpened), run->list_path);

  // Opening the image cuts it, so a list named again as the image must be
  // caught before that.
  FileIdentity list_identity = IdentifyStream(run->list);
  if (IsSameFile(list_identity, IdentifyPath(run->image_path))) {
    ConsoleFail(Localized(kSameFile), run->image_path);
  }
  FILE* image = fopen(run->image_path, "wb");
  if (image == nullptr) ConsoleFail("%s", Localized(kImageNotOpened));
  // The block buffer is the image's only buffer: a stream buffer as well
  // would split the copy's large writes and copy their bytes once more.
  setvbuf(image, nullptr, _IONBF, 0);
  run->image.image = image;
  ConsolePrint(Localized(kImageOpened), run->image_path);
  run->image_identity = IdentifyStream(image);

  FileIdentity header_target = IdentifyPath(run->header_path);
  if (IsSameFile(list_identity, header_target) || IsSameFile(run->image_identity, header_target)) {
    ConsoleFail(Localized(kSameFile), run->header_path);
  }
  run->header = OpenTextForWriting(run->header_path);
  if (run->header == nullptr) ConsoleFail("%s", Localized(kHeaderNotOpened));
  setvbuf(run->header, header_stream_buffer, _IOFBF, sizeof header_stream_buffer);
  ConsolePrint(Localized(kHeaderOpened), run->header_path);
  run->header_identity = IdentifyStream(run->header);
}

// The buffer holds as many whole blocks as fit in kCopyBytes, at least one.
void ObtainBlockBuffer(Run* run) {
  if (run->base_size > kLargestBaseSize) {
    ConsoleFail(Localized(kBufferNotObtained), Signed32(run->base_size));
  }
  size_t blocks = run->base_size < kCopyBytes ? kCopyBytes / run->base_size : 1;
  run->image.capacity = blocks * run->base_size;
  run->image.buffer = static_cast<char*>(malloc(run->image.capacity));
  if (run->image.buffer == nullptr)
    ConsoleFail(Localized(kBufferNotObtained), Signed32(run->base_size));
  BeginImageOutput(&run->image);
}

// `name` is the member as read from the list: the console and the header
// show it so. The file opened is `path`, its form on this system.
void PackMember(Run* run, const char* name) {
  char path_buffer[kNameBufferBytes];
  const char* path = GetMemberPath(name, run->name_code, path_buffer);
  FileIdentity identity;
  int64_t size;
  FILE* member = OpenMemberStream(path, &identity, &size);
  if (member == nullptr) ConsoleFail(Localized(kMemberNotOpened), name);
  if (IsSameFile(identity, run->image_identity) || IsSameFile(identity, run->header_identity)) {
    ConsoleFail(Localized(kSameFile), name);
  }
  ConsolePrint(Localized(kMemberOpened), name);

  int32_t member_size = CheckedMemberSize(size, name);
  // Offsets past the signed 32-bit range could not be stated in the header.
  if (run->running_offset > kLargestOffset) ConsoleFail(Localized(kOffsetOutOfRange), name);
  uint32_t units = UnitCount(member_size, run->base_size);
  WriteHeaderEntry(run->header, name, static_cast<uint32_t>(run->running_offset), units,
                   member_size, run->name_code);
  run->running_offset += units;
  WritePaddedMember(member, name, &run->image, run->base_size, member_size);
  fclose(member);
}

}  // namespace

uint32_t SettleBaseSize(const char* size_argument) {
  if (size_argument == nullptr) return kDefaultBaseSize;
  long value = strtol(size_argument, nullptr, 10);
  // Where long has 64 bits strtol's own clamping is not enough.
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  uint32_t base_size = static_cast<uint32_t>(static_cast<int32_t>(value));
  return base_size == 0 ? kDefaultBaseSize : base_size;
}

int RunPacker(int argc, char** argv) {
  if (argc != 4 && argc != 5) ShowUsageScreen();

  Run run = {};  // no files yet, running offset 0
  run.list_path = argv[1];
  run.image_path = argv[2];
  run.header_path = argv[3];
  run.name_code = LocaleNameCode();
  OpenRunFiles(&run);

  run.base_size = SettleBaseSize(argc == 5 ? argv[4] : nullptr);
  ConsolePrint(Localized(kBaseSizeSettled), Signed32(run.base_size));
  ObtainBlockBuffer(&run);

  WriteHeaderPrologue(run.header, run.header_path, run.base_size, run.name_code);
  char name[kNameBufferBytes];
  while (ReadListEntry(run.list, run.list_path, name) > 0) PackMember(&run, name);

  ConsolePrint("\n\n");
  // The header's closing lines go out only once the image is safely on
  // disk: a header cut short fails the build that includes it, where a
  // complete one beside a broken image would not.
  CloseOutputImage(&run.image);
  free(run.image.buffer);
  fclose(run.list);
  WriteHeaderEpilogue(run.header);
  CloseOffsetHeader(run.header);
  return 0;
}
