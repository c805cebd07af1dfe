#include "inspect/list.h"

#include <cstring>

#include "inspect/console_texts.h"
#include "inspect/decimal_text.h"
#include "inspect/header_reader.h"
#include "inspect/shown_label.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"

namespace {

// The column headings are ASCII, so that they line up with the numbers in
// every console whatever its code; the label comes last, where a name of
// any width can't push the other columns out of line.
const char* const kHeadings[] = {"offset", "block", "blocks", "size", "padding"};
const int kColumns = 5;

int Wider(int width, uint64_t value) {
  int digits = DecimalWidth(value);
  return digits > width ? digits : width;
}

void PrintRow(const int* widths, const char* const* cells, const char* label) {
  ConsolePrint("\n");
  for (int i = 0; i < kColumns; ++i) ConsolePrint("%*s  ", widths[i], cells[i]);
  ConsolePrint("%s", label);
}

// The widest of each column's figures, or its heading, for the members of
// `table`.
void ColumnWidths(const HeaderTable& table, int* widths) {
  uint64_t base = table.summary.base_size;
  for (int i = 0; i < kColumns; ++i) widths[i] = static_cast<int>(strlen(kHeadings[i]));
  uint32_t largest_offset = 0;
  uint32_t largest_blocks = 0;
  uint32_t largest_size = 0;
  uint64_t largest_padding = 0;
  HeaderMember member;
  for (uint32_t i = 0; i < table.summary.member_count; ++i) {
    GetHeaderMember(table, i, &member);
    if (member.offset > largest_offset) largest_offset = member.offset;
    if (member.blocks > largest_blocks) largest_blocks = member.blocks;
    if (member.size > largest_size) largest_size = member.size;
    uint64_t padding = PaddingBytes(member, table.summary.base_size);
    if (padding > largest_padding) largest_padding = padding;
  }
  widths[0] = Wider(widths[0], largest_offset * base);
  widths[1] = Wider(widths[1], largest_offset);
  widths[2] = Wider(widths[2], largest_blocks);
  widths[3] = Wider(widths[3], largest_size);
  widths[4] = Wider(widths[4], largest_padding);
}

// A name as JSON holds it: in UTF-8, escaped as the header's comment lines
// escape it, then '"' and '\' after a backslash.
void PrintJsonName(const char* name, NameCode code) {
  char escaped[kEscapedLabelBytes];
  char quoted[2 * kEscapedLabelBytes + 3];
  size_t length = EscapeNameAsUtf8(name, code, escaped);
  size_t out = 0;
  quoted[out++] = '"';
  for (size_t i = 0; i < length; ++i) {
    if (escaped[i] == '"' || escaped[i] == '\\') quoted[out++] = '\\';
    quoted[out++] = escaped[i];
  }
  quoted[out++] = '"';
  quoted[out] = '\0';
  ConsolePrint("%s", quoted);
}

// The members for scripts: names as the header's comment lines show them,
// numbers in bytes. No blank line before, one member to a line.
void PrintForScripts(const HeaderTable& table, ListFormat format) {
  const uint64_t base = table.summary.base_size;
  bool json = format == ListFormat::kJson;
  ConsolePrint("%s", json ? "[" : "label\tdefine\toffset\tpadded_length\tlength");
  HeaderMember member;
  for (uint32_t i = 0; i < table.summary.member_count; ++i) {
    GetHeaderMember(table, i, &member);
    NameCode code = GetHeaderNameCode(table, i);
    char define_name[kNameBufferBytes];
    GetHeaderDefineName(table, i, define_name);
    DecimalText texts[3];
    const char* offset = Decimal(member.offset * base, &texts[0]);
    const char* padded = Decimal(member.blocks * base, &texts[1]);
    const char* size = Decimal(member.size, &texts[2]);
    if (json) {
      ConsolePrint("%s\n  {\"label\": ", i == 0 ? "" : ",");
      PrintJsonName(member.label, code);
      ConsolePrint(", \"define\": ");
      PrintJsonName(define_name, code);
      ConsolePrint(", \"offset\": %s, \"padded_length\": %s, \"length\": %s}", offset, padded,
                   size);
    } else {
      // The escapes leave no tab and no line end in a name.
      char label[kEscapedLabelBytes];
      EscapeLabel(member.label, code, label);
      ConsolePrint("\n%s\t%s\t%s\t%s\t%s", label, define_name, offset, padded, size);
    }
  }
  ConsolePrint("%s", json ? "\n]\n" : "\n");
}

}  // namespace

int ListMembers(const char* header_path, ListFormat format) {
  HeaderTable table;
  ReadHeader(&table, header_path);
  if (format != ListFormat::kTable) {
    PrintForScripts(table, format);
    ReleaseHeader(&table);
    return ConsoleOutputFailed() ? 1 : 0;
  }
  const HeaderSummary& summary = table.summary;
  uint64_t base = summary.base_size;

  int widths[kColumns];
  ColumnWidths(table, widths);
  PrintRow(widths, kHeadings, "label");

  HeaderMember member;
  for (uint32_t i = 0; i < summary.member_count; ++i) {
    GetHeaderMember(table, i, &member);
    DecimalText texts[kColumns];
    const char* cells[kColumns] = {
        Decimal(member.offset * base, &texts[0]), Decimal(member.offset, &texts[1]),
        Decimal(member.blocks, &texts[2]), Decimal(member.size, &texts[3]),
        Decimal(PaddingBytes(member, summary.base_size), &texts[4])};
    ShownLabel shown;
    PrintRow(widths, cells, ShowLabel(member.label, &shown));
  }
  ReleaseHeader(&table);

  uint64_t image_size = summary.total_blocks * base;
  uint64_t padding = image_size - summary.total_size;
  DecimalText first, second;
  ConsolePrint("\n");
  ConsolePrint(Localized(kTotalMembers), Decimal(summary.member_count, &first));
  ConsolePrint(Localized(kTotalBlocks), Decimal(summary.total_blocks, &first),
               Signed32(summary.base_size));
  ConsolePrint(Localized(kTotalImage), Decimal(image_size, &first));
  ConsolePrint(Localized(kTotalPadding), Decimal(padding, &first),
               Percentage(padding, image_size, &second));
  ConsolePrint("\n\n");
  // The table is what the command is for: lost on its way out (a full
  // disk, a reader gone), the run has not done its work.
  return ConsoleOutputFailed() ? 1 : 0;
}
