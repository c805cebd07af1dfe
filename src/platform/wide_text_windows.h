// Names between the tools' bytes and Windows' UTF-16, for the platform layer
// alone: the wide calls take every path, whatever the ANSI code page is, and
// the command line and the console are read and written wide.
#pragma once

#include <cstddef>

#include "platform/name_code.h"

// The Windows code page that reads names in `code`.
unsigned NameCodePage(NameCode code);

// `text` read in `code`, in a buffer of the caller's to free(); null when
// its bytes are no text in that code (a lone lead byte, an unassigned pair,
// a broken UTF-8 sequence): such a name is never opened as another one.
wchar_t* WideFromName(const char* text, NameCode code);

// `text` written in `code`, in a buffer of the caller's to free(); null
// when a character has no form in the code. Only a form that reads back as
// the same characters counts: no best fit (é as e, or as '?').
char* NameFromWide(const wchar_t* text, size_t length, NameCode code);

// The same in the Windows code page `page` (CP_UTF8, 932, GetACP()...).
char* TextInCodePage(const wchar_t* text, size_t length, unsigned page);

// `text` as a message shows it in `code`: what the code holds as it is,
// each character it has no form for as U+XXXX. In a buffer of the caller's
// to free(); null without memory.
char* ShownText(const wchar_t* text, NameCode code);

// The path the wide file calls are given for `path`: the full path as the
// system itself makes it (drive, working folder, '/' as '\', '.' and '..'
// folded), then in the \\?\ form, which lifts the 260-character limit. Past
// that form the system alters nothing, so with `keep_last_name` the last
// name stays as written, a trailing dot or blank included, where the plain
// form would drop them and open another file. A device name (NUL, CON,
// COM1.txt) keeps its device form, and `*device` says so when asked. Null
// when `path` is no text in `code` or the system can't make it full.
wchar_t* SystemPath(const char* path, NameCode code, bool keep_last_name, bool* device);
