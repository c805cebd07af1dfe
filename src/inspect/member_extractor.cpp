#include "inspect/member_extractor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "inspect/console_texts.h"
#include "inspect/decimal_text.h"
#include "inspect/header_reader.h"
#include "inspect/image_reader.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

// What one extraction holds from its start to its end, on the stack of the
// command: memory stays bounded by the copy buffer, whatever the members.
struct Extraction {
  HeaderInput header;
  ImageInput image;
  HeaderMember member;
  // A folder name of up to kNameMaxBytes, a slash and a label.
  char member_path[2 * kNameBufferBytes];
  char copy_bytes[kCopyBytes];
};

// The member's file is created and written here and nowhere else.
void WriteMemberFile(Extraction* extraction, uint64_t padding) {
  ImageInput* image = &extraction->image;
  const HeaderMember& member = extraction->member;
  const char* member_path = extraction->member_path;
  char* copy_bytes = extraction->copy_bytes;
  bool existed = false;
  FILE* file = CreateNewFile(member_path, LocaleNameCode(), &existed);
  if (file == nullptr) {
    ConsoleFail(Localized(existed ? kFileExists : kFileNotCreated), member_path);
  }
  ConsolePrint(Localized(kExtracting), member_path);
  uint64_t left = member.size;
  while (left > 0) {
    size_t chunk = left < kCopyBytes ? static_cast<size_t>(left) : kCopyBytes;
    ReadImageBytes(image, copy_bytes, chunk);
    if (fwrite(copy_bytes, 1, chunk, file) != chunk || ferror(file)) {
      ConsoleFail(Localized(kFileWriteFailed), member_path);
    }
    left -= chunk;
  }
  // As for the packer's image: a failed flush inside fclose must not pass.
  if (fflush(file) != 0 || ferror(file)) ConsoleFail(Localized(kFileWriteFailed), member_path);
  if (fclose(file) != 0) ConsoleFail(Localized(kFileWriteFailed), member_path);

  while (padding > 0) {
    size_t chunk = padding < kCopyBytes ? static_cast<size_t>(padding) : kCopyBytes;
    ReadImageBytes(image, copy_bytes, chunk);
    padding -= chunk;
  }
}

}  // namespace

int ExtractMembers(const char* header_path, const char* image_path, const char* folder) {
  Extraction extraction;
  HeaderInput* header = &extraction.header;
  OpenHeaderInput(header, header_path);
  const HeaderSummary& summary = header->summary;
  if (summary.first_unplain_label != 0) {
    ConsoleFail(Localized(kLabelNotPlain), header_path, summary.first_unplain_label);
  }
  // An empty folder name means the working folder.
  if (folder[0] == '\0') folder = ".";
  size_t folder_length = strlen(folder);
  if (folder_length > kNameMaxBytes) ConsoleFail(Localized(kFileNotCreated), folder);

  ImageInput* image = &extraction.image;
  OpenImageInput(image, image_path);
  uint64_t expected = summary.total_blocks * summary.base_size;
  if (image->length != expected) {
    DecimalText found, said;
    ConsoleFail(Localized(kImageLengthDiffers), image_path, Decimal(image->length, &found),
                Decimal(expected, &said));
  }

  char* member_path = extraction.member_path;
  memcpy(member_path, folder, folder_length);
  size_t label_at = folder_length;
  if (folder[folder_length - 1] != '/') member_path[label_at++] = '/';
  const HeaderMember& member = extraction.member;
  while (ReadHeaderMember(header, &extraction.member)) {
    // Looked at again: the header might have changed since the first pass.
    if (!IsPlainFileName(member.label, LocaleNameCode())) {
      ConsoleFail(Localized(kLabelNotPlain), header_path, member.line);
    }
    strcpy(member_path + label_at, member.label);
    WriteMemberFile(&extraction, PaddingBytes(member, summary.base_size));
  }
  CloseImageInput(image);
  CloseHeaderInput(header);
  ConsolePrint("\n\n");
  return 0;
}
