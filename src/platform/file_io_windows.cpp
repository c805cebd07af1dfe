#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/file_io.h"

// Windows has no such signals: those writes already fail.
void ReportWriteSignalsAsErrors() {}

// The C runtime's text mode already turns CR LF into LF, stops at Ctrl-Z on
// files and pipes, and writes LF as CR LF; the tool only has to ask for it.

FILE* OpenTextForReading(const char* path) { return fopen(path, "r"); }

FILE* OpenTextForWriting(const char* path) { return fopen(path, "w"); }

void WriteText(FILE* text, const char* bytes, size_t length) { fwrite(bytes, 1, length, text); }

size_t ReadMemberBytes(FILE* member, char* buffer, size_t length) {
  return fread(buffer, 1, length, member);
}

// The stream copy does every member.
int64_t CopyInsideKernel(FILE*, FILE*, int64_t) { return 0; }

// Holes would need the file marked sparse first; the image gets its zeros
// written.
uint32_t HoleBlockBytes(FILE*) { return 0; }

bool SkipImageBytes(FILE*, uint64_t) { return false; }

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
  // A device name (NUL, CON, AUX.txt, in any folder) opens the device
  // rather than creating a file: what is written would vanish. The name is
  // the device's, so it counts as taken.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
    _close(fd);
    *existed = true;
    return nullptr;
  }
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

FILE* OpenRegularFileForReading(const char* path, FileIdentity* identity) {
  // As for a member: nothing on Windows blocks the open, and a device that
  // opens is turned away by what it is.
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return nullptr;
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    fclose(file);
    return nullptr;
  }
  *identity = IdentifyStream(file);
  return file;
}
