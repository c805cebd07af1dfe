#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/absolute_path.h"

size_t AbsolutePath(const char* path, NameCode, char* out, size_t capacity) {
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
