#include "inspect/decimal_text.h"

#include "pack/text_builder.h"

const char* Decimal(uint64_t value, DecimalText* text) {
  TextBuilder digits;
  BeginText(&digits, text->digits, sizeof text->digits, nullptr, nullptr);
  AppendDecimal(&digits, value);
  return EndText(&digits);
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
  TextBuilder digits;
  BeginText(&digits, text->digits, sizeof text->digits, nullptr, nullptr);
  AppendDecimal(&digits, tenths / 10);
  const char point[2] = {'.', static_cast<char>('0' + tenths % 10)};
  AppendBytes(&digits, point, sizeof point);
  return EndText(&digits);
}
