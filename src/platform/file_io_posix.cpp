#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/file_io.h"

void ReportWriteSignalsAsErrors() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

namespace {

FileIdentity IdentifyStatus(const struct stat& status) {
  FileIdentity identity = {S_ISREG(status.st_mode), false, static_cast<uint64_t>(status.st_dev),
                           static_cast<uint64_t>(status.st_ino)};
  return identity;
}

// The tool has one thread: the stream's lock would only cost time.
void WriteUnlocked(const char* bytes, size_t length, FILE* stream) {
#if defined(__GLIBC__)
  fwrite_unlocked(bytes, 1, length, stream);
#else
  fwrite(bytes, 1, length, stream);
#endif
}

bool IsCharacterDevice(FILE* stream) {
  struct stat status;
  return fstat(fileno(stream), &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace

FILE* OpenTextForReading(const char* path, NameCode) {
  FILE* text = fopen(path, "rb");
  if (text == nullptr) return nullptr;
  struct stat status;
  if (fstat(fileno(text), &status) != 0 || S_ISDIR(status.st_mode)) {
    fclose(text);
    return nullptr;
  }
  return text;
}

int ReadTextByteAfter(FILE* text, int c) {
  if (c == '\r') {
    int next = getc_unlocked(text);
    if (next == '\n') return '\n';
    if (next != EOF) ungetc(next, text);
    return '\r';
  }
  // Pushing the Ctrl-Z back makes every later read meet it again, so the
  // end stays an end without any state of our own. Ctrl-Z is rare, so the
  // device test costs nothing on ordinary lists.
  if (!IsCharacterDevice(text)) {
    ungetc(c, text);
    return EOF;
  }
  return c;
}

FILE* OpenTextForWriting(const char* path, NameCode) { return fopen(path, "wb"); }

FILE* OpenBinaryForWriting(const char* path, NameCode) {
  FILE* file = fopen(path, "wb");
#if defined(__linux__)
  // ext4 takes a file cut to length 0 for one about to be replaced, and at
  // its close forces out everything written since: with an image of holes,
  // a piece of disk per member, several times the copy's own time. The mark
  // belongs to the open that cut the file, so the stream goes on through a
  // second open of the same file and lets the first one go at once, while
  // nothing is written yet. Only a regular file is opened twice; should the
  // path name another file by then, the first open stays and only costs
  // that time. O_NONBLOCK keeps that second open from waiting on a FIFO put
  // there meanwhile, and means nothing to a regular file.
  if (file == nullptr) return nullptr;
  int fd = fileno(file);
  struct stat first;
  if (fstat(fd, &first) != 0 || !S_ISREG(first.st_mode)) return file;
  int again = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (again < 0) return file;
  struct stat second;
  if (fstat(again, &second) == 0 && S_ISREG(second.st_mode) && first.st_dev == second.st_dev &&
      first.st_ino == second.st_ino) {
    // What a FUSE file system is told of the writes should be what fopen
    // asked for.
    int flags = fcntl(again, F_GETFL);
    if (flags >= 0 && fcntl(again, F_SETFL, flags & ~O_NONBLOCK) == 0) dup2(again, fd);
  }
  close(again);
#endif
  return file;
}

void WriteText(FILE* text, const char* bytes, size_t length) {
  // The text goes out with every line feed as CR LF, gathered here first, so
  // that a header block of several lines costs the stream one write and not
  // two a line. A line longer than the buffer goes straight to the stream.
  char converted[4096];
  size_t used = 0;
  const char* end = bytes + length;
  while (bytes < end) {
    const char* line_feed = static_cast<const char*>(memchr(bytes, '\n', end - bytes));
    const char* stop = line_feed != nullptr ? line_feed : end;
    size_t run = static_cast<size_t>(stop - bytes);
    if (used + run + 2 > sizeof converted) {
      WriteUnlocked(converted, used, text);
      used = 0;
      if (run + 2 > sizeof converted) {
        WriteUnlocked(bytes, run, text);
        bytes = stop;
        run = 0;
      }
    }
    memcpy(converted + used, bytes, run);
    used += run;
    if (line_feed == nullptr) break;
    converted[used++] = '\r';
    converted[used++] = '\n';
    bytes = line_feed + 1;
  }
  WriteUnlocked(converted, used, text);
}

size_t ReadMemberBytes(const MemberFile& member, char* buffer, size_t length) {
  // Straight from the file, whose position the kernel's copy moves too.
  int fd = member.descriptor;
  size_t done = 0;
  while (done < length) {
    // At most 1 GiB a call: what every kernel reads whole.
    size_t asked = length - done < (1u << 30) ? length - done : (1u << 30);
    ssize_t got = read(fd, buffer + done, asked);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < asked) break;
  }
  return done;
}

size_t ReadMemberBytesAt(const MemberFile& member, char* buffer, size_t length, int64_t offset) {
  size_t done = 0;
  while (done < length) {
    size_t asked = length - done < (1u << 30) ? length - done : (1u << 30);
    ssize_t got = pread(member.descriptor, buffer + done, asked,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool MemberFileOverStream(FILE* stream, MemberFile* copy) {
  copy->descriptor = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
  return copy->descriptor >= 0;
}

bool DuplicateMemberFile(const MemberFile& member, MemberFile* copy) {
  copy->descriptor = fcntl(member.descriptor, F_DUPFD_CLOEXEC, 0);
  return copy->descriptor >= 0;
}

bool MoveStreamTo(FILE* stream, uint64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t CopyInsideKernel(const MemberFile& member, FILE* image, int64_t length) {
#if defined(__linux__)
  int from = member.descriptor;
  int to = fileno(image);
  off_t from_start = lseek(from, 0, SEEK_CUR);
  off_t to_start = lseek(to, 0, SEEK_CUR);
  if (from_start < 0 || to_start < 0) return 0;
  int64_t done = 0;
  while (done < length) {
    // A piece of at most 1 GiB: what 32-bit lengths and every kernel take.
    int64_t left = length - done;
    size_t piece = static_cast<size_t>(left < (1 << 30) ? left : (1 << 30));
    ssize_t copied = copy_file_range(from, nullptr, to, nullptr, piece, 0);
    if (copied > 0) {
      done += copied;
      continue;
    }
    if (copied < 0 && errno == EINTR) continue;
    // Not supported for this pair (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP, a pipe
    // or a device), a failure whose side EIO doesn't tell, or a member that
    // ended early: put both back for the stream copy.
    if (done == 0) return 0;
    if (lseek(from, from_start, SEEK_SET) != from_start ||
        lseek(to, to_start, SEEK_SET) != to_start) {
      return done;
    }
    return 0;
  }
  return done;
#else
  (void)member;
  (void)image;
  (void)length;
  return 0;
#endif
}

uint32_t HoleBlockBytes(FILE* image) {
  int fd = fileno(image);
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  // A block size that is no power of two in a sane range is no block the
  // padding could be lined up with.
  long block = static_cast<long>(status.st_blksize);
  if (block < 512 || block > (1L << 24) || (block & (block - 1)) != 0) return 0;
#if defined(__linux__)
  // These write zeros into every gap themselves (a FAT file is a chain of
  // clusters with no way to leave one out): seeking would only hide the
  // same work in the kernel.
  const long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kHfsPlus = 0x482b;
  struct statfs file_system;
  if (fstatfs(fd, &file_system) != 0) return 0;
  long type = static_cast<long>(file_system.f_type);
  if (type == kMsdos || type == kExfat || type == kHfsPlus) return 0;
#endif
  return static_cast<uint32_t>(block);
}

bool MoveImagePosition(FILE* image, int64_t distance) {
  // Only the position moves: the next write makes the file long enough, and
  // fails as the zeros' own write would past the file size limit or on a
  // full disk. Making the file longer here instead costs a change of its
  // recorded length per member, which on a journalling file system is a
  // good part of the run's time.
  return lseek(fileno(image), static_cast<off_t>(distance), SEEK_CUR) >= 0;
}

namespace {

// Far past any image: members of less than 2 GiB, each padded to less than
// 4 GiB, reach it only after 2^30 of them.
const off_t kFenceOffset = static_cast<off_t>(1) << 62;

#if defined(__linux__)
bool RunFallocate(int fd, int mode, off_t offset, off_t length) {
  int result;
  do {
    result = fallocate(fd, mode, offset, length);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}
#endif

}  // namespace

bool FenceImageEnd(FILE* image) {
#if defined(__linux__)
  const long kXfs = 0x58465342;
  int fd = fileno(image);
  struct statfs file_system;
  struct stat status;
  if (fstatfs(fd, &file_system) != 0 || static_cast<long>(file_system.f_type) != kXfs ||
      fstat(fd, &status) != 0) {
    return false;
  }
  return RunFallocate(fd, FALLOC_FL_KEEP_SIZE, kFenceOffset, status.st_blksize);
#else
  (void)image;
  return false;
#endif
}

bool ExtendImageTo(FILE* image, uint64_t length) {
  if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  int result;
  do {
    result = ftruncate(fileno(image), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void RemoveImageFence(FILE* image, uint64_t length) {
#if defined(__linux__)
  int fd = fileno(image);
  struct stat status;
  if (length > static_cast<uint64_t>(kFenceOffset) || fstat(fd, &status) != 0) return;
  // A block that stays costs room, not bytes: no failure of the run.
  RunFallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kFenceOffset, status.st_blksize);
#else
  (void)image;
  (void)length;
#endif
}

bool WriteImageBytes(FILE* image, const char* bytes, size_t length) {
  int fd = fileno(image);
  while (length > 0) {
    // At most 1 GiB a call, as for the reads.
    size_t piece = length < (1u << 30) ? length : (1u << 30);
    ssize_t written = write(fd, bytes, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

FileIdentity IdentifyStream(FILE* stream) {
  struct stat status;
  if (fstat(fileno(stream), &status) != 0) return FileIdentity{false, false, 0, 0};
  return IdentifyStatus(status);
}

FileIdentity IdentifyPath(const char* path, NameCode) {
  struct stat status;
  // Never uncertain: stat resolves the path as the open after it does, so a
  // path it can't look at (no search right, a loop of links, too long) is one
  // that no output can be opened under either, and nothing is cut.
  if (stat(path, &status) != 0) return FileIdentity{false, false, 0, 0};
  return IdentifyStatus(status);
}

namespace {

// Creates `name` in the folder `folder` (AT_FDCWD: the working one) as
// CreateNewFile does, unbuffered.
FILE* CreateNewFileAt(int folder, const char* name, bool* existed) {
  int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  *existed = fd < 0 && errno == EEXIST;
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace

FILE* CreateNewFile(const char* path, NameCode, bool* existed) {
  // O_EXCL also refuses a symbolic link, even one that leads nowhere.
  return CreateNewFileAt(AT_FDCWD, path, existed);
}

namespace {

// Walks `parts` (divided by slashes, each cut off in place in turn) from
// the open folder `*folder`, making and opening each folder but the last
// part, which it creates as a new file; `*folder` is left the last folder
// opened, for the caller to close.
FILE* CreateInFolders(int* folder, char* parts, bool* existed, size_t* failed) {
  char* part = parts;
  for (char* mark = strchr(part, '/'); mark != nullptr; mark = strchr(part, '/')) {
    *mark = '\0';
    *failed = static_cast<size_t>(mark - parts);
    if (mkdirat(*folder, part, 0777) != 0 && errno != EEXIST) return nullptr;
    // O_NOFOLLOW: a link is what is there, wherever it leads.
    int next = openat(*folder, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      *existed = errno == ELOOP || errno == ENOTDIR;
      return nullptr;
    }
    close(*folder);
    *folder = next;
    part = mark + 1;
  }
  *failed = strlen(parts);
  return CreateNewFileAt(*folder, part, existed);
}

}  // namespace

FILE* CreateNewFileInside(const char* folder, const char* inner, NameCode, bool* existed,
                          size_t* failed) {
  *existed = false;
  *failed = strlen(inner);
  // The folder named is the user's: a link there is followed.
  int opened = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return nullptr;
  char* parts = strdup(inner);
  FILE* file = parts != nullptr ? CreateInFolders(&opened, parts, existed, failed) : nullptr;
  free(parts);
  close(opened);
  return file;
}

namespace {

// A regular file opened for reading, with what the open learnt of it; -1
// for anything else. O_NONBLOCK keeps a FIFO from waiting for a writer; the
// file is turned away right after, from what this one open tells, so nothing
// is asked of the file system twice. On a regular file the flag changes
// nothing.
int OpenRegularDescriptor(const char* path, struct stat* status) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool OpenMemberFile(MemberFile* member, const char* path, NameCode, FileIdentity* identity,
                    int64_t* size) {
  struct stat status;
  member->descriptor = OpenRegularDescriptor(path, &status);
  if (member->descriptor < 0) return false;
  *identity = IdentifyStatus(status);
  *size = static_cast<int64_t>(status.st_size);
  return true;
}

size_t MemberFilesToHold(size_t wanted) {
  // Room for the run's own files (the list, the outputs, their second
  // descriptors, the console's) and whatever the caller left open; a
  // descriptor past the room is no fault, only a member looked at by name.
  const rlim_t kMargin = 64;
  // Each open file costs the kernel memory of its own, which no bound of
  // the run's covers: at most this many.
  const size_t kMostHeld = 65536;
  if (wanted > kMostHeld) wanted = kMostHeld;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  rlim_t asked = static_cast<rlim_t>(wanted) + kMargin;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < asked) {
    rlim_t raised =
        limit.rlim_max == RLIM_INFINITY || limit.rlim_max > asked ? asked : limit.rlim_max;
    struct rlimit wider = {raised, limit.rlim_max};
    if (raised > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &wider) == 0) limit.rlim_cur = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= asked) return wanted;
  return limit.rlim_cur > kMargin ? static_cast<size_t>(limit.rlim_cur - kMargin) : 0;
}

void CloseMemberFile(MemberFile* member) {
  close(member->descriptor);
  member->descriptor = -1;
}

FILE* OpenRegularFileForReading(const char* path, NameCode, FileIdentity* identity, int64_t* size) {
  struct stat status;
  int fd = OpenRegularDescriptor(path, &status);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  *identity = IdentifyStatus(status);
  if (size != nullptr) *size = static_cast<int64_t>(status.st_size);
  return file;
}
