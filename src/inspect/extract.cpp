#include "inspect/extract.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect/console_texts.h"
#include "inspect/decimal_text.h"
#include "inspect/header_reader.h"
#include "inspect/image_reader.h"
#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "pack/written_file.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

// What one extraction holds from its start to its end, on the stack of the
// command: beside the header's table, memory stays bounded by the copy
// buffer, whatever the members.
struct Extraction {
  HeaderTable header;
  ImageInput image;
  HeaderMember member;
  const char* folder;  // the members go in here
  // The folder's path, of any length, a slash and a label's inner path,
  // which starts at `inner_at`: for the console.
  char* member_path;
  size_t inner_at;
  char* shown_folder;  // the folder's name and its slash as the console shows them
  // The member's path as the console shows it, the label's bytes escaped.
  char* shown_path;
  char copy_bytes[kCopyBytes];
};

// The member's path as far as it is written, as the console shows it: the
// folder as given, then the label's part escaped.
const char* ShownPath(Extraction* extraction) {
  size_t shown_at = strlen(extraction->shown_folder);
  memcpy(extraction->shown_path, extraction->shown_folder, shown_at);
  EscapeLabel(extraction->member_path + extraction->inner_at, LocaleNameCode(),
              extraction->shown_path + shown_at);
  return extraction->shown_path;
}

// The member's file is created and written here and nowhere else.
void WriteMemberFile(Extraction* extraction, uint64_t padding) {
  ImageInput* image = &extraction->image;
  const HeaderMember& member = extraction->member;
  char* member_path = extraction->member_path;
  char* copy_bytes = extraction->copy_bytes;
  bool existed = false;
  size_t failed = 0;
  FILE* file = CreateNewFileInside(extraction->folder, member_path + extraction->inner_at,
                                   LocaleNameCode(), &existed, &failed);
  if (file == nullptr) {
    // The path up to the part in the way, or the member's whole.
    member_path[extraction->inner_at + failed] = '\0';
    ConsoleFail(Localized(existed ? kFileExists : kFileNotCreated), ShownPath(extraction));
  }
  const char* shown_path = ShownPath(extraction);
  ConsolePrint(Localized(kExtracting), shown_path);
  // A member that shares an earlier member's blocks is read where they lie;
  // the image's reading goes on after the last member of its own blocks.
  uint64_t start = static_cast<uint64_t>(member.offset) * extraction->header.summary.base_size;
  uint64_t left = member.size;
  while (left > 0) {
    size_t chunk = left < kCopyBytes ? static_cast<size_t>(left) : kCopyBytes;
    if (member.shares) {
      ReadImageBytesAt(image, copy_bytes, chunk, start + (member.size - left));
    } else {
      ReadImageBytes(image, copy_bytes, chunk);
    }
    if (fwrite(copy_bytes, 1, chunk, file) != chunk || ferror(file)) {
      ConsoleFail(Localized(kFileWriteFailed), shown_path);
    }
    left -= chunk;
  }
  if (!CloseWrittenFileWholly(file)) ConsoleFail(Localized(kFileWriteFailed), shown_path);

  while (!member.shares && padding > 0) {
    size_t chunk = padding < kCopyBytes ? static_cast<size_t>(padding) : kCopyBytes;
    ReadImageBytes(image, copy_bytes, chunk);
    padding -= chunk;
  }
}

}  // namespace

bool IsPlainFileName(const char* label, NameCode code) {
  if (label[0] == '\0' || strcmp(label, ".") == 0 || strcmp(label, "..") == 0) return false;
  // Looked for byte by byte, whatever the code: a byte before the slash that
  // the name rules take for a lead byte doesn't keep the system from
  // dividing the name there.
  if (strpbrk(label, kBytesNoFileNameHolds) != nullptr) return false;
  // The label is a file name already when the packer's rules find no folder
  // in it.
  char file_name[kNameBufferBytes];
  return strcmp(GetFileName(label, code, file_name), label) == 0;
}

bool IsPlainMemberPath(const char* label, NameCode code) {
  // A file at the end: no folder mark, "." or ".." last.
  char file_name[kNameBufferBytes];
  if (!IsPlainFileName(GetFileName(label, code, file_name), code)) return false;
  char inner[kNameBufferBytes];
  GetInnerPath(label, code, inner);
  // The inner path's slashes are the marks it was joined at, and nothing
  // else: no character of either code holds a 0x2F byte.
  for (char* part = inner;;) {
    char* mark = strchr(part, '/');
    if (mark != nullptr) *mark = '\0';
    if (!IsPlainFileName(part, code)) return false;
    if (mark == nullptr) return true;
    char last = part[strlen(part) - 1];
    if (kFolderNamesLoseTrailingDots && (last == '.' || last == ' ')) return false;
    part = mark + 1;
  }
}

long FirstUnplainLabel(const HeaderTable& table, NameCode code) {
  HeaderMember member;
  for (uint32_t i = 0; i < table.summary.member_count; ++i) {
    GetHeaderMember(table, i, &member);
    if (!IsPlainMemberPath(member.label, code)) return member.line;
  }
  return 0;
}

int ExtractMembers(const char* header_path, const char* image_path, const char* folder) {
  Extraction extraction;
  HeaderTable* header = &extraction.header;
  ReadHeader(header, header_path);
  const HeaderSummary& summary = header->summary;
  // Every label is looked at before anything is written: a run that stops
  // at the fifth member would leave four files behind.
  long unplain = FirstUnplainLabel(*header, LocaleNameCode());
  if (unplain != 0) ConsoleFailPath(Localized(kLabelNotPlain), header_path, unplain);
  // An empty folder name means the working folder.
  if (folder[0] == '\0') folder = ".";
  size_t folder_length = strlen(folder);

  ImageInput* image = &extraction.image;
  OpenImageInput(image, image_path);
  uint64_t expected = summary.total_blocks * summary.base_size;
  if (image->length != expected) {
    DecimalText found, said;
    ConsoleFailPath(Localized(kImageLengthDiffers), image_path, Decimal(image->length, &found),
                    Decimal(expected, &said));
  }

  char* member_path = static_cast<char*>(malloc(folder_length + 1 + kNameBufferBytes));
  if (member_path == nullptr) {
    ConsoleFail(Localized(kBufferNotObtained), static_cast<long>(kNameBufferBytes));
  }
  extraction.member_path = member_path;
  memcpy(member_path, folder, folder_length);
  size_t label_at = folder_length;
  if (folder[folder_length - 1] != '/') member_path[label_at++] = '/';
  extraction.folder = folder;
  extraction.inner_at = label_at;
  member_path[label_at] = '\0';
  extraction.shown_folder = PathAsShown(member_path);
  extraction.shown_path =
      extraction.shown_folder != nullptr
          ? static_cast<char*>(malloc(strlen(extraction.shown_folder) + kEscapedLabelBytes))
          : nullptr;
  if (extraction.shown_path == nullptr) {
    ConsoleFail(Localized(kBufferNotObtained), static_cast<long>(kEscapedLabelBytes));
  }
  const HeaderMember& member = extraction.member;
  for (uint32_t i = 0; i < summary.member_count; ++i) {
    GetHeaderMember(*header, i, &extraction.member);
    GetInnerPath(member.label, LocaleNameCode(), member_path + label_at);
    WriteMemberFile(&extraction, PaddingBytes(member, summary.base_size));
  }
  CloseImageInput(image);
  ReleaseHeader(header);
  free(extraction.shown_path);
  free(extraction.shown_folder);
  free(member_path);
  ConsolePrint("\n\n");
  return 0;
}
