#include "cli/run_driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cli/define_name_check.h"
#include "cli/dependency_file_writer.h"
#include "cli/identical_members.h"
#include "cli/manifest_writer.h"
#include "cli/member_list.h"
#include "cli/offset_header_writer.h"
#include "cli/options.h"
#include "cli/padded_image_writer.h"
#include "pack/console_texts.h"
#include "pack/header_format.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace {

const uint32_t kDefaultBaseSize = 2048;

const ConsoleText kHeaderNameNotInCode = {
    "\n%s ヘッダーファイルの名前に、名前の文字コードで表せない文字があります。",
    "\n%s \x83\x77\x83\x62\x83\x5f\x81\x5b\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x96\xbc\x91\x4f\x82\xc9\x81\x41\x96\xbc\x91\x4f\x82\xcc\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68\x82\xc5\x95\x5c\x82\xb9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"};

// A member opened before the outputs, with what its open learnt.
struct OpenedMember {
  bool open;
  MemberFile file;
  FileIdentity identity;
  int64_t size;
};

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
  Manifest manifest;
  NameCode name_code;  // of the names in the list, and of the header's file name
  NameCode path_code;  // of the command line's paths and the members' as opened
  char* member_path;   // room for -C's folder, a mark and a name as a path
  DefineNameCheck define_names;
  MemberList members;  // the list's names, read before any output is opened
  // The first members, opened while they were told apart from the outputs
  // and held for their copy, so that telling them apart costs nothing the
  // copy would not have done; the rest are looked at by name.
  OpenedMember* held;
  size_t held_count;
  bool other_code_told;        // a name that looks of the other code was warned of
  IdenticalMembers identical;  // with --share-identical
  uint32_t member_index;       // of the member being packed, from 0
};

// `name` (at most kNameMaxBytes bytes, as derivations give them) into
// `copy`, a name buffer.
void CopyName(char* copy, const char* name) { memcpy(copy, name, strlen(name) + 1); }

// Progress goes to the console unless the run was asked to be quiet;
// failures always do.
void Say(const Run* run, const char* text, const char* name) {
  if (!run->options.quiet) ConsolePrint(text, name);
}

void SayPath(const Run* run, const char* text, const char* path) {
  if (!run->options.quiet) ConsolePrintPath(text, path);
}

// A list written in the other code packs, but its names come out wrong:
// told once a run, for the first member that shows it. Warnings are said
// under --quiet too.
void WarnOfOtherCode(Run* run, const char* name) {
  if (run->other_code_told || !LooksOfOtherCode(name, run->name_code)) return;
  run->other_code_told = true;
  const char* option =
      run->name_code == NameCode::kShiftJis ? "--charset=utf-8" : "--charset=shift-jis";
  ConsolePrint(Localized(kNameOfOtherCode), name, option);
}

// Ends the run where `target` is one of `others`, files the run must keep
// apart from it, or where that can't be told. The message names `shown`: a
// path given, or with `is_path` false a member as listed.
void RefuseSameFile(const char* shown, bool is_path, const FileIdentity& target,
                    std::initializer_list<FileIdentity> others) {
  bool untold = target.uncertain;
  for (const FileIdentity& other : others) {
    if (IsSameFile(target, other)) {
      if (is_path) ConsoleFailPath(Localized(kSameFile), shown);
      ConsoleFail(Localized(kSameFile), shown);
    }
    untold = untold || other.uncertain;
  }
  if (!untold) return;
  if (is_path) ConsoleFailPath(Localized(kSameFileUntold), shown);
  ConsoleFail(Localized(kSameFileUntold), shown);
}

void OpenList(Run* run) {
  const PackerOptions& options = run->options;
  run->list = OpenTextForReading(options.list_path, run->path_code);
  if (run->list == nullptr) ConsoleFailPath(Localized(kListNotOpened), options.list_path);
  SayPath(run, Localized(kListOpened), options.list_path);
}

void OpenOutputs(Run* run) {
  const PackerOptions& options = run->options;
  OpenOutputImage(&run->image, options.image_path, run->path_code, options.atomic);
  SayPath(run, Localized(kImageOpened), options.image_path);
  // An output new to this run may have come to share a file with another
  // only now, by a name spelt otherwise.
  FileIdentity header_target = IdentifyPath(options.header_path, run->path_code);
  RefuseSameFile(options.header_path, true, header_target, {run->image.file.identity});
  OpenOffsetHeader(&run->header, options.header_path, run->path_code, options.atomic);
  SayPath(run, Localized(kHeaderOpened), options.header_path);

  if (options.manifest == nullptr) return;
  FileIdentity manifest_target = IdentifyPath(options.manifest, run->path_code);
  RefuseSameFile(options.manifest, true, manifest_target,
                 {run->image.file.identity, run->header.file.identity});
  // Cut here, without --atomic, as the image and the header are: a run that
  // fails then leaves no earlier manifest to vouch for the outputs it cut.
  OpenManifest(&run->manifest, options.manifest, run->name_code, run->path_code, options.atomic);
  SayPath(run, Localized(kManifestOpened), options.manifest);
}

// The path that opens the member from the working folder: its system form,
// under -C's folder unless it is absolute.
const char* MemberPath(Run* run, const char* name) {
  return GetMemberPathUnder(run->options.directory, name, run->name_code, run->member_path);
}

// Opening an output cuts it: every file the run reads, the list and each
// member, is told apart from every output before any is opened. Where that
// can't be told, nothing is cut.
void RefuseOutputsOverInputs(Run* run) {
  const PackerOptions& options = run->options;
  NameCode code = run->path_code;
  FileIdentity list_identity = IdentifyStream(run->list);
  RecordDependency(&run->dependencies, options.list_path, list_identity);
  RefuseDependencyFileOver(&run->dependencies, list_identity);
  FileIdentity image_target = IdentifyPath(options.image_path, code);
  RefuseSameFile(options.image_path, true, image_target, {list_identity});
  FileIdentity header_target = IdentifyPath(options.header_path, code);
  RefuseSameFile(options.header_path, true, header_target, {list_identity, image_target});
  RefuseDependencyFileOver(&run->dependencies, image_target);
  RefuseDependencyFileOver(&run->dependencies, header_target);
  FileIdentity manifest_target = {false, false, 0, 0};
  if (options.manifest != nullptr) {
    manifest_target = IdentifyPath(options.manifest, code);
    RefuseSameFile(options.manifest, true, manifest_target,
                   {list_identity, image_target, header_target});
    RefuseDependencyFileOver(&run->dependencies, manifest_target);
  }

  // An output that does not exist yet can't be a member: only where one
  // does is each member looked at before its turn.
  const FileIdentity& depfile_target = run->dependencies.target;
  if (!image_target.known && !header_target.known && !depfile_target.known &&
      !manifest_target.known) {
    return;
  }
  size_t count = run->members.count;
  run->held_count = MemberFilesToHold(count);
  if (run->held_count > 0) {
    run->held = static_cast<OpenedMember*>(calloc(run->held_count, sizeof(OpenedMember)));
    if (run->held == nullptr) run->held_count = 0;
  }
  size_t index = 0;
  for (const char* name = FirstMember(&run->members); name != nullptr;
       name = NextMember(&run->members, name), ++index) {
    const char* path = MemberPath(run, name);
    // A name that is no text opens nothing, here or at its turn.
    if (path == nullptr) continue;
    FileIdentity identity;
    OpenedMember* held = index < run->held_count ? &run->held[index] : nullptr;
    if (held != nullptr && OpenMemberFile(&held->file, path, code, &held->identity, &held->size)) {
      held->open = true;
      identity = held->identity;
    } else {
      // Not held, or not opened: a file that can't be read may still be
      // one that an output's open would cut.
      identity = IdentifyPath(path, code);
    }
    // The dependency file's own message first: the outputs were told apart
    // from it already, so a member it names is none of them.
    RefuseDependencyFileOver(&run->dependencies, identity);
    RefuseSameFile(name, false, identity, {image_target, header_target, manifest_target});
  }
}

// Every limit of a member sits here: the header states sizes and offsets as
// signed 32-bit numbers, so a member of 2 GiB or more, or one that would
// start past the largest offset, ends the run before anything of it is
// written. `name` is the member as read from the list: the console and the
// header show it so. The file opened is `path`, its form on this system.
void PackMember(Run* run, const char* name, size_t index) {
  // The member's names, derived once for the check and the header block.
  char label[kNameBufferBytes];
  char define_name[kNameBufferBytes];
  DefineNamesFrom from = run->options.define_names;
  // Names from the path show the member as listed, folders and all.
  if (from == DefineNamesFrom::kPath) {
    CopyName(label, name);
  } else {
    GetFileName(name, run->name_code, label);
  }
  GetMemberDefineName(name, run->name_code, from, define_name);
  uint64_t define_hash = PrepareDefineNameCheck(&run->define_names, define_name);
  const char* path = MemberPath(run, name);
  FileIdentity identity;
  int64_t size;
  MemberFile member;
  if (index < run->held_count && run->held[index].open) {
    const OpenedMember& held = run->held[index];
    member = held.file;
    identity = held.identity;
    size = held.size;
  } else if (path == nullptr || !OpenMemberFile(&member, path, run->path_code, &identity, &size)) {
    ConsoleFail(Localized(kMemberNotOpened), name);
  }
  RefuseSameFile(
      name, false, identity,
      {run->image.file.identity, run->header.file.identity, run->manifest.file.identity});
  // With --share-identical the member's line says whether it was shared,
  // which is known once its bytes have been read.
  bool sharing = run->options.share_identical;
  if (!sharing) Say(run, Localized(kMemberOpened), name);
  RecordDependency(&run->dependencies, path, identity);

  if (size > kLargestStatedNumber) ConsoleFail(Localized(kMemberTooLarge), name);
  if (run->running_offset > static_cast<uint64_t>(kLargestStatedNumber)) {
    ConsoleFail(Localized(kOffsetOutOfRange), name);
  }
  int32_t member_size = static_cast<int32_t>(size);
  uint32_t units = UnitCount(member_size, run->base_size);
  uint64_t offset = run->running_offset;
  // The blocks of an earlier member of the same bytes, where there is one:
  // same size and hash, and then the same bytes, compared.
  int64_t shares = -1;
  unsigned char digest[kSha256Bytes];
  if (sharing && member_size > 0) {
    HashWholeMember(&run->image, member, name, member_size, digest);
    const HeldMember* held =
        FindIdenticalMember(&run->identical, static_cast<uint32_t>(member_size), digest);
    if (held != nullptr &&
        ImageHoldsMember(&run->image, held->offset * run->base_size, member, name, member_size)) {
      shares = held->index;
      offset = held->offset;
    }
  }
  if (sharing) Say(run, Localized(shares >= 0 ? kMemberShared : kMemberOpened), name);
  WarnOfOtherCode(run, name);
  CheckDefineNameOf(&run->define_names, name, define_name, define_hash);
  WriteHeaderBlock(&run->header, label, define_name, static_cast<uint32_t>(offset), units,
                   member_size, run->name_code);
  if (shares < 0) {
    run->running_offset += units;
    WritePaddedMember(&run->image, member, name, member_size);
    if (sharing && member_size > 0) {
      HeldMember held = {{}, offset, static_cast<uint32_t>(member_size), run->member_index};
      memcpy(held.digest, digest, kSha256Bytes);
      HoldMember(&run->identical, held);
    }
  }
  CloseMemberFile(&member);
  if (run->options.manifest != nullptr) {
    ManifestMember entry = {name,
                            label,
                            define_name,
                            offset * run->base_size,
                            static_cast<uint64_t>(units) * run->base_size,
                            static_cast<uint32_t>(member_size),
                            shares >= 0 ? digest : nullptr,
                            shares};
    AddManifestMember(&run->manifest, entry);
  }
  ++run->member_index;
}

// With --atomic nothing has replaced an earlier output so far; now that
// every output is complete and closed, each takes its name. The earlier
// header, dependency file and manifest go first and the new header comes
// last, so
// that a run stopped anywhere in between, killed or failed, leaves no
// header beside an image it does not describe: a build tool finds the
// header missing and packs again, and a reader finds no pair to take.
void PutOutputsInPlace(Run* run) {
  const PackerOptions& options = run->options;
  RemoveEarlierHeader(&run->header);
  RemoveEarlierDependencyFile(&run->dependencies);
  RemoveEarlierManifest(&run->manifest);
  PutImageInPlace(&run->image);
  // The earlier files are gone: a name still to be placed that leads to a
  // file now leads to an output placed just before it, by another spelling.
  if (run->manifest.file.staged && IdentifyPath(options.manifest, run->path_code).known) {
    ConsoleFailPath(Localized(kSameFile), options.manifest);
  }
  PutManifestInPlace(&run->manifest);
  PutDependencyFileInPlace(&run->dependencies, options.image_path, options.header_path);
  FileIdentity at_header = IdentifyPath(options.header_path, run->path_code);
  if (run->header.file.staged && at_header.known) {
    // The dependency file or the manifest that took the header's name must
    // not pass for a header; the image, complete, may stay.
    if (!IsSameFile(at_header, IdentifyPath(options.image_path, run->path_code))) {
      RemoveEarlierHeader(&run->header);
    }
    ConsoleFailPath(Localized(kSameFile), options.header_path);
  }
  PutHeaderInPlace(&run->header);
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
  run.path_code = PathCode(run.name_code);
  // Of the paths given, the header's file name alone reaches an output as a
  // name: the header's first lines and its define names are made from it.
  char header_file_name[kNameBufferBytes];
  GetFileNameOfPath(options.header_path, run.path_code, header_file_name);
  char* header_name = NameFormOfPath(header_file_name, run.name_code);
  if (header_name == nullptr) {
    ConsoleFailPath(Localized(kHeaderNameNotInCode), options.header_path);
  }
  size_t directory_bytes = options.directory != nullptr ? strlen(options.directory) + 1 : 0;
  run.member_path =
      static_cast<char*>(malloc(directory_bytes + PathBytesForName(kNameBufferBytes)));
  if (run.member_path == nullptr) {
    ConsoleFail(Localized(kBufferNotObtained), static_cast<long>(kNameBufferBytes));
  }
  BeginDependencyFile(&run.dependencies, options.depfile, options.atomic, run.path_code,
                      options.depfile_charset);
  if (options.manifest != nullptr) AddManifestTarget(&run.dependencies, options.manifest);
  BeginDefineNameCheck(&run.define_names, run.name_code, options.define_names);
  BeginIdenticalMembers(&run.identical);
  OpenList(&run);
  ReadMemberList(&run.members, run.list, options.list_path);
  LendNames(&run.define_names, run.members.names, run.members.length);
  RefuseOutputsOverInputs(&run);
  OpenOutputs(&run);

  run.base_size = SettleBaseSize(options.size_argument);
  if (!options.quiet) ConsolePrint(Localized(kBaseSizeSettled), Signed32(run.base_size));
  // A block of 2 GiB or more could not be stated in the header.
  if (run.base_size > kLargestStatedNumber) {
    ConsoleFail(Localized(kBufferNotObtained), Signed32(run.base_size));
  }
  ObtainBlockBuffer(&run.image, run.base_size);
  if (options.manifest != nullptr) HashImageContents(&run.image);

  WriteHeaderPrologue(&run.header, header_name, run.base_size, run.name_code);
  size_t index = 0;
  for (const char* name = FirstMember(&run.members); name != nullptr;
       name = NextMember(&run.members, name), ++index) {
    PackMember(&run, name, index);
  }

  EndDefineNameCheck(&run.define_names);
  EndIdenticalMembers(&run.identical);
  if (!options.quiet) ConsolePrint("\n\n");
  // The header's closing lines go out only once the image is safely on
  // disk: a header cut short fails the build that includes it, where a
  // complete one beside a broken image would not.
  CloseOutputImage(&run.image);
  fclose(run.list);
  WriteHeaderEpilogue(&run.header);
  CloseOffsetHeader(&run.header);
  if (options.manifest != nullptr) {
    unsigned char image_digest[kSha256Bytes];
    TakeImageDigest(&run.image, image_digest);
    // The members written have theirs now, in the order they were written.
    for (uint32_t written = 0; written < run.image.members_hashed; ++written) {
      FillManifestDigest(&run.manifest, written, WrittenMemberDigest(&run.image, written));
    }
    ReleaseImageHashes(&run.image);
    WriteManifest(&run.manifest, options.header_path, run.base_size, run.image.length,
                  image_digest);
  }
  WriteDependencyFile(&run.dependencies, options.image_path, options.header_path);
  PutOutputsInPlace(&run);
  ReleaseMemberList(&run.members);
  free(run.held);
  free(run.member_path);
  free(header_name);
  return 0;
}
