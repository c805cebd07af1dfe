#include "platform/file_io.h"

#include <cstring>

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

#ifdef _WIN32

// The C runtime's text mode already turns CR LF into LF, stops at Ctrl-Z on
// files and pipes, and writes LF as CR LF; the tool only has to ask for it.

FILE* OpenTextForReading(const char* path) { return fopen(path, "r"); }

FILE* OpenTextForWriting(const char* path) { return fopen(path, "w"); }

void WriteText(FILE* text, const char* bytes, size_t length) { fwrite(bytes, 1, length, text); }

namespace {

FileIdentity IdentifyHandle(HANDLE handle) {
  FileIdentity identity = {false, 0, 0};
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
    return identity;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return identity;
  if (GetFileType(handle) != FILE_TYPE_DISK) return identity;
  identity.known = true;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return identity;
}

}  // namespace

FileIdentity IdentifyStream(FILE* stream) {
  return IdentifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

FileIdentity IdentifyPath(const char* path) {
  // Access 0 asks for no rights: it only looks, and works on files that
  // others hold open.
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FileIdentity identity = IdentifyHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return identity;
}

FILE* CreateNewFile(const char* path, bool* existed) {
  // fopen's "x" mode is missing from older runtimes; _O_EXCL is not.
  int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  *existed = fd < 0 && errno == EEXIST;
  if (fd < 0) return nullptr;
  FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    _close(fd);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

FILE* OpenMemberStream(const char* path, FileIdentity* identity, int64_t* size) {
  // Windows has no FIFO that blocks an open, and folders don't open at all;
  // devices such as NUL do open and are turned away here.
  FILE* member = fopen(path, "rb");
  if (member == nullptr) return nullptr;
  struct _stat64 status;
  if (_fstat64(_fileno(member), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    fclose(member);
    return nullptr;
  }
  setvbuf(member, nullptr, _IONBF, 0);
  *identity = IdentifyStream(member);
  // _fstat64 has the 64-bit length; 32-bit ftell can report a 5 GiB file
  // as 1 GiB without any error.
  *size = status.st_size;
  return member;
}

#else

namespace {

FileIdentity IdentifyStatus(const struct stat& status) {
  FileIdentity identity = {S_ISREG(status.st_mode), static_cast<uint64_t>(status.st_dev),
                           static_cast<uint64_t>(status.st_ino)};
  return identity;
}

bool IsCharacterDevice(FILE* stream) {
  struct stat status;
  return fstat(fileno(stream), &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace

FILE* OpenTextForReading(const char* path) {
  FILE* text = fopen(path, "rb");
  if (text == nullptr) return nullptr;
  struct stat status;
  if (fstat(fileno(text), &status) != 0 || S_ISDIR(status.st_mode)) {
    fclose(text);
    return nullptr;
  }
  return text;
}

// Called for a CR or a Ctrl-Z, the two bytes the text rules look at.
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

FILE* OpenTextForWriting(const char* path) { return fopen(path, "wb"); }

void WriteText(FILE* text, const char* bytes, size_t length) {
  // Converted in a buffer of our own, so that a piece of many lines costs
  // few calls of the stream.
  char converted[8192];
  size_t used = 0;
  size_t i = 0;
  while (i < length) {
    if (used + 2 >= sizeof converted) {
      fwrite(converted, 1, used, text);
      used = 0;
    }
    const void* line_feed = memchr(bytes + i, '\n', length - i);
    size_t run = line_feed ? static_cast<const char*>(line_feed) - (bytes + i) : length - i;
    size_t room = sizeof converted - used - 2;  // a CR LF always fits after it
    if (run > room) run = room;
    memcpy(converted + used, bytes + i, run);
    used += run;
    i += run;
    if (i < length && bytes[i] == '\n') {
      converted[used++] = '\r';
      converted[used++] = '\n';
      ++i;
    }
  }
  fwrite(converted, 1, used, text);
}

FileIdentity IdentifyStream(FILE* stream) {
  struct stat status;
  if (fstat(fileno(stream), &status) != 0) return FileIdentity{false, 0, 0};
  return IdentifyStatus(status);
}

FileIdentity IdentifyPath(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return FileIdentity{false, 0, 0};
  return IdentifyStatus(status);
}

FILE* CreateNewFile(const char* path, bool* existed) {
  // O_EXCL also refuses a symbolic link, even one that leads nowhere.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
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

FILE* OpenMemberStream(const char* path, FileIdentity* identity, int64_t* size) {
  // O_NONBLOCK keeps a FIFO from waiting for a writer; the member is turned
  // away right after, from what this one open tells, so nothing is asked of
  // the file system twice. On a regular file the flag changes nothing.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* member = fdopen(fd, "rb");
  if (member == nullptr) {
    close(fd);
    return nullptr;
  }
  setvbuf(member, nullptr, _IONBF, 0);
  *identity = IdentifyStatus(status);
  *size = static_cast<int64_t>(status.st_size);
  return member;
}

#endif
