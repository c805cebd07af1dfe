// Everything the tool says goes to standard output. Its texts exist in two
// codes: Shift-JIS (code page 932), what a Japanese Windows console shows and
// what every locale but a UTF-8 one gets on POSIX systems, and UTF-8, for a
// UTF-8 locale. Names are never converted: they go out as the bytes they
// are. On Windows a console (not a file or a pipe) is written through the
// wide call, the whole text read as Shift-JIS, so that it reads right under
// any console code page. Failures to write to the console itself are not
// reported: there would be nowhere to say so.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define BRELVANTOR_PRINTF(format_index) \
  __attribute__((format(printf, format_index, format_index + 1)))
#else
#define BRELVANTOR_PRINTF(format_index)
#endif

// One console text in both codes. `utf8` is the text as a reader sees it in
// the source; `shift_jis` is the same text as code page 932 bytes. The test
// suite checks that the two agree.
struct ConsoleText {
  const char* utf8;
  const char* shift_jis;
};

// Takes the character type from the environment (LC_ALL, LC_CTYPE, LANG, in
// that order) on POSIX systems. Called once, first thing in a program; until
// then, and always on Windows, the code is Shift-JIS.
void AdoptLocaleTextCode();

// Whether console texts and names are in UTF-8 (a UTF-8 locale on a POSIX
// system) rather than Shift-JIS.
bool LocaleIsUtf8();

// The form of `text` in the locale's code.
inline const char* Localized(const ConsoleText& text) {
  return LocaleIsUtf8() ? text.utf8 : text.shift_jis;
}

void ConsolePrint(const char* format, ...) BRELVANTOR_PRINTF(1);

// Prints a failure message and ends the process with status 1 through the
// ordinary exit, which flushes whatever the open streams still hold.
[[noreturn]] void ConsoleFail(const char* format, ...) BRELVANTOR_PRINTF(1);

// A message about a path (path_text.h): the first conversion of `format`
// is a %s, and the first argument after it the path, which the console
// shows in its own code. On Windows a character that code has no form for
// shows as U+XXXX; elsewhere the path is its bytes.
void ConsolePrintPath(const char* format, ...) BRELVANTOR_PRINTF(1);
[[noreturn]] void ConsoleFailPath(const char* format, ...) BRELVANTOR_PRINTF(1);

// `path` as ConsolePrintPath shows it, in a buffer of the caller's to
// free(); null without memory.
char* PathAsShown(const char* path);

// Flushes standard output and tells whether anything written to it was
// lost (a full disk or a closed pipe under it). There is nowhere to say so;
// a command whose output is its product can still fail its exit status.
bool ConsoleOutputFailed();

// Sizes, counts and offsets reach the console and the header as the signed
// 32-bit values they are on the 32-bit build ("%ld"), whatever the width of
// long here.
inline long Signed32(uint32_t value) { return static_cast<long>(static_cast<int32_t>(value)); }
