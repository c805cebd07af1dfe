// The code a dependency file's names are written in: the one its reader
// reads. On Windows that is not the names' code: Ninja (1.12, built with
// its UTF-8 manifest entry) and CMake read UTF-8, GNU Make the ANSI code
// page. On POSIX systems a reader opens a name by its bytes, so they stay
// the bytes the run opened.
#pragma once

#include "platform/name_code.h"

enum class DependencyCharset { kUtf8, kAnsi };

// `path`, in `code` as the run opened it, in the form the dependency file
// holds in `charset`, in a buffer of the caller's to free(). Null when
// `charset` has no form for one of its characters, or when a character's
// form holds a '\' after its first byte (表 in code page 932), which Ninja
// and Make both take for a folder mark. On POSIX systems a copy of the
// bytes, whatever `charset`.
char* DependencyFormOfPath(const char* path, NameCode code, DependencyCharset charset);
