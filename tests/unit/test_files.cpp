/*
 * Puts bytes into temporary files for the tests, as a stream or as an opened member, and reads a
 * whole stream back.
 */
#include "test_files.h"

#include <unistd.h>

#include <cstdlib>

FILE* StreamHolding(const std::string& bytes) {
  FILE* stream = tmpfile();
  if (stream == nullptr) return nullptr;
  fwrite(bytes.data(), 1, bytes.size(), stream);
  rewind(stream);
  return stream;
}

MemberFile MemberHolding(const std::string& bytes) {
  char path[] = "/tmp/brelvantor-member-XXXXXX";
  int fd = mkstemp(path);
  // A descriptor of -1 tells the caller that a step failed.
  MemberFile member = {-1};
  if (fd < 0) return member;
  bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  FileIdentity identity;
  int64_t size;
  if (!written || !OpenMemberFile(&member, path, NameCode::kShiftJis, &identity, &size)) {
    member.descriptor = -1;
  }
  // The open descriptor keeps the data alive, so the name can go once OpenMemberFile has used it.
  unlink(path);
  return member;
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
