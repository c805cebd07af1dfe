#include "pack/list_reader.h"

#include <cstring>

#include "pack/name_buffer.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

// "\n%s リストファイルを読み込めませんでした。"
const char kListReadFailed[] =
    "\n%s \x83\x8a\x83\x58\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

bool IsSeparator(int c) { return c == '\t' || c == '\n' || c == ' '; }

}  // namespace

size_t ReadListEntry(FILE* list, const char* list_path, char* name) {
  memset(name, 0, kNameBufferBytes);
  size_t length = 0;
  // A name that reaches the limit stops here without consuming more: the
  // rest of its line becomes the next name.
  while (length < kNameMaxBytes) {
    int c = ReadTextByte(list);
    if (c == EOF) {
      if (ferror(list)) ConsoleFail(kListReadFailed, list_path);
      break;
    }
    if (IsSeparator(c)) {
      if (length == 0) continue;
      break;
    }
    if (c == 0) break;
    name[length++] = static_cast<char>(c);
  }
  return length;
}
