// Text assembled in a buffer of the caller's, a piece at a time: the header
// and index lines, and numbers for the console. Only copying and decimal
// digits: in a run of many small members general formatting would cost more
// than all the copying, and the 32-bit Windows runtime's printf can't print
// 64-bit numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/console.h"

struct TextBuilder {
  char* text;
  size_t capacity;  // bytes of `text`, the terminating zero's included
  size_t length;
  // Told, with `path` if there is one, where a piece would not fit: a line
  // cut short would be a broken file. Callers size their buffers so that it
  // can't happen, and this makes sure; null for a buffer that holds every
  // text its caller can build.
  const ConsoleText* overflow;
  const char* path;
};

// Starts an empty text in `buffer` of `capacity` bytes (at least 1).
void BeginText(TextBuilder* builder, char* buffer, size_t capacity, const ConsoleText* overflow,
               const char* path);

// Ends the run with the builder's message (or aborts, for a builder that
// has none) for a piece that would not fit.
[[noreturn]] void TextDoesNotFit(const TextBuilder* builder);

// Inline: a header line is a dozen pieces, most of them constants whose
// length the compiler knows, and every member writes five lines.
inline void AppendBytes(TextBuilder* builder, const char* bytes, size_t length) {
  // One byte stays free for EndText's zero.
  if (length >= builder->capacity - builder->length) TextDoesNotFit(builder);
  memcpy(builder->text + builder->length, bytes, length);
  builder->length += length;
}

inline void AppendText(TextBuilder* builder, const char* text) {
  AppendBytes(builder, text, strlen(text));
}

// `value` in decimal digits, without a sign or leading zeros.
void AppendDecimal(TextBuilder* builder, uint64_t value);

// `value` in decimal digits, after a minus sign when it is negative.
void AppendSigned(TextBuilder* builder, int64_t value);

// Ends the text with its zero byte and returns it.
const char* EndText(TextBuilder* builder);
