#include "inspect/index.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inspect/console_texts.h"
#include "inspect/decimal_text.h"
#include "inspect/header_reader.h"
#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "pack/text_builder.h"
#include "pack/written_file.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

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
  TextBuilder builder;  // of `line`
  char stream_buffer[64 * 1024];
};

// `name` made an identifier's tail: every byte but ASCII letters, digits
// and the underscore becomes an underscore.
void IdentifierFrom(const char* name, char* identifier) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) identifier[i] = IsIdentifierByte(name[i]) ? name[i] : '_';
  identifier[i] = '\0';
}

TextBuilder* BeginLine(IndexOutput* index) {
  BeginText(&index->builder, index->line, sizeof index->line, &kIndexWriteFailed, index->path);
  return &index->builder;
}

void PutLine(IndexOutput* index) {
  WriteText(index->file, index->line, index->builder.length);
  if (ferror(index->file)) ConsoleFailPath(Localized(kIndexWriteFailed), index->path);
}

// A C string literal of `label`: letters, digits, '_', '.' and '-' as they
// are, every other byte as a three-digit octal escape. Three digits end an
// escape whatever follows, and no byte of a Shift-JIS character can end
// the literal or escape the quote.
void AppendLiteral(TextBuilder* line, const char* label) {
  AppendText(line, "\"");
  for (const char* p = label; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsIdentifierByte(*p) || c == '.' || c == '-') {
      AppendBytes(line, p, 1);
    } else {
      const char escape[4] = {'\\', static_cast<char>('0' + (c >> 6)),
                              static_cast<char>('0' + ((c >> 3) & 7)),
                              static_cast<char>('0' + (c & 7))};
      AppendBytes(line, escape, sizeof escape);
    }
  }
  AppendText(line, "\"");
}

void WriteOpening(IndexOutput* index, const HeaderSummary& summary) {
  TextBuilder* line = BeginLine(index);
  AppendText(line,
             "/* The members of an image in image order, for lookup by name at run time:\n"
             "   each one's label (its file name in the offset header), the byte offset\n"
             "   of its first byte in the image and its true size in bytes. The table\n"
             "   ends in an entry with a null label. */\n"
             "#if !defined(INDEX_");
  AppendText(line, index->guard);
  AppendText(line, ")\n#define INDEX_");
  AppendText(line, index->guard);
  AppendText(line,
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
  AppendText(line, index->stem);
  AppendText(line, " (");
  // A plain number: compared with an int or an unsigned loop counter alike
  // without a warning.
  AppendDecimal(line, summary.member_count);
  AppendText(line, ")\n#define BLOCKSIZE_");
  AppendText(line, index->stem);
  AppendText(line, " (");
  AppendDecimal(line, summary.base_size);
  AppendText(line, "UL)\n#define IMAGESIZE_");
  AppendText(line, index->stem);
  AppendText(line, " (");
  AppendDecimal(line, summary.total_blocks * summary.base_size);
  AppendText(line, "UL)\n\nstatic const struct brelvantor_member MEMBERS_");
  AppendText(line, index->stem);
  AppendText(line, "[] = {\n");
  PutLine(index);
}

void WriteEntry(IndexOutput* index, const HeaderMember& member, uint32_t base_size) {
  TextBuilder* line = BeginLine(index);
  AppendText(line, "  {");
  AppendLiteral(line, member.label);
  AppendText(line, ", ");
  AppendDecimal(line, static_cast<uint64_t>(member.offset) * base_size);
  AppendText(line, "UL, ");
  AppendDecimal(line, member.size);
  AppendText(line, "UL},\n");
  PutLine(index);
}

void WriteClosing(IndexOutput* index) {
  TextBuilder* line = BeginLine(index);
  AppendText(line,
             "  {0, 0UL, 0UL}\n"
             "};\n"
             "\n"
             "#endif /* INDEX_");
  AppendText(line, index->guard);
  AppendText(line, " */\n");
  PutLine(index);
}

}  // namespace

int WriteIndex(const char* header_path, const char* index_path) {
  HeaderTable header;
  ReadHeader(&header, header_path);
  const HeaderSummary& summary = header.summary;
  if (summary.total_blocks * summary.base_size > kLargestImage) {
    ConsoleFailPath(Localized(kIndexTooLarge), header_path);
  }
  // Opening the index cuts it: the header named again must be caught first.
  NameCode code = PathCode(LocaleNameCode());
  FileIdentity target = IdentifyPath(index_path, code);
  if (IsSameFile(header.identity, target)) ConsoleFailPath(Localized(kSameFile), index_path);
  if (header.identity.uncertain || target.uncertain) {
    ConsoleFailPath(Localized(kSameFileUntold), index_path);
  }

  IndexOutput index;
  index.path = index_path;
  // The guard is the index's own file name, as the offset header's guard is
  // its own; the table's names come from the offset header's stem, so that
  // the indexes of several images can be included together.
  // Made from the name's bytes in the names' code, as the header's guard is,
  // or from its path's where that code can't hold it.
  char file_name[kNameBufferBytes];
  GetFileNameOfPath(index_path, code, file_name);
  char* name = NameFormOfPath(file_name, LocaleNameCode());
  IdentifierFrom(name != nullptr ? name : file_name, index.guard);
  free(name);
  IdentifierFrom(summary.stem, index.stem);
  index.file = OpenTextForWriting(index_path, code);
  if (index.file == nullptr) ConsoleFailPath(Localized(kIndexNotOpened), index_path);
  setvbuf(index.file, index.stream_buffer, _IOFBF, sizeof index.stream_buffer);

  WriteOpening(&index, summary);
  HeaderMember member;
  for (uint32_t i = 0; i < summary.member_count; ++i) {
    GetHeaderMember(header, i, &member);
    WriteEntry(&index, member, summary.base_size);
  }
  WriteClosing(&index);
  CloseWrittenFile(index.file, kIndexWriteFailed, index_path);
  ReleaseHeader(&header);

  DecimalText count;
  ConsolePrintPath(Localized(kIndexWritten), index_path, Decimal(summary.member_count, &count));
  ConsolePrint("\n\n");
  return 0;
}
