#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text_windows.h"
#else
#include <langinfo.h>

#include <clocale>
#endif

#ifdef _WIN32

// The Windows build speaks Shift-JIS on every code page: to a file or a pipe
// as its bytes, to a console through the wide call (see Print).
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

#ifdef _WIN32

namespace {

// A console shows UTF-16 through WriteConsoleW whatever its code page; the
// texts are Shift-JIS, and a name within them is taken as Shift-JIS too.
// A file or a pipe gets the bytes as they are.
void Print(const char* format, va_list arguments) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (out == INVALID_HANDLE_VALUE || out == nullptr || !GetConsoleMode(out, &mode)) {
    vprintf(format, arguments);
    return;
  }
  char small[2048];
  char* text = small;
  va_list again;
  va_copy(again, arguments);
  int length = vsnprintf(small, sizeof small, format, arguments);
  if (length >= static_cast<int>(sizeof small)) {
    text = static_cast<char*>(malloc(length + 1));
    if (text != nullptr) vsnprintf(text, length + 1, format, again);
  }
  va_end(again);
  if (length < 0 || text == nullptr) return;
  // Whatever went to the stream before goes out first.
  fflush(stdout);
  int wide_length = length > 0 ? MultiByteToWideChar(932, 0, text, length, nullptr, 0) : 0;
  wchar_t* wide =
      wide_length > 0 ? static_cast<wchar_t*>(malloc(wide_length * sizeof(wchar_t))) : nullptr;
  if (wide != nullptr) {
    MultiByteToWideChar(932, 0, text, length, wide, wide_length);
    // LF alone moves a console to the next line's start, as CR LF does.
    DWORD written;
    WriteConsoleW(out, wide, static_cast<DWORD>(wide_length), &written, nullptr);
    free(wide);
  }
  if (text != small) free(text);
}

}  // namespace

#else

namespace {

void Print(const char* format, va_list arguments) { vprintf(format, arguments); }

}  // namespace

#endif

void ConsolePrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Print(format, arguments);
  va_end(arguments);
}

void ConsoleFail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Print(format, arguments);
  va_end(arguments);
  exit(1);
}

namespace {

char* CopyOf(const char* text) {
  size_t bytes = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(bytes));
  if (copy != nullptr) memcpy(copy, text, bytes);
  return copy;
}

}  // namespace

#ifdef _WIN32

char* PathAsShown(const char* path) {
  // Paths are UTF-8 here, the console's texts Shift-JIS.
  wchar_t* wide = WideFromName(path, NameCode::kUtf8);
  if (wide == nullptr) return CopyOf(path);
  char* shown = ShownText(wide, NameCode::kShiftJis);
  free(wide);
  return shown;
}

#else

char* PathAsShown(const char* path) { return CopyOf(path); }

#endif

namespace {

// `format` up to the path's %s, the path as shown, then the rest of
// `format` with the arguments after the path.
void PrintWithPath(const char* format, va_list arguments) {
  const char* path = va_arg(arguments, const char*);
  const char* mark = format;
  while ((mark = strchr(mark, '%')) != nullptr && mark[1] == '%') mark += 2;
  char* shown = PathAsShown(path);
  if (mark == nullptr) {
    Print(format, arguments);
  } else {
    size_t lead = static_cast<size_t>(mark - format);
    char small[256];
    char* before = lead < sizeof small ? small : static_cast<char*>(malloc(lead + 1));
    if (before != nullptr) {
      // Only "%%" stands before the path's conversion.
      size_t length = 0;
      for (size_t i = 0; i < lead; ++i) {
        before[length++] = format[i];
        if (format[i] == '%') ++i;
      }
      before[length] = '\0';
      ConsolePrint("%s", before);
      if (before != small) free(before);
    }
    ConsolePrint("%s", shown != nullptr ? shown : path);
    Print(mark + 2, arguments);
  }
  free(shown);
}

}  // namespace

void ConsolePrintPath(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  PrintWithPath(format, arguments);
  va_end(arguments);
}

void ConsoleFailPath(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  PrintWithPath(format, arguments);
  va_end(arguments);
  exit(1);
}

bool ConsoleOutputFailed() { return fflush(stdout) != 0 || ferror(stdout); }
