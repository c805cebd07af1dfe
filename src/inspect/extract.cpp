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
  const char* folder;            // the members go in here
  char inner[kNameBufferBytes];  // the member's path inside the folder, from its label
  char* shown_folder;            // the folder and a slash after it, as the console shows them
  char* shown_path;              // room for the member's path as the console shows it
  char copy_bytes[kCopyBytes];
};

// The member's path as far as it is written, as the console shows it: the
// folder as given, then the label's part escaped.
const char* ShownPath(Extraction* extraction) {
  size_t shown_at = strlen(extraction->shown_folder);
  memcpy(extraction->shown_path, extraction->shown_folder, shown_at);
  EscapeLabel(extraction->inner, LocaleNameCode(), extraction->shown_path + shown_at);
  return extraction->shown_path;
}

// The member's file is created and written here and nowhere else.
void WriteMemberFile(Extraction* extraction, uint64_t padding) {
  ImageInput* image = &extraction->image;
  const HeaderMember& member = extraction->member;
  char* copy_bytes = extraction->copy_bytes;
  bool existed = false;
  size_t failed = 0;
  FILE* file = CreateNewFileInside(extraction->folder, extraction->inner, LocaleNameCode(),
                                   &existed, &failed);
  if (file == nullptr) {
    // The path up to the part in the way, or the member's whole.
    extraction->inner[failed] = '\0';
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

  extraction.folder = folder;
  char* shown = PathAsShown(folder);
  extraction.shown_folder =
      shown != nullptr ? static_cast<char*>(malloc(strlen(shown) + 2)) : nullptr;
  extraction.shown_path = extraction.shown_folder != nullptr
                              ? static_cast<char*>(malloc(strlen(shown) + 1 + kEscapedLabelBytes))
                              : nullptr;
  if (extraction.shown_path == nullptr) {
    ConsoleFail(Localized(kBufferNotObtained), static_cast<long>(kEscapedLabelBytes));
  }
  size_t shown_length = strlen(shown);
  memcpy(extraction.shown_folder, shown, shown_length);
  if (folder[folder_length - 1] != '/') extraction.shown_folder[shown_length++] = '/';
  extraction.shown_folder[shown_length] = '\0';
  free(shown);
  const HeaderMember& member = extraction.member;
  for (uint32_t i = 0; i < summary.member_count; ++i) {
    GetHeaderMember(*header, i, &extraction.member);
    GetInnerPath(member.label, LocaleNameCode(), extraction.inner);
    WriteMemberFile(&extraction, PaddingBytes(member, summary.base_size));
  }
  CloseImageInput(image);
  ReleaseHeader(header);
  free(extraction.shown_path);
  free(extraction.shown_folder);
  ConsolePrint("\n\n");
  return 0;
}
