// Names derived from Shift-JIS paths for the offset header: the file name
// (after the last folder separator) and the define name (full stops turned
// into underscores). Both look at a mark only when the byte before it is not
// a Shift-JIS lead byte, so the second byte of 表 (0x95 0x5C) is no backslash.
#pragma once

bool IsSjisLeadByte(unsigned char byte);

// The part of `path` after its last slash or backslash; a separator in the
// very first byte counts too. Separators are looked for in the first 2048
// bytes only, and at most 2048 bytes are returned. The result lives in a
// buffer of this procedure's own until its next call. A null path ends the
// run with a message.
const char* GetFileName(const char* path);

// `name` with every full stop that doesn't follow a lead byte turned into an
// underscore, cut at 2048 bytes. Same buffer rules as GetFileName.
const char* GetDefineName(const char* name);
