#include "inspect/index_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "inspect/console_texts.h"
#include "inspect/decimal_text.h"
#include "inspect/header_reader.h"
#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

// Offsets and sizes are unsigned long in the table, which C89 promises
// 32 bits of.
const uint64_t kLargestImage = 0xFFFFFFFF;

// What one index run holds, on the stack of the command; the index stream
// is opened, written and closed here alone, and its buffer lives as long as
// the stream.
struct IndexOutput {
  FILE* file;
  const char* path;
  char guard[kNameBufferBytes];
  char stem[kNameBufferBytes];
  // The longest piece: the opening lines, with the guard twice and the stem
  // four times, each of up to kNameMaxBytes.
  char line[8 * kNameMaxBytes + 1024];
  char stream_buffer[64 * 1024];
};

// `name` made an identifier's tail: every byte but ASCII letters, digits
// and the underscore becomes an underscore.
void IdentifierFrom(const char* name, char* identifier) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    char c = name[i];
    bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    identifier[i] = keep ? c : '_';
  }
  identifier[i] = '\0';
}

void Put(IndexOutput* index, const char* text) {
  WriteText(index->file, text, strlen(text));
  if (ferror(index->file)) ConsoleFail(Localized(kIndexWriteFailed), index->path);
}

// Appends `text` to `line` at `at` and returns the new end.
char* Append(char* at, const char* text) {
  size_t length = strlen(text);
  memcpy(at, text, length);
  return at + length;
}

// A C string literal of `label`: letters, digits, '_', '.' and '-' as they
// are, every other byte as a three-digit octal escape. Three digits end an
// escape whatever follows, and no byte of a Shift-JIS character can end
// the literal or escape the quote.
char* AppendLiteral(char* at, const char* label) {
  *at++ = '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label); *p != 0; ++p) {
    unsigned char c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '.' || c == '-';
    if (plain) {
      *at++ = static_cast<char>(c);
    } else {
      *at++ = '\\';
      *at++ = static_cast<char>('0' + (c >> 6));
      *at++ = static_cast<char>('0' + ((c >> 3) & 7));
      *at++ = static_cast<char>('0' + (c & 7));
    }
  }
  *at++ = '"';
  return at;
}

void WriteOpening(IndexOutput* index, const HeaderSummary& summary) {
  DecimalText number;
  char* line = index->line;
  char* at = line;
  at = Append(at,
              "/* The members of an image in image order, for lookup by name at run time:\n"
              "   each one's label (its file name in the offset header), the byte offset\n"
              "   of its first byte in the image and its true size in bytes. The table\n"
              "   ends in an entry with a null label. */\n"
              "#if !defined(INDEX_");
  at = Append(at, index->guard);
  at = Append(at, ")\n#define INDEX_");
  at = Append(at, index->guard);
  at = Append(at,
              "\n"
              "\n"
              "#if !defined(BRELVANTOR_MEMBER_DEFINED)\n"
              "#define BRELVANTOR_MEMBER_DEFINED\n"
              "struct brelvantor_member {\n"
              "  const char *label;\n"
              "  unsigned long offset;\n"
              "  unsigned long size;\n"
              "};\n"
              "#endif\n"
              "\n"
              "#define MEMBERCOUNT_");
  at = Append(at, index->stem);
  at = Append(at, " (");
  // A plain number: compared with an int or an unsigned loop counter alike
  // without a warning.
  at = Append(at, Decimal(summary.member_count, &number));
  at = Append(at, ")\n#define BLOCKSIZE_");
  at = Append(at, index->stem);
  at = Append(at, " (");
  at = Append(at, Decimal(summary.base_size, &number));
  at = Append(at, "UL)\n#define IMAGESIZE_");
  at = Append(at, index->stem);
  at = Append(at, " (");
  at = Append(at, Decimal(summary.total_blocks * summary.base_size, &number));
  at = Append(at, "UL)\n\nstatic const struct brelvantor_member MEMBERS_");
  at = Append(at, index->stem);
  at = Append(at, "[] = {\n");
  *at = '\0';
  Put(index, line);
}

void WriteEntry(IndexOutput* index, const HeaderMember& member, uint32_t base_size) {
  DecimalText number;
  char* line = index->line;
  char* at = Append(line, "  {");
  at = AppendLiteral(at, member.label);
  at = Append(at, ", ");
  at = Append(at, Decimal(static_cast<uint64_t>(member.offset) * base_size, &number));
  at = Append(at, "UL, ");
  at = Append(at, Decimal(member.size, &number));
  at = Append(at, "UL},\n");
  *at = '\0';
  Put(index, line);
}

void WriteClosing(IndexOutput* index) {
  char* line = index->line;
  char* at = Append(line,
                    "  {0, 0UL, 0UL}\n"
                    "};\n"
                    "\n"
                    "#endif /* INDEX_");
  at = Append(at, index->guard);
  at = Append(at, " */\n");
  *at = '\0';
  Put(index, line);
}

void CloseIndex(IndexOutput* index) {
  if (fflush(index->file) != 0 || ferror(index->file)) {
    ConsoleFail(Localized(kIndexWriteFailed), index->path);
  }
  if (fclose(index->file) != 0) ConsoleFail(Localized(kIndexWriteFailed), index->path);
}

}  // namespace

int WriteIndex(const char* header_path, const char* index_path) {
  HeaderInput header;
  OpenHeaderInput(&header, header_path);
  const HeaderSummary& summary = header.summary;
  if (summary.total_blocks * summary.base_size > kLargestImage) {
    ConsoleFail(Localized(kIndexTooLarge), header_path);
  }
  // Opening the index cuts it: the header named again must be caught first.
  NameCode code = LocaleNameCode();
  FileIdentity target = IdentifyPath(index_path, code);
  if (IsSameFile(header.identity, target)) ConsoleFail(Localized(kSameFile), index_path);
  if (header.identity.uncertain || target.uncertain) {
    ConsoleFail(Localized(kSameFileUntold), index_path);
  }

  IndexOutput index;
  index.path = index_path;
  // The guard is the index's own file name, as the offset header's guard is
  // its own; the table's names come from the offset header's stem, so that
  // the indexes of several images can be included together.
  IdentifierFrom(GetFileName(index_path, code), index.guard);
  IdentifierFrom(summary.stem, index.stem);
  index.file = OpenTextForWriting(index_path, code);
  if (index.file == nullptr) ConsoleFail(Localized(kIndexNotOpened), index_path);
  setvbuf(index.file, index.stream_buffer, _IOFBF, sizeof index.stream_buffer);

  WriteOpening(&index, summary);
  HeaderMember member;
  while (ReadHeaderMember(&header, &member)) WriteEntry(&index, member, summary.base_size);
  WriteClosing(&index);
  CloseIndex(&index);
  CloseHeaderInput(&header);

  DecimalText count;
  ConsolePrint(Localized(kIndexWritten), index_path, Decimal(summary.member_count, &count));
  ConsolePrint("\n\n");
  return 0;
}
