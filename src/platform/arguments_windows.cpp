#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/arguments.h"
#include "platform/wide_text_windows.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits the command line as the C runtime does for argv: the program's
// name up to a blank or between quotes, taken as it is; then per argument,
// 2n backslashes before a quote give n and the quote opens or closes a
// quoted part, 2n+1 give n and a quote of the text, "" inside a quoted part
// gives a quote, and other backslashes stay. Writes each argument, ended by
// a zero, into `out` (at least as long as the line plus one per argument)
// and returns the count; with `out` null only counts.
int SplitCommandLine(const wchar_t* line, wchar_t* out) {
  const wchar_t* p = line;
  int count = 0;
  // The program's name.
  if (*p == L'"') {
    ++p;
    while (*p != L'\0' && *p != L'"') {
      if (out != nullptr) *out++ = *p;
      ++p;
    }
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && !IsBlank(*p)) {
      if (out != nullptr) *out++ = *p;
      ++p;
    }
  }
  if (out != nullptr) *out++ = L'\0';
  ++count;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == L'\0') break;
    bool quoted = false;
    while (*p != L'\0' && (quoted || !IsBlank(*p))) {
      size_t backslashes = 0;
      while (*p == L'\\') {
        ++backslashes;
        ++p;
      }
      if (*p == L'"') {
        for (size_t i = 0; i < backslashes / 2; ++i) {
          if (out != nullptr) *out++ = L'\\';
        }
        if (backslashes % 2 == 1) {
          if (out != nullptr) *out++ = L'"';
          ++p;
        } else if (quoted && p[1] == L'"') {
          if (out != nullptr) *out++ = L'"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        for (size_t i = 0; i < backslashes; ++i) {
          if (out != nullptr) *out++ = L'\\';
        }
        if (*p != L'\0' && (quoted || !IsBlank(*p))) {
          if (out != nullptr) *out++ = *p;
          ++p;
        }
      }
    }
    if (out != nullptr) *out++ = L'\0';
    ++count;
  }
  return count;
}

}  // namespace

char** ArgumentsAsPaths(int* argc, char** argv, const ConsoleText& refusal) {
  const wchar_t* line = GetCommandLineW();
  int count = SplitCommandLine(line, nullptr);
  size_t line_length = wcslen(line);
  wchar_t* split = static_cast<wchar_t*>(malloc((line_length + count + 1) * sizeof(wchar_t)));
  char** arguments = static_cast<char**>(malloc((count + 1) * sizeof(char*)));
  // Without memory for them, the runtime's own arguments are all there is.
  if (split == nullptr || arguments == nullptr) return argv;
  SplitCommandLine(line, split);
  // The program's name as the runtime has it: it names no file of the run,
  // and a folder of any name may hold the program.
  arguments[0] = argv[0];
  const wchar_t* argument = split + wcslen(split) + 1;
  for (int i = 1; i < count; ++i) {
    size_t length = wcslen(argument);
    arguments[i] = NameFromWide(argument, length, NameCode::kUtf8);
    if (arguments[i] == nullptr) {
      char* shown = ShownText(argument, NameCode::kShiftJis);
      ConsoleFail(Localized(refusal), i, shown != nullptr ? shown : "");
    }
    argument += length + 1;
  }
  arguments[count] = nullptr;
  free(split);
  *argc = count;
  return arguments;
}

const char* EnvironmentAsPath(const char* variable, const ConsoleText& refusal) {
  // The variable's own name is ASCII: any code reads it alike.
  wchar_t* wide_variable = WideFromName(variable, NameCode::kShiftJis);
  if (wide_variable == nullptr) return nullptr;
  DWORD room = GetEnvironmentVariableW(wide_variable, nullptr, 0);
  wchar_t* value = room > 0 ? static_cast<wchar_t*>(malloc(room * sizeof(wchar_t))) : nullptr;
  DWORD length = value != nullptr ? GetEnvironmentVariableW(wide_variable, value, room) : 0;
  free(wide_variable);
  if (value == nullptr || length >= room) {
    free(value);
    // Unset; or set to nothing, which asks for nothing either.
    return room > 0 ? "" : nullptr;
  }
  char* bytes = NameFromWide(value, length, NameCode::kUtf8);
  free(value);
  if (bytes == nullptr) ConsoleFail(Localized(refusal), variable);
  return bytes;
}
