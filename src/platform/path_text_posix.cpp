/*
 * Copies names and paths byte for byte in both directions, terminator included, so only a failed
 * malloc can yield null.
 */
#include <cstdlib>
#include <cstring>

#include "platform/path_text.h"

NameCode PathCode(NameCode names) { return names; }

bool PathFormOfName(const char* name, NameCode, char* path) {
  memcpy(path, name, strlen(name) + 1);
  return true;
}

char* NameFormOfPath(const char* path, NameCode) {
  size_t bytes = strlen(path) + 1;
  char* name = static_cast<char*>(malloc(bytes));
  if (name != nullptr) memcpy(name, path, bytes);
  return name;
}
