/*
 * Hands over the process's own bytes untouched, so no refusal can happen here.
 */
#include <cstdlib>

#include "platform/arguments.h"

char** ArgumentsInNameCode(int*, char** argv, NameCode, const ConsoleText&) { return argv; }

const char* EnvironmentInNameCode(const char* variable, NameCode, const ConsoleText&) {
  return getenv(variable);
}
