#include "platform/wide_text_windows.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

unsigned NameCodePage(NameCode code) { return code == NameCode::kUtf8 ? CP_UTF8 : 932; }

wchar_t* WideFromName(const char* text, NameCode code) {
  int length = static_cast<int>(strlen(text));
  unsigned page = NameCodePage(code);
  int wide_length = 0;
  if (length > 0) {
    wide_length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (wide_length <= 0) return nullptr;
  }
  wchar_t* wide = static_cast<wchar_t*>(malloc((wide_length + 1) * sizeof(wchar_t)));
  if (wide == nullptr) return nullptr;
  if (length > 0 && MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, length, wide,
                                        wide_length) != wide_length) {
    free(wide);
    return nullptr;
  }
  wide[wide_length] = L'\0';
  return wide;
}

char* NameFromWide(const wchar_t* text, size_t length, NameCode code) {
  return TextInCodePage(text, length, NameCodePage(code));
}

char* TextInCodePage(const wchar_t* text, size_t length, unsigned page) {
  int wide_length = static_cast<int>(length);
  char* bytes = static_cast<char*>(malloc(length * 4 + 1));
  if (bytes == nullptr) return nullptr;
  int byte_length = 0;
  if (wide_length > 0) {
    // WC_NO_BEST_FIT_CHARS and the default-character test only apply to the
    // double-byte code; UTF-8 refuses a lone surrogate by its own flag.
    DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    byte_length =
        WideCharToMultiByte(page, flags, text, wide_length, bytes, static_cast<int>(length * 4),
                            nullptr, page == CP_UTF8 ? nullptr : &defaulted);
    bool held = byte_length > 0 && !defaulted;
    // Whatever the flags promise, the form must read back as these very
    // characters.
    if (held) {
      int back = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, byte_length, nullptr, 0);
      wchar_t* again =
          back == wide_length ? static_cast<wchar_t*>(malloc(back * sizeof(wchar_t))) : nullptr;
      held = again != nullptr &&
             MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes, byte_length, again, back) ==
                 back &&
             wmemcmp(again, text, length) == 0;
      free(again);
    }
    if (!held) {
      free(bytes);
      return nullptr;
    }
  }
  bytes[byte_length] = '\0';
  return bytes;
}

char* ShownText(const wchar_t* text, NameCode code) {
  size_t length = wcslen(text);
  // Each character at most "U+10FFFF" or four bytes.
  char* shown = static_cast<char*>(malloc(length * 8 + 1));
  if (shown == nullptr) return nullptr;
  size_t at = 0;
  for (size_t i = 0; i < length;) {
    size_t units = 1;
    unsigned long point = text[i];
    if (point >= 0xD800 && point < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      units = 2;
      point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    char* form = NameFromWide(text + i, units, code);
    if (form != nullptr) {
      size_t form_length = strlen(form);
      memcpy(shown + at, form, form_length);
      at += form_length;
      free(form);
    } else {
      at += static_cast<size_t>(snprintf(shown + at, 9, "U+%04lX", point));
    }
    i += units;
  }
  shown[at] = '\0';
  return shown;
}

namespace {

// The full form of `wide`, in a buffer of the caller's; null on failure.
wchar_t* FullPath(const wchar_t* wide) {
  DWORD room = GetFullPathNameW(wide, 0, nullptr, nullptr);
  for (;;) {
    if (room == 0) return nullptr;
    wchar_t* full = static_cast<wchar_t*>(malloc(room * sizeof(wchar_t)));
    if (full == nullptr) return nullptr;
    DWORD length = GetFullPathNameW(wide, room, full, nullptr);
    if (length > 0 && length < room) return full;
    free(full);
    // The working folder changed between the two calls: ask again.
    room = length;
  }
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// `full` in the \\?\ form, `last_name` (if any) joined to it; a path already
// in that form or in the device form (\\.\) keeps its own, and a whole path
// in the device form is a device.
wchar_t* Prefixed(wchar_t* full, const wchar_t* last_name, bool* device) {
  bool has_form = wcsncmp(full, L"\\\\.\\", 4) == 0 || wcsncmp(full, L"\\\\?\\", 4) == 0;
  bool is_device = last_name == nullptr && wcsncmp(full, L"\\\\.\\", 4) == 0;
  if (device != nullptr) *device = is_device;
  if (has_form && last_name == nullptr) return full;
  bool unc = !has_form && wcsncmp(full, L"\\\\", 2) == 0;
  const wchar_t* prefix = has_form ? L"" : unc ? L"\\\\?\\UNC" : L"\\\\?\\";
  const wchar_t* rest = unc ? full + 1 : full;
  size_t prefix_length = wcslen(prefix);
  size_t rest_length = wcslen(rest);
  size_t last_length = last_name != nullptr ? wcslen(last_name) : 0;
  wchar_t* out = static_cast<wchar_t*>(
      malloc((prefix_length + rest_length + last_length + 2) * sizeof(wchar_t)));
  if (out != nullptr) {
    wmemcpy(out, prefix, prefix_length);
    wmemcpy(out + prefix_length, rest, rest_length);
    size_t at = prefix_length + rest_length;
    if (last_name != nullptr) {
      // One backslash between: past the \\?\ form a '/' divides nothing.
      while (at > prefix_length && IsSeparator(out[at - 1])) --at;
      out[at++] = L'\\';
      wmemcpy(out + at, last_name, last_length);
      at += last_length;
    }
    out[at] = L'\0';
  }
  free(full);
  return out;
}

}  // namespace

wchar_t* SystemPath(const char* path, NameCode code, bool keep_last_name, bool* device) {
  if (device != nullptr) *device = false;
  wchar_t* wide = WideFromName(path, code);
  if (wide == nullptr) return nullptr;
  // An empty name is no file: the system would make it the working folder.
  if (wide[0] == L'\0') {
    free(wide);
    return nullptr;
  }
  wchar_t* full = FullPath(wide);
  if (full == nullptr || !keep_last_name || wcsncmp(full, L"\\\\.\\", 4) == 0) {
    free(wide);
    return full == nullptr ? nullptr : Prefixed(full, nullptr, device);
  }
  // The folder made full, the last name joined as written.
  free(full);
  size_t length = wcslen(wide);
  size_t last = length;
  while (last > 0 && !IsSeparator(wide[last - 1])) --last;
  // "C:name" lies in drive C's working folder.
  if (last == 0 && length >= 2 && wide[1] == L':') last = 2;
  wchar_t* folder_name = static_cast<wchar_t*>(malloc((last + 2) * sizeof(wchar_t)));
  wchar_t* result = nullptr;
  if (folder_name != nullptr) {
    wmemcpy(folder_name, wide, last);
    size_t at = last;
    // A bare name or a drive alone: their folder is a working folder.
    if (at == 0 || (at == 2 && wide[1] == L':')) folder_name[at++] = L'.';
    folder_name[at] = L'\0';
    wchar_t* folder = FullPath(folder_name);
    free(folder_name);
    if (folder != nullptr) result = Prefixed(folder, wide + last, device);
  }
  free(wide);
  return result;
}
