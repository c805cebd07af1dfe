/*
 * Duplicates the path, terminator included, so null here means only that malloc failed.
 */
#include <cstdlib>
#include <cstring>

#include "platform/dependency_text.h"

char* DependencyFormOfPath(const char* path, NameCode, DependencyCharset) {
  size_t bytes = strlen(path) + 1;
  char* copy = static_cast<char*>(malloc(bytes));
  if (copy != nullptr) memcpy(copy, path, bytes);
  return copy;
}
