#include "inspect/decimal_text.h"

#include <cstring>

const char* Decimal(uint64_t value, DecimalText* text) {
  char reversed[24];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) text->digits[i] = reversed[count - 1 - i];
  text->digits[count] = '\0';
  return text->digits;
}

int DecimalWidth(uint64_t value) {
  int width = 1;
  while (value >= 10) {
    value /= 10;
    ++width;
  }
  return width;
}

const char* Percentage(uint64_t part, uint64_t whole, DecimalText* text) {
  uint64_t tenths = 0;
  if (whole != 0) {
    // In whole numbers while 1000 times the part fits, so that the figure
    // is the same on every platform; beyond that (images of petabytes) a
    // long double is exact enough for one decimal.
    if (part <= whole && whole <= UINT64_MAX / 2000) {
      tenths = (part * 1000 + whole / 2) / whole;
    } else {
      tenths = static_cast<uint64_t>(static_cast<long double>(part) * 1000 / whole + 0.5L);
    }
  }
  Decimal(tenths / 10, text);
  size_t length = strlen(text->digits);
  text->digits[length] = '.';
  text->digits[length + 1] = static_cast<char>('0' + tenths % 10);
  text->digits[length + 2] = '\0';
  return text->digits;
}
