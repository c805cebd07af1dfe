#include "pack/offset_header_writer.h"

#include <cstdarg>
#include <cstring>

#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

// "\n 情報ファイルに書き込めませんでした。"
const char kHeaderWriteFailed[] =
    "\n \x8f\xee\x95\xf1\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

char stem[kNameBufferBytes];

// Numbers in the header are the signed 32-bit values a C compiler reads
// back, whatever the width of long here.
long Signed32(uint32_t value) { return static_cast<long>(static_cast<int32_t>(value)); }

// The longest line holds two names of kNameMaxBytes and a number.
void WriteLine(FILE* header, const char* format, ...) BRELVANTOR_PRINTF(2);
void WriteLine(FILE* header, const char* format, ...) {
  char line[2 * kNameMaxBytes + 128];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
    ConsoleFail("%s", kHeaderWriteFailed);
  }
  WriteText(header, line, static_cast<size_t>(length));
  if (ferror(header)) ConsoleFail("%s", kHeaderWriteFailed);
}

}  // namespace

void WriteHeaderPrologue(FILE* header, const char* ofsfile, uint32_t base_size) {
  const char* file_name = GetFileName(ofsfile);
  strcpy(stem, GetDefineName(file_name));
  WriteLine(header, "//\n");
  WriteLine(header, "//\t%s\n", file_name);
  WriteLine(header, "//\n");
  WriteLine(header, "#if !defined(INCLUDE_%s)\n", stem);
  WriteLine(header, "#define\tINCLUDE_%s\n", stem);
  WriteLine(header, "#define\tBASESIZE_%s\t(%ld)\n", stem, Signed32(base_size));
  WriteLine(header, "\n");
}

void WriteHeaderEntry(FILE* header, const char* member_name, uint32_t running_offset,
                      uint32_t unit_count, int32_t member_size) {
  const char* label = GetFileName(member_name);
  const char* define = GetDefineName(label);
  WriteLine(header, "//\t%s\n", label);
  WriteLine(header, "#define\tOFFSET_%s\t(BASESIZE_%s*%ld)\n", define, stem,
            Signed32(running_offset));
  WriteLine(header, "#define\tSECTERSIZE_%s\t(BASESIZE_%s*%ld)\n", define, stem,
            Signed32(unit_count));
  WriteLine(header, "#define\tTRUESIZE_%s\t(%ld)\n", define, static_cast<long>(member_size));
  WriteLine(header, "\n");
}

void WriteHeaderEpilogue(FILE* header) {
  WriteLine(header, "#endif\t// INCLUDE_%s\n", stem);
  WriteLine(header, "\n");
}

void CloseOffsetHeader(FILE* header) {
  // As for the image: an earlier failed write, or a flush that fails inside
  // fclose, must not pass for success.
  if (fflush(header) != 0 || ferror(header)) ConsoleFail("%s", kHeaderWriteFailed);
  if (fclose(header) != 0) ConsoleFail("%s", kHeaderWriteFailed);
}
