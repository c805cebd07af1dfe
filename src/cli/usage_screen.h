// The usage screen: the tool's arguments, what it does, its limits and an
// example list. Shown for a command line with no arguments, for a wrong
// count of them, and at the head of --help.
#pragma once

// Prints the usage screen.
void PrintUsageScreen();

// Prints the usage screen and ends the process with `status`: 0 when it was
// asked for by giving no arguments, 1 for a command line that can't be run.
[[noreturn]] void ShowUsageScreen(int status);
