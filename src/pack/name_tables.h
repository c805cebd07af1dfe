// Character data for the name rules, generated (name_tables.cpp): which
// characters a define name keeps, and code page 932 read as Unicode.
#pragma once

#include <cstddef>
#include <cstdint>

struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// In ascending order, apart from one another.
extern const CodeRange kIdentifierRanges[];
extern const size_t kIdentifierRangeCount;

// Shift-JIS lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC, trail bytes 0x40
// to 0x7E and 0x80 to 0xFC.
const unsigned kSjisLeadCount = 60;
const unsigned kSjisTrailCount = 188;

// The code point of each Shift-JIS pair, a row of kSjisTrailCount for each
// lead byte, both in ascending byte order; 0 where code page 932 maps the
// pair to nothing. Every mapped pair lies in the first plane.
extern const uint16_t kCp932Codes[];
