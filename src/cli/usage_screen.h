// The tool's only help, shown for a wrong number of arguments.
#pragma once

// Prints the usage screen and ends the process with status 0.
[[noreturn]] void ShowUsageScreen();
