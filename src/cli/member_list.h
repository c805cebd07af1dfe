// The list's member names, read whole before any output is opened: every
// member must be looked at before an output is cut, and a list may be a
// pipe that can't be read twice.
#pragma once

#include <cstddef>
#include <cstdio>

struct MemberList {
  char* names;  // every name as read, each ended by its zero byte
  size_t length;
  size_t capacity;
  size_t count;  // of names
};

// Reads every name of `list` (ReadListEntry's names, up to the first empty
// one). A read error ends the run with the list's message naming
// `list_path`; memory that can't be had, with the memory message.
void ReadMemberList(MemberList* members, FILE* list, const char* list_path);

// The first name, or null for a list that names no member; then the name
// after `name`, or null after the last.
const char* FirstMember(const MemberList* members);
const char* NextMember(const MemberList* members, const char* name);

void ReleaseMemberList(MemberList* members);
