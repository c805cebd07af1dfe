/*
 * Passes argv and getenv's strings through unchecked, so `refusal` is never used.
 */
#include <cstdlib>

#include "platform/arguments.h"

char** ArgumentsAsPaths(int*, char** argv, const ConsoleText&) { return argv; }

const char* EnvironmentAsPath(const char* variable, const ConsoleText&) { return getenv(variable); }
