#include "cli/offset_header_writer.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/header_format.h"
#include "pack/name_derivation.h"
#include "pack/text_builder.h"
#include "pack/written_file.h"
#include "platform/console.h"

namespace {

// A member's block is written a block at a time; this keeps the header's
// system calls few.
const size_t kStreamBytes = 64 * 1024;

// The largest piece written at once, a member's block, holds an escaped
// label (three bytes for each of its up to kNameMaxBytes), six names of up to
// kNameMaxBytes and three numbers.
const size_t kPieceBytes = 9 * kNameMaxBytes + 256;

struct Piece {
  TextBuilder builder;
  char text[kPieceBytes];
};

TextBuilder* BeginPiece(Piece* piece) {
  BeginText(&piece->builder, piece->text, sizeof piece->text, &kHeaderWriteFailed, nullptr);
  return &piece->builder;
}

void WritePiece(OffsetHeader* output, Piece* piece) {
  WriteText(output->file.stream, piece->text, piece->builder.length);
  if (ferror(output->file.stream)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
}

// "#define\t<prefix><name>\t(", the start of every line that defines a
// value.
void AppendDefineLead(TextBuilder* text, const char* prefix, const char* name) {
  AppendText(text, kDefineLead);
  AppendText(text, prefix);
  AppendText(text, name);
  AppendText(text, kValueLead);
}

// "#define\t<prefix><define>\t(BASESIZE_<stem>*<blocks>)"
void AppendBlocksLine(TextBuilder* text, const char* prefix, const char* define, const char* stem,
                      uint32_t blocks) {
  AppendDefineLead(text, prefix, define);
  AppendText(text, kBaseSizePrefix);
  AppendText(text, stem);
  AppendText(text, kBlocksTimes);
  AppendSigned(text, Signed32(blocks));
  AppendText(text, kValueEnd);
  AppendText(text, kLineEnd);
}

}  // namespace

void OpenOffsetHeader(OffsetHeader* output, const char* path, NameCode code, bool staged) {
  if (!OpenOutputFile(&output->file, path, code, true, staged)) {
    ConsoleFail("%s", Localized(kHeaderNotOpened));
  }
  FILE* header = output->file.stream;
  // A buffer of our own: given none, some runtimes ignore the size asked for.
  output->stream_buffer = static_cast<char*>(malloc(kStreamBytes));
  if (output->stream_buffer != nullptr) {
    setvbuf(header, output->stream_buffer, _IOFBF, kStreamBytes);
  }
  output->stem[0] = '\0';
}

void WriteHeaderPrologue(OffsetHeader* output, const char* ofsfile, uint32_t base_size,
                         NameCode code) {
  char file_name[kNameBufferBytes];
  GetFileName(ofsfile, code, file_name);
  GetDefineName(file_name, code, output->stem);
  const char* stem = output->stem;
  char text[kEscapedLabelBytes];
  EscapeLabel(file_name, code, text);
  Piece piece;
  TextBuilder* lines = BeginPiece(&piece);
  AppendText(lines, kCommentLine);
  AppendText(lines, kLineEnd);
  AppendText(lines, kLabelLead);
  AppendText(lines, text);
  AppendText(lines, kLineEnd);
  AppendText(lines, kCommentLine);
  AppendText(lines, kLineEnd);
  AppendText(lines, kGuardTestLead);
  AppendText(lines, kIncludePrefix);
  AppendText(lines, stem);
  AppendText(lines, kGuardTestEnd);
  AppendText(lines, kLineEnd);
  AppendText(lines, kDefineLead);
  AppendText(lines, kIncludePrefix);
  AppendText(lines, stem);
  AppendText(lines, kLineEnd);
  AppendDefineLead(lines, kBaseSizePrefix, stem);
  AppendSigned(lines, Signed32(base_size));
  AppendText(lines, kValueEnd);
  AppendText(lines, kLineEnd);
  AppendText(lines, kLineEnd);
  WritePiece(output, &piece);
}

void WriteHeaderBlock(OffsetHeader* output, const char* label, const char* define,
                      uint32_t running_offset, uint32_t unit_count, int32_t member_size,
                      NameCode code) {
  const char* stem = output->stem;
  // A control byte or a byte of no character would break the comment line
  // for a compiler (a CR ends it) or for a reader of the header.
  char text[kEscapedLabelBytes];
  EscapeLabel(label, code, text);
  Piece piece;
  TextBuilder* lines = BeginPiece(&piece);
  AppendText(lines, kLabelLead);
  AppendText(lines, text);
  AppendText(lines, kLineEnd);
  AppendBlocksLine(lines, kOffsetPrefix, define, stem, running_offset);
  AppendBlocksLine(lines, kSectorSizePrefix, define, stem, unit_count);
  AppendDefineLead(lines, kTrueSizePrefix, define);
  AppendSigned(lines, member_size);
  AppendText(lines, kValueEnd);
  AppendText(lines, kLineEnd);
  AppendText(lines, kLineEnd);
  WritePiece(output, &piece);
}

void WriteHeaderEpilogue(OffsetHeader* output) {
  Piece piece;
  TextBuilder* lines = BeginPiece(&piece);
  AppendText(lines, kGuardEndLead);
  AppendText(lines, kIncludePrefix);
  AppendText(lines, output->stem);
  AppendText(lines, kLineEnd);
  AppendText(lines, kLineEnd);
  WritePiece(output, &piece);
}

void CloseOffsetHeader(OffsetHeader* output) {
  FILE* header = output->file.stream;
  output->file.stream = nullptr;
  CloseWrittenFile(header, kHeaderWriteFailed, nullptr);
  free(output->stream_buffer);
  output->stream_buffer = nullptr;
}

void RemoveEarlierHeader(OffsetHeader* output) {
  if (!RemoveEarlierOutput(&output->file)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
}

void PutHeaderInPlace(OffsetHeader* output) {
  if (!PutOutputFileInPlace(&output->file)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
}
