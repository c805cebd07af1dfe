// `index`: a C header with the members in a table, for a program that looks
// a member up by name or goes through all of them at run time. It compiles
// as C89 (from a system include folder), C11 and C++17, with any source
// character set: labels are written as octal escapes.
#pragma once

// Writes the index of the header at `header_path` to `index_path` (created,
// or cut and rewritten). Returns 0; every failure ends the process with its
// message.
int WriteIndex(const char* header_path, const char* index_path);
