#include "cli/run_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/usage_screen.h"
#include "pack/list_reader.h"
#include "pack/name_buffer.h"
#include "pack/offset_header_writer.h"
#include "pack/padded_image_writer.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

// "\n%s リストファイルを開きます。"
const char kListOpened[] =
    "\n%s \x83\x8a\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xab\x82\xdc\x82\xb7\x81\x42";
// "\n%s リストファイルを開けませんでした。"
const char kListNotOpened[] =
    "\n%s \x83\x8a\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "\n基底単位（%ldbyte）で連結します。"
const char kBaseSizeSettled[] =
    "\n\x8a\xee\x92\xea\x92\x50\x88\xca\x81\x69%ldbyte\x81\x6a\x82\xc5\x98\x41\x8c\x8b\x82\xb5\x82\xdc\x82\xb7\x81\x42";
// "\n%ldbyteのメモリーを確保できませんでした。"
const char kBufferNotObtained[] =
    "\n%ldbyte\x82\xcc\x83\x81\x83\x82\x83\x8a\x81\x5b\x82\xf0\x8a\x6d\x95\xdb\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "\n%s を連結します。"
const char kMemberOpened[] = "\n%s \x82\xf0\x98\x41\x8c\x8b\x82\xb5\x82\xdc\x82\xb7\x81\x42";
// "\n%s 連結するファイルを開けませんでした。"
const char kMemberNotOpened[] =
    "\n%s \x98\x41\x8c\x8b\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "\n%s 連結位置が範囲を超えました。"
const char kOffsetOutOfRange[] =
    "\n%s \x98\x41\x8c\x8b\x88\xca\x92\x75\x82\xaa\x94\xcd\x88\xcd\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "\n%s 入力ファイルと出力ファイルが同じです。"
const char kSameFile[] =
    "\n%s \x93\xfc\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc6\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xaf\x82\xb6\x82\xc5\x82\xb7\x81\x42";

// "\n%s 連結するファイルが2Gbyte以上です。"
const char kMemberTooLarge[] =
    "\n%s \x98\x41\x8c\x8b\x82\xb7\x82\xe9\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa"
    "2Gbyte\x88\xc8\x8f\xe3\x82\xc5\x82\xb7\x81\x42";

const uint32_t kDefaultBaseSize = 2048;

// What one run holds from its start to its exit. The image and the header
// belong to their writers; the driver only hands them on.
struct Run {
  const char* list_path;
  const char* image_path;
  const char* header_path;
  FILE* list;
  ImageOutput image;
  OffsetHeader header;
  uint32_t base_size;
  uint64_t running_offset;
};

void OpenRunFiles(Run* run) {
  run->list = OpenTextForReading(run->list_path);
  if (run->list == nullptr) ConsoleFail(kListNotOpened, run->list_path);
  ConsolePrint(kListOpened, run->list_path);

  // Opening an output cuts it, so a file named again as an output must be
  // caught before that.
  FileIdentity list_identity = IdentifyStream(run->list);
  if (IsSameFile(list_identity, IdentifyPath(run->image_path))) {
    ConsoleFail(kSameFile, run->image_path);
  }
  OpenOutputImage(&run->image, run->image_path);

  FileIdentity header_target = IdentifyPath(run->header_path);
  if (IsSameFile(list_identity, header_target) || IsSameFile(run->image.identity, header_target)) {
    ConsoleFail(kSameFile, run->header_path);
  }
  OpenOffsetHeader(&run->header, run->header_path);
}

// Every limit of a member sits here: the header states sizes and offsets as
// signed 32-bit numbers, so a member of 2 GiB or more, or one that would
// start past the largest offset, ends the run before anything of it is
// written.
void PackMember(Run* run, const char* name) {
  FileIdentity identity;
  int64_t size;
  FILE* member = OpenMemberStream(name, &identity, &size);
  if (member == nullptr) ConsoleFail(kMemberNotOpened, name);
  if (IsSameFile(identity, run->image.identity) || IsSameFile(identity, run->header.identity)) {
    ConsoleFail(kSameFile, name);
  }
  ConsolePrint(kMemberOpened, name);

  if (size > kLargestStatedNumber) ConsoleFail(kMemberTooLarge, name);
  if (run->running_offset > static_cast<uint64_t>(kLargestStatedNumber)) {
    ConsoleFail(kOffsetOutOfRange, name);
  }
  int32_t member_size = static_cast<int32_t>(size);
  uint32_t units = UnitCount(member_size, run->base_size);
  WriteHeaderEntry(&run->header, name, static_cast<uint32_t>(run->running_offset), units,
                   member_size);
  run->running_offset += units;
  WritePaddedMember(&run->image, member, name, member_size);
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
  ReportBrokenPipesAsWriteErrors();

  Run run = {};  // no files yet, running offset 0
  run.list_path = argv[1];
  run.image_path = argv[2];
  run.header_path = argv[3];
  OpenRunFiles(&run);

  run.base_size = SettleBaseSize(argc == 5 ? argv[4] : nullptr);
  ConsolePrint(kBaseSizeSettled, Signed32(run.base_size));
  // A block of 2 GiB or more could not be stated in the header.
  if (run.base_size > kLargestStatedNumber) {
    ConsoleFail(kBufferNotObtained, Signed32(run.base_size));
  }
  ObtainBlockBuffer(&run.image, run.base_size);

  WriteHeaderPrologue(&run.header, run.header_path, run.base_size);
  char name[kNameBufferBytes];
  while (ReadListEntry(run.list, run.list_path, name) > 0) PackMember(&run, name);

  ConsolePrint("\n\n");
  // The header's closing lines go out only once the image is safely on
  // disk: a header cut short fails the build that includes it, where a
  // complete one beside a broken image would not.
  CloseOutputImage(&run.image);
  fclose(run.list);
  WriteHeaderEpilogue(&run.header);
  CloseOffsetHeader(&run.header);
  return 0;
}
