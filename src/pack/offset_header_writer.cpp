#include "pack/offset_header_writer.h"

#include <cstdarg>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

char stem[kNameBufferBytes];

char* PutNumber(char* at, long value) {
  char digits[24];
  int count = 0;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *at++ = '-';
  while (count > 0) *at++ = digits[--count];
  return at;
}

// Writes lines from a template with %s and %ld only, filled in here rather
// than by printf: in a run of many small members, general formatting would
// cost more than all the copying. The largest piece, a member's block, holds
// seven names of up to kNameMaxBytes and three numbers.
void WriteLines(FILE* header, const char* format, ...) BRELVANTOR_PRINTF(2);
void WriteLines(FILE* header, const char* format, ...) {
  static char text[7 * kNameMaxBytes + 256];
  char* at = text;
  va_list arguments;
  va_start(arguments, format);
  const char* f = format;
  for (;;) {
    const char* percent = strchr(f, '%');
    size_t literal = percent ? static_cast<size_t>(percent - f) : strlen(f);
    memcpy(at, f, literal);
    at += literal;
    if (percent == nullptr) break;
    if (percent[1] == 's') {
      const char* name = va_arg(arguments, const char*);
      size_t length = strlen(name);
      memcpy(at, name, length);
      at += length;
      f = percent + 2;
    } else {  // %ld
      at = PutNumber(at, va_arg(arguments, long));
      f = percent + 3;
    }
  }
  va_end(arguments);
  WriteText(header, text, static_cast<size_t>(at - text));
  if (ferror(header)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
}

}  // namespace

void WriteHeaderPrologue(FILE* header, const char* ofsfile, uint32_t base_size, NameCode code) {
  const char* file_name = GetFileName(ofsfile, code);
  strcpy(stem, GetDefineName(file_name, code));
  WriteLines(header,
             "//\n"
             "//\t%s\n"
             "//\n"
             "#if !defined(INCLUDE_%s)\n"
             "#define\tINCLUDE_%s\n"
             "#define\tBASESIZE_%s\t(%ld)\n"
             "\n",
             file_name, stem, stem, stem, Signed32(base_size));
}

void WriteHeaderEntry(FILE* header, const char* member_name, uint32_t running_offset,
                      uint32_t unit_count, int32_t member_size, NameCode code) {
  const char* label = GetFileName(member_name, code);
  const char* define = GetDefineName(label, code);
  WriteLines(header,
             "//\t%s\n"
             "#define\tOFFSET_%s\t(BASESIZE_%s*%ld)\n"
             "#define\tSECTERSIZE_%s\t(BASESIZE_%s*%ld)\n"
             "#define\tTRUESIZE_%s\t(%ld)\n"
             "\n",
             label, define, stem, Signed32(running_offset), define, stem, Signed32(unit_count),
             define, static_cast<long>(member_size));
}

void WriteHeaderEpilogue(FILE* header) {
  WriteLines(header,
             "#endif\t// INCLUDE_%s\n"
             "\n",
             stem);
}

void CloseOffsetHeader(FILE* header) {
  // As for the image: an earlier failed write, or a flush that fails inside
  // fclose, must not pass for success.
  if (fflush(header) != 0 || ferror(header)) ConsoleFail("%s", Localized(kHeaderWriteFailed));
  if (fclose(header) != 0) ConsoleFail("%s", Localized(kHeaderWriteFailed));
}
