#include <windows.h>

#include "platform/absolute_path.h"

size_t AbsolutePath(const char* path, char* out, size_t capacity) {
  DWORD room = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
  // The count is the length when the path fits and the room it needs, zero
  // included, when it does not: either way what the caller expects.
  return GetFullPathNameA(path, room, out, nullptr);
}
