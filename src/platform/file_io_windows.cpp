#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/wide_text_windows.h"

// Every path goes to the wide calls in its full \\?\ form (wide_text_windows.h),
// read from the names' code: the ANSI calls would read it in whatever code
// page the system has, and give up past 260 characters.

// Windows has no such signals: those writes already fail.
void ReportWriteSignalsAsErrors() {}

// Holes would need the file marked sparse first; the image gets its zeros
// written.
uint32_t HoleBlockBytes(FILE*) { return 0; }

bool MoveImagePosition(FILE*, int64_t) { return false; }

// No holes are made here (HoleBlockBytes), so none needs keeping.
bool FenceImageEnd(FILE*) { return false; }

void RemoveImageFence(FILE*, uint64_t) {}

bool ExtendImageTo(FILE*, uint64_t) { return false; }

// No holes are made here, so nothing calls for this; the stream does it.
bool WriteImageBytes(FILE* image, const char* bytes, size_t length) {
  return fwrite(bytes, 1, length, image) == length && fflush(image) == 0;
}

namespace {

// The C runtime's stream over `path` opened with `mode`; null for a name
// that is no text in its code, as for one that does not open.
FILE* OpenStream(const char* path, NameCode code, const wchar_t* mode) {
  wchar_t* system_path = SystemPath(path, code, false, nullptr);
  if (system_path == nullptr) return nullptr;
  FILE* stream = _wfopen(system_path, mode);
  free(system_path);
  return stream;
}

FileIdentity IdentifyHandle(HANDLE handle) {
  FileIdentity identity = {false, false, 0, 0};
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE) return identity;
  if (!GetFileInformationByHandle(handle, &info)) {
    // Open, so there is a file, but not one the tool can tell apart.
    identity.uncertain = GetFileType(handle) == FILE_TYPE_DISK;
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

// The C runtime's text mode already turns CR LF into LF, stops at Ctrl-Z on
// files and pipes, and writes LF as CR LF; the tool only has to ask for it.

FILE* OpenTextForReading(const char* path, NameCode code) { return OpenStream(path, code, L"r"); }

FILE* OpenTextForWriting(const char* path, NameCode code) { return OpenStream(path, code, L"w"); }

FILE* OpenBinaryForWriting(const char* path, NameCode code) {
  return OpenStream(path, code, L"wb");
}

void WriteText(FILE* text, const char* bytes, size_t length) { fwrite(bytes, 1, length, text); }

size_t ReadMemberBytes(const MemberFile& member, char* buffer, size_t length) {
  return fread(buffer, 1, length, member.stream);
}

size_t ReadMemberBytesAt(const MemberFile& member, char* buffer, size_t length, int64_t offset) {
  FILE* stream = member.stream;
  int64_t position = _ftelli64(stream);
  if (position < 0 || _fseeki64(stream, offset, SEEK_SET) != 0) return 0;
  size_t done = fread(buffer, 1, length, stream);
  if (_fseeki64(stream, position, SEEK_SET) != 0) return 0;
  return done;
}

bool MemberFileOverStream(FILE*, MemberFile*) { return false; }

bool DuplicateMemberFile(const MemberFile&, MemberFile*) { return false; }

bool MoveStreamTo(FILE* stream, uint64_t offset) {
  return _fseeki64(stream, static_cast<int64_t>(offset), SEEK_SET) == 0;
}

// The stream copy does every member.
int64_t CopyInsideKernel(const MemberFile&, FILE*, int64_t) { return 0; }

FileIdentity IdentifyStream(FILE* stream) {
  return IdentifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

FileIdentity IdentifyPath(const char* path, NameCode code) {
  FileIdentity identity = {false, false, 0, 0};
  // A name that is no text in its code opens nothing, so it is no file of
  // the run's either.
  wchar_t* system_path = SystemPath(path, code, false, nullptr);
  if (system_path == nullptr) return identity;
  // Access 0 asks for no rights: it only looks, and works on files that
  // others hold open.
  HANDLE handle =
      CreateFileW(system_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  free(system_path);
  if (handle == INVALID_HANDLE_VALUE) {
    // Only a name that leads nowhere is surely no file; any other failure
    // (no access, a name the system refuses) leaves open what it is.
    DWORD error = GetLastError();
    identity.uncertain = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                         error != ERROR_INVALID_NAME && error != ERROR_BAD_NETPATH;
    return identity;
  }
  identity = IdentifyHandle(handle);
  CloseHandle(handle);
  return identity;
}

FILE* CreateNewFile(const char* path, NameCode code, bool* existed) {
  *existed = false;
  // The last name exactly as given: "x." and "x " are made as such, not as
  // "x". A device name (NUL, CON, AUX.txt, in any folder) would open the
  // device rather than create a file, and what is written would vanish: the
  // name is the device's, so it counts as taken.
  bool device = false;
  wchar_t* system_path = SystemPath(path, code, true, &device);
  if (system_path == nullptr || device) {
    free(system_path);
    *existed = device;
    return nullptr;
  }
  // fopen's "x" mode is missing from older runtimes; _O_EXCL is not.
  int fd = _wopen(system_path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  free(system_path);
  *existed = fd < 0 && errno == EEXIST;
  if (fd < 0) return nullptr;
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

namespace {

// Makes the folder `path` where nothing is there yet, its last name exactly
// as given; true when it is then a folder of its own, made now or before.
bool MakeFolder(const char* path, NameCode code, bool* existed) {
  *existed = false;
  bool device = false;
  wchar_t* system_path = SystemPath(path, code, true, &device);
  if (system_path == nullptr || device) {
    free(system_path);
    *existed = device;
    return false;
  }
  bool made = CreateDirectoryW(system_path, nullptr) != 0;
  if (!made && GetLastError() == ERROR_ALREADY_EXISTS) {
    DWORD attributes = GetFileAttributesW(system_path);
    made = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    *existed = !made;
  }
  free(system_path);
  return made;
}

}  // namespace

FILE* CreateNewFileInside(const char* folder, const char* inner, NameCode code, bool* existed,
                          size_t* failed) {
  *existed = false;
  size_t inner_bytes = strlen(inner);
  *failed = inner_bytes;
  size_t folder_length = strlen(folder);
  char* path = static_cast<char*>(malloc(folder_length + 1 + PathBytesForName(inner_bytes)));
  if (path == nullptr) return nullptr;
  memcpy(path, folder, folder_length);
  size_t inner_at = folder_length;
  if (folder_length > 0 && folder[folder_length - 1] != '/') path[inner_at++] = '/';
  // The folder is a path; the inner part becomes one.
  if (!PathFormOfName(inner, code, path + inner_at)) {
    free(path);
    return nullptr;
  }
  FILE* file = nullptr;
  bool folders_made = true;
  // No byte of a character is a slash in either code, so the slashes of
  // the inner part's path stand where its own do.
  const char* inner_mark = inner;
  for (char* mark = strchr(path + inner_at, '/'); mark != nullptr && folders_made;
       mark = strchr(mark + 1, '/')) {
    inner_mark = strchr(inner_mark, '/');
    *mark = '\0';
    folders_made = MakeFolder(path, PathCode(code), existed);
    if (!folders_made) *failed = static_cast<size_t>(inner_mark - inner);
    *mark = '/';
    ++inner_mark;
  }
  if (folders_made) file = CreateNewFile(path, PathCode(code), existed);
  free(path);
  return file;
}

bool OpenMemberFile(MemberFile* member, const char* path, NameCode code, FileIdentity* identity,
                    int64_t* size) {
  member->stream = OpenRegularFileForReading(path, code, identity, size);
  if (member->stream == nullptr) return false;
  // The copy reads whole blocks into its own buffer.
  setvbuf(member->stream, nullptr, _IONBF, 0);
  return true;
}

size_t MemberFilesToHold(size_t) { return 0; }

void CloseMemberFile(MemberFile* member) {
  fclose(member->stream);
  member->stream = nullptr;
}

// Windows has no FIFO that blocks an open, and folders don't open at all;
// devices such as NUL do open and are turned away here.
FILE* OpenRegularFileForReading(const char* path, NameCode code, FileIdentity* identity,
                                int64_t* size) {
  FILE* file = OpenStream(path, code, L"rb");
  if (file == nullptr) return nullptr;
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    fclose(file);
    return nullptr;
  }
  *identity = IdentifyStream(file);
  // _fstat64 has the 64-bit length; 32-bit ftell can report a 5 GiB file
  // as 1 GiB without any error.
  if (size != nullptr) *size = status.st_size;
  return file;
}
