#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <langinfo.h>

#include <clocale>
#endif

#ifdef _WIN32

// A Windows console program speaks the system's ANSI code page, 932.
void AdoptLocaleTextCode() {}

bool LocaleIsUtf8() { return false; }

#else

void AdoptLocaleTextCode() {
  // Only the character type: numbers and messages keep the C rules.
  setlocale(LC_CTYPE, "");
}

bool LocaleIsUtf8() {
  // The C library keeps the locale; asking it costs a few instructions.
  const char* code = nl_langinfo(CODESET);
  return code != nullptr && (strcmp(code, "UTF-8") == 0 || strcmp(code, "utf8") == 0);
}

#endif

void ConsolePrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vprintf(format, arguments);
  va_end(arguments);
}

void ConsoleFail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vprintf(format, arguments);
  va_end(arguments);
  exit(1);
}

bool ConsoleOutputFailed() { return fflush(stdout) != 0 || ferror(stdout); }
