#include "cli/run_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli/usage_screen.h"
#include "pack/console_texts.h"
#include "pack/define_name_check.h"
#include "pack/dependency_file_writer.h"
#include "pack/list_reader.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "pack/offset_header_writer.h"
#include "pack/padded_image_writer.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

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
  DependencyFile dependencies;
  NameCode name_code;  // of the names in the list and on the command line
  DefineNameCheck define_names;
};

void OpenRunFiles(Run* run) {
  run->list = OpenTextForReading(run->list_path);
  if (run->list == nullptr) ConsoleFail(Localized(kListNotOpened), run->list_path);
  ConsolePrint(Localized(kListOpened), run->list_path);

  // Opening an output cuts it, so a file named again as an output must be
  // caught before that.
  FileIdentity list_identity = IdentifyStream(run->list);
  RecordDependency(&run->dependencies, run->list_path, list_identity);
  if (IsSameFile(list_identity, IdentifyPath(run->image_path))) {
    ConsoleFail(Localized(kSameFile), run->image_path);
  }
  OpenOutputImage(&run->image, run->image_path);

  FileIdentity header_target = IdentifyPath(run->header_path);
  if (IsSameFile(list_identity, header_target) || IsSameFile(run->image.identity, header_target)) {
    ConsoleFail(Localized(kSameFile), run->header_path);
  }
  OpenOffsetHeader(&run->header, run->header_path);
}

// Every limit of a member sits here: the header states sizes and offsets as
// signed 32-bit numbers, so a member of 2 GiB or more, or one that would
// start past the largest offset, ends the run before anything of it is
// written. `name` is the member as read from the list: the console and the
// header show it so. The file opened is `path`, its form on this system.
void PackMember(Run* run, const char* name) {
  char path_buffer[kNameBufferBytes];
  const char* path = GetMemberPath(name, run->name_code, path_buffer);
  FileIdentity identity;
  int64_t size;
  FILE* member = OpenMemberStream(path, &identity, &size);
  if (member == nullptr) ConsoleFail(Localized(kMemberNotOpened), name);
  if (IsSameFile(identity, run->image.identity) || IsSameFile(identity, run->header.identity)) {
    ConsoleFail(Localized(kSameFile), name);
  }
  ConsolePrint(Localized(kMemberOpened), name);
  RecordDependency(&run->dependencies, path, identity);

  if (size > kLargestStatedNumber) ConsoleFail(Localized(kMemberTooLarge), name);
  if (run->running_offset > static_cast<uint64_t>(kLargestStatedNumber)) {
    ConsoleFail(Localized(kOffsetOutOfRange), name);
  }
  int32_t member_size = static_cast<int32_t>(size);
  uint32_t units = UnitCount(member_size, run->base_size);
  CheckDefineNameOf(&run->define_names, &run->header, name, run->name_code);
  WriteHeaderEntry(&run->header, name, static_cast<uint32_t>(run->running_offset), units,
                   member_size, run->name_code);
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

  Run run = {};  // no files yet, running offset 0
  run.list_path = argv[1];
  run.image_path = argv[2];
  run.header_path = argv[3];
  run.name_code = LocaleNameCode();
  BeginDependencyFile(&run.dependencies);
  BeginDefineNameCheck(&run.define_names);
  OpenRunFiles(&run);

  run.base_size = SettleBaseSize(argc == 5 ? argv[4] : nullptr);
  ConsolePrint(Localized(kBaseSizeSettled), Signed32(run.base_size));
  // A block of 2 GiB or more could not be stated in the header.
  if (run.base_size > kLargestStatedNumber) {
    ConsoleFail(Localized(kBufferNotObtained), Signed32(run.base_size));
  }
  ObtainBlockBuffer(&run.image, run.base_size);

  WriteHeaderPrologue(&run.header, run.header_path, run.base_size, run.name_code);
  char name[kNameBufferBytes];
  while (ReadListEntry(run.list, run.list_path, name) > 0) PackMember(&run, name);

  EndDefineNameCheck(&run.define_names);
  ConsolePrint("\n\n");
  // The header's closing lines go out only once the image is safely on
  // disk: a header cut short fails the build that includes it, where a
  // complete one beside a broken image would not.
  CloseOutputImage(&run.image);
  fclose(run.list);
  WriteHeaderEpilogue(&run.header);
  CloseOffsetHeader(&run.header);
  WriteDependencyFile(&run.dependencies, run.image_path, run.header_path);
  return 0;
}
