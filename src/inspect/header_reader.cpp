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

// Appends one byte of a line to header->text.
void Keep(HeaderInput* header, int c) {
  // A zero byte is never part of a name, and no well-formed line is longer.
  if (c == 0 || header->length == kHeaderLineBytes) FailAtLine(header, kHeaderNotHeader);
  header->text[header->length++] = static_cast<char>(c);
}

// Reads the next line into header->text without its line end; false at the
// end of the file. The header is read in binary, so that its line ends can
// be held to the first line's: a CR directly before the line feed belongs
// to the line end, any other CR is an ordinary byte, and a Ctrl-Z ends the
// file, as in a text stream. A last line without its line feed is a header
// cut short in the middle of a line.
bool ReadLine(HeaderInput* header) {
  header->length = 0;
  ++header->line;
  bool carriage_return = false;  // read, and not yet known to be a byte of the line
  for (;;) {
    int c = getc(header->file);
    if (c == 0x1A) c = EOF;
    if (c == EOF) {
      if (ferror(header->file)) ConsoleFail(Localized(kHeaderReadFailed), header->path);
      if (header->length == 0 && !carriage_return) return false;
      FailAtLine(header, kHeaderCutShort);
    }
    if (c == '\n') break;
    if (carriage_return) Keep(header, '\r');
    carriage_return = c == '\r';
    if (!carriage_return) Keep(header, c);
  }
  header->text[header->length] = '\0';
  if (header->line == 1) {
    header->crlf = carriage_return;
  } else if (carriage_return != header->crlf) {
    FailAtLine(header, kHeaderLineEndDiffers);
  }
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

// Whether `define_name` is what the packer derives from `name` in either of
// the codes it may have run in, now or before it mended more than ASCII.
bool IsDefineNameOf(const char* define_name, const char* name) {
  const NameCode codes[] = {NameCode::kShiftJis, NameCode::kUtf8};
  char older[kNameBufferBytes];
  for (NameCode code : codes) {
    if (strcmp(GetDefineName(name, code), define_name) == 0) return true;
    if (strcmp(GetOlderDefineName(name, code, older), define_name) == 0) return true;
  }
  return false;
}

// The rest of a comment line, from `at`, as written: a label with its
// escapes.
bool TakeWrittenLabel(const HeaderInput* header, const char* at, char* written) {
  size_t length = static_cast<size_t>(header->text + header->length - at);
  if (length >= kEscapedLabelBytes) return false;
  memcpy(written, at, length);
  written[length] = '\0';
  // Decoding only makes a label shorter: one that stays too long is no
  // name, written before the escapes or since.
  char decoded[kNameBufferBytes];
  return UnescapeLabel(written, decoded);
}

// The label `written` stands for, given the define name the header states
// for it: its escapes decoded, or, where that gives another define name, as
// it is written, as in a header from before the escapes, whose labels may
// hold a '%' of their own. False if neither gives `define_name`.
bool TakeLabel(const char* written, const char* define_name, char* label) {
  if (UnescapeLabel(written, label) && IsDefineNameOf(define_name, label)) return true;
  if (strlen(written) > kNameMaxBytes || !IsDefineNameOf(define_name, written)) return false;
  strcpy(label, written);
  return true;
}

// The opening lines. The first pass takes the stem and the base size into
// the summary; the second must find them again.
void ReadPrologue(HeaderInput* header) {
  HeaderSummary* summary = &header->summary;
  header->line = 0;
  header->members_read = 0;
  header->running_offset = 0;
  header->sizes_read = 0;
  // An empty file is no header at all rather than one cut short.
  if (!ReadLine(header) || strcmp(header->text, "//") != 0) FailAtLine(header, kHeaderNotHeader);
  ReadNeededLine(header);
  char written[kEscapedLabelBytes];
  const char* at = header->text;
  if (!TakeText(&at, "//\t") || !TakeWrittenLabel(header, at, written)) {
    FailAtLine(header, kHeaderNotHeader);
  }
  ExpectLine(header, "//");

  ReadNeededLine(header);
  char stem[kNameBufferBytes];
  at = header->text;
  size_t length = header->length;
  if (!TakeText(&at, "#if !defined(INCLUDE_") || header->text[length - 1] != ')' ||
      !TakeName(&at, header->text + length - 1, stem)) {
    FailAtLine(header, kHeaderNotHeader);
  }
  char file_name[kNameBufferBytes];
  if (!TakeLabel(written, stem, file_name)) FailAtLine(header, kHeaderStemNotOfName);
  if (!header->second_pass) {
    strcpy(summary->stem, stem);
  } else if (strcmp(stem, summary->stem) != 0) {
    ConsoleFail(Localized(kHeaderChanged), header->path);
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
  if (!header->second_pass) {
    summary->base_size = base_size;
  } else if (base_size != summary->base_size) {
    ConsoleFail(Localized(kHeaderChanged), header->path);
  }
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
  char written[kEscapedLabelBytes];
  if (!TakeText(&at, "//\t") || !TakeWrittenLabel(header, at, written)) {
    FailAtLine(header, kHeaderNotHeader);
  }
  member->line = header->line;

  ParseBlockLine(header, "OFFSET_", member->define_name, &member->offset);
  // Names the packer could not have written (swapped between members, or
  // edited) would hand a loader another member's bytes.
  if (!TakeLabel(written, member->define_name, member->label)) {
    FailAtLine(header, kHeaderDefineNotOfLabel);
  }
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
  header->sizes_read += member->size;
  ++header->members_read;
  return true;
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
  return strcmp(GetFileName(label, code), label) == 0;
}

uint64_t PaddingBytes(const HeaderMember& member, uint32_t base_size) {
  return static_cast<uint64_t>(member.blocks) * base_size - member.size;
}

void OpenHeaderInput(HeaderInput* header, const char* path) {
  header->path = path;
  // Not a pipe, a FIFO or a device: the header is read twice, and nothing
  // may wait for a writer that never comes.
  header->file = OpenRegularFileForReading(path, LocaleNameCode(), &header->identity);
  if (header->file == nullptr) ConsoleFail(Localized(kHeaderInputNotOpened), path);
  header->second_pass = false;

  HeaderSummary* summary = &header->summary;
  memset(summary, 0, sizeof *summary);
  ReadPrologue(header);
  HeaderMember member;
  while (ReadMember(header, &member)) {
    if (member.offset > summary->largest_offset) summary->largest_offset = member.offset;
    if (member.blocks > summary->largest_blocks) summary->largest_blocks = member.blocks;
    if (member.size > summary->largest_size) summary->largest_size = member.size;
    uint64_t padding = PaddingBytes(member, summary->base_size);
    if (padding > summary->largest_padding) summary->largest_padding = padding;
    if (summary->first_unplain_label == 0 && !IsPlainFileName(member.label, LocaleNameCode())) {
      summary->first_unplain_label = member.line;
    }
  }
  summary->member_count = header->members_read;
  summary->total_blocks = header->running_offset;
  summary->total_size = header->sizes_read;
}

bool ReadHeaderMember(HeaderInput* header, HeaderMember* member) {
  if (!header->second_pass) {
    // Read again from the file itself, not taken on trust: the commands act
    // on what the first reading found.
    header->second_pass = true;
    if (fseek(header->file, 0, SEEK_SET) != 0) {
      ConsoleFail(Localized(kHeaderReadFailed), header->path);
    }
    ReadPrologue(header);
  }
  if (ReadMember(header, member)) return true;
  const HeaderSummary& summary = header->summary;
  if (header->members_read != summary.member_count ||
      header->running_offset != summary.total_blocks || header->sizes_read != summary.total_size) {
    ConsoleFail(Localized(kHeaderChanged), header->path);
  }
  return false;
}

void CloseHeaderInput(HeaderInput* header) {
  fclose(header->file);
  header->file = nullptr;
}
