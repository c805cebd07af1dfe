// The inspector's only help, shown without a command or for a command line
// it doesn't take.
#pragma once

// Prints the usage screen and ends the process with `status`: 0 when asked
// for by giving no arguments, 1 for a command line that was meant to do
// something and can't, so that a script never takes a typo for success.
[[noreturn]] void ShowUsageScreen(int status);
