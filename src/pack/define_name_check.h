// Two members of one define name: the header then defines each macro twice,
// compilers only warn, and the later value wins. The check tells the user,
// naming both members; the run goes on. A member named twice alike is the
// same member twice and no collision.
//
// A run may pack a million members, so no name is kept: each member leaves
// a fingerprint of eight bytes (of its define name, its label and its name
// as listed), and only where a define name's fingerprint matches an earlier
// one is the earlier member's label looked up, read back from the header.
#pragma once

#include <cstdint>

#include "pack/offset_header_writer.h"
#include "platform/name_code.h"

struct FingerprintGroup;

struct FingerprintTable {
  FingerprintGroup* groups;  // inside `memory`
  void* memory;
  // Groups that hold items beyond their own first ones, in room of their
  // own: the only ones there is anything to free in at the end. The walk
  // there stops at the last of them, and a list too short to grow any
  // leaves the table's untouched pages untouched.
  size_t grown;
};

// A small table for the first members, then a large one for the rest.
const size_t kFingerprintTables = 2;

struct DefineNameCheck {
  FingerprintTable tables[kFingerprintTables];
  size_t tables_begun;  // the last one begun takes the new items
  size_t items;         // recorded so far, in all tables
  bool quiet;           // records, but says nothing
};

// With `quiet` (the packer's --quiet, which prints only failures) the check
// keeps its records and warns of nothing.
void BeginDefineNameCheck(DefineNameCheck* check, bool quiet);

// Starts fetching the records that the check of `define_name` will look at,
// so that the fetch overlaps whatever comes before the check. A member's
// open and read take system calls that push the records out of the
// processor's caches, and fetching them again was most of the check's time.
// Returns the define name's hash, which the check takes rather than work it
// out again.
uint64_t PrepareDefineNameCheck(const DefineNameCheck* check, const char* define_name);

// Checks the member `member_name` (as read from the list), whose label and
// define name are `label` and `define_name`, before its block goes into
// `header`, and records it; prints a warning for a collision with an
// earlier member. `define_hash` is what PrepareDefineNameCheck returned for
// `define_name`.
void CheckDefineNameOf(DefineNameCheck* check, OffsetHeader* header, const char* member_name,
                       const char* label, const char* define_name, uint64_t define_hash);

void EndDefineNameCheck(DefineNameCheck* check);
