// Needs SetFileInformationByHandle, from Windows Vista on.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/output_file.h"
#include "platform/unplaced_files.h"
#include "platform/wide_text_windows.h"

namespace {

// The identity is read from the open stream, so an output that this very open creates has one too.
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
  // A missing name in a folder that exists gives ERROR_FILE_NOT_FOUND and can be staged. A missing
  // folder gives ERROR_PATH_NOT_FOUND, so the output goes to OpenInPlace, whose open then fails.
  if (handle == INVALID_HANDLE_VALUE) {
    *exists = false;
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  *exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  // The attributes are read only after GetFileInformationByHandle has succeeded; until then `info`
  // holds nothing.
  bool disk = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  return disk;
}

// Sets or takes back the mark that removes a file when its last handle closes. The handle must
// have been opened with DELETE access.
bool MarkForDeletion(HANDLE handle, bool delete_it) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = delete_it ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// The handles kept on staged files not yet in place. Each file is marked
// for deletion, and goes with the process's last handle on it; the runtime
// closes its streams' handles as the process ends, but these only the
// system closes, after the process is gone, so that whoever waited for the
// run could still find the files. Closed at exit, they go before.
UnplacedFiles unplaced;

void CloseUnplaced() {
  for (sig_atomic_t i = 0; i < unplaced.count; ++i) {
    const void* kept = unplaced.files[i];
    if (kept != nullptr) CloseHandle(const_cast<void*>(kept));
    unplaced.files[i] = nullptr;
  }
}

void NoteKeptHandle(HANDLE kept) {
  if (unplaced.count == 0) atexit(CloseUnplaced);
  NoteUnplaced(&unplaced, kept);
}

const wchar_t kStagedPrefix[] = L".brelvantor-";
const wchar_t kStagedSuffix[] = L".tmp";
const size_t kRandomDigits = 8;

// Where the last name of a full path begins: after its last backslash.
size_t LastNameAt(const wchar_t* path) {
  const wchar_t* slash = wcsrchr(path, L'\\');
  return slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
}

// How much of an output's name its staged files' names hold: all of it, but
// where the whole name would pass the 255 UTF-16 units a name may have; a
// character of two units is not cut in half.
size_t StagedPartOf(const wchar_t* output_name) {
  const size_t kLongest = 255 - wcslen(kStagedPrefix) - 1 - kRandomDigits - wcslen(kStagedSuffix);
  size_t length = wcslen(output_name);
  if (length <= kLongest) return length;
  bool cut_in_half = output_name[kLongest - 1] >= 0xD800 && output_name[kLongest - 1] <= 0xDBFF;
  return cut_in_half ? kLongest - 1 : kLongest;
}

// Whether `name`, a last name, is one this tool gives the staged files of
// the output named `output_name`. The system compares names without case,
// and so does this.
bool IsStagedNameOf(const wchar_t* name, const wchar_t* output_name) {
  size_t prefix = wcslen(kStagedPrefix);
  size_t output = StagedPartOf(output_name);
  size_t suffix = wcslen(kStagedSuffix);
  if (wcslen(name) != prefix + output + 1 + kRandomDigits + suffix) return false;
  if (_wcsnicmp(name, kStagedPrefix, prefix) != 0) return false;
  if (_wcsnicmp(name + prefix, output_name, output) != 0) return false;
  const wchar_t* digits = name + prefix + output;
  if (digits[0] != L'.') return false;
  for (size_t i = 1; i <= kRandomDigits; ++i) {
    if (digits[i] == L'\0' || wcschr(L"0123456789abcdefABCDEF", digits[i]) == nullptr) {
      return false;
    }
  }
  return _wcsicmp(digits + 1 + kRandomDigits, kStagedSuffix) == 0;
}

// Whether the file open as `handle` belongs to the user this process runs
// as. Where either can't be told, it is taken for another's.
bool IsOwnFile(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool own = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    union {
      TOKEN_USER user;
      char bytes[256];
    } info;
    DWORD length = 0;
    if (GetTokenInformation(token, TokenUser, &info, sizeof info, &length)) {
      own = owner != nullptr && EqualSid(owner, info.user.User.Sid);
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return own;
}

// Removes the staged files of the output at `final_path` that runs killed
// before their placement left: only files of the user's own, and none that
// a live run holds open (it shares no delete right with an opener that
// shares nothing).
void RemoveLeftStagedFiles(const wchar_t* final_path) {
  size_t name_at = LastNameAt(final_path);
  const wchar_t* output_name = final_path + name_at;
  size_t bytes = name_at + wcslen(kStagedPrefix) + wcslen(output_name) + 1 + kRandomDigits +
                 wcslen(kStagedSuffix) + 1;
  wchar_t* pattern = static_cast<wchar_t*>(malloc(bytes * sizeof(wchar_t)));
  wchar_t* candidate = static_cast<wchar_t*>(malloc(bytes * sizeof(wchar_t)));
  if (pattern == nullptr || candidate == nullptr) {
    free(pattern);
    free(candidate);
    return;
  }
  swprintf(pattern, bytes, L"%.*ls%ls%.*ls.*%ls", static_cast<int>(name_at), final_path,
           kStagedPrefix, static_cast<int>(StagedPartOf(output_name)), output_name, kStagedSuffix);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
          !IsStagedNameOf(found.cFileName, output_name)) {
        continue;
      }
      swprintf(candidate, bytes, L"%.*ls%ls", static_cast<int>(name_at), final_path,
               found.cFileName);
      HANDLE handle = CreateFileW(candidate, DELETE | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) continue;
      if (GetFileType(handle) == FILE_TYPE_DISK && IsOwnFile(handle)) {
        MarkForDeletion(handle, true);
      }
      CloseHandle(handle);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  free(pattern);
  free(candidate);
}

// Whether a plain run could open the existing output for writing: a
// read-only file is not replaced either.
bool OpensForWriting(const wchar_t* final_path) {
  HANDLE handle =
      CreateFileW(final_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

// 32 bits for a staged file's name; a clash with another run's is told by
// CREATE_NEW all the same.
unsigned long RandomPart(int attempt) {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return (GetCurrentProcessId() * 2654435761UL ^ GetTickCount() ^
          static_cast<unsigned long>(counter.QuadPart) ^ (counter.QuadPart >> 32) ^
          attempt * 40503UL) &
         0xFFFFFFFFUL;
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

  if (exists && !OpensForWriting(final_path)) {
    free(final_path);
    return false;
  }
  RemoveLeftStagedFiles(final_path);

  size_t name_at = LastNameAt(final_path);
  size_t bytes =
      wcslen(final_path) + wcslen(kStagedPrefix) + 1 + kRandomDigits + wcslen(kStagedSuffix) + 1;
  wchar_t* staged_path = static_cast<wchar_t*>(malloc(bytes * sizeof(wchar_t)));
  if (staged_path == nullptr) {
    free(final_path);
    return false;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    swprintf(staged_path, bytes, L"%.*ls%ls%.*ls.%08lx%ls", static_cast<int>(name_at), final_path,
             kStagedPrefix, static_cast<int>(StagedPartOf(final_path + name_at)),
             final_path + name_at, RandomPart(attempt), kStagedSuffix);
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
  NoteKeptHandle(kept);
  output->final_path = final_path;
  output->staged_path = staged_path;
  return true;
}

FILE* OpenOutputFileForReading(const OutputFile* output, const char* path, NameCode code) {
  // A file marked for deletion opens no more.
  if (output->staged) return nullptr;
  FileIdentity identity;
  FILE* file = OpenRegularFileForReading(path, code, &identity, nullptr);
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
  if (DeleteFileW(static_cast<const wchar_t*>(output->final_path))) return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool PutOutputFileInPlace(OutputFile* output) {
  if (!output->staged) return true;
  HANDLE kept = reinterpret_cast<HANDLE>(output->kept);
  const wchar_t* staged_path = static_cast<const wchar_t*>(output->staged_path);
  const wchar_t* final_path = static_cast<const wchar_t*>(output->final_path);
  bool kept_alive = MarkForDeletion(kept, false);
  ForgetUnplaced(&unplaced, kept);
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
