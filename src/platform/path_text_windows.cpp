/*
 * Re-encodes names and paths by way of UTF-16, so a failure in either step fails the whole
 * conversion.
 */
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/path_text.h"
#include "platform/wide_text_windows.h"

NameCode PathCode(NameCode) { return NameCode::kUtf8; }

// `path` is written only after both conversions succeed; a false return leaves it untouched.
bool PathFormOfName(const char* name, NameCode code, char* path) {
  wchar_t* wide = WideFromName(name, code);
  if (wide == nullptr) return false;
  char* form = NameFromWide(wide, wcslen(wide), NameCode::kUtf8);
  free(wide);
  if (form == nullptr) return false;
  memcpy(path, form, strlen(form) + 1);
  free(form);
  return true;
}

char* NameFormOfPath(const char* path, NameCode code) {
  wchar_t* wide = WideFromName(path, NameCode::kUtf8);
  if (wide == nullptr) return nullptr;
  char* name = NameFromWide(wide, wcslen(wide), code);
  free(wide);
  return name;
}
