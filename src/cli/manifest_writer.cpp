/*
 * Builds a JSON description of a packed image in memory and writes it in one go. The run opens the
 * output, adds one line per member to a growing buffer, patches in digests that come late, and
 * calls WriteManifest, which sends the top, the gathered lines and the closing text to the stream
 * and closes it. The top is made last because it carries the image's length and hash. A null
 * `path` makes each later step return at once, and a failed step ends the process instead of
 * returning an error.
 */
#include "cli/manifest_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/growable_array.h"
#include "pack/manifest_format.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "pack/text_builder.h"
#include "pack/written_file.h"
#include "platform/console.h"
#include "platform/content_hash.h"

namespace {

const size_t kStreamBytes = 64 * 1024;

// A name escaped for the manifest, then for JSON: at most twice the escaped
// bytes, and its quotes.
const size_t kJsonNameBytes = 2 * kEscapedLabelBytes + 2;

// The longest member line: three names and a handful of numbers and keys.
const size_t kMemberLineBytes = 3 * kJsonNameBytes + 512;

[[noreturn]] void ManifestFails(const Manifest* manifest) {
  ConsoleFailPath(Localized(kManifestWriteFailed), manifest->path);
}

// The manifest form of a name or a path, `length` bytes of `escaped`, as a
// JSON string.
void AppendEscaped(TextBuilder* text, const char* escaped, size_t length) {
  AppendText(text, "\"");
  for (size_t i = 0; i < length; ++i) {
    // A name escaped once may hold backslashes of its own, so they are doubled here: the three
    // bytes a\b come out as "a\\b", six bytes with the quotes, within the 2 * 3 + 2 allowed for.
    if (escaped[i] == '"' || escaped[i] == '\\') AppendText(text, "\\");
    AppendBytes(text, escaped + i, 1);
  }
  AppendText(text, "\"");
}

void AppendName(TextBuilder* text, const char* name, NameCode code) {
  char escaped[kEscapedLabelBytes];
  AppendEscaped(text, escaped, EscapeNameAsUtf8(name, code, escaped));
}

// Escapes nothing, so a value with a quote or backslash in it would break the JSON; names and
// paths go through AppendEscaped.
void AppendQuoted(TextBuilder* text, const char* value) {
  AppendText(text, "\"");
  AppendText(text, value);
  AppendText(text, "\"");
}

void AppendDigest(TextBuilder* text, const unsigned char* digest) {
  char hex[2 * kSha256Bytes + 1];
  Sha256Text(digest, hex);
  AppendQuoted(text, hex);
}

// One line of the top: its indent, its key and, after the value the caller
// appends, its comma.
void BeginTopLine(TextBuilder* text, const char* key) {
  AppendText(text, kManifestIndent);
  AppendText(text, key);
}

void Put(Manifest* manifest, const char* bytes, size_t length) {
  if (fwrite(bytes, 1, length, manifest->file.stream) != length) ManifestFails(manifest);
}

}  // namespace

void Sha256Text(const unsigned char* digest, char* text) {
  const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < kSha256Bytes; ++i) {
    // High half first: 0xA3 gives digits[10] and digits[3], "a3".
    text[2 * i] = digits[digest[i] >> 4];
    text[2 * i + 1] = digits[digest[i] & 0x0F];
  }
  text[2 * kSha256Bytes] = '\0';
}

void OpenManifest(Manifest* manifest, const char* path, NameCode code, NameCode path_code,
                  bool staged) {
  *manifest = Manifest{};
  manifest->path = path;
  manifest->code = code;
  manifest->path_code = path_code;
  if (path == nullptr) return;
  // Binary: LF lines, the same bytes on every system.
  if (!OpenOutputFile(&manifest->file, path, path_code, false, staged)) {
    ConsoleFailPath(Localized(kManifestNotOpened), path);
  }
  manifest->stream_buffer = static_cast<char*>(malloc(kStreamBytes));
  // Without this memory the stream keeps the library's own buffer and the run goes on. setvbuf
  // must come before the first write.
  if (manifest->stream_buffer != nullptr) {
    setvbuf(manifest->file.stream, manifest->stream_buffer, _IOFBF, kStreamBytes);
  }
}

void AddManifestMember(Manifest* manifest, const ManifestMember& member) {
  if (manifest->path == nullptr) return;
  // Reserves the longest line up front, so the appends below don't run out midway. MakeRoom can
  // replace `members`, so the builder's pointer into it is taken only afterwards.
  size_t needed = manifest->length + kMemberLineBytes;
  if (!MakeRoom(&manifest->members, &manifest->capacity, needed, 64 * 1024)) {
    ManifestFails(manifest);
  }
  TextBuilder line;
  BeginText(&line, manifest->members + manifest->length, manifest->capacity - manifest->length,
            &kManifestWriteFailed, manifest->path);
  // The separator goes before each line but the first, so three members get two and WriteManifest
  // ends the last line itself.
  if (manifest->count > 0) AppendText(&line, kManifestLineEnd);
  AppendText(&line, kManifestMemberIndent);
  AppendText(&line, kManifestMemberOpening);
  AppendText(&line, kManifestNameKey);
  AppendName(&line, member.name, manifest->code);
  AppendText(&line, kManifestLabelKey);
  AppendName(&line, member.label, manifest->code);
  AppendText(&line, kManifestDefineKey);
  AppendName(&line, member.define, manifest->code);
  AppendText(&line, kManifestOffsetKey);
  AppendDecimal(&line, member.offset);
  AppendText(&line, kManifestPaddedKey);
  AppendDecimal(&line, member.padded_length);
  AppendText(&line, kManifestLengthKey);
  AppendDecimal(&line, member.length);
  AppendText(&line, kManifestHashKey);
  if (member.sha256 != nullptr) {
    AppendDigest(&line, member.sha256);
  } else {
    // Its place, kept until the digest is known.
    if (!MakeRoom(&manifest->pending, &manifest->pending_capacity, manifest->pending_count + 1,
                  1024)) {
      ManifestFails(manifest);
    }
    // An offset, not a pointer, because `members` may move as it grows. The 1 steps over the
    // opening quote: with 500 bytes gathered and 200 in this line, the quote lands at 700 and the
    // digits start at 701.
    manifest->pending[manifest->pending_count++] = manifest->length + line.length + 1;
    // Must be as wide as a digest's hex, since FillManifestDigest overwrites 2 * kSha256Bytes
    // bytes in place.
    AppendQuoted(&line, "0000000000000000000000000000000000000000000000000000000000000000");
  }
  // 0 is a real index, the first member's; a negative value leaves the key out.
  if (member.shares >= 0) {
    AppendText(&line, kManifestSharesKey);
    AppendDecimal(&line, static_cast<uint64_t>(member.shares));
  }
  AppendText(&line, kManifestMemberClosing);
  // Moved on only now: until here `length` marks where this line starts, which the offset kept in
  // `pending` relies on.
  manifest->length += line.length;
  ++manifest->count;
}

void FillManifestDigest(Manifest* manifest, size_t later, const unsigned char* digest) {
  // `later` counts just the members added without a digest: if members 0 and 2 had none and 1 had
  // its own, member 2 is `later` 1. An index out of range is ignored.
  if (manifest->path == nullptr || later >= manifest->pending_count) return;
  char hex[2 * kSha256Bytes + 1];
  Sha256Text(digest, hex);
  memcpy(manifest->members + manifest->pending[later], hex, 2 * kSha256Bytes);
}

void WriteManifest(Manifest* manifest, const char* header_path, uint32_t base_size,
                   uint64_t image_length, const unsigned char* image_sha256) {
  if (manifest->path == nullptr) return;
  // The header's path is kept whole, however long.
  size_t path_bytes = strlen(header_path);
  // Room for three escaped bytes per path byte; `top` doubles that for JSON's backslashes and adds
  // 1024 for the fixed text. A path of 100 bytes gets 301 and 1624.
  char* header = static_cast<char*>(malloc(3 * path_bytes + 1));
  size_t top_bytes = 2 * 3 * path_bytes + 1024;
  char* top = header != nullptr ? static_cast<char*>(malloc(top_bytes)) : nullptr;
  if (top == nullptr) ManifestFails(manifest);
  size_t header_length = EscapePathAsUtf8(header_path, manifest->path_code, header);
  TextBuilder text;
  BeginText(&text, top, top_bytes, &kManifestWriteFailed, manifest->path);
  AppendText(&text, kManifestOpening);
  BeginTopLine(&text, kManifestFormatKey);
  AppendQuoted(&text, kManifestFormat);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestVersionKey);
  AppendDecimal(&text, kManifestVersion);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestToolKey);
  AppendQuoted(&text, BRELVANTOR_VERSION);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestBaseSizeKey);
  AppendDecimal(&text, base_size);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestImageLengthKey);
  AppendDecimal(&text, image_length);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestImageHashKey);
  AppendDigest(&text, image_sha256);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestHeaderKey);
  AppendEscaped(&text, header, header_length);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestNamesKey);
  AppendQuoted(&text, manifest->code == NameCode::kUtf8 ? kManifestUtf8 : kManifestShiftJis);
  AppendText(&text, kManifestLineEnd);
  BeginTopLine(&text, kManifestMembersOpening);
  AppendText(&text, kManifestLastLineEnd);
  Put(manifest, top, text.length);
  free(top);
  free(header);
  if (manifest->length > 0) Put(manifest, manifest->members, manifest->length);
  if (manifest->count > 0) Put(manifest, kManifestLastLineEnd, strlen(kManifestLastLineEnd));
  Put(manifest, kManifestMembersClosing, strlen(kManifestMembersClosing));
  Put(manifest, kManifestClosing, strlen(kManifestClosing));

  free(manifest->members);
  manifest->members = nullptr;
  free(manifest->pending);
  manifest->pending = nullptr;
  manifest->length = 0;
  manifest->capacity = 0;
  FILE* out = manifest->file.stream;
  manifest->file.stream = nullptr;
  // The close still flushes through the stream's buffer, so that buffer is released only after it.
  CloseWrittenFile(out, kManifestWriteFailed, manifest->path);
  free(manifest->stream_buffer);
  manifest->stream_buffer = nullptr;
}

void RemoveEarlierManifest(Manifest* manifest) {
  if (manifest->path == nullptr) return;
  if (!RemoveEarlierOutput(&manifest->file)) ManifestFails(manifest);
}

void PutManifestInPlace(Manifest* manifest) {
  if (manifest->path == nullptr) return;
  if (!PutOutputFileInPlace(&manifest->file)) ManifestFails(manifest);
}
