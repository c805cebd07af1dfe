// The command-line arguments as the bytes of names in the names' code.
#pragma once

#include "platform/console.h"
#include "platform/name_code.h"

// main's arguments, every one after the program's name in `code`; `*argc`
// becomes their count. On POSIX systems this is `argv` itself: the bytes as
// they came. On Windows the command line is read wide, split as the C
// runtime splits it, and each argument written in `code`, whatever the ANSI
// code page; an argument holding a character the code has no form for (é in
// Shift-JIS) ends the process with `refusal`, never goes on as a '?'. The
// refusal takes a %d, the argument's place (1 for the first after the
// program's name), and a %s, the argument with each such character as
// U+XXXX. Options are ASCII in every code, so they may be read before.
char** ArgumentsInNameCode(int* argc, char** argv, NameCode code, const ConsoleText& refusal);

// The environment variable `variable` as the bytes of a name in `code`, or
// null when it is not set. On POSIX systems getenv's bytes; on Windows the
// value read wide and written in `code`, as an argument is, and one the code
// can't hold ends the process with `refusal` (a %s, the variable's name).
// The value lives as long as the process.
const char* EnvironmentInNameCode(const char* variable, NameCode code, const ConsoleText& refusal);
