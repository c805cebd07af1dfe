#include "inspect/header_reader.h"

#include <cstring>

#include "inspect/console_texts.h"
#include "pack/name_derivation.h"
#include "pack/padded_image_writer.h"
#include "platform/console.h"

namespace {

const uint32_t kLargestNumber = 0x7FFFFFFF;

[[noreturn]] void FailAtLine(const HeaderInput* header, const ConsoleText& text) {
  ConsoleFail(Localized(text), header->path, header->line);
}

// Reads the next line into header->text without its line feed; false at
// the end of the file. A last line without its line feed is a header cut
// short in the middle of a line.
bool ReadLine(HeaderInput* header) {
  header->length = 0;
  ++header->line;
  for (;;) {
    int c = ReadTextByte(header->file);
    if (c == EOF) {
      if (ferror(header->file)) ConsoleFail(Localized(kHeaderReadFailed), header->path);
      if (header->length == 0) return false;
      FailAtLine(header, kHeaderCutShort);
    }
    if (c == '\n') break;
    // A zero byte is never part of a name, and no well-formed line is longer.
    if (c == 0 || header->length == kHeaderLineBytes) FailAtLine(header, kHeaderNotHeader);
    header->text[header->length++] = static_cast<char>(c);
  }
  header->text[header->length] = '\0';
  return true;
}

// A line that must be there: the end of the file here is a header cut short.
void ReadNeededLine(HeaderInput* header) {
  if (!ReadLine(header)) FailAtLine(header, kHeaderCutShort);
}

void ExpectLine(HeaderInput* header, const char* expected) {
  ReadNeededLine(header);
  if (strcmp(header->text, expected) != 0) FailAtLine(header, kHeaderNotHeader);
}

bool TakeText(const char** at, const char* text) {
  size_t length = strlen(text);
  if (strncmp(*at, text, length) != 0) return false;
  *at += length;
  return true;
}

// A decimal number as the packer prints one: digits without a sign or a
// leading zero, at most 2147483647.
bool TakeNumber(const char** at, uint32_t* value) {
  const char* p = *at;
  if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) return false;
  uint64_t number = 0;
  while (*p >= '0' && *p <= '9') {
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    if (number > kLargestNumber) return false;
    ++p;
  }
  *value = static_cast<uint32_t>(number);
  *at = p;
  return true;
}

// A name up to `end` (not included), at most kNameMaxBytes long.
bool TakeName(const char** at, const char* end, char* name) {
  size_t length = static_cast<size_t>(end - *at);
  if (length > kNameMaxBytes) return false;
  memcpy(name, *at, length);
  name[length] = '\0';
  *at = end;
  return true;
}

// "#define\t<macro><define>\t(BASESIZE_<stem>*<number>)": the define name
// runs to the first tab (names hold none), and a wrong stem after the
// right define name is told as such.
void ParseBlockLine(HeaderInput* header, const char* macro, char* define_name, uint32_t* value) {
  ReadNeededLine(header);
  const char* at = header->text;
  if (!TakeText(&at, "#define\t") || !TakeText(&at, macro)) FailAtLine(header, kHeaderNotHeader);
  const char* tab = strchr(at, '\t');
  if (tab == nullptr || !TakeName(&at, tab, define_name) || !TakeText(&at, "\t(BASESIZE_")) {
    FailAtLine(header, kHeaderNotHeader);
  }
  if (!TakeText(&at, header->summary.stem) || *at != '*') FailAtLine(header, kHeaderStemDiffers);
  ++at;
  if (!TakeNumber(&at, value) || strcmp(at, ")") != 0) FailAtLine(header, kHeaderNotHeader);
}

void ReadPrologue(HeaderInput* header) {
  HeaderSummary* summary = &header->summary;
  header->line = 0;
  header->members_read = 0;
  header->running_offset = 0;
  // An empty file is no header at all rather than one cut short.
  if (!ReadLine(header) || strcmp(header->text, "//") != 0) FailAtLine(header, kHeaderNotHeader);
  ReadNeededLine(header);
  if (strncmp(header->text, "//\t", 3) != 0) FailAtLine(header, kHeaderNotHeader);
  ExpectLine(header, "//");

  ReadNeededLine(header);
  const char* at = header->text;
  size_t length = header->length;
  if (!TakeText(&at, "#if !defined(INCLUDE_") || header->text[length - 1] != ')' ||
      !TakeName(&at, header->text + length - 1, summary->stem)) {
    FailAtLine(header, kHeaderNotHeader);
  }

  ReadNeededLine(header);
  at = header->text;
  if (!TakeText(&at, "#define\tINCLUDE_")) FailAtLine(header, kHeaderNotHeader);
  if (strcmp(at, summary->stem) != 0) FailAtLine(header, kHeaderStemDiffers);

  ReadNeededLine(header);
  at = header->text;
  if (!TakeText(&at, "#define\tBASESIZE_")) FailAtLine(header, kHeaderNotHeader);
  if (!TakeText(&at, summary->stem) || *at != '\t') FailAtLine(header, kHeaderStemDiffers);
  uint32_t base_size = 0;
  if (!TakeText(&at, "\t(") || !TakeNumber(&at, &base_size) || base_size == 0 ||
      strcmp(at, ")") != 0) {
    FailAtLine(header, kHeaderNotHeader);
  }
  summary->base_size = base_size;
  ExpectLine(header, "");
}

// The closing lines, after which the file must end.
void ReadEpilogue(HeaderInput* header) {
  const char* at = header->text + strlen("#endif\t// INCLUDE_");
  if (strcmp(at, header->summary.stem) != 0) FailAtLine(header, kHeaderStemDiffers);
  ExpectLine(header, "");
  if (ReadLine(header)) FailAtLine(header, kHeaderNotHeader);
}

bool ReadMember(HeaderInput* header, HeaderMember* member) {
  ReadNeededLine(header);
  if (strncmp(header->text, "#endif\t// INCLUDE_", strlen("#endif\t// INCLUDE_")) == 0) {
    ReadEpilogue(header);
    return false;
  }
  const char* at = header->text;
  if (!TakeText(&at, "//\t") || !TakeName(&at, header->text + header->length, member->label)) {
    FailAtLine(header, kHeaderNotHeader);
  }
  member->line = header->line;

  ParseBlockLine(header, "OFFSET_", member->define_name, &member->offset);
  if (member->offset != header->running_offset) FailAtLine(header, kHeaderOffsetWrong);

  char define_name[kNameBufferBytes];
  ParseBlockLine(header, "SECTERSIZE_", define_name, &member->blocks);
  if (strcmp(define_name, member->define_name) != 0) FailAtLine(header, kHeaderDefineDiffers);

  ReadNeededLine(header);
  at = header->text;
  if (!TakeText(&at, "#define\tTRUESIZE_")) FailAtLine(header, kHeaderNotHeader);
  const char* tab = strchr(at, '\t');
  if (tab == nullptr || !TakeName(&at, tab, define_name)) FailAtLine(header, kHeaderNotHeader);
  if (strcmp(define_name, member->define_name) != 0) FailAtLine(header, kHeaderDefineDiffers);
  if (!TakeText(&at, "\t(") || !TakeNumber(&at, &member->size) || strcmp(at, ")") != 0) {
    FailAtLine(header, kHeaderNotHeader);
  }
  if (UnitCount(static_cast<int32_t>(member->size), header->summary.base_size) != member->blocks) {
    FailAtLine(header, kHeaderBlocksWrong);
  }
  ExpectLine(header, "");

  header->running_offset += member->blocks;
  ++header->members_read;
  return true;
}

}  // namespace

bool IsPlainFileName(const char* label, NameCode code) {
  if (label[0] == '\0' || strcmp(label, ".") == 0 || strcmp(label, "..") == 0) return false;
  // The label is a file name already when the packer's rules find no folder
  // in it.
  return strcmp(GetFileName(label, code), label) == 0;
}

uint64_t PaddingBytes(const HeaderMember& member, uint32_t base_size) {
  return static_cast<uint64_t>(member.blocks) * base_size - member.size;
}

void OpenHeaderInput(HeaderInput* header, const char* path) {
  header->path = path;
  header->file = OpenTextForReading(path);
  if (header->file == nullptr) ConsoleFail(Localized(kHeaderInputNotOpened), path);
  header->identity = IdentifyStream(header->file);

  HeaderSummary* summary = &header->summary;
  memset(summary, 0, sizeof *summary);
  ReadPrologue(header);
  static HeaderMember member;
  while (ReadMember(header, &member)) {
    if (member.offset > summary->largest_offset) summary->largest_offset = member.offset;
    if (member.blocks > summary->largest_blocks) summary->largest_blocks = member.blocks;
    if (member.size > summary->largest_size) summary->largest_size = member.size;
    uint64_t padding = PaddingBytes(member, summary->base_size);
    if (padding > summary->largest_padding) summary->largest_padding = padding;
    summary->total_size += member.size;
    if (summary->first_unplain_label == 0 && !IsPlainFileName(member.label, LocaleNameCode())) {
      summary->first_unplain_label = member.line;
    }
  }
  summary->member_count = header->members_read;
  summary->total_blocks = header->running_offset;

  // The second pass reads the same lines again; a header that can't be read
  // twice (a pipe) can't be inspected.
  if (fseek(header->file, 0, SEEK_SET) != 0) ConsoleFail(Localized(kHeaderReadFailed), path);
  ReadPrologue(header);
}

bool ReadHeaderMember(HeaderInput* header, HeaderMember* member) {
  if (ReadMember(header, member)) return true;
  // Changed under the first pass: what was learnt from it no longer holds.
  if (header->members_read != header->summary.member_count ||
      header->running_offset != header->summary.total_blocks) {
    ConsoleFail(Localized(kHeaderReadFailed), header->path);
  }
  return false;
}

void CloseHeaderInput(HeaderInput* header) {
  fclose(header->file);
  header->file = nullptr;
}
