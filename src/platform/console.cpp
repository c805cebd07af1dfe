#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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
