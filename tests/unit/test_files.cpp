#include "test_files.h"

FILE* StreamHolding(const std::string& bytes) {
  FILE* stream = tmpfile();
  if (stream == nullptr) return nullptr;
  fwrite(bytes.data(), 1, bytes.size(), stream);
  rewind(stream);
  return stream;
}

std::string ContentsOf(FILE* stream) {
  fflush(stream);
  rewind(stream);
  std::string contents;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, stream)) > 0) contents.append(chunk, got);
  return contents;
}
