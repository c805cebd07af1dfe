#include "platform/arguments.h"

char** ArgumentsInNameCode(int*, char** argv, NameCode, const ConsoleText&) { return argv; }
