// One packing run: the command line, the run's three files, the member loop
// and the exit status.
#pragma once

#include <cstdint>

// Runs the tool on `argc`/`argv` as main has them. Returns 0 when the image
// and header are complete; every failure prints its message and ends the
// process with status 1, and a command line that can't be run shows the
// usage screen with status 1.
int RunPacker(int argc, char** argv);

// The base size from the `size` argument (null when absent): strtol's base-10
// reading clamped to the signed 32-bit range, taken as unsigned; 0 means 2048.
uint32_t SettleBaseSize(const char* size_argument);
