// Arbitrary bytes as a list: every name is 1 to 2048 bytes, as long as its
// zero-terminated text, and holds no separator, and the reader always ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pack/list_reader.h"
#include "pack/name_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* list = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (list == nullptr) return 0;
  char name[kNameBufferBytes];
  size_t names = 0;
  size_t length;
  while ((length = ReadListEntry(list, "fuzz", name)) > 0) {
    if (length > kNameMaxBytes || strlen(name) != length) abort();
    if (memchr(name, '\t', length) || memchr(name, '\n', length) || memchr(name, ' ', length)) {
      abort();
    }
    // Every name consumes at least one byte of the list.
    if (++names > size) abort();
  }
  fclose(list);
  return 0;
}
