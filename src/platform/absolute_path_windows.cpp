/*
 * Converts the name to wide text, has the system resolve it, and converts the result back, freeing
 * each stage's buffer once the next is made.
 */
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/absolute_path.h"
#include "platform/wide_text_windows.h"

size_t AbsolutePath(const char* path, NameCode code, char* out, size_t capacity) {
  wchar_t* wide = WideFromName(path, code);
  if (wide == nullptr || wide[0] == L'\0') {
    free(wide);
    return 0;
  }
  // Long paths come out whole: the wide call has no 260-character limit.
  DWORD room = GetFullPathNameW(wide, 0, nullptr, nullptr);
  wchar_t* full = room > 0 ? static_cast<wchar_t*>(malloc(room * sizeof(wchar_t))) : nullptr;
  DWORD length = full != nullptr ? GetFullPathNameW(wide, room, full, nullptr) : 0;
  free(wide);
  // For C:\a room is 5, counting the zero, and length 4; a length of room or more means the path
  // grew between the calls.
  char* bytes = length > 0 && length < room ? NameFromWide(full, length, code) : nullptr;
  free(full);
  if (bytes == nullptr) return 0;
  size_t byte_length = strlen(bytes);
  if (byte_length < capacity) memcpy(out, bytes, byte_length + 1);
  free(bytes);
  return byte_length;
}
