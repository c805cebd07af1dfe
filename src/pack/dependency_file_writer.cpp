#include "pack/dependency_file_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "platform/absolute_path.h"
#include "platform/arguments.h"
#include "platform/console.h"

namespace {

[[noreturn]] void DependencyFileFails(const DependencyFile* dependencies) {
  ConsoleFail(Localized(kDependencyFileNotWritten), dependencies->path);
}

// An entry's name follows its identity; the identity is copied in and out
// byte for byte, as the buffer keeps no alignment.
const char* EntryName(const char* entry) { return entry + sizeof(FileIdentity); }

FileIdentity EntryIdentity(const char* entry) {
  FileIdentity identity;
  memcpy(&identity, entry, sizeof identity);
  return identity;
}

// Each entry's absolute path in turn, in one buffer grown to the longest.
struct PathBuffer {
  char* bytes;
  size_t capacity;
};

const char* AbsoluteName(const DependencyFile* dependencies, PathBuffer* buffer, const char* name,
                         NameCode code) {
  for (;;) {
    size_t length = AbsolutePath(name, code, buffer->bytes, buffer->capacity);
    if (length == 0) DependencyFileFails(dependencies);
    if (length < buffer->capacity) return buffer->bytes;
    char* grown = static_cast<char*>(realloc(buffer->bytes, length + 1));
    if (grown == nullptr) DependencyFileFails(dependencies);
    buffer->bytes = grown;
    buffer->capacity = length + 1;
  }
}

// The run's own outputs and inputs are never written over, nor is a file
// that can't be told apart from them.
void RefuseRunFile(const DependencyFile* dependencies, const char* image_path,
                   const char* header_path, NameCode code) {
  FileIdentity target = IdentifyPath(dependencies->path, code);
  if (target.uncertain) DependencyFileFails(dependencies);
  if (!target.known) return;
  FileIdentity image = IdentifyPath(image_path, code);
  FileIdentity header = IdentifyPath(header_path, code);
  if (IsSameFile(target, image) || IsSameFile(target, header) || image.uncertain ||
      header.uncertain) {
    DependencyFileFails(dependencies);
  }
  for (size_t at = 0; at < dependencies->length;) {
    const char* entry = dependencies->entries + at;
    FileIdentity identity = EntryIdentity(entry);
    if (IsSameFile(target, identity) || identity.uncertain) DependencyFileFails(dependencies);
    at += sizeof(FileIdentity) + strlen(EntryName(entry)) + 1;
  }
}

}  // namespace

void WriteMakeName(FILE* out, const char* name) {
  size_t backslashes = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t') {
      for (size_t i = 0; i <= backslashes; ++i) putc('\\', out);
    } else if (c == '#') {
      // Ninja and CMake take k backslashes before '#' for k - 1, whatever
      // k is, as GCC writes them; Make halves them, but never reads these
      // files.
      putc('\\', out);
    } else if (c == '$') {
      putc('$', out);
    }
    putc(c, out);
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
}

void BeginDependencyFile(DependencyFile* dependencies, NameCode code) {
  const char* path = EnvironmentInNameCode("BRELVANTOR_DEPFILE", code, kEnvironmentNotInCode);
  dependencies->path = path != nullptr && path[0] != '\0' ? path : nullptr;
  dependencies->entries = nullptr;
  dependencies->length = 0;
  dependencies->capacity = 0;
}

void RecordDependency(DependencyFile* dependencies, const char* opened_path,
                      const FileIdentity& identity) {
  if (dependencies->path == nullptr) return;
  size_t name_bytes = strlen(opened_path) + 1;
  size_t needed = dependencies->length + sizeof identity + name_bytes;
  if (needed > dependencies->capacity) {
    size_t capacity = dependencies->capacity < 4096 ? 4096 : dependencies->capacity * 2;
    if (capacity < needed) capacity = needed;
    char* grown = static_cast<char*>(realloc(dependencies->entries, capacity));
    if (grown == nullptr) DependencyFileFails(dependencies);
    dependencies->entries = grown;
    dependencies->capacity = capacity;
  }
  char* entry = dependencies->entries + dependencies->length;
  memcpy(entry, &identity, sizeof identity);
  memcpy(entry + sizeof identity, opened_path, name_bytes);
  dependencies->length = needed;
}

void WriteDependencyFile(DependencyFile* dependencies, const char* image_path,
                         const char* header_path, NameCode code) {
  if (dependencies->path == nullptr) return;
  RefuseRunFile(dependencies, image_path, header_path, code);
  // Binary: the same bytes on every system; Make and Ninja take LF lines.
  FILE* out = OpenBinaryForWriting(dependencies->path, code);
  if (out == nullptr) DependencyFileFails(dependencies);
  PathBuffer buffer = {nullptr, 0};

  // The rule: both outputs depend on every file the run read.
  WriteMakeName(out, image_path);
  putc(' ', out);
  WriteMakeName(out, header_path);
  putc(':', out);
  for (size_t at = 0; at < dependencies->length;) {
    const char* name = EntryName(dependencies->entries + at);
    fputs(" \\\n  ", out);
    WriteMakeName(out, AbsoluteName(dependencies, &buffer, name, code));
    at += sizeof(FileIdentity) + strlen(name) + 1;
  }
  putc('\n', out);
  // Each file read also stands as a target of its own with no rule, so that
  // one deleted since makes the build run the packer again, which then says
  // what is missing, rather than stop for want of a rule to make it.
  for (size_t at = 0; at < dependencies->length;) {
    const char* name = EntryName(dependencies->entries + at);
    putc('\n', out);
    WriteMakeName(out, AbsoluteName(dependencies, &buffer, name, code));
    fputs(":\n", out);
    at += sizeof(FileIdentity) + strlen(name) + 1;
  }

  free(buffer.bytes);
  free(dependencies->entries);
  dependencies->entries = nullptr;
  dependencies->length = 0;
  dependencies->capacity = 0;
  bool failed = ferror(out) != 0;
  if (fclose(out) != 0 || failed) DependencyFileFails(dependencies);
}
