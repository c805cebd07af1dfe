#include "pack/name_derivation.h"

#include <cstring>

#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "platform/console.h"
#include "platform/file_io.h"

namespace {

char file_name[kNameBufferBytes];
char define_name[kNameBufferBytes];

// Walks a name a character at a time. Only the first byte of a character is
// ever taken for a mark; the second byte of a Shift-JIS character is passed
// over whatever its value. A lead byte begins a character of two bytes only
// before a byte that can be a second byte: before any other, a zero byte or
// a slash say, it stands alone, so that no name can hide from these rules a
// byte the file system takes for a mark, and the walk never reads past the
// name.
bool IsSjisTrailByte(unsigned char byte);

struct CharacterWalk {
  NameCode code;
  bool in_character;  // the previous byte began a character of two bytes

  // Whether the byte at hand, the next of the name, starts a character;
  // `next` is the byte after it.
  bool Starts(unsigned char byte, unsigned char next) {
    if (in_character) {
      in_character = false;
      return false;
    }
    in_character = code == NameCode::kShiftJis && IsSjisLeadByte(byte) && IsSjisTrailByte(next);
    return true;
  }
};

// The second bytes of Shift-JIS characters.
bool IsSjisTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool IsFolderMark(char byte) { return byte == '/' || byte == '\\'; }

// The ASCII bytes a C identifier may hold, independent of the locale.
bool IsIdentifierByte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

bool IsAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

}  // namespace

NameCode LocaleNameCode() { return LocaleIsUtf8() ? NameCode::kUtf8 : NameCode::kShiftJis; }

bool IsSjisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

const char* GetFileName(const char* path, NameCode code) {
  if (path == nullptr) ConsoleFail("%s\n", Localized(kFileNameFailed));
  memset(file_name, 0, sizeof file_name);
  CharacterWalk walk = {code, false};
  size_t start = 0;
  for (size_t i = 0; i < kNameMaxBytes && path[i] != '\0'; ++i) {
    bool starts =
        walk.Starts(static_cast<unsigned char>(path[i]), static_cast<unsigned char>(path[i + 1]));
    if (starts && IsFolderMark(path[i])) start = i + 1;
  }
  // The copy may reach past the 2048 bytes searched, when the last mark
  // found lies near their end.
  const char* name = path + start;
  memcpy(file_name, name, strnlen(name, kNameMaxBytes));
  return file_name;
}

const char* GetDefineName(const char* name, NameCode code) {
  if (name == nullptr) ConsoleFail("%s\n", Localized(kDefineNameFailed));
  memset(define_name, 0, sizeof define_name);
  CharacterWalk walk = {code, false};
  for (size_t i = 0; i < kNameMaxBytes && name[i] != '\0'; ++i) {
    char byte = name[i];
    // A character of one byte: it starts one and is no lead byte.
    bool single =
        walk.Starts(static_cast<unsigned char>(byte), static_cast<unsigned char>(name[i + 1])) &&
        !walk.in_character;
    define_name[i] = single && IsAscii(byte) && !IsIdentifierByte(byte) ? '_' : byte;
  }
  return define_name;
}

const char* GetMemberPath(const char* name, NameCode code, char* path) {
  memset(path, 0, kNameBufferBytes);
  CharacterWalk walk = {code, false};
  for (size_t i = 0; i < kNameMaxBytes && name[i] != '\0'; ++i) {
    char byte = name[i];
    bool mark =
        walk.Starts(static_cast<unsigned char>(byte), static_cast<unsigned char>(name[i + 1])) &&
        byte == '\\';
    path[i] = mark && !kBackslashDividesFolders ? '/' : byte;
  }
  return path;
}
