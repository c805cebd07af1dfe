#include "cli/dependency_file_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/growable_array.h"
#include "pack/written_file.h"
#include "platform/arguments.h"
#include "platform/console.h"

namespace {

// Its own failures: the file not written, a name it cannot hold (in any
// code, or in the ANSI code page alone), and the environment's name for it
// that is no text.
const ConsoleText kDependencyFileNotWritten = {
    "\n%s 依存ファイルに書き込めませんでした。",
    "\n%s \x88\xcb\x91\xb6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42"};
const ConsoleText kDependencyNameUnwritable = {
    "\n%s この名前は依存ファイルに書けません。",
    "\n%s \x82\xb1\x82\xcc\x96\xbc\x91\x4f\x82\xcd\x88\xcb\x91\xb6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42"};
const ConsoleText kDependencyNameNeedsUtf8 = {
    "\n%s この名前はANSIコードページでは依存ファイルに書けません。--depfile-charset=utf-8 なら書けます。",
    "\n%s \x82\xb1\x82\xcc\x96\xbc\x91\x4f\x82\xcd"
    "ANSI\x83\x52\x81\x5b\x83\x68\x83\x79\x81\x5b\x83\x57\x82\xc5\x82\xcd\x88\xcb\x91\xb6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42--depfile-charset=utf-8 \x82\xc8\x82\xe7\x8f\x91\x82\xaf\x82\xdc\x82\xb7\x81\x42"};
const ConsoleText kEnvironmentNotText = {
    "\n環境変数 %s に、文字として読めない部分があります。",
    "\n\x8a\xc2\x8b\xab\x95\xcf\x90\x94 %s \x82\xc9\x81\x41\x95\xb6\x8e\x9a\x82\xc6\x82\xb5\x82\xc4\x93\xc7\x82\xdf\x82\xc8\x82\xa2\x95\x94\x95\xaa\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42"};

[[noreturn]] void DependencyFileFails(const DependencyFile* dependencies) {
  ConsoleFailPath(Localized(kDependencyFileNotWritten), dependencies->path);
}

// Bytes that end a name for Ninja 1.11 whatever stands before them, or that
// GNU Make takes for syntax it has no escape for ('=' makes a variable). A
// '%' makes Make take a target for a pattern unless a backslash comes before
// it, and Ninja, reading the file afresh on each build, takes that backslash
// as part of the name: no spelling of it serves both.
bool IsUnescapable(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || strchr("&'*?\"<>^`;|=%", byte) != nullptr;
}

// Make reads `lib(member)` as a member of an archive.
bool LooksLikeArchiveMember(const char* name, size_t length) {
  const char* open = strchr(name, '(');
  return open != nullptr && open != name && name[length - 1] == ')' &&
         open + 1 != name + length - 1;
}

// To Make's glob a '[' that a ']' follows opens a set of characters:
// x[1].bin is x1.bin, when that exists. Make would read "\\[" as the bare
// bracket, but Ninja keeps the backslash: no spelling serves both.
bool LooksLikeWildcard(const char* name) {
  const char* bracket = strchr(name, '[');
  return bracket != nullptr && strchr(bracket, ']') != nullptr;
}

// The entries in turn: each path ends in its zero byte.
const char* NextName(const char* name) { return name + strlen(name) + 1; }

// `path` as the file holds it, in a buffer of the caller's to free(); a path
// that can't be written ends the run with its message, which names UTF-8
// when that would carry a path the ANSI code page can't.
char* CheckedForm(const DependencyFile* dependencies, const char* path) {
  char* form = DependencyFormOfPath(path, dependencies->code, dependencies->charset);
  if (form != nullptr && CanWriteMakeName(form)) return form;
  free(form);
  if (dependencies->charset == DependencyCharset::kAnsi) {
    char* utf8 = DependencyFormOfPath(path, dependencies->code, DependencyCharset::kUtf8);
    bool carried = utf8 != nullptr && CanWriteMakeName(utf8);
    free(utf8);
    if (carried) ConsoleFailPath(Localized(kDependencyNameNeedsUtf8), path);
  }
  ConsoleFailPath(Localized(kDependencyNameUnwritable), path);
}

// Writes `path` as the file holds it, once CheckedForm has passed it.
void WriteForm(const DependencyFile* dependencies, FILE* out, const char* path) {
  char* form = CheckedForm(dependencies, path);
  WriteMakeName(out, form);
  free(form);
}

}  // namespace

bool CanWriteMakeName(const char* name) {
  size_t length = strlen(name);
  if (length == 0) return false;
  // Make expands a leading '~' to a home folder, './' or not.
  if (name[0] == '~') return false;
  // Ninja keeps a backslash before ':' at a name's end, and Make escapes
  // such a colon differently.
  if (name[length - 1] == ':' || name[length - 1] == '\\') return false;
  if (LooksLikeArchiveMember(name, length)) return false;
  if (LooksLikeWildcard(name)) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(name[i]);
    if (IsUnescapable(byte)) return false;
    // The two readers take backslashes before an escaped byte differently,
    // so no spelling of, say, "a\#" reads right in both. A blank is the
    // exception: both halve the backslashes before it.
    if (byte == '\\' && strchr("#:$", name[i + 1]) != nullptr) return false;
  }
  return true;
}

bool LooksLikeSpecialTarget(const char* name) {
  while (name[0] == '.' && name[1] == '/') {
    name += 2;
    while (name[0] == '/') ++name;
  }
  return name[0] == '.' && strpbrk(name, "/\\") == nullptr;
}

void WriteMakeName(FILE* out, const char* name) {
  size_t backslashes = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    char c = *p;
    if (c == ' ') {
      for (size_t i = 0; i <= backslashes; ++i) putc('\\', out);
    } else if (c == '#' || c == ':') {
      putc('\\', out);
    } else if (c == '$') {
      putc('$', out);
    }
    putc(c, out);
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
}

void BeginDependencyFile(DependencyFile* dependencies, const char* option_path, bool staged,
                         NameCode code, DependencyCharset charset) {
  const char* path = option_path != nullptr
                         ? option_path
                         : EnvironmentAsPath("BRELVANTOR_DEPFILE", kEnvironmentNotText);
  *dependencies = DependencyFile{};
  dependencies->path = path != nullptr && path[0] != '\0' ? path : nullptr;
  dependencies->staged = staged;
  dependencies->code = code;
  dependencies->charset = charset;
  if (dependencies->path != nullptr) dependencies->target = IdentifyPath(dependencies->path, code);
}

namespace {

// Whether a file the run reads is, or may be, the file `path` named as the
// run began.
bool NamesFileOf(const DependencyFile* dependencies, const FileIdentity& identity) {
  const FileIdentity& target = dependencies->target;
  return IsSameFile(identity, target) || ((target.known || target.uncertain) && identity.uncertain);
}

}  // namespace

void RefuseDependencyFileOver(const DependencyFile* dependencies, const FileIdentity& input) {
  if (dependencies->path == nullptr) return;
  if (dependencies->target.uncertain || NamesFileOf(dependencies, input)) {
    DependencyFileFails(dependencies);
  }
}

void AddManifestTarget(DependencyFile* dependencies, const char* manifest_path) {
  dependencies->manifest = manifest_path;
}

void RecordDependency(DependencyFile* dependencies, const char* opened_path,
                      const FileIdentity& identity) {
  if (dependencies->path == nullptr) return;
  // The run's own inputs are never written over, nor is a file that can't
  // be told apart from them; this is told once the run is complete, where
  // every other failure of this file is.
  if (NamesFileOf(dependencies, identity)) dependencies->names_run_input = true;
  size_t name_bytes = strlen(opened_path) + 1;
  size_t needed = dependencies->length + name_bytes;
  if (!MakeRoom(&dependencies->names, &dependencies->capacity, needed, 4096)) {
    DependencyFileFails(dependencies);
  }
  memcpy(dependencies->names + dependencies->length, opened_path, name_bytes);
  dependencies->length = needed;
}

void WriteDependencyFile(DependencyFile* dependencies, const char* image_path,
                         const char* header_path) {
  if (dependencies->path == nullptr) return;
  const char* end = dependencies->names + dependencies->length;
  // A file that can't be read back right would break the build, or make it
  // pack on every run, or stop it noticing a member: better none at all. An
  // output that Make could take for a special target would turn the rule
  // into one.
  const char* manifest_path = dependencies->manifest;
  const char* outputs[] = {image_path, header_path, manifest_path};
  for (const char* output : outputs) {
    if (output == nullptr) continue;
    free(CheckedForm(dependencies, output));
    if (LooksLikeSpecialTarget(output)) {
      ConsoleFailPath(Localized(kDependencyNameUnwritable), output);
    }
  }
  for (const char* name = dependencies->names; name < end; name = NextName(name)) {
    free(CheckedForm(dependencies, name));
  }
  // The run's own inputs and outputs are never written over, nor is a file
  // that can't be told apart from them. An output may have come to be since
  // the run began, under this name or another.
  NameCode code = dependencies->code;
  FileIdentity target = IdentifyPath(dependencies->path, code);
  if (target.uncertain || dependencies->names_run_input) DependencyFileFails(dependencies);
  if (target.known) {
    FileIdentity image = IdentifyPath(image_path, code);
    FileIdentity header = IdentifyPath(header_path, code);
    FileIdentity manifest = manifest_path != nullptr ? IdentifyPath(manifest_path, code)
                                                     : FileIdentity{false, false, 0, 0};
    if (IsSameFile(target, image) || IsSameFile(target, header) || IsSameFile(target, manifest) ||
        image.uncertain || header.uncertain || manifest.uncertain) {
      DependencyFileFails(dependencies);
    }
  }

  // Binary: the same bytes on every system; Make and Ninja take LF lines.
  if (!OpenOutputFile(&dependencies->file, dependencies->path, code, false, dependencies->staged)) {
    DependencyFileFails(dependencies);
  }
  FILE* out = dependencies->file.stream;
  // The rule: every output depends on every file the run read.
  WriteForm(dependencies, out, image_path);
  putc(' ', out);
  WriteForm(dependencies, out, header_path);
  if (manifest_path != nullptr) {
    putc(' ', out);
    WriteForm(dependencies, out, manifest_path);
  }
  putc(':', out);
  for (const char* name = dependencies->names; name < end; name = NextName(name)) {
    fputs(" \\\n  ", out);
    WriteForm(dependencies, out, name);
  }
  putc('\n', out);
  // Each file read also stands as a target of its own with no rule, so that
  // one deleted since makes the build run the packer again, which then says
  // what is missing, rather than stop for want of a rule to make it. Not a
  // name Make would take for a special target (.IGNORE would let a failed
  // pack pass): a build that lost one stops, for want of a rule, instead.
  for (const char* name = dependencies->names; name < end; name = NextName(name)) {
    if (LooksLikeSpecialTarget(name)) continue;
    putc('\n', out);
    WriteForm(dependencies, out, name);
    fputs(":\n", out);
  }

  free(dependencies->names);
  dependencies->names = nullptr;
  dependencies->length = 0;
  dependencies->capacity = 0;
  CloseWrittenFile(out, kDependencyFileNotWritten, dependencies->path);
}

void RemoveEarlierDependencyFile(DependencyFile* dependencies) {
  if (dependencies->path == nullptr) return;
  if (!RemoveEarlierOutput(&dependencies->file)) DependencyFileFails(dependencies);
}

void PutDependencyFileInPlace(DependencyFile* dependencies, const char* image_path,
                              const char* header_path) {
  if (dependencies->path == nullptr) return;
  NameCode code = dependencies->code;
  // A staged output new to this run has a name only now: one named again
  // as this file shows here, and the earlier check could not see it.
  if (dependencies->file.staged) {
    FileIdentity target = IdentifyPath(dependencies->path, code);
    const char* manifest_path = dependencies->manifest;
    if (target.uncertain || IsSameFile(target, IdentifyPath(image_path, code)) ||
        IsSameFile(target, IdentifyPath(header_path, code)) ||
        (manifest_path != nullptr && IsSameFile(target, IdentifyPath(manifest_path, code)))) {
      DependencyFileFails(dependencies);
    }
  }
  if (!PutOutputFileInPlace(&dependencies->file)) DependencyFileFails(dependencies);
}
