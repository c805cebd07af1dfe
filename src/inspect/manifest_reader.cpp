/*
 * Reads a manifest line by line in one fixed form, with no general JSON parser, and checks its
 * layout on the way. ReadNeededLine puts each line into the ManifestInput, and the Take functions
 * walk a pointer along it, moving it only when they match. OpenManifestInput must come first: it
 * reads the top lines and zeroes the running offset and the held members, against which
 * ReadManifestMember then checks each entry, call after call, until it returns false. A line that
 * breaks the form or the layout ends the process.
 */
#include "inspect/manifest_reader.h"

#include <cstdlib>
#include <cstring>

#include "inspect/console_texts.h"
#include "pack/console_texts.h"
#include "pack/growable_array.h"
#include "pack/header_format.h"
#include "pack/manifest_format.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace {

// For a line whose form is wrong; LayoutWrong is for a well-formed line whose numbers contradict
// the rest of the manifest.
[[noreturn]] void NotManifest(const ManifestInput* manifest) {
  ConsoleFailPath(Localized(kManifestNotManifest), manifest->path, manifest->line);
}

[[noreturn]] void LayoutWrong(const ManifestInput* manifest) {
  ConsoleFailPath(Localized(kManifestLayoutWrong), manifest->path, manifest->line);
}

// The next line, without its LF, into manifest->text; a line without one,
// or one longer than the packer writes, is no manifest of its.
void ReadNeededLine(ManifestInput* manifest) {
  ++manifest->line;
  manifest->length = 0;
  for (;;) {
    int c = getc(manifest->file);
    if (c == EOF) {
      if (ferror(manifest->file)) {
        ConsoleFailPath(Localized(kManifestInputReadFailed), manifest->path);
      }
      NotManifest(manifest);
    }
    if (c == '\n') break;
    // A zero byte would end the string early for strcmp and the Take functions and hide what
    // follows it, so it is refused here. The length test keeps a byte of text for the terminator,
    // which comes after up to kManifestLineBytes bytes.
    if (c == '\0' || manifest->length == kManifestLineBytes) NotManifest(manifest);
    manifest->text[manifest->length++] = static_cast<char>(c);
  }
  manifest->text[manifest->length] = '\0';
}

bool Take(const char** at, const char* text) {
  size_t length = strlen(text);
  if (strncmp(*at, text, length) != 0) return false;
  *at += length;
  return true;
}

// A number as the packer writes one: digits, no sign, no leading zero.
bool TakeNumber(const char** at, uint64_t largest, uint64_t* value) {
  const char* p = *at;
  if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) return false;
  uint64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    uint64_t digit = static_cast<uint64_t>(*p - '0');
    // Tested before multiplying, so that the number can't overflow: with `largest` 25 and 2 read
    // so far, a 5 passes, as (25 - 5) / 10 is 2, and a 6 is refused, as (25 - 6) / 10 is 1.
    // `largest` must be at least 9, or the subtraction could wrap.
    if (number > (largest - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  *at = p;
  return true;
}

// A JSON string as the packer writes one: only '"' and '\' escaped, no
// control byte. Into `text` (`room` bytes), or nowhere when null.
bool TakeString(const char** at, char* text, size_t room) {
  const char* p = *at;
  if (*p++ != '"') return false;
  size_t out = 0;
  for (;;) {
    char c = *p++;
    if (c == '"') break;
    // This also catches the terminator of a line with no closing quote, so the loop can't run past
    // the text; a terminator after a backslash fails the test below.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c == '\\') {
      c = *p++;
      if (c != '"' && c != '\\') return false;
    }
    if (text != nullptr) {
      if (out + 1 >= room) return false;
      text[out] = c;
    }
    ++out;
  }
  if (text != nullptr) text[out] = '\0';
  *at = p;
  return true;
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

bool TakeDigest(const char** at, unsigned char* digest) {
  const char* p = *at;
  if (*p++ != '"') return false;
  for (size_t i = 0; i < kSha256Bytes; ++i) {
    int high = HexValue(p[2 * i]);
    // The second digit is read only if the first is one, so a digest cut short stops at the line's
    // terminator and not beyond it.
    int low = high >= 0 ? HexValue(p[2 * i + 1]) : -1;
    if (low < 0) return false;
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  p += 2 * kSha256Bytes;
  if (*p++ != '"') return false;
  *at = p;
  return true;
}

// A line of the top: its indent and key, then what `take` reads, then its
// comma.
template <typename TakeValue>
void ReadTopLine(ManifestInput* manifest, const char* key, TakeValue take) {
  ReadNeededLine(manifest);
  const char* at = manifest->text;
  // Comparing the whole rest of the line with the comma means that nothing, not even a space or a
  // CR, may follow it.
  if (!Take(&at, kManifestIndent) || !Take(&at, key) || !take(&at) || strcmp(at, ",") != 0) {
    NotManifest(manifest);
  }
}

void Hold(ManifestInput* manifest, const ManifestHeld& held) {
  if (!MakeRoom(&manifest->held, &manifest->held_capacity, manifest->held_count + 1, 1024)) {
    ConsoleFailPath(Localized(kManifestInputReadFailed), manifest->path);
  }
  manifest->held[manifest->held_count++] = held;
}

}  // namespace

void OpenManifestInput(ManifestInput* manifest, const char* path) {
  // Forgets whatever the struct held, so a manifest opened in it before must be closed first, or
  // its file and held members leak.
  memset(manifest, 0, sizeof *manifest);
  manifest->path = path;
  FileIdentity identity;
  manifest->file = OpenRegularFileForReading(path, PathCode(LocaleNameCode()), &identity, nullptr);
  if (manifest->file == nullptr) ConsoleFailPath(Localized(kManifestNotOpened), path);

  ReadNeededLine(manifest);
  if (strcmp(manifest->text, "{") != 0) NotManifest(manifest);
  ReadTopLine(manifest, kManifestFormatKey, [](const char** at) {
    return Take(at, "\"") && Take(at, kManifestFormat) && Take(at, "\"");
  });
  ReadTopLine(manifest, kManifestVersionKey, [](const char** at) {
    uint64_t version;
    return TakeNumber(at, UINT64_MAX, &version) && version == kManifestVersion;
  });
  ReadTopLine(manifest, kManifestToolKey,
              [](const char** at) { return TakeString(at, nullptr, 0); });
  ReadTopLine(manifest, kManifestBaseSizeKey, [manifest](const char** at) {
    uint64_t base;
    // Zero is refused because ReadManifestMember divides by the base size.
    if (!TakeNumber(at, static_cast<uint64_t>(kLargestStatedNumber), &base) || base == 0) {
      return false;
    }
    manifest->base_size = static_cast<uint32_t>(base);
    return true;
  });
  ReadTopLine(manifest, kManifestImageLengthKey, [manifest](const char** at) {
    return TakeNumber(at, UINT64_MAX, &manifest->image_length);
  });
  ReadTopLine(manifest, kManifestImageHashKey,
              [manifest](const char** at) { return TakeDigest(at, manifest->image_sha256); });
  ReadTopLine(manifest, kManifestHeaderKey,
              [](const char** at) { return TakeString(at, nullptr, 0); });
  ReadTopLine(manifest, kManifestNamesKey, [manifest](const char** at) {
    char names[16];
    if (!TakeString(at, names, sizeof names)) return false;
    if (strcmp(names, kManifestShiftJis) == 0) {
      manifest->code = NameCode::kShiftJis;
    } else if (strcmp(names, kManifestUtf8) == 0) {
      manifest->code = NameCode::kUtf8;
    } else {
      return false;
    }
    return true;
  });
  ReadNeededLine(manifest);
  const char* at = manifest->text;
  if (!Take(&at, kManifestIndent) || strcmp(at, kManifestMembersOpening) != 0) {
    NotManifest(manifest);
  }
}

bool ReadManifestMember(ManifestInput* manifest, ManifestEntry* entry) {
  if (manifest->ended) return false;
  ReadNeededLine(manifest);
  if (strcmp(manifest->text, "  ]") == 0) {
    // Only a list of no members ends here: after a member's line with a
    // comma, another member must come.
    if (manifest->held_count > 0) NotManifest(manifest);
    ReadNeededLine(manifest);
    if (strcmp(manifest->text, "}") != 0 || getc(manifest->file) != EOF) NotManifest(manifest);
    if (manifest->running != manifest->image_length) LayoutWrong(manifest);
    manifest->ended = true;
    return false;
  }
  const char* at = manifest->text;
  uint64_t length = 0;
  uint64_t shares = 0;
  entry->shares = -1;
  entry->line = manifest->line;
  // The chain fixes the order of the keys and stops at the first mismatch. The entry is then half
  // filled, but no caller sees it, as NotManifest ends the process.
  bool taken =
      Take(&at, kManifestMemberIndent) && Take(&at, kManifestMemberOpening) &&
      Take(&at, kManifestNameKey) && TakeString(&at, nullptr, 0) && Take(&at, kManifestLabelKey) &&
      TakeString(&at, entry->label, sizeof entry->label) && Take(&at, kManifestDefineKey) &&
      TakeString(&at, nullptr, 0) && Take(&at, kManifestOffsetKey) &&
      TakeNumber(&at, UINT64_MAX, &entry->offset) && Take(&at, kManifestPaddedKey) &&
      TakeNumber(&at, UINT64_MAX, &entry->padded_length) && Take(&at, kManifestLengthKey) &&
      TakeNumber(&at, static_cast<uint64_t>(kLargestStatedNumber), &length) &&
      Take(&at, kManifestHashKey) && TakeDigest(&at, entry->sha256);
  if (taken && Take(&at, kManifestSharesKey)) {
    taken = TakeNumber(&at, INT64_MAX, &shares);
    // Can't turn negative, thanks to the INT64_MAX limit; a negative value would read as a member
    // that shares nothing.
    entry->shares = static_cast<int64_t>(shares);
  }
  if (!taken || !Take(&at, kManifestMemberClosing)) NotManifest(manifest);
  // Every member's line but the last ends in a comma.
  bool last = *at == '\0';
  if (!last && strcmp(at, ",") != 0) NotManifest(manifest);
  entry->length = static_cast<uint32_t>(length);

  uint64_t base = manifest->base_size;
  // Rounds up to whole blocks: with a base of 4, a length of 5 gives (5 + 3) / 4 = 2 blocks and a
  // padded length of 8; a length of 0 gives no block.
  uint64_t blocks = (length + base - 1) / base;
  if (entry->padded_length != blocks * base) LayoutWrong(manifest);
  ManifestHeld held = {entry->offset, entry->length, entry->shares >= 0, {}};
  memcpy(held.sha256, entry->sha256, kSha256Bytes);
  if (entry->shares < 0) {
    // Members with their own bytes must follow each other without gap or overlap: after padded
    // lengths of 8 and 4 the next offset must be 12. Sharing members leave the running offset
    // alone.
    if (entry->offset != manifest->running) LayoutWrong(manifest);
    manifest->running += entry->padded_length;
  } else {
    // The first member that holds the bytes, earlier, of the same length
    // and hash: its blocks are checked, so these are.
    if (shares >= manifest->held_count) LayoutWrong(manifest);
    const ManifestHeld& owner = manifest->held[shares];
    // The owner must hold its own bytes, so a share never leads on to another share.
    if (owner.shares || owner.offset != entry->offset || owner.length != entry->length ||
        memcmp(owner.sha256, entry->sha256, kSha256Bytes) != 0) {
      LayoutWrong(manifest);
    }
  }
  // Added after the checks, so that a member can't name itself as its owner. The array may grow
  // here, so no reference into it, such as `owner`, may be used afterwards.
  Hold(manifest, held);
  // The end is read along with the last member, so that member is returned only once the closing
  // lines and the total length have passed; the next call then finds `ended` set and reads
  // nothing.
  if (last) {
    // The next line must close the list.
    ReadNeededLine(manifest);
    if (strcmp(manifest->text, "  ]") != 0) NotManifest(manifest);
    ReadNeededLine(manifest);
    if (strcmp(manifest->text, "}") != 0 || getc(manifest->file) != EOF) NotManifest(manifest);
    if (manifest->running != manifest->image_length) LayoutWrong(manifest);
    manifest->ended = true;
  }
  return true;
}

void CloseManifestInput(ManifestInput* manifest) {
  fclose(manifest->file);
  manifest->file = nullptr;
  free(manifest->held);
  manifest->held = nullptr;
}

void ManifestNameForConsole(const char* name, char* text) {
  size_t length = strnlen(name, kEscapedLabelBytes - 1);
  if (LocaleIsUtf8()) {
    memcpy(text, name, length);
    text[length] = '\0';
    return;
  }
  const char digits[] = "0123456789ABCDEF";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  size_t out = 0;
  // Leaves room for the longest result of one character, four bytes written as %XX, 12 in all, and
  // for the terminator; a longer name is cut between characters.
  for (size_t i = 0; i < length && out + 12 < kEscapedLabelBytes;) {
    uint32_t character;
    size_t size = CharacterIn(name + i, length - i, NameCode::kUtf8, &character);
    // A form below 0x100 goes out as one byte, a larger one as two, high byte first: 0x82A0
    // becomes 82 A0. With no form, each UTF-8 byte is escaped, so that C3 A9 becomes %C3%A9.
    unsigned form = character < 0x80 ? character : Cp932Form(character);
    if (form != 0 && form < 0x100) {
      text[out++] = static_cast<char>(form);
    } else if (form != 0) {
      text[out++] = static_cast<char>(form >> 8);
      text[out++] = static_cast<char>(form & 0xFF);
    } else {
      for (size_t k = i; k < i + size; ++k) {
        text[out++] = '%';
        text[out++] = digits[bytes[k] >> 4];
        text[out++] = digits[bytes[k] & 0x0F];
      }
    }
    i += size;
  }
  text[out] = '\0';
}
