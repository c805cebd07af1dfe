#include "pack/offset_header_writer.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/name_derivation.h"
#include "platform/console.h"

namespace {

// A member's block is written a block at a time; this keeps the header's
// system calls few.
const size_t kStreamBytes = 64 * 1024;

// The largest piece written at once, a member's block, holds an escaped
// label (three bytes for each of its up to kNameMaxBytes), six names of up to
// kNameMaxBytes and three numbers.
const size_t kPieceBytes = 9 * kNameMaxBytes + 256;

// A piece of header text being filled in. Only %s and %ld are known: in a
// run of many small members general formatting would cost more than all the
// copying.
struct Piece {
  char text[kPieceBytes];
  size_t length;
};

void Append(Piece* piece, const char* bytes, size_t length) {
  // Cutting a line short would be a broken header; the bound above makes it
  // impossible, and this makes sure.
  if (length > kPieceBytes - piece->length) ConsoleFail("%s", Localized(kHeaderWriteFailed));
  memcpy(piece->text + piece->length, bytes, length);
  piece->length += length;
}

void AppendNumber(Piece* piece, long value) {
  char digits[24];
  size_t count = 0;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  do {
    digits[sizeof digits - ++count] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[sizeof digits - ++count] = '-';
  Append(piece, digits + sizeof digits - count, count);
}

void WriteLines(OffsetHeader* output, const char* format, ...) BRELVANTOR_PRINTF(2);
void WriteLines(OffsetHeader* output, const char* format, ...) {
  Piece piece;
  piece.length = 0;
  va_list arguments;
  va_start(arguments, format);
  for (const char* f = format;;) {
    const char* percent = strchr(f, '%');
    if (percent == nullptr) {
      Append(&piece, f, strlen(f));
      break;
    }
    Append(&piece, f, static_cast<size_t>(percent - f));
    if (percent[1] == 's') {
      const char* name = va_arg(arguments, const char*);
      Append(&piece, name, strlen(name));
      f = percent + 2;
    } else if (percent[1] == 'l' && percent[2] == 'd') {
      AppendNumber(&piece, va_arg(arguments, long));
      f = percent + 3;
    } else {
      // A template this writer can't fill would give a wrong header.
      va_end(arguments);
      ConsoleFail("%s", Localized(kHeaderWriteFailed));
    }
  }
  va_end(arguments);
  WriteText(output->header, piece.text, piece.length);
  if (ferror(output->header)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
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
  output->header = header;
  output->path = path;
  output->code = code;
  output->identity = output->file.identity;
  output->stem[0] = '\0';
}

void WriteHeaderPrologue(OffsetHeader* output, const char* ofsfile, uint32_t base_size,
                         NameCode code) {
  const char* file_name = GetFileName(ofsfile, code);
  memcpy(output->stem, GetDefineName(file_name, code), kNameBufferBytes);
  const char* stem = output->stem;
  char text[kEscapedLabelBytes];
  EscapeLabel(file_name, code, text);
  WriteLines(output,
             "//\n"
             "//\t%s\n"
             "//\n"
             "#if !defined(INCLUDE_%s)\n"
             "#define\tINCLUDE_%s\n"
             "#define\tBASESIZE_%s\t(%ld)\n"
             "\n",
             text, stem, stem, stem, Signed32(base_size));
}

void WriteHeaderEntry(OffsetHeader* output, const char* member_name, uint32_t running_offset,
                      uint32_t unit_count, int32_t member_size, NameCode code) {
  const char* label = GetFileName(member_name, code);
  const char* define = GetDefineName(label, code);
  const char* stem = output->stem;
  // A control byte or a byte of no character would break the comment line
  // for a compiler (a CR ends it) or for a reader of the header.
  char text[kEscapedLabelBytes];
  EscapeLabel(label, code, text);
  WriteLines(output,
             "//\t%s\n"
             "#define\tOFFSET_%s\t(BASESIZE_%s*%ld)\n"
             "#define\tSECTERSIZE_%s\t(BASESIZE_%s*%ld)\n"
             "#define\tTRUESIZE_%s\t(%ld)\n"
             "\n",
             text, define, stem, Signed32(running_offset), define, stem, Signed32(unit_count),
             define, static_cast<long>(member_size));
}

bool FindWrittenLabel(OffsetHeader* output, const char* define_name, char* label) {
  if (fflush(output->header) != 0) ConsoleFail("%s", Localized(kHeaderWriteFailed));
  FILE* written = OpenOutputFileForReading(&output->file, output->path, output->code);
  if (written == nullptr) return false;
  // Lines as this writer makes them: a label line, then its OFFSET_ line.
  // The prologue's comment names the header, not a member: it comes before
  // any #define, and a label is only taken from right before one.
  char line[kEscapedLabelBytes + 2 * kNameMaxBytes];
  char text[kEscapedLabelBytes];
  text[0] = '\0';
  label[0] = '\0';
  bool found = false;
  size_t define_length = strlen(define_name);
  while (!found && fgets(line, sizeof line, written) != nullptr) {
    size_t length = strcspn(line, "\r\n");
    line[length] = '\0';
    if (strncmp(line, "//\t", 3) == 0) {
      if (length - 3 < sizeof text) memcpy(text, line + 3, length - 3 + 1);
      continue;
    }
    const char* at = line + strlen("#define\tOFFSET_");
    found = strncmp(line, "#define\tOFFSET_", strlen("#define\tOFFSET_")) == 0 &&
            strncmp(at, define_name, define_length) == 0 && at[define_length] == '\t' &&
            UnescapeLabel(text, label);
  }
  fclose(written);
  if (!found) label[0] = '\0';
  return true;
}

void WriteHeaderEpilogue(OffsetHeader* output) {
  WriteLines(output,
             "#endif\t// INCLUDE_%s\n"
             "\n",
             output->stem);
}

void CloseOffsetHeader(OffsetHeader* output) {
  // As for the image: an earlier failed write, or a flush that fails inside
  // fclose, must not pass for success.
  FILE* header = output->header;
  output->header = nullptr;
  if (fflush(header) != 0 || ferror(header)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
  if (fclose(header) != 0) ConsoleFail("%s", Localized(kHeaderWriteFailed));
  free(output->stream_buffer);
  output->stream_buffer = nullptr;
}

void PutHeaderInPlace(OffsetHeader* output) {
  if (!PutOutputFileInPlace(&output->file)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
}
