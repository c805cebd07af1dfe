#include "pack/name_derivation.h"

#include <cstring>

#include "pack/name_buffer.h"
#include "platform/console.h"

namespace {

// "\nファイルネーム取得でエラーが発生しました。"
const char kFileNameFailed[] =
    "\n\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x6c\x81\x5b\x83\x80\x8e\xe6\x93\xbe\x82\xc5\x83\x47\x83\x89\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "\nデファインネーム取得でエラーが発生しました。"
const char kDefineNameFailed[] =
    "\n\x83\x66\x83\x74\x83\x40\x83\x43\x83\x93\x83\x6c\x81\x5b\x83\x80\x8e\xe6\x93\xbe\x82\xc5\x83\x47\x83\x89\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";

char file_name[kNameBufferBytes];
char define_name[kNameBufferBytes];

// A mark at position i counts unless the byte before it is a lead byte.
bool IsMark(const char* text, size_t i, char mark) {
  if (text[i] != mark) return false;
  return i == 0 || !IsSjisLeadByte(static_cast<unsigned char>(text[i - 1]));
}

}  // namespace

bool IsSjisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

const char* GetFileName(const char* path) {
  if (path == nullptr) ConsoleFail("%s\n", kFileNameFailed);
  memset(file_name, 0, sizeof file_name);
  size_t start = 0;
  for (size_t i = 0; i < kNameMaxBytes && path[i] != '\0'; ++i) {
    if (IsMark(path, i, '/') || IsMark(path, i, '\\')) start = i + 1;
  }
  // The copy may reach past the 2048 bytes searched, when the last
  // separator found lies near their end.
  const char* name = path + start;
  memcpy(file_name, name, strnlen(name, kNameMaxBytes));
  return file_name;
}

const char* GetDefineName(const char* name) {
  if (name == nullptr) ConsoleFail("%s\n", kDefineNameFailed);
  memset(define_name, 0, sizeof define_name);
  for (size_t i = 0; i < kNameMaxBytes && name[i] != '\0'; ++i) {
    define_name[i] = IsMark(name, i, '.') ? '_' : name[i];
  }
  return define_name;
}
