#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/output_file.h"
#include "platform/unplaced_files.h"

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

const char kStagedPrefix[] = ".brelvantor-";
const char kStagedSuffix[] = ".tmp";
const size_t kRandomDigits = 8;

// The last name of a path: after its last slash.
const char* LastName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// 32 bits no other run will guess: from the kernel where it has them, else
// from the process and the time, which only makes a clash with another
// run's name less likely (a clash is told by O_EXCL all the same).
unsigned long RandomPart(int attempt) {
  uint32_t random = 0;
#if defined(__linux__)
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) == sizeof random) return random;
#endif
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  random = static_cast<uint32_t>(getpid()) * 2654435761U ^ static_cast<uint32_t>(now.tv_nsec) ^
           static_cast<uint32_t>(now.tv_sec) ^ static_cast<uint32_t>(attempt) * 40503U;
  return random;
}

// How much of an output's name its staged files' names hold: all of it, but
// where the whole name would be longer than a file system takes (255 bytes
// on all of Linux's).
size_t StagedPartOf(const char* output_name) {
  const size_t kLongest =
      255 - (sizeof kStagedPrefix - 1) - 1 - kRandomDigits - (sizeof kStagedSuffix - 1);
  size_t length = strlen(output_name);
  return length < kLongest ? length : kLongest;
}

// Whether `name`, a last name, is one this tool gives the staged files of
// the output named `output_name`.
bool IsStagedNameOf(const char* name, const char* output_name) {
  size_t prefix = sizeof kStagedPrefix - 1;
  size_t output = StagedPartOf(output_name);
  size_t suffix = sizeof kStagedSuffix - 1;
  size_t length = strlen(name);
  if (length != prefix + output + 1 + kRandomDigits + suffix) return false;
  if (memcmp(name, kStagedPrefix, prefix) != 0) return false;
  if (memcmp(name + prefix, output_name, output) != 0) return false;
  const char* digits = name + prefix + output;
  if (digits[0] != '.') return false;
  for (size_t i = 1; i <= kRandomDigits; ++i) {
    if (strchr("0123456789abcdef", digits[i]) == nullptr || digits[i] == '\0') return false;
  }
  return strcmp(digits + 1 + kRandomDigits, kStagedSuffix) == 0;
}

// Where the symbolic link `path`, which leads nowhere, would lead: its
// target, from the link's own folder where it is relative. Null where that
// target is itself a link (which the open would follow on), or can't be
// read: such an output is written through in place, as fopen would.
char* LinkTarget(const char* path) {
  char target[PATH_MAX];
  ssize_t length = readlink(path, target, sizeof target - 1);
  if (length <= 0) return nullptr;
  target[length] = '\0';
  char* joined = nullptr;
  if (target[0] == '/' || strchr(path, '/') == nullptr) {
    joined = Suffixed(target, "");
  } else {
    char* folder = FolderOf(path);
    if (folder == nullptr) return nullptr;
    size_t folder_length = strlen(folder);
    joined = static_cast<char*>(malloc(folder_length + 1 + static_cast<size_t>(length) + 1));
    if (joined != nullptr) {
      memcpy(joined, folder, folder_length);
      joined[folder_length] = '/';
      memcpy(joined + folder_length + 1, target, static_cast<size_t>(length) + 1);
    }
    free(folder);
  }
  struct stat status;
  if (joined != nullptr && lstat(joined, &status) == 0) {
    free(joined);
    return nullptr;
  }
  return joined;
}

// A name beside `final_path` that nothing has yet, for a staged file. Tries
// `make` with a few names until one is free; returns the name made, or null.
template <typename Make>
char* FreeNameBeside(const char* final_path, Make make) {
  char* folder = FolderOf(final_path);
  if (folder == nullptr) return nullptr;
  const char* output_name = LastName(final_path);
  size_t bytes = strlen(folder) + 1 + sizeof kStagedPrefix + strlen(output_name) + 1 +
                 kRandomDigits + sizeof kStagedSuffix;
  char* name = static_cast<char*>(malloc(bytes));
  for (int attempt = 0; name != nullptr && attempt < 100; ++attempt) {
    snprintf(name, bytes, "%s/%s%.*s.%08lx%s", folder, kStagedPrefix,
             static_cast<int>(StagedPartOf(output_name)), output_name,
             RandomPart(attempt) & 0xFFFFFFFFUL, kStagedSuffix);
    if (make(name)) {
      free(folder);
      return name;
    }
    if (errno != EEXIST) break;
  }
  free(folder);
  free(name);
  return nullptr;
}

// The names of the staged files that have one and have not taken their
// output's yet, removed at exit and on a signal that ends the run, so that
// only a kill no process can catch leaves one (which the next run of the
// same outputs removes).
UnplacedFiles unplaced;

void RemoveUnplaced() {
  for (sig_atomic_t i = 0; i < unplaced.count; ++i) {
    const void* path = unplaced.files[i];
    if (path != nullptr) unlink(static_cast<const char*>(path));
  }
}

void RemoveUnplacedAndStop(int signal_number) {
  RemoveUnplaced();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Notes `path`, a staged file's name, for removal should the run end before
// it is placed. The first note sets up the removal at exit and on the
// signals that end a run.
void NoteStagedName(const char* path) {
  if (unplaced.count == 0) {
    atexit(RemoveUnplaced);
    const int kEnding[] = {SIGHUP, SIGINT, SIGTERM};
    for (int signal_number : kEnding) {
      struct sigaction action = {};
      sigaction(signal_number, nullptr, &action);
      // A signal the caller had ignored stays ignored.
      if (action.sa_handler == SIG_IGN) continue;
      action.sa_handler = RemoveUnplacedAndStop;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;
      sigaction(signal_number, &action, nullptr);
    }
  }
  NoteUnplaced(&unplaced, path);
}

// Removes the staged files of the output at `final_path` that runs killed
// before their placement left: only regular files of the user's own, and
// none that a live run holds (each holds a lock on its staged file). A
// folder that can't be read leaves them, as a failure here costs only room.
void RemoveLeftStagedFiles(const char* final_path) {
  char* folder = FolderOf(final_path);
  if (folder == nullptr) return;
  const char* output_name = LastName(final_path);
  int folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  free(folder);
  if (folder_fd < 0) return;
  DIR* entries = fdopendir(folder_fd);
  if (entries == nullptr) {
    close(folder_fd);
    return;
  }
  while (struct dirent* entry = readdir(entries)) {
    if (!IsStagedNameOf(entry->d_name, output_name)) continue;
    // Open for writing, as a staged file is: an exclusive lock on NFS needs
    // it, and it never cuts or changes the file.
    int fd =
        openat(folder_fd, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file just looked at: a name taken again meanwhile is left.
      struct stat named;
      if (fstatat(folder_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
        unlinkat(folder_fd, entry->d_name, 0);
      }
    }
    close(fd);
  }
  closedir(entries);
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

  // A symbolic link stays a link: its target is what gets replaced, and
  // one that leads nowhere yet has its target made.
  struct stat link_status;
  bool is_link = lstat(path, &link_status) == 0 && S_ISLNK(link_status.st_mode);
  char* final_path = is_link ? realpath(path, nullptr) : Suffixed(path, "");
  if (final_path == nullptr && is_link && errno == ENOENT) final_path = LinkTarget(path);
  if (final_path == nullptr) return OpenInPlace(output, path, code);
  struct stat status;
  bool exists = stat(final_path, &status) == 0;
  if ((exists && !S_ISREG(status.st_mode)) || (!exists && errno != ENOENT)) {
    free(final_path);
    return OpenInPlace(output, path, code);
  }
  // What a plain run could not open for writing is not replaced either: the
  // open's own test of the rights, without opening.
  if (exists && faccessat(AT_FDCWD, final_path, W_OK, AT_EACCESS) != 0) {
    free(final_path);
    return false;
  }
  RemoveLeftStagedFiles(final_path);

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
  if (staged_path != nullptr) NoteStagedName(staged_path);
  // The replacement keeps the permission bits of what it replaces; a new
  // output gets those of a new file under the umask, as fopen gives it.
  if (exists) fchmod(fd, status.st_mode & 07777);
  // Held until the file is placed: a later run takes a staged file of no
  // live run's for one a killed run left.
  flock(fd, LOCK_EX | LOCK_NB);
  int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* stream = kept < 0 ? nullptr : fdopen(fd, "wb");
  if (stream == nullptr) {
    close(fd);
    if (kept >= 0) close(kept);
    if (staged_path != nullptr) {
      unlink(staged_path);
      ForgetUnplaced(&unplaced, staged_path);
    }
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

FILE* OpenOutputFileForReading(const OutputFile* output, const char* path, NameCode code) {
  FileIdentity identity;
  FILE* file = nullptr;
  if (!output->staged) {
    file = OpenRegularFileForReading(path, code, &identity, nullptr);
  } else if (output->staged_path != nullptr) {
    file = OpenRegularFileForReading(static_cast<const char*>(output->staged_path), code, &identity,
                                     nullptr);
  } else {
    // A file with no name is opened again through its descriptor.
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", static_cast<int>(output->kept));
    file = OpenRegularFileForReading(proc_path, code, &identity, nullptr);
  }
  // A name may have come to lead elsewhere since the output was opened: what
  // is read back must be the file written, or nothing.
  if (file != nullptr && !IsSameFile(identity, IdentifyStream(output->stream))) {
    fclose(file);
    file = nullptr;
  }
  return file;
}

bool RemoveEarlierOutput(OutputFile* output) {
  if (!output->staged) return true;
  return unlink(static_cast<const char*>(output->final_path)) == 0 || errno == ENOENT;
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
    if (named != nullptr) NoteStagedName(named);
  }
  bool placed = named != nullptr && rename(named, final_path) == 0;
  if (!placed && named != nullptr) unlink(named);
  ForgetUnplaced(&unplaced, named);
  close(kept);
  free(named);
  free(output->final_path);
  output->staged = false;
  output->kept = -1;
  output->final_path = nullptr;
  output->staged_path = nullptr;
  return placed;
}
