// Paths beside names. A name (a member as listed, the header's file name)
// is in the names' code: it reaches the image, the header and the
// dependency file as its bytes. A path (one given on the command line, a
// member's as it is opened) reaches the system and the console only. On
// POSIX systems a path is the bytes it came as, whatever their code; on
// Windows it is kept in UTF-8, which holds every character a file name can,
// so that a list under C:\Users\José packs in a Shift-JIS run.
#pragma once

#include <cstddef>

#include "platform/name_code.h"

// The code paths are in, as the open calls take it: UTF-8 on Windows, and
// elsewhere `names` (which reads no byte differently).
NameCode PathCode(NameCode names);

// The most bytes a name of `name_bytes` bytes takes as a path: three for a
// half-width katakana's one.
inline size_t PathBytesForName(size_t name_bytes) { return 3 * name_bytes + 1; }

// `name`, in `code`, as a path into `path` (PathBytesForName of its length):
// its own bytes on POSIX systems. False for a name that is no text in its
// code (a lone lead byte), which then names no file at all.
bool PathFormOfName(const char* name, NameCode code, char* path);

// `path` in the names' code `code`, in a buffer of the caller's to free();
// null where a character of it has no form in that code. Elsewhere than
// Windows, a copy of its bytes.
char* NameFormOfPath(const char* path, NameCode code);
