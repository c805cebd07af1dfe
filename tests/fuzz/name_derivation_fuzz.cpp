// Arbitrary names in either code (the first input byte picks it: even for
// Shift-JIS, odd for UTF-8), checked against the character rules read
// straight from a walk of their own:
// - the file name is a piece of the path that starts after a mark (or at the
//   start) and holds no mark in the part that was searched;
// - the define name is at most as long as the input's first 2048 bytes,
//   holds no ASCII byte but letters, digits and underscores, keeps each
//   letter and digit of ASCII, and in UTF-8 is well-formed;
// - the escaped label is one line of text of its code and decodes back;
// - the member path differs from the name exactly where a backslash that
//   starts a character became a slash (on a system without backslash
//   folders);
// - the inner path is the parts between the marks of the first 2048 bytes,
//   without a leading drive, empty parts, "." and "..", joined by slashes.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/file_io.h"

namespace {

// Which bytes start a character: in Shift-JIS a lead byte takes the byte
// after it when that byte can be a second byte (0x40 to 0x7E, 0x80 to 0xFC),
// in UTF-8 every byte counts on its own (no ASCII byte is part of a
// multibyte character there).
bool CanBeSecondByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

std::vector<bool> CharacterStarts(const std::string& text, NameCode code) {
  std::vector<bool> starts(text.size(), false);
  for (size_t i = 0; i < text.size(); ++i) {
    starts[i] = true;
    if (code == NameCode::kShiftJis && IsSjisLeadByte(static_cast<unsigned char>(text[i])) &&
        i + 1 < text.size() && CanBeSecondByte(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    }
  }
  return starts;
}

// Whether the character at i is a lead byte with its second byte.
bool IsDoubleAt(const std::string& text, const std::vector<bool>& starts, size_t i) {
  return i + 1 < text.size() && starts[i] && !starts[i + 1];
}

bool IsMarkAt(const std::string& path, const std::vector<bool>& starts, size_t i) {
  return starts[i] && (path[i] == '/' || path[i] == '\\');
}

void CheckFileName(const std::string& path, NameCode code) {
  std::vector<bool> starts = CharacterStarts(path, code);
  char file_name[kNameBufferBytes];
  std::string name = GetFileName(path.c_str(), code, file_name);
  if (name.size() > kNameMaxBytes) abort();
  // Find where the name starts: right after a mark, or at the start.
  for (size_t start = 0; start <= path.size(); ++start) {
    if (start > 0 && !IsMarkAt(path, starts, start - 1)) continue;
    if (path.compare(start, name.size(), name) != 0) continue;
    if (name.size() < kNameMaxBytes && start + name.size() != path.size()) continue;
    size_t searched_end = path.size() < kNameMaxBytes ? path.size() : kNameMaxBytes;
    bool clean = true;
    for (size_t i = start; i < searched_end; ++i) clean = clean && !IsMarkAt(path, starts, i);
    if (clean) return;
  }
  abort();
}

// IsIdentifierByte restated, so that the check leans on nothing it checks.
bool IsAsciiIdentifierByte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

// Whether `text` is well-formed UTF-8 throughout.
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char first = static_cast<unsigned char>(text[i]);
    size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if ((first >= 0x80 && first < 0xC2) || first > 0xF4 || i + length > text.size()) {
      return false;
    }
    uint32_t code = length == 1 ? first : first & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The define name is no longer than the name's first 2048 bytes, holds no
// character of one ASCII byte that a C identifier can't, keeps every ASCII
// letter and digit that stands alone (as a character of its own, not the
// second byte of a Shift-JIS one) and adds none, and in UTF-8 is
// well-formed UTF-8.
size_t AsciiLettersAndDigits(const std::string& text, NameCode code, bool* only_identifier) {
  std::vector<bool> starts = CharacterStarts(text, code);
  size_t count = 0;
  *only_identifier = true;
  for (size_t i = 0; i < text.size(); ++i) {
    bool single = starts[i] && !IsDoubleAt(text, starts, i);
    if (!single || static_cast<unsigned char>(text[i]) >= 0x80) continue;
    if (!IsAsciiIdentifierByte(text[i])) *only_identifier = false;
    count += IsAsciiIdentifierByte(text[i]) && text[i] != '_' ? 1 : 0;
  }
  return count;
}

void CheckDefineName(const std::string& name, NameCode code) {
  char define_name[kNameBufferBytes];
  std::string define = GetDefineName(name.c_str(), code, define_name);
  std::string cut = name.substr(0, kNameMaxBytes);
  if (define.size() > cut.size()) abort();
  bool only_identifier;
  size_t kept = AsciiLettersAndDigits(define, code, &only_identifier);
  if (!only_identifier) abort();
  bool unused;
  if (kept != AsciiLettersAndDigits(cut, code, &unused)) abort();
  if (code == NameCode::kUtf8 && !IsUtf8(define)) abort();
}

// The escaped label holds no control byte, every '%' starts an escape of
// two upper-case hex digits, and decoding gives the label back.
void CheckEscape(const std::string& name, NameCode code) {
  std::string label = name.substr(0, kNameMaxBytes);
  char text[kEscapedLabelBytes];
  size_t length = EscapeLabel(label.c_str(), code, text);
  if (length != strlen(text) || length > 3 * label.size()) abort();
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) abort();
    if (byte == '%' && (!isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                        !isxdigit(static_cast<unsigned char>(text[i + 2])) ||
                        islower(static_cast<unsigned char>(text[i + 1])) ||
                        islower(static_cast<unsigned char>(text[i + 2])))) {
      abort();
    }
  }
  if (code == NameCode::kUtf8 && !IsUtf8(text)) abort();
  char back[kNameBufferBytes];
  if (!UnescapeLabel(text, back) || label != back) abort();
}

void CheckMemberPath(const std::string& name, NameCode code) {
  if (name.size() > kNameMaxBytes) return;  // the list never yields one longer
  std::vector<bool> starts = CharacterStarts(name, code);
  char path[kNameBufferBytes];
  std::string opened = GetMemberPath(name.c_str(), code, path);
  if (opened.size() != name.size()) abort();
  for (size_t i = 0; i < name.size(); ++i) {
    bool converted = !kBackslashDividesFolders && starts[i] && name[i] == '\\';
    if (opened[i] != (converted ? '/' : name[i])) abort();
  }
}

}  // namespace

void CheckInnerPath(const std::string& path, NameCode code) {
  std::string searched = path.substr(0, kNameMaxBytes);
  std::vector<bool> starts = CharacterStarts(searched, code);
  size_t from = 0;
  if (searched.size() >= 2 && searched[1] == ':' &&
      isalpha(static_cast<unsigned char>(searched[0])))
    from = 2;
  std::string expected;
  std::string part;
  for (size_t i = from; i <= searched.size(); ++i) {
    if (i < searched.size() && !IsMarkAt(searched, starts, i)) {
      part += searched[i];
      continue;
    }
    if (!part.empty() && part != "." && part != "..") {
      expected += (expected.empty() ? "" : "/") + part;
    }
    part.clear();
  }
  char inner[kNameBufferBytes];
  if (GetInnerPath(path.c_str(), code, inner) != expected) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  NameCode code = data[0] % 2 == 0 ? NameCode::kShiftJis : NameCode::kUtf8;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  input = input.substr(0, strlen(input.c_str()));  // a C string ends at its first zero
  CheckFileName(input, code);
  CheckDefineName(input, code);
  CheckEscape(input, code);
  CheckMemberPath(input, code);
  CheckInnerPath(input, code);
  return 0;
}
