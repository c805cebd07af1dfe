// Cuts the list file into member names, one per call.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads the next name into `name` (kNameBufferBytes bytes, zero-terminated)
// and returns its length; 0 means the list is exhausted. Tabs, line feeds
// and blanks separate names; a zero byte ends one. A read error ends the
// run with a message naming `list_path`.
size_t ReadListEntry(FILE* list, const char* list_path, char* name);
