// Needs SetFileInformationByHandle, from Windows Vista on.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/output_file.h"

namespace {

bool OpenInPlace(OutputFile* output, const char* path, bool text) {
  output->staged = false;
  output->stream = text ? OpenTextForWriting(path) : fopen(path, "wb");
  if (output->stream == nullptr) return false;
  output->identity = IdentifyStream(output->stream);
  return true;
}

// Whether `path` names a file on a disk (true) or nothing at all (false,
// with *exists false); a device, a folder or a name that can't be looked at
// is written in place and reports true with *disk false.
bool LookAt(const char* path, bool* exists, bool* disk) {
  HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *exists = false;
    *disk = error == ERROR_FILE_NOT_FOUND;
    return *disk;
  }
  *exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  *disk = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  return *disk;
}

bool MarkForDeletion(HANDLE handle, bool delete_it) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = delete_it ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

bool OpenOutputFile(OutputFile* output, const char* path, bool text, bool staged) {
  *output = OutputFile{nullptr, {false, 0, 0}, false, 0, nullptr, nullptr};
  bool exists = false;
  bool disk = false;
  if (!staged || !LookAt(path, &exists, &disk)) return OpenInPlace(output, path, text);

  size_t length = strlen(path);
  char* final_path = static_cast<char*>(malloc(length + 1));
  char* staged_path = static_cast<char*>(malloc(length + 32));
  if (final_path == nullptr || staged_path == nullptr) {
    free(final_path);
    free(staged_path);
    return false;
  }
  memcpy(final_path, path, length + 1);
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD seed = GetCurrentProcessId() * 2654435761UL ^ GetTickCount();
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    snprintf(staged_path, length + 32, "%s.%08lx.tmp", path,
             static_cast<unsigned long>(seed + attempt * 40503UL));
    handle = CreateFileA(staged_path, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  // Marked for deletion from the start: should the run end before the file
  // is put in place, the system removes it with the process's last handle.
  HANDLE kept = INVALID_HANDLE_VALUE;
  bool ready = handle != INVALID_HANDLE_VALUE && MarkForDeletion(handle, true) &&
               DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &kept, 0, FALSE,
                               DUPLICATE_SAME_ACCESS);
  int fd =
      ready ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), text ? _O_TEXT : _O_BINARY) : -1;
  FILE* stream = fd < 0 ? nullptr : _fdopen(fd, text ? "w" : "wb");
  if (stream == nullptr) {
    if (fd >= 0) {
      _close(fd);
    } else if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    if (kept != INVALID_HANDLE_VALUE) CloseHandle(kept);
    free(final_path);
    free(staged_path);
    return false;
  }
  output->stream = stream;
  output->identity = exists ? IdentifyPath(final_path) : IdentifyStream(stream);
  output->staged = true;
  output->kept = reinterpret_cast<intptr_t>(kept);
  output->final_path = final_path;
  output->staged_path = staged_path;
  return true;
}

bool PutOutputFileInPlace(OutputFile* output) {
  if (!output->staged) return true;
  HANDLE kept = reinterpret_cast<HANDLE>(output->kept);
  bool kept_alive = MarkForDeletion(kept, false);
  CloseHandle(kept);
  bool placed = kept_alive && MoveFileExA(output->staged_path, output->final_path,
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!placed && kept_alive) DeleteFileA(output->staged_path);
  free(output->staged_path);
  free(output->final_path);
  output->staged = false;
  output->kept = 0;
  output->final_path = nullptr;
  output->staged_path = nullptr;
  return placed;
}
