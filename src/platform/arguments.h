// The command-line arguments, and an environment variable that names a
// file, as paths (path_text.h).
#pragma once

#include "platform/console.h"

// main's arguments, every one after the program's name a path; `*argc`
// becomes their count. On POSIX systems this is `argv` itself: the bytes as
// they came. On Windows the command line is read wide, split as the C
// runtime splits it, and each argument written in UTF-8, whatever the ANSI
// code page; an argument that is no text (a lone surrogate) ends the process
// with `refusal`, never goes on as a '?'. The refusal takes a %d, the
// argument's place (1 for the first after the program's name), and a %s,
// the argument with each such character as U+XXXX. Options are ASCII in
// every code.
char** ArgumentsAsPaths(int* argc, char** argv, const ConsoleText& refusal);

// The environment variable `variable` as a path, or null when it is not
// set. On POSIX systems getenv's bytes; on Windows the value read wide and
// written in UTF-8, as an argument is, and one that is no text ends the
// process with `refusal` (a %s, the variable's name). The value lives as
// long as the process.
const char* EnvironmentAsPath(const char* variable, const ConsoleText& refusal);
