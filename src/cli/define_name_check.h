// Two members of one define name: the header then defines each macro twice,
// compilers only warn, and the later value wins. The check tells the user,
// naming the earliest member of that define name and the later one, both as
// listed; the run goes on. A member named twice alike is the same member
// twice and no collision.
//
// The check decides from the names themselves. Each name is kept once, in
// an arena of large blocks, and found again through one hash table: a define
// name leads to the earliest member that has it, and a member that collided
// is kept under its own name, so that it is told once however often it is
// listed. Nothing else is kept per member but the table's slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/name_derivation.h"
#include "platform/name_code.h"

struct DefineNameCheck {
  NameCode code;         // of the names, as the run reads them
  DefineNamesFrom from;  // how the run derives its define names
  uint64_t* slots;       // the hash table, 2^slot_bits of them
  size_t slot_bits;
  size_t used;    // slots that hold a name
  char** blocks;  // the arena
  size_t block_count;
  size_t block_capacity;  // of `blocks`
  size_t block_used;      // bytes of the last block taken
  const char* lent;       // names that outlive the check, kept where they are
  size_t lent_length;
};

// A check of the define names a run derives from its names as `from` and
// `code` say.
void BeginDefineNameCheck(DefineNameCheck* check, NameCode code, DefineNamesFrom from);

// Lends the check `length` bytes of names that stay where they are until
// the check ends (the run's list, read whole): a name from among them is
// kept by where it lies, not copied, so that a run keeps each name once.
void LendNames(DefineNameCheck* check, const char* names, size_t length);

// Starts fetching the slot that the check of `define_name` will look at
// first, so that the fetch overlaps whatever comes before the check: a
// member's open and read take system calls that push the table out of the
// processor's caches. Returns the define name's hash, which the check takes
// rather than work it out again.
uint64_t PrepareDefineNameCheck(const DefineNameCheck* check, const char* define_name);

// Checks the member `member_name` (as read from the list), whose define name
// is `define_name`, and records it; prints a warning where it collides with
// an earlier member. `define_hash` is what PrepareDefineNameCheck returned
// for `define_name`. Where no memory is left for the names the run ends with
// its message.
void CheckDefineNameOf(DefineNameCheck* check, const char* member_name, const char* define_name,
                       uint64_t define_hash);

void EndDefineNameCheck(DefineNameCheck* check);
