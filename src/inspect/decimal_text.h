// Numbers for the console's messages and table, as texts for their %s:
// image sizes and byte offsets need 64 bits, which the 32-bit Windows
// runtime's printf doesn't print.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any 64-bit number and its terminating zero.
struct DecimalText {
  char digits[24];
};

// `value` in decimal digits, kept in `text`.
const char* Decimal(uint64_t value, DecimalText* text);

// The number of decimal digits of `value`.
int DecimalWidth(uint64_t value);

// `part` as a share of `whole` in percent with one decimal, rounded half up:
// "34.9". An empty whole gives "0.0".
const char* Percentage(uint64_t part, uint64_t whole, DecimalText* text);
