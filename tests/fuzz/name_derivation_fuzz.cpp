// Arbitrary paths: the file name is a piece of the path that starts after a
// separator (or at the start) and holds none in the part that was searched;
// the define name is as long as the input's first 2048 bytes and differs
// from it only where a full stop became an underscore.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pack/name_buffer.h"
#include "pack/name_derivation.h"

namespace {

bool IsSeparatorAt(const std::string& path, size_t i) {
  if (path[i] != '/' && path[i] != '\\') return false;
  return i == 0 || !IsSjisLeadByte(static_cast<unsigned char>(path[i - 1]));
}

void CheckFileName(const std::string& path) {
  std::string name = GetFileName(path.c_str());
  if (name.size() > kNameMaxBytes) abort();
  // Find where the name starts: right after a separator, or at the start.
  for (size_t start = 0; start <= path.size(); ++start) {
    if (start > 0 && !IsSeparatorAt(path, start - 1)) continue;
    if (path.compare(start, name.size(), name) != 0) continue;
    if (name.size() < kNameMaxBytes && start + name.size() != path.size()) continue;
    size_t searched_end = path.size() < kNameMaxBytes ? path.size() : kNameMaxBytes;
    bool clean = true;
    for (size_t i = start; i < searched_end; ++i) clean = clean && !IsSeparatorAt(path, i);
    if (clean) return;
  }
  abort();
}

void CheckDefineName(const std::string& name) {
  std::string define = GetDefineName(name.c_str());
  size_t expected = name.size() < kNameMaxBytes ? name.size() : kNameMaxBytes;
  if (define.size() != expected) abort();
  for (size_t i = 0; i < expected; ++i) {
    if (define[i] == name[i]) continue;
    if (name[i] != '.' || define[i] != '_') abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.substr(0, strlen(input.c_str()));  // a C string ends at its first zero
  CheckFileName(input);
  CheckDefineName(input);
  return 0;
}
