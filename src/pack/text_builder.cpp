#include "pack/text_builder.h"

#include <cstdlib>
#include <cstring>

void BeginText(TextBuilder* builder, char* buffer, size_t capacity, const ConsoleText* overflow,
               const char* path) {
  builder->text = buffer;
  builder->capacity = capacity;
  builder->length = 0;
  builder->overflow = overflow;
  builder->path = path;
}

void TextDoesNotFit(const TextBuilder* builder) {
  // Only a caller whose buffer holds every text it can build gives no
  // message: for it this is a fault of the program itself.
  if (builder->overflow == nullptr) abort();
  if (builder->path == nullptr) ConsoleFail("%s", Localized(*builder->overflow));
  ConsoleFailPath(Localized(*builder->overflow), builder->path);
}

void AppendDecimal(TextBuilder* builder, uint64_t value) {
  char digits[24];
  size_t count = 0;
  do {
    digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  AppendBytes(builder, digits + sizeof digits - count, count);
}

void AppendSigned(TextBuilder* builder, int64_t value) {
  if (value < 0) AppendBytes(builder, "-", 1);
  AppendDecimal(builder,
                value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
}

const char* EndText(TextBuilder* builder) {
  builder->text[builder->length] = '\0';
  return builder->text;
}
