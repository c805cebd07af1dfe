#include "inspect/header_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect/console_texts.h"
#include "pack/growable_array.h"
#include "pack/header_format.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/path_text.h"

namespace {

// The longest line of a well-formed header holds two names and a number, or
// a label with every byte escaped (three bytes each).
const size_t kHeaderLineBytes = 3 * kNameMaxBytes + 64;

// The ways a packer derives a define name from a label, in the order they
// are tried; a label's byte in the table is its index here. A label that is
// a member's path as listed (--define-names=path) mostly needs no
// derivation of its own, since the file name's turns folder marks into
// underscores too: only a path with a "." or ".." part, an empty one, or a
// leading mark or drive does.
struct Derivation {
  NameCode code;
  bool older;  // as packers derived them before they mended more than ASCII
  bool path;   // from the label's inner path, as --define-names=path does
};
const Derivation kDerivations[] = {
    {NameCode::kShiftJis, false, false}, {NameCode::kShiftJis, true, false},
    {NameCode::kUtf8, false, false},     {NameCode::kUtf8, true, false},
    {NameCode::kShiftJis, false, true},  {NameCode::kUtf8, false, true}};
const int kDerivationCount = 6;
const int kNoDerivation = -1;
// In a label's byte beside its derivation: the member shares blocks.
const int kSharesMark = 0x80;

// The one reading of a header, on the stack of ReadHeader.
struct HeaderParse {
  FILE* file;
  HeaderTable* table;
  bool crlf;  // the first line ends in CR LF, so every line must
  long line;  // lines read so far
  uint64_t running_offset;
  // The members that hold blocks of their own and at least one, in image
  // order, so in order of their offsets: where a member that shares blocks
  // looks for the one it shares them with.
  uint32_t* owners;
  size_t owner_count;
  size_t owner_capacity;
  char text[kHeaderLineBytes + 1];
  size_t length;
};

[[noreturn]] void FailAtLine(const HeaderParse* parse, const ConsoleText& text) {
  ConsoleFailPath(Localized(text), parse->table->path, parse->line);
}

// Appends one byte of a line to parse->text.
void Keep(HeaderParse* parse, int c) {
  // A zero byte is never part of a name, and no well-formed line is longer.
  if (c == 0 || parse->length == kHeaderLineBytes) FailAtLine(parse, kHeaderNotHeader);
  parse->text[parse->length++] = static_cast<char>(c);
}

// Reads the next line into parse->text without its line end; false at the
// end of the file. The header is read in binary, so that its line ends can
// be held to the first line's: a CR directly before the line feed belongs
// to the line end, any other CR is an ordinary byte, and a Ctrl-Z ends the
// file, as in a text stream. A last line without its line feed is a header
// cut short in the middle of a line.
bool ReadLine(HeaderParse* parse) {
  parse->length = 0;
  ++parse->line;
  bool carriage_return = false;  // read, and not yet known to be a byte of the line
  for (;;) {
    int c = getc(parse->file);
    if (c == 0x1A) c = EOF;
    if (c == EOF) {
      if (ferror(parse->file)) ConsoleFailPath(Localized(kHeaderReadFailed), parse->table->path);
      if (parse->length == 0 && !carriage_return) return false;
      FailAtLine(parse, kHeaderCutShort);
    }
    if (c == '\n') break;
    if (carriage_return) Keep(parse, '\r');
    carriage_return = c == '\r';
    if (!carriage_return) Keep(parse, c);
  }
  parse->text[parse->length] = '\0';
  if (parse->line == 1) {
    parse->crlf = carriage_return;
  } else if (carriage_return != parse->crlf) {
    FailAtLine(parse, kHeaderLineEndDiffers);
  }
  return true;
}

// A line that must be there: the end of the file here is a header cut short.
void ReadNeededLine(HeaderParse* parse) {
  if (!ReadLine(parse)) FailAtLine(parse, kHeaderCutShort);
}

void ExpectLine(HeaderParse* parse, const char* expected) {
  ReadNeededLine(parse);
  if (strcmp(parse->text, expected) != 0) FailAtLine(parse, kHeaderNotHeader);
}

bool TakeText(const char** at, const char* text) {
  size_t length = strlen(text);
  if (strncmp(*at, text, length) != 0) return false;
  *at += length;
  return true;
}

// A decimal number as the packer prints one: digits without a sign or a
// leading zero, at most kLargestStatedNumber.
bool TakeNumber(const char** at, uint32_t* value) {
  const char* p = *at;
  if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) return false;
  uint64_t number = 0;
  while (*p >= '0' && *p <= '9') {
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    if (number > static_cast<uint64_t>(kLargestStatedNumber)) return false;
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

// "#define\t<prefix><define>\t(BASESIZE_<stem>*<number>)": the define name
// runs to the first tab (names hold none), and a wrong stem after the
// right define name is told as such.
void ParseBlockLine(HeaderParse* parse, const char* prefix, char* define_name, uint32_t* value) {
  ReadNeededLine(parse);
  const char* at = parse->text;
  if (!TakeText(&at, kDefineLead) || !TakeText(&at, prefix)) FailAtLine(parse, kHeaderNotHeader);
  const char* tab = strchr(at, kValueLead[0]);
  if (tab == nullptr || !TakeName(&at, tab, define_name) || !TakeText(&at, kValueLead) ||
      !TakeText(&at, kBaseSizePrefix)) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  const HeaderSummary& summary = parse->table->summary;
  if (!TakeText(&at, summary.stem) || !TakeText(&at, kBlocksTimes)) {
    FailAtLine(parse, kHeaderStemDiffers);
  }
  if (!TakeNumber(&at, value) || strcmp(at, kValueEnd) != 0) FailAtLine(parse, kHeaderNotHeader);
}

// Into `define_name` (kNameBufferBytes bytes); returns it.
const char* DefineNameBy(int derivation, const char* name, char* define_name) {
  const Derivation& by = kDerivations[derivation];
  if (by.path) return GetMemberDefineName(name, by.code, DefineNamesFrom::kPath, define_name);
  if (by.older) return GetOlderDefineName(name, by.code, define_name);
  return GetDefineName(name, by.code, define_name);
}

// Which of the packer's derivations gives `define_name` from `name`, or
// kNoDerivation.
int DerivationOf(const char* define_name, const char* name) {
  char derived[kNameBufferBytes];
  for (int derivation = 0; derivation < kDerivationCount; ++derivation) {
    if (strcmp(DefineNameBy(derivation, name, derived), define_name) == 0) return derivation;
  }
  return kNoDerivation;
}

// The rest of a comment line, from `at`, as written: a label with its
// escapes.
bool TakeWrittenLabel(const HeaderParse* parse, const char* at, char* written) {
  size_t length = static_cast<size_t>(parse->text + parse->length - at);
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
// hold a '%' of their own. Returns the derivation that gives `define_name`
// from it, or kNoDerivation if neither does.
int TakeLabel(const char* written, const char* define_name, char* label) {
  if (UnescapeLabel(written, label)) {
    int derivation = DerivationOf(define_name, label);
    if (derivation != kNoDerivation) return derivation;
  }
  if (strlen(written) > kNameMaxBytes) return kNoDerivation;
  int derivation = DerivationOf(define_name, written);
  if (derivation != kNoDerivation) strcpy(label, written);
  return derivation;
}

[[noreturn]] void MemoryShort(const HeaderParse* parse) {
  ConsoleFailPath(Localized(kHeaderMemoryShort), parse->table->path);
}

// Adds a member to the table, its label after its derivation's byte.
void AddMember(HeaderParse* parse, const HeaderEntry& entry, int derivation, bool shares,
               const char* label) {
  HeaderTable* table = parse->table;
  uint32_t count = table->summary.member_count;
  // A count past what a 32-bit number holds can't be a header of the packer's
  // either; its offsets would have gone past the largest stated number long
  // before.
  if (count == UINT32_MAX) MemoryShort(parse);
  if (!MakeRoom(&table->entries, &table->entry_capacity, count + size_t{1}, 1024)) {
    MemoryShort(parse);
  }
  size_t label_bytes = strlen(label) + 1;
  size_t at = table->labels_length;
  if (at > UINT32_MAX - 1 - label_bytes) MemoryShort(parse);
  if (!MakeRoom(&table->labels, &table->labels_capacity, at + 1 + label_bytes, 64 * 1024)) {
    MemoryShort(parse);
  }
  table->labels[at] = static_cast<char>(derivation | (shares ? kSharesMark : 0));
  memcpy(table->labels + at + 1, label, label_bytes);
  table->labels_length = at + 1 + label_bytes;
  table->entries[count] = entry;
  table->entries[count].label_at = static_cast<uint32_t>(at);
  table->summary.member_count = count + 1;
}

void AddOwner(HeaderParse* parse, uint32_t index) {
  if (!MakeRoom(&parse->owners, &parse->owner_capacity, parse->owner_count + size_t{1}, 1024)) {
    MemoryShort(parse);
  }
  parse->owners[parse->owner_count++] = index;
}

// Whether an earlier member of its own blocks starts at the entry's offset
// with the entry's size: only then can the entry share them.
bool IsOwnedAt(const HeaderParse* parse, const HeaderEntry& entry) {
  const HeaderEntry* entries = parse->table->entries;
  size_t low = 0;
  size_t high = parse->owner_count;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const HeaderEntry& owner = entries[parse->owners[middle]];
    if (owner.offset < entry.offset) {
      low = middle + 1;
    } else if (owner.offset > entry.offset) {
      high = middle;
    } else {
      return owner.size == entry.size;
    }
  }
  return false;
}

// The opening lines: the stem and the base size, into the summary.
void ReadPrologue(HeaderParse* parse) {
  HeaderSummary* summary = &parse->table->summary;
  // An empty file is no header at all rather than one cut short.
  if (!ReadLine(parse) || strcmp(parse->text, kCommentLine) != 0) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  ReadNeededLine(parse);
  char written[kEscapedLabelBytes];
  const char* at = parse->text;
  if (!TakeText(&at, kLabelLead) || !TakeWrittenLabel(parse, at, written)) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  ExpectLine(parse, kCommentLine);

  ReadNeededLine(parse);
  at = parse->text;
  if (!TakeText(&at, kGuardTestLead) || !TakeText(&at, kIncludePrefix)) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  // The stem runs to the line's end piece.
  const char* end = parse->text + parse->length - strlen(kGuardTestEnd);
  if (end < at || strcmp(end, kGuardTestEnd) != 0 || !TakeName(&at, end, summary->stem)) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  char file_name[kNameBufferBytes];
  if (TakeLabel(written, summary->stem, file_name) == kNoDerivation) {
    FailAtLine(parse, kHeaderStemNotOfName);
  }

  ReadNeededLine(parse);
  at = parse->text;
  if (!TakeText(&at, kDefineLead) || !TakeText(&at, kIncludePrefix)) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  if (strcmp(at, summary->stem) != 0) FailAtLine(parse, kHeaderStemDiffers);

  ReadNeededLine(parse);
  at = parse->text;
  if (!TakeText(&at, kDefineLead) || !TakeText(&at, kBaseSizePrefix)) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  if (!TakeText(&at, summary->stem) || *at != kValueLead[0]) FailAtLine(parse, kHeaderStemDiffers);
  if (!TakeText(&at, kValueLead) || !TakeNumber(&at, &summary->base_size) ||
      summary->base_size == 0 || strcmp(at, kValueEnd) != 0) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  ExpectLine(parse, "");
}

// The closing lines, from the rest of the first, after which the file must
// end.
void ReadEpilogue(HeaderParse* parse, const char* at) {
  if (strcmp(at, parse->table->summary.stem) != 0) FailAtLine(parse, kHeaderStemDiffers);
  ExpectLine(parse, "");
  if (ReadLine(parse)) FailAtLine(parse, kHeaderNotHeader);
}

// The next member's block into the table; false once the closing lines have
// been read.
bool ReadMember(HeaderParse* parse) {
  ReadNeededLine(parse);
  const char* at = parse->text;
  if (TakeText(&at, kGuardEndLead) && TakeText(&at, kIncludePrefix)) {
    ReadEpilogue(parse, at);
    return false;
  }
  at = parse->text;
  char written[kEscapedLabelBytes];
  if (!TakeText(&at, kLabelLead) || !TakeWrittenLabel(parse, at, written)) {
    FailAtLine(parse, kHeaderNotHeader);
  }

  HeaderEntry entry;
  char define_name[kNameBufferBytes];
  ParseBlockLine(parse, kOffsetPrefix, define_name, &entry.offset);
  // Names the packer could not have written (swapped between members, or
  // edited) would hand a loader another member's bytes.
  char label[kNameBufferBytes];
  int derivation = TakeLabel(written, define_name, label);
  if (derivation == kNoDerivation) FailAtLine(parse, kHeaderDefineNotOfLabel);
  // An offset before the running one is an earlier member's blocks, shared;
  // whether they can be is known once the size is.
  long offset_line = parse->line;
  bool shares = entry.offset < parse->running_offset;
  if (entry.offset != parse->running_offset && !shares) FailAtLine(parse, kHeaderOffsetWrong);

  char next_name[kNameBufferBytes];
  ParseBlockLine(parse, kSectorSizePrefix, next_name, &entry.blocks);
  if (strcmp(next_name, define_name) != 0) FailAtLine(parse, kHeaderDefineDiffers);

  ReadNeededLine(parse);
  at = parse->text;
  if (!TakeText(&at, kDefineLead) || !TakeText(&at, kTrueSizePrefix)) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  const char* tab = strchr(at, kValueLead[0]);
  if (tab == nullptr || !TakeName(&at, tab, next_name)) FailAtLine(parse, kHeaderNotHeader);
  if (strcmp(next_name, define_name) != 0) FailAtLine(parse, kHeaderDefineDiffers);
  if (!TakeText(&at, kValueLead) || !TakeNumber(&at, &entry.size) || strcmp(at, kValueEnd) != 0) {
    FailAtLine(parse, kHeaderNotHeader);
  }
  HeaderSummary* summary = &parse->table->summary;
  if (UnitCount(static_cast<int32_t>(entry.size), summary->base_size) != entry.blocks) {
    FailAtLine(parse, kHeaderBlocksWrong);
  }
  ExpectLine(parse, "");

  if (shares && !IsOwnedAt(parse, entry)) {
    parse->line = offset_line;
    FailAtLine(parse, kHeaderOffsetWrong);
  }
  uint32_t index = summary->member_count;
  AddMember(parse, entry, derivation, shares, label);
  if (!shares) {
    if (entry.blocks > 0) AddOwner(parse, index);
    parse->running_offset += entry.blocks;
    summary->total_blocks += entry.blocks;
    summary->total_size += entry.size;
  }
  return true;
}

}  // namespace

void ReadHeader(HeaderTable* table, const char* path) {
  memset(table, 0, sizeof *table);
  table->path = path;
  HeaderParse parse;
  parse.table = table;
  parse.crlf = false;
  parse.line = 0;
  parse.running_offset = 0;
  parse.owners = nullptr;
  parse.owner_count = 0;
  parse.owner_capacity = 0;
  parse.length = 0;
  parse.file =
      OpenRegularFileForReading(path, PathCode(LocaleNameCode()), &table->identity, nullptr);
  if (parse.file == nullptr) ConsoleFailPath(Localized(kHeaderInputNotOpened), path);
  ReadPrologue(&parse);
  while (ReadMember(&parse)) {
  }
  free(parse.owners);
  fclose(parse.file);
}

void GetHeaderMember(const HeaderTable& table, uint32_t index, HeaderMember* member) {
  const HeaderEntry& entry = table.entries[index];
  member->label = table.labels + entry.label_at + 1;
  member->offset = entry.offset;
  member->blocks = entry.blocks;
  member->size = entry.size;
  member->shares = (static_cast<unsigned char>(table.labels[entry.label_at]) & kSharesMark) != 0;
  // Every member's block has as many lines as the next.
  member->line = kPrologueLines + 1 + kMemberLines * static_cast<long>(index);
}

const char* GetHeaderDefineName(const HeaderTable& table, uint32_t index, char* define_name) {
  const char* at = table.labels + table.entries[index].label_at;
  return DefineNameBy(static_cast<unsigned char>(at[0]) & ~kSharesMark, at + 1, define_name);
}

NameCode GetHeaderNameCode(const HeaderTable& table, uint32_t index) {
  unsigned char at = static_cast<unsigned char>(table.labels[table.entries[index].label_at]);
  return kDerivations[at & ~kSharesMark].code;
}

void ReleaseHeader(HeaderTable* table) {
  free(table->entries);
  free(table->labels);
  table->entries = nullptr;
  table->labels = nullptr;
}

uint64_t PaddingBytes(const HeaderMember& member, uint32_t base_size) {
  return static_cast<uint64_t>(member.blocks) * base_size - member.size;
}
