// Everything the tool says goes to standard output, Shift-JIS bytes as they
// are; a Windows console set to code page 932 shows them. Failures to write
// to the console itself are not reported: there would be nowhere to say so.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define BRELVANTOR_PRINTF(format_index) \
  __attribute__((format(printf, format_index, format_index + 1)))
#else
#define BRELVANTOR_PRINTF(format_index)
#endif

void ConsolePrint(const char* format, ...) BRELVANTOR_PRINTF(1);

// Prints a failure message and ends the process with status 1 through the
// ordinary exit, which flushes whatever the open streams still hold.
[[noreturn]] void ConsoleFail(const char* format, ...) BRELVANTOR_PRINTF(1);

// Sizes, counts and offsets reach the console and the header as the signed
// 32-bit values they are on the 32-bit build ("%ld"), whatever the width of
// long here.
inline long Signed32(uint32_t value) { return static_cast<long>(static_cast<int32_t>(value)); }
