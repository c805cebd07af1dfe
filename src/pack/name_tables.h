// Character data for the name rules, generated (name_tables.cpp): which
// characters a define name keeps, and code page 932 read as Unicode.
#pragma once

#include <cstddef>
#include <cstdint>

struct CodeRange {
  uint32_t first;
  uint32_t last;
};

// A run of Shift-JIS pairs (lead << 8 | trail) from `pair` on that map to
// consecutive code points from `code` on.
struct Cp932Run {
  uint16_t pair;
  uint16_t code;
  uint16_t count;
};

// In ascending order, apart from one another.
extern const CodeRange kIdentifierRanges[];
extern const size_t kIdentifierRangeCount;

// In ascending order of `pair`.
extern const Cp932Run kCp932Runs[];
extern const size_t kCp932RunCount;
