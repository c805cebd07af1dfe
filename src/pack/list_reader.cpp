#include "pack/list_reader.h"

#include <cstring>

#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

bool IsSeparator(int c) { return c == '\t' || c == '\n' || c == ' '; }

}  // namespace

size_t ReadListEntry(FILE* list, const char* list_path, char* name) {
  size_t length = 0;
  // A name that reaches the limit stops here without consuming more: the
  // rest of its line becomes the next name.
  while (length < kNameMaxBytes) {
    int c = ReadTextByte(list);
    if (c == EOF) {
      if (ferror(list)) ConsoleFailPath(Localized(kListReadFailed), list_path);
      break;
    }
    if (IsSeparator(c)) {
      if (length == 0) continue;
      break;
    }
    if (c == 0) break;
    name[length++] = static_cast<char>(c);
  }
  name[length] = '\0';
  return length;
}
