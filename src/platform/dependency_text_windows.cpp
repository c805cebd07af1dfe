/*
 * Takes the path through wide text into the reader's code page, then walks an ANSI result
 * character by character.
 */
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "platform/dependency_text.h"
#include "platform/wide_text_windows.h"

char* DependencyFormOfPath(const char* path, NameCode code, DependencyCharset charset) {
  wchar_t* wide = WideFromName(path, code);
  if (wide == nullptr) return nullptr;
  unsigned page = charset == DependencyCharset::kUtf8 ? CP_UTF8 : GetACP();
  char* form = TextInCodePage(wide, wcslen(wide), page);
  free(wide);
  if (form == nullptr || page == CP_UTF8) return form;
  // A double-byte code's second bytes include '\'; UTF-8's never are ASCII.
  for (const char* p = form; *p != '\0'; ++p) {
    if (!IsDBCSLeadByteEx(page, static_cast<BYTE>(*p))) continue;
    if (p[1] == '\\') {
      free(form);
      return nullptr;
    }
    // Skips the trail byte, which could itself pass for a lead byte, but never the terminator that
    // ends the loop.
    if (p[1] != '\0') ++p;
  }
  return form;
}
