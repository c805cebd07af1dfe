// The absolute form of a name as the file system resolves it from the
// working folder, for tools that read the names back from another folder.
#pragma once

#include <cstddef>

#include "platform/name_code.h"

// Writes the absolute path of `path` to `out` (at most `capacity` bytes with
// the terminating zero) and returns its length. A return of `capacity` or
// more means it did not fit: call again with a buffer of that length plus
// one. Returns 0 when the working folder can't be had.
//
// On POSIX systems a relative path is the working folder, '/', then `path`
// unchanged: nothing is folded or resolved, so the bytes stay those that were
// opened. On Windows it is the full path the system itself opens for `path`
// (drive, working folder of that drive, '.' and '..' folded), read from and
// written back in `code`, so a Shift-JIS trail byte 0x5C stays part of its
// character; 0 also when the path, or the folder it lies in, has no form in
// that code.
size_t AbsolutePath(const char* path, NameCode code, char* out, size_t capacity);
