#include "cli/run_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/dependency_file_writer.h"
#include "cli/options.h"
#include "pack/console_texts.h"
#include "pack/define_name_check.h"
#include "pack/header_format.h"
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
  PackerOptions options;
  FILE* list;
  ImageOutput image;
  OffsetHeader header;
  uint32_t base_size;
  uint64_t running_offset;
  DependencyFile dependencies;
  NameCode name_code;  // of the names in the list and on the command line
  char* member_path;   // room for -C's folder, a mark and a name
  DefineNameCheck define_names;
};

// `name` (at most kNameMaxBytes bytes, as derivations give them) into
// `copy`, a name buffer.
void CopyName(char* copy, const char* name) { memcpy(copy, name, strlen(name) + 1); }

// Progress goes to the console unless the run was asked to be quiet;
// failures always do.
void Say(const Run* run, const char* text, const char* name) {
  if (!run->options.quiet) ConsolePrint(text, name);
}

void OpenRunFiles(Run* run) {
  const PackerOptions& options = run->options;
  run->list = OpenTextForReading(options.list_path, run->name_code);
  if (run->list == nullptr) ConsoleFail(Localized(kListNotOpened), options.list_path);
  Say(run, Localized(kListOpened), options.list_path);

  // Opening an output cuts it, so a file named again as an output must be
  // caught before that; where that can't be told, nothing is cut.
  FileIdentity list_identity = IdentifyStream(run->list);
  RecordDependency(&run->dependencies, options.list_path, list_identity);
  FileIdentity image_target = IdentifyPath(options.image_path, run->name_code);
  if (IsSameFile(list_identity, image_target)) {
    ConsoleFail(Localized(kSameFile), options.image_path);
  }
  if (list_identity.uncertain || image_target.uncertain) {
    ConsoleFail(Localized(kSameFileUntold), options.image_path);
  }
  OpenOutputImage(&run->image, options.image_path, run->name_code, options.atomic);
  Say(run, Localized(kImageOpened), options.image_path);

  FileIdentity header_target = IdentifyPath(options.header_path, run->name_code);
  if (IsSameFile(list_identity, header_target) ||
      IsSameFile(run->image.file.identity, header_target)) {
    ConsoleFail(Localized(kSameFile), options.header_path);
  }
  if (header_target.uncertain || run->image.file.identity.uncertain) {
    ConsoleFail(Localized(kSameFileUntold), options.header_path);
  }
  OpenOffsetHeader(&run->header, options.header_path, run->name_code, options.atomic);
  Say(run, Localized(kHeaderOpened), options.header_path);
}

bool IsAbsolute(const char* path) {
  if (path[0] == '/') return true;
  // A drive or a share on Windows: C:\x, C:x and \x are no longer relative
  // to the working folder alone.
  return kBackslashDividesFolders && (path[0] == '\\' || (path[0] != '\0' && path[1] == ':'));
}

// The path that opens the member from the working folder: its system form,
// under -C's folder unless it is absolute.
const char* MemberPath(Run* run, const char* name) {
  const char* directory = run->options.directory;
  if (directory == nullptr) return GetMemberPath(name, run->name_code, run->member_path);
  char system_form[kNameBufferBytes];
  GetMemberPath(name, run->name_code, system_form);
  if (IsAbsolute(system_form)) {
    memcpy(run->member_path, system_form, strlen(system_form) + 1);
    return run->member_path;
  }
  size_t length = strlen(directory);
  memcpy(run->member_path, directory, length);
  if (length > 0 && directory[length - 1] != '/' &&
      !(kBackslashDividesFolders && directory[length - 1] == '\\')) {
    run->member_path[length++] = '/';
  }
  memcpy(run->member_path + length, system_form, strlen(system_form) + 1);
  return run->member_path;
}

// Every limit of a member sits here: the header states sizes and offsets as
// signed 32-bit numbers, so a member of 2 GiB or more, or one that would
// start past the largest offset, ends the run before anything of it is
// written. `name` is the member as read from the list: the console and the
// header show it so. The file opened is `path`, its form on this system.
void PackMember(Run* run, const char* name) {
  // The member's names, derived once for the check and the header block:
  // copies, since a derivation's result lives only until its next call.
  char label[kNameBufferBytes];
  char define_name[kNameBufferBytes];
  CopyName(label, GetFileName(name, run->name_code));
  CopyName(define_name, GetDefineName(label, run->name_code));
  uint64_t define_hash = PrepareDefineNameCheck(&run->define_names, define_name);
  const char* path = MemberPath(run, name);
  FileIdentity identity;
  int64_t size;
  MemberFile member;
  if (!OpenMemberFile(&member, path, run->name_code, &identity, &size)) {
    ConsoleFail(Localized(kMemberNotOpened), name);
  }
  if (IsSameFile(identity, run->image.file.identity) ||
      IsSameFile(identity, run->header.file.identity)) {
    ConsoleFail(Localized(kSameFile), name);
  }
  if (identity.uncertain || run->header.file.identity.uncertain) {
    ConsoleFail(Localized(kSameFileUntold), name);
  }
  Say(run, Localized(kMemberOpened), name);
  RecordDependency(&run->dependencies, path, identity);

  if (size > kLargestStatedNumber) ConsoleFail(Localized(kMemberTooLarge), name);
  if (run->running_offset > static_cast<uint64_t>(kLargestStatedNumber)) {
    ConsoleFail(Localized(kOffsetOutOfRange), name);
  }
  int32_t member_size = static_cast<int32_t>(size);
  uint32_t units = UnitCount(member_size, run->base_size);
  CheckDefineNameOf(&run->define_names, &run->header, name, label, define_name, define_hash);
  WriteHeaderBlock(&run->header, label, define_name, static_cast<uint32_t>(run->running_offset),
                   units, member_size, run->name_code);
  run->running_offset += units;
  WritePaddedMember(&run->image, member, name, member_size);
  CloseMemberFile(&member);
}

// With --atomic nothing has replaced an earlier output so far; now that
// every output is complete and closed, each takes its name.
void PutOutputsInPlace(Run* run) {
  const PackerOptions& options = run->options;
  PutImageInPlace(&run->image);
  // Two new outputs named alike have only now come to share a file.
  if (IsSameFile(IdentifyPath(options.image_path, run->name_code),
                 IdentifyPath(options.header_path, run->name_code))) {
    ConsoleFail(Localized(kSameFile), options.header_path);
  }
  PutHeaderInPlace(&run->header);
  PutDependencyFileInPlace(&run->dependencies, options.image_path, options.header_path);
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
  Run run = {};  // no files yet, running offset 0
  ReadPackerOptions(argc, argv, &run.options);
  const PackerOptions& options = run.options;
  run.name_code = options.name_code_given ? options.name_code : LocaleNameCode();
  size_t directory_bytes = options.directory != nullptr ? strlen(options.directory) + 1 : 0;
  run.member_path = static_cast<char*>(malloc(directory_bytes + kNameBufferBytes));
  if (run.member_path == nullptr) {
    ConsoleFail(Localized(kBufferNotObtained), static_cast<long>(kNameBufferBytes));
  }
  BeginDependencyFile(&run.dependencies, options.depfile, options.atomic, run.name_code,
                      options.depfile_charset);
  BeginDefineNameCheck(&run.define_names, options.quiet);
  OpenRunFiles(&run);

  run.base_size = SettleBaseSize(options.size_argument);
  if (!options.quiet) ConsolePrint(Localized(kBaseSizeSettled), Signed32(run.base_size));
  // A block of 2 GiB or more could not be stated in the header.
  if (run.base_size > kLargestStatedNumber) {
    ConsoleFail(Localized(kBufferNotObtained), Signed32(run.base_size));
  }
  ObtainBlockBuffer(&run.image, run.base_size);

  WriteHeaderPrologue(&run.header, options.header_path, run.base_size, run.name_code);
  char name[kNameBufferBytes];
  while (ReadListEntry(run.list, options.list_path, name) > 0) PackMember(&run, name);

  EndDefineNameCheck(&run.define_names);
  if (!options.quiet) ConsolePrint("\n\n");
  // The header's closing lines go out only once the image is safely on
  // disk: a header cut short fails the build that includes it, where a
  // complete one beside a broken image would not.
  CloseOutputImage(&run.image);
  fclose(run.list);
  WriteHeaderEpilogue(&run.header);
  CloseOffsetHeader(&run.header);
  WriteDependencyFile(&run.dependencies, options.image_path, options.header_path);
  PutOutputsInPlace(&run);
  free(run.member_path);
  return 0;
}
