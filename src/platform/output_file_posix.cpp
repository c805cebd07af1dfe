#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/output_file.h"

namespace {

// A copy of `path` with `suffix` after it, or null.
char* Suffixed(const char* path, const char* suffix) {
  size_t length = strlen(path);
  size_t suffix_length = strlen(suffix);
  char* joined = static_cast<char*>(malloc(length + suffix_length + 1));
  if (joined == nullptr) return nullptr;
  memcpy(joined, path, length);
  memcpy(joined + length, suffix, suffix_length + 1);
  return joined;
}

// The folder a path lies in, as a path of its own ("." for a bare name).
char* FolderOf(const char* path) {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) return Suffixed(".", "");
  size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  char* folder = static_cast<char*>(malloc(length + 1));
  if (folder == nullptr) return nullptr;
  memcpy(folder, path, length);
  folder[length] = '\0';
  return folder;
}

// A name beside `final_path` that nothing has yet, for the moment between a
// staged file getting a name and that name replacing the output. Tries
// `make` with a few names until one is free; returns the name made, or null.
template <typename Make>
char* FreeNameBeside(const char* final_path, Make make) {
  unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                       static_cast<unsigned long>(time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    snprintf(suffix, sizeof suffix, ".%08lx.tmp", (seed + attempt * 40503UL) & 0xFFFFFFFFUL);
    char* name = Suffixed(final_path, suffix);
    if (name == nullptr) return nullptr;
    if (make(name)) return name;
    free(name);
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool OpenInPlace(OutputFile* output, const char* path, NameCode code) {
  output->staged = false;
  output->stream = OpenBinaryForWriting(path, code);
  if (output->stream == nullptr) return false;
  output->identity = IdentifyStream(output->stream);
  return true;
}

}  // namespace

bool OpenOutputFile(OutputFile* output, const char* path, NameCode code, bool, bool staged) {
  // The C library's streams are binary here; text mode is the header
  // writer's own line-end rule.
  *output = OutputFile{nullptr, {false, false, 0, 0}, false, -1, nullptr, nullptr};
  if (!staged) return OpenInPlace(output, path, code);

  // A symbolic link stays a link: its target is what gets replaced. One
  // that leads nowhere is written through in place, as fopen would.
  struct stat link_status;
  bool is_link = lstat(path, &link_status) == 0 && S_ISLNK(link_status.st_mode);
  char* final_path = is_link ? realpath(path, nullptr) : Suffixed(path, "");
  if (final_path == nullptr) return OpenInPlace(output, path, code);
  struct stat status;
  bool exists = stat(final_path, &status) == 0;
  if ((exists && !S_ISREG(status.st_mode)) || (!exists && errno != ENOENT)) {
    free(final_path);
    return OpenInPlace(output, path, code);
  }

  char* folder = FolderOf(final_path);
  if (folder == nullptr) {
    free(final_path);
    return false;
  }
  // A file with no name at all, which the kernel removes by itself should
  // the run end before it is put in place.
  int fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  free(folder);
  char* staged_path = nullptr;
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // File systems without such files get a named one beside the output.
    staged_path = FreeNameBeside(final_path, [&fd](const char* name) {
      fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      return fd >= 0;
    });
  }
  if (fd < 0) {
    free(final_path);
    free(staged_path);
    return false;
  }
  // The replacement keeps the permission bits of what it replaces; a new
  // output gets those of a new file under the umask, as fopen gives it.
  if (exists) fchmod(fd, status.st_mode & 07777);
  int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* stream = kept < 0 ? nullptr : fdopen(fd, "wb");
  if (stream == nullptr) {
    close(fd);
    if (kept >= 0) close(kept);
    if (staged_path != nullptr) unlink(staged_path);
    free(final_path);
    free(staged_path);
    return false;
  }
  output->stream = stream;
  output->identity = exists ? IdentifyPath(final_path, code) : IdentifyStream(stream);
  output->staged = true;
  output->kept = kept;
  output->final_path = final_path;
  output->staged_path = staged_path;
  return true;
}

bool PutOutputFileInPlace(OutputFile* output) {
  if (!output->staged) return true;
  int kept = static_cast<int>(output->kept);
  char* named = static_cast<char*>(output->staged_path);
  const char* final_path = static_cast<const char*>(output->final_path);
  if (named == nullptr) {
    // The nameless file gets a name of its own first: rename() takes names.
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", kept);
    named = FreeNameBeside(final_path, [&](const char* name) {
      if (linkat(AT_FDCWD, proc_path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
      // Without /proc, the descriptor itself (which asks for privilege).
      return errno != EEXIST && linkat(kept, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0;
    });
  }
  bool placed = named != nullptr && rename(named, final_path) == 0;
  if (!placed && named != nullptr) unlink(named);
  close(kept);
  free(named);
  free(output->final_path);
  output->staged = false;
  output->kept = -1;
  output->final_path = nullptr;
  output->staged_path = nullptr;
  return placed;
}
