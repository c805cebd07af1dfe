#include "platform/absolute_path.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32

size_t AbsolutePath(const char* path, char* out, size_t capacity) {
  DWORD room = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
  // The count is the length when the path fits and the room it needs, zero
  // included, when it does not: either way what the caller expects.
  return GetFullPathNameA(path, room, out, nullptr);
}

#else

size_t AbsolutePath(const char* path, char* out, size_t capacity) {
  size_t path_length = strlen(path);
  if (path[0] == '/') {
    if (path_length < capacity) memcpy(out, path, path_length + 1);
    return path_length;
  }
  // getcwd with no buffer allocates one of the right size, however deep the
  // folder lies.
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return 0;
  size_t folder_length = strlen(folder);
  // The root folder already ends in the separator.
  size_t separator = folder[folder_length - 1] == '/' ? 0 : 1;
  size_t length = folder_length + separator + path_length;
  if (length < capacity) {
    memcpy(out, folder, folder_length);
    if (separator) out[folder_length] = '/';
    memcpy(out + folder_length + separator, path, path_length + 1);
  }
  free(folder);
  return length;
}

#endif
