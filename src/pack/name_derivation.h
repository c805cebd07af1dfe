// Names derived from the paths in a list and the header's: the file name
// (after the last folder mark), the define name (a C identifier tail) and
// the escaped label for the offset header, and the path that opens a member
// on this system.
//
// Names are byte strings in the names' code, and the bytes written are the
// bytes that were read; only to open a member on Windows is its name
// converted, into a path (path_text.h). In Shift-JIS a name is read a character at a time from its first
// byte: a lead byte and the byte after it are one character (where that
// byte can be a second byte: 0x40 to 0x7E or 0x80 to 0xFC; otherwise the
// lead byte stands alone), and only a byte that starts a character can be a
// full stop, a slash or a backslash, so the second byte of 表 (0x95 0x5C) is
// no folder mark and the full stop after ャ (0x83 0x83) is one. In UTF-8 no
// byte of a multibyte character is an ASCII byte, so every such byte is a
// mark. The define name and the label also look at what each character is
// (through code page 932 for Shift-JIS): which characters a compiler takes
// in an identifier, and which bytes are no character at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/name_buffer.h"
#include "platform/name_code.h"

// The code of the names this process meets: UTF-8 in a UTF-8 locale on a
// POSIX system, Shift-JIS everywhere else.
NameCode LocaleNameCode();

bool IsSjisLeadByte(unsigned char byte);

// The ASCII bytes a C identifier may hold, independent of the locale: the
// letters, the digits and the underscore.
bool IsIdentifierByte(char byte);

// The part of `path` after its last slash or backslash; a mark in the very
// first byte counts too. Marks are looked for in the first 2048 bytes only,
// and at most 2048 bytes are copied, into `file_name` (kNameBufferBytes
// bytes), which is returned. A null path ends the run with a message.
const char* GetFileName(const char* path, NameCode code, char* file_name);

// The same for a path of any length, such as one given on the command line:
// marks are looked for through the whole of it.
const char* GetFileNameOfPath(const char* path, NameCode code, char* file_name);

// `name`, cut at 2048 bytes, made the tail of a C identifier that gcc and
// clang both take, as C11 and as C++17, in UTF-8 or, from Shift-JIS, through
// code page 932: a prefix such as OFFSET_ comes before it. ASCII letters,
// digits and the underscore stay; so does every character beyond ASCII that
// the compilers take in an identifier and that can't take a name out of
// Unicode normal form NFC (letters, kana, kanji, fullwidth forms). Every
// other character becomes one underscore, and every byte that is no
// character of `code` becomes one underscore of its own. Into `define_name`
// (kNameBufferBytes bytes, apart from `name`), which is returned. A null
// name ends the run with a message.
const char* GetDefineName(const char* name, NameCode code, char* define_name);

// The define name as packers wrote it before the rule above, when only
// ASCII was mended and every other byte kept: headers of theirs still name
// their members so. Into `older` (kNameBufferBytes bytes); returns it.
const char* GetOlderDefineName(const char* name, NameCode code, char* older);

// A label as a header's comment line shows it: every control byte (0x00 to
// 0x1F, 0x7F), every '%' and every byte that is no character of `code`
// written as '%' and two upper-case hex digits, so that the line stays one
// line of valid text in that code. `label` is taken up to 2048 bytes;
// `text` holds kEscapedLabelBytes. Returns the text's length.
const size_t kEscapedLabelBytes = 3 * kNameMaxBytes + 1;
size_t EscapeLabel(const char* label, NameCode code, char* text);

// `name` escaped as EscapeLabel escapes it, then written in UTF-8 whatever
// `code` is (Shift-JIS through code page 932), for the manifest, which
// scripts on any system read: the escapes keep every byte that is no
// character of `code` recoverable. `text` holds kEscapedLabelBytes (no
// character grows past three bytes). Returns the text's length.
size_t EscapeNameAsUtf8(const char* name, NameCode code, char* text);

// The same for a path, whole at any length: `text` holds three bytes for
// each of the path's and one more.
size_t EscapePathAsUtf8(const char* path, NameCode code, char* text);

// Undoes EscapeLabel: '%' and two upper-case hex digits (other than 00)
// give their byte, everything else is taken as it is. Into `label`
// (kNameBufferBytes bytes); false where the result would pass 2048 bytes.
bool UnescapeLabel(const char* text, char* label);

// Where a member's define name comes from: its file name alone, or its
// path as listed, folders and all.
enum class DefineNamesFrom { kFileName, kPath };

// The folders and file name of `path` without what would lead outside the
// folder it is taken in: every "." and ".." part, wherever it stands, empty
// parts, and a leading slash, backslash or drive ("C:") are left out, and
// the parts that are left are joined by slashes. Marks are the folder
// marks GetFileName sees. Into `inner` (kNameBufferBytes bytes), which
// holds at most 2048 bytes; returns it.
const char* GetInnerPath(const char* path, NameCode code, char* inner);

// The define name of the member `name` as read from the list: GetDefineName
// of its file name, or of its inner path, whose slashes become underscores.
// Into `define_name` (kNameBufferBytes bytes); returns it.
const char* GetMemberDefineName(const char* name, NameCode code, DefineNamesFrom from,
                                char* define_name);

// Whether `name`, read in `code`, looks written in the other of the two
// codes: read as Shift-JIS, it is UTF-8 with a character beyond ASCII; read
// as UTF-8, it is no UTF-8 but Shift-JIS text throughout (every character
// one code page 932 maps, at least one beyond ASCII).
bool LooksOfOtherCode(const char* name, NameCode code);

// The character that starts at `at`, of the `left` bytes there are, in
// `code`, and its length in bytes: one byte at a time for bytes that are no
// character (a broken UTF-8 sequence, a lone lead byte), which give
// 0xFFFFFFFF.
size_t CharacterIn(const char* at, size_t left, NameCode code, uint32_t* character);

// Code page 932's bytes for `character`, a code point beyond ASCII: its
// single byte, or its pair as lead << 8 | trail, the lower pair where the
// code page has the character twice; 0 where it has none.
unsigned Cp932Form(uint32_t character);

// The path that opens the member `name` as read from the list, into `path`
// (kNameBufferBytes bytes). A list may come from Windows, where a backslash
// divides folders: on a system whose folder mark is the slash alone, every
// backslash that is a mark becomes a slash; elsewhere the name is copied as
// it is. Returns `path`.
const char* GetMemberPath(const char* name, NameCode code, char* path);

// The path that opens the member `name` under the folder `directory` (-C's,
// a path; null for the working folder): its GetMemberPath form as a path
// (path_text.h), after the folder and a folder mark unless it is absolute.
// Into `path`, which holds strlen(directory) + 1 +
// PathBytesForName(kNameBufferBytes) bytes; returns it, or null for a name
// that is no text in its code and so opens no file.
const char* GetMemberPathUnder(const char* directory, const char* name, NameCode code, char* path);
