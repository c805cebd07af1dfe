// Names derived from the paths in a list and on the command line: the file
// name (after the last folder mark) and the define name (a C identifier tail)
// for the offset header, and the path that opens a member on this system.
//
// Names are byte strings in the locale's code and are never converted. In
// Shift-JIS a name is read a character at a time from its first byte: a lead
// byte and the byte after it are one character (where that byte can be a
// second byte: 0x40 to 0x7E or 0x80 to 0xFC; otherwise the lead byte stands
// alone), and only a byte that starts a character can be a full stop, a slash
// or a backslash, so the second byte of
// 表 (0x95 0x5C) is no folder mark and the full stop after ャ (0x83 0x83) is
// one. In UTF-8 no byte of a multibyte character is an ASCII byte, so every
// such byte is a mark.
#pragma once

#include "platform/name_code.h"

// The code of the names this process meets: UTF-8 in a UTF-8 locale on a
// POSIX system, Shift-JIS everywhere else.
NameCode LocaleNameCode();

bool IsSjisLeadByte(unsigned char byte);

// The part of `path` after its last slash or backslash; a mark in the very
// first byte counts too. Marks are looked for in the first 2048 bytes only,
// and at most 2048 bytes are returned. The result lives in a buffer of this
// procedure's own until its next call. A null path ends the run with a
// message.
const char* GetFileName(const char* path, NameCode code);

// `name`, cut at 2048 bytes, with every character that is a single ASCII byte
// other than a letter, a digit or an underscore turned into an underscore, so
// that a macro prefix and the result make a C identifier. Bytes of multibyte
// characters are kept. Same buffer rules as GetFileName.
const char* GetDefineName(const char* name, NameCode code);

// The path that opens the member `name` as read from the list, into `path`
// (kNameBufferBytes bytes). A list may come from Windows, where a backslash
// divides folders: on a system whose folder mark is the slash alone, every
// backslash that is a mark becomes a slash; elsewhere the name is copied as
// it is. Returns `path`.
const char* GetMemberPath(const char* name, NameCode code, char* path);
