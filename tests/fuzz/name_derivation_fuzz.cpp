// Arbitrary names in either code (the first input byte picks it: even for
// Shift-JIS, odd for UTF-8), checked against the character rules read
// straight from a walk of their own:
// - the file name is a piece of the path that starts after a mark (or at the
//   start) and holds no mark in the part that was searched;
// - the define name is as long as the input's first 2048 bytes and differs
//   from it exactly where a character is a single ASCII byte other than a
//   letter, digit or underscore, which became an underscore;
// - the member path differs from the name exactly where a backslash that
//   starts a character became a slash (on a system without backslash
//   folders).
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
  std::string name = GetFileName(path.c_str(), code);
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

bool IsIdentifierByte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

void CheckDefineName(const std::string& name, NameCode code) {
  std::vector<bool> starts = CharacterStarts(name, code);
  std::string define = GetDefineName(name.c_str(), code);
  size_t expected = name.size() < kNameMaxBytes ? name.size() : kNameMaxBytes;
  if (define.size() != expected) abort();
  for (size_t i = 0; i < expected; ++i) {
    bool single_ascii =
        starts[i] && !IsDoubleAt(name, starts, i) && static_cast<unsigned char>(name[i]) < 0x80;
    char want = single_ascii && !IsIdentifierByte(name[i]) ? '_' : name[i];
    if (define[i] != want) abort();
  }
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  NameCode code = data[0] % 2 == 0 ? NameCode::kShiftJis : NameCode::kUtf8;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  input = input.substr(0, strlen(input.c_str()));  // a C string ends at its first zero
  CheckFileName(input, code);
  CheckDefineName(input, code);
  CheckMemberPath(input, code);
  return 0;
}
