// Needs SetFileInformationByHandle, from Windows Vista on.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/output_file.h"
#include "platform/wide_text_windows.h"

namespace {

bool OpenInPlace(OutputFile* output, const char* path, NameCode code, bool text) {
  output->staged = false;
  output->stream = text ? OpenTextForWriting(path, code) : OpenBinaryForWriting(path, code);
  if (output->stream == nullptr) return false;
  output->identity = IdentifyStream(output->stream);
  return true;
}

// Whether the output at `system_path` may be staged: a file on a disk, or
// nothing yet (*exists false). A device, a folder, or a name that can't be
// looked at is written in place, where its open tells what it is.
bool CanStage(const wchar_t* system_path, bool* exists) {
  HANDLE handle =
      CreateFileW(system_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *exists = false;
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  *exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  bool disk = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  return disk;
}

bool MarkForDeletion(HANDLE handle, bool delete_it) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = delete_it ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

}  // namespace

bool OpenOutputFile(OutputFile* output, const char* path, NameCode code, bool text, bool staged) {
  *output = OutputFile{nullptr, {false, false, 0, 0}, false, 0, nullptr, nullptr};
  if (!staged) return OpenInPlace(output, path, code, text);
  bool device = false;
  wchar_t* final_path = SystemPath(path, code, false, &device);
  bool exists = false;
  if (final_path == nullptr || device || !CanStage(final_path, &exists)) {
    free(final_path);
    return OpenInPlace(output, path, code, text);
  }

  size_t length = wcslen(final_path);
  wchar_t* staged_path = static_cast<wchar_t*>(malloc((length + 32) * sizeof(wchar_t)));
  if (staged_path == nullptr) {
    free(final_path);
    return false;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD seed = GetCurrentProcessId() * 2654435761UL ^ GetTickCount();
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    swprintf(staged_path, length + 32, L"%ls.%08lx.tmp", final_path,
             static_cast<unsigned long>(seed + attempt * 40503UL));
    handle = CreateFileW(staged_path, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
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
  output->identity = exists ? IdentifyPath(path, code) : IdentifyStream(stream);
  output->staged = true;
  output->kept = reinterpret_cast<intptr_t>(kept);
  output->final_path = final_path;
  output->staged_path = staged_path;
  return true;
}

bool PutOutputFileInPlace(OutputFile* output) {
  if (!output->staged) return true;
  HANDLE kept = reinterpret_cast<HANDLE>(output->kept);
  const wchar_t* staged_path = static_cast<const wchar_t*>(output->staged_path);
  const wchar_t* final_path = static_cast<const wchar_t*>(output->final_path);
  bool kept_alive = MarkForDeletion(kept, false);
  CloseHandle(kept);
  bool placed = kept_alive && MoveFileExW(staged_path, final_path,
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!placed && kept_alive) DeleteFileW(staged_path);
  free(output->staged_path);
  free(output->final_path);
  output->staged = false;
  output->kept = 0;
  output->final_path = nullptr;
  output->staged_path = nullptr;
  return placed;
}
