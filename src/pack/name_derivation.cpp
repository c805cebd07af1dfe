#include "pack/name_derivation.h"

#include <cstdint>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "pack/name_tables.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace {

// The second bytes of Shift-JIS characters.
bool IsSjisTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool IsFolderMark(char byte) { return byte == '/' || byte == '\\'; }

bool IsAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Stands for bytes that are no character of the names' code.
const uint32_t kNoCharacter = 0xFFFFFFFF;

// Where the pair's code point is in kCp932Codes.
size_t Cp932Index(unsigned char lead, unsigned char trail) {
  unsigned row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  unsigned column = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
  return row * kSjisTrailCount + column;
}

uint32_t Cp932Character(unsigned char lead, unsigned char trail) {
  uint16_t code = kCp932Codes[Cp932Index(lead, trail)];
  return code == 0 ? kNoCharacter : code;
}

// A character of UTF-8 as the standard has it: the shortest form, no
// surrogate, nothing past U+10FFFF.
size_t Utf8CharacterAt(const unsigned char* at, size_t left, uint32_t* character) {
  unsigned char first = at[0];
  size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
  uint32_t least = first >= 0xF0 ? 0x10000 : first >= 0xE0 ? 0x800 : 0x80;
  *character = kNoCharacter;
  if (first < 0xC2 || first > 0xF4 || length > left) return 1;
  uint32_t code = first & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((at[i] & 0xC0) != 0x80) return 1;
    code = code << 6 | (at[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 1;
  *character = code;
  return length;
}

// The character that starts at `at`, of the `left` bytes there are, and its
// length in bytes. Bytes that are no character give kNoCharacter: one at a
// time, but for a Shift-JIS pair that code page 932 leaves unmapped, which
// is one character of two bytes of nothing. An ASCII byte is itself.
//
// A lead byte begins a character of two bytes only before a byte that can
// be a second byte: before any other, a zero byte or a slash say, it stands
// alone, so that no name can hide from these rules a byte the file system
// takes for a mark, and no walk reads past the name.
size_t CharacterAt(const unsigned char* at, size_t left, NameCode code, uint32_t* character) {
  unsigned char first = at[0];
  if (first < 0x80) {
    *character = first;
    return 1;
  }
  if (code == NameCode::kUtf8) return Utf8CharacterAt(at, left, character);
  if (IsSjisLeadByte(first)) {
    if (left < 2 || !IsSjisTrailByte(at[1])) {
      *character = kNoCharacter;
      return 1;
    }
    *character = Cp932Character(first, at[1]);
    return 2;
  }
  // Of the single bytes beyond ASCII, code page 932 maps the halfwidth
  // katakana alone.
  *character = first >= 0xA1 && first <= 0xDF ? 0xFF61 + (first - 0xA1) : kNoCharacter;
  return 1;
}

// A name read a character at a time from its first byte, up to 2048 bytes.
// Only the first byte of a character is ever taken for a mark: the second
// byte of a Shift-JIS character is passed over whatever its value, and in
// UTF-8 no byte of a character of several is an ASCII byte.
struct CharacterWalk {
  const char* name;
  size_t length;
  NameCode code;
  size_t at;           // where the character at hand starts
  size_t size;         // its length in bytes
  uint32_t character;  // what it is; kNoCharacter for bytes of none
};

CharacterWalk WalkThrough(const char* name, NameCode code) {
  return {name, strnlen(name, kNameMaxBytes), code, 0, 0, kNoCharacter};
}

// The same over all `length` bytes of a text that may be longer than a name.
CharacterWalk WalkThroughWhole(const char* text, size_t length, NameCode code) {
  return {text, length, code, 0, 0, kNoCharacter};
}

// Steps to the next character; false past the last.
bool NextCharacter(CharacterWalk* walk) {
  walk->at += walk->size;
  if (walk->at >= walk->length) return false;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(walk->name) + walk->at;
  walk->size = CharacterAt(at, walk->length - walk->at, walk->code, &walk->character);
  return true;
}

// Whether the character at hand is a folder mark.
bool AtFolderMark(const CharacterWalk& walk) {
  return walk.size == 1 && IsFolderMark(walk.name[walk.at]);
}

bool IsIdentifierCharacter(uint32_t character) {
  size_t low = 0;
  size_t high = kIdentifierRangeCount;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (character < kIdentifierRanges[middle].first) {
      high = middle;
    } else if (character > kIdentifierRanges[middle].last) {
      low = middle + 1;
    } else {
      return true;
    }
  }
  return false;
}

// Whether each byte of `name` belongs to a character of `code`.
bool IsTextOf(const char* name, NameCode code) {
  for (CharacterWalk walk = WalkThrough(name, code); NextCharacter(&walk);) {
    if (walk.character == kNoCharacter) return false;
  }
  return true;
}

bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '%'; }

const char kHexDigits[] = "0123456789ABCDEF";

// EscapeLabel's escapes; the characters left are copied as they are, or
// with `as_utf8` written in UTF-8.
size_t EscapeName(const char* name, size_t length, NameCode code, bool as_utf8, char* text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  size_t out = 0;
  for (CharacterWalk walk = WalkThroughWhole(name, length, code); NextCharacter(&walk);) {
    uint32_t character = walk.character;
    if (character == kNoCharacter || (walk.size == 1 && NeedsEscape(bytes[walk.at]))) {
      for (size_t k = walk.at; k < walk.at + walk.size; ++k) {
        text[out++] = '%';
        text[out++] = kHexDigits[bytes[k] >> 4];
        text[out++] = kHexDigits[bytes[k] & 0x0F];
      }
    } else if (!as_utf8 || code == NameCode::kUtf8 || character < 0x80) {
      memcpy(text + out, name + walk.at, walk.size);
      out += walk.size;
    } else if (character < 0x800) {
      text[out++] = static_cast<char>(0xC0 | character >> 6);
      text[out++] = static_cast<char>(0x80 | (character & 0x3F));
    } else {
      // Code page 932 maps nothing beyond the first plane.
      text[out++] = static_cast<char>(0xE0 | character >> 12);
      text[out++] = static_cast<char>(0x80 | (character >> 6 & 0x3F));
      text[out++] = static_cast<char>(0x80 | (character & 0x3F));
    }
  }
  text[out] = '\0';
  return out;
}

int HexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

bool IsIdentifierByte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

NameCode LocaleNameCode() { return LocaleIsUtf8() ? NameCode::kUtf8 : NameCode::kShiftJis; }

bool IsSjisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

namespace {

// The file name after the last folder mark `walk` meets in `path`.
const char* FileNameAfterMarks(const char* path, CharacterWalk walk, char* file_name) {
  size_t start = 0;
  while (NextCharacter(&walk)) {
    if (AtFolderMark(walk)) start = walk.at + 1;
  }
  // For a name the copy may reach past the 2048 bytes searched, when the
  // last mark found lies near their end. Only the terminator is written after it:
  // clearing the whole buffer would cost more than the name in a run of
  // many small members.
  const char* name = path + start;
  size_t length = strnlen(name, kNameMaxBytes);
  memcpy(file_name, name, length);
  file_name[length] = '\0';
  return file_name;
}

}  // namespace

const char* GetFileName(const char* path, NameCode code, char* file_name) {
  if (path == nullptr) ConsoleFail("%s\n", Localized(kFileNameFailed));
  return FileNameAfterMarks(path, WalkThrough(path, code), file_name);
}

const char* GetFileNameOfPath(const char* path, NameCode code, char* file_name) {
  return FileNameAfterMarks(path, WalkThroughWhole(path, strlen(path), code), file_name);
}

const char* GetDefineName(const char* name, NameCode code, char* define_name) {
  if (name == nullptr) ConsoleFail("%s\n", Localized(kDefineNameFailed));
  size_t out = 0;
  for (CharacterWalk walk = WalkThrough(name, code); NextCharacter(&walk);) {
    const char* at = name + walk.at;
    if (walk.character < 0x80) {
      define_name[out++] = IsIdentifierByte(*at) ? *at : '_';
    } else if (walk.character == kNoCharacter) {
      // Nothing a compiler could read: one mark per byte.
      memset(define_name + out, '_', walk.size);
      out += walk.size;
    } else if (IsIdentifierCharacter(walk.character)) {
      memcpy(define_name + out, at, walk.size);
      out += walk.size;
    } else {
      define_name[out++] = '_';
    }
  }
  define_name[out] = '\0';
  return define_name;
}

const char* GetOlderDefineName(const char* name, NameCode code, char* older) {
  memset(older, 0, kNameBufferBytes);
  for (CharacterWalk walk = WalkThrough(name, code); NextCharacter(&walk);) {
    char byte = name[walk.at];
    // Only characters of one byte were mended; a pair kept both its bytes.
    bool mended = walk.size == 1 && IsAscii(byte) && !IsIdentifierByte(byte);
    memcpy(older + walk.at, mended ? "_" : name + walk.at, walk.size);
  }
  return older;
}

size_t EscapeLabel(const char* label, NameCode code, char* text) {
  return EscapeName(label, strnlen(label, kNameMaxBytes), code, false, text);
}

size_t EscapeNameAsUtf8(const char* name, NameCode code, char* text) {
  return EscapeName(name, strnlen(name, kNameMaxBytes), code, true, text);
}

size_t EscapePathAsUtf8(const char* path, NameCode code, char* text) {
  return EscapeName(path, strlen(path), code, true, text);
}

bool UnescapeLabel(const char* text, char* label) {
  size_t out = 0;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (out == kNameMaxBytes) return false;
    int high = text[i] == '%' ? HexDigitValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
    // A zero byte would end the label: no escape of the packer's stands for it.
    if (low >= 0 && (high | low) != 0) {
      label[out++] = static_cast<char>(high << 4 | low);
      i += 2;
    } else {
      label[out++] = text[i];
    }
  }
  label[out] = '\0';
  return true;
}

const char* GetInnerPath(const char* path, NameCode code, char* inner) {
  CharacterWalk walk = WalkThrough(path, code);
  // A drive only at the very start: a colon later on is a byte of a name.
  if (walk.length >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    walk.at = 2;
  }
  size_t out = 0;
  // Each part ends at a mark or at the end of the path.
  size_t start = walk.at;
  for (bool more = true; more;) {
    more = NextCharacter(&walk);
    if (more && !AtFolderMark(walk)) continue;
    size_t end = more ? walk.at : walk.length;
    size_t part = end - start;
    bool dots = (part == 1 && path[start] == '.') ||
                (part == 2 && path[start] == '.' && path[start + 1] == '.');
    if (part > 0 && !dots) {
      // Joined by a slash whatever the mark was: a slash starts a character
      // wherever it stands, as the mark did, so the result divides where
      // the name did.
      if (out > 0) inner[out++] = '/';
      memcpy(inner + out, path + start, part);
      out += part;
    }
    start = end + 1;  // past the mark
  }
  inner[out] = '\0';
  return inner;
}

const char* GetMemberDefineName(const char* name, NameCode code, DefineNamesFrom from,
                                char* define_name) {
  char source[kNameBufferBytes];
  if (from == DefineNamesFrom::kFileName) {
    GetFileName(name, code, source);
  } else {
    GetInnerPath(name, code, source);
  }
  return GetDefineName(source, code, define_name);
}

bool LooksOfOtherCode(const char* name, NameCode code) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  size_t length = strnlen(name, kNameMaxBytes);
  bool beyond_ascii = false;
  for (size_t i = 0; i < length && !beyond_ascii; ++i) beyond_ascii = bytes[i] >= 0x80;
  if (!beyond_ascii) return false;
  bool utf8 = IsTextOf(name, NameCode::kUtf8);
  return code == NameCode::kShiftJis ? utf8 : !utf8 && IsTextOf(name, NameCode::kShiftJis);
}

size_t CharacterIn(const char* at, size_t left, NameCode code, uint32_t* character) {
  return CharacterAt(reinterpret_cast<const unsigned char*>(at), left, code, character);
}

unsigned Cp932Form(uint32_t character) {
  if (character >= 0xFF61 && character <= 0xFF9F) return 0xA1 + (character - 0xFF61);
  if (character == 0 || character > 0xFFFF) return 0;
  // Leads and trails in ascending order, so the first pair found is the
  // lower of two that share a character.
  for (unsigned lead = 0x81; lead <= 0xFC; lead = lead == 0x9F ? 0xE0 : lead + 1) {
    for (unsigned trail = 0x40; trail <= 0xFC; trail = trail == 0x7E ? 0x80 : trail + 1) {
      if (kCp932Codes[Cp932Index(lead, trail)] == character) return lead << 8 | trail;
    }
  }
  return 0;
}

const char* GetMemberPath(const char* name, NameCode code, char* path) {
  CharacterWalk walk = WalkThrough(name, code);
  memcpy(path, name, walk.length);
  path[walk.length] = '\0';
  if (kBackslashDividesFolders) return path;
  while (NextCharacter(&walk)) {
    if (AtFolderMark(walk)) path[walk.at] = '/';
  }
  return path;
}

namespace {

bool IsAbsolute(const char* path) {
  if (path[0] == '/') return true;
  // A drive or a share on Windows: C:\x, C:x and \x are no longer relative
  // to the working folder alone.
  return kBackslashDividesFolders && (path[0] == '\\' || (path[0] != '\0' && path[1] == ':'));
}

}  // namespace

const char* GetMemberPathUnder(const char* directory, const char* name, NameCode code, char* path) {
  char system_form[kNameBufferBytes];
  GetMemberPath(name, code, system_form);
  size_t length = 0;
  if (directory != nullptr && !IsAbsolute(system_form)) {
    length = strlen(directory);
    memcpy(path, directory, length);
    if (length > 0 && directory[length - 1] != '/' &&
        !(kBackslashDividesFolders && directory[length - 1] == '\\')) {
      path[length++] = '/';
    }
  }
  // The folder is a path already; the name becomes one.
  return PathFormOfName(system_form, code, path + length) ? path : nullptr;
}
