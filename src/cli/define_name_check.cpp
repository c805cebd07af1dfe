#include "cli/define_name_check.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/growable_array.h"
#include "pack/name_buffer.h"
#include "platform/console.h"

// A slot of the table is one 64-bit word: where its name lies in the arena
// (plus one, so that an empty slot is 0), which of the two kinds of slot it
// is, and the top bits of the hash of its key. Those bits are the ones the
// table is indexed by, so that a table of up to 2^23 slots grows without
// hashing a name again, and a slot of another key is passed over without a
// look at the arena nearly always.
//
// A define slot's key is the define name, which is not kept: it is derived
// again from the earliest member's name, only where the hash bits agree. A
// member slot's key is the member's name as listed. Names never move once
// in the arena, so a name found stays where it is while the table grows.

namespace {

const int kPositionBits = 40;
const uint64_t kPositionMask = (uint64_t{1} << kPositionBits) - 1;
const uint64_t kMemberKind = uint64_t{1} << kPositionBits;
const int kHashBitsKept = 64 - kPositionBits - 1;
const uint64_t kHashMask = ~(kPositionMask | kMemberKind);

// The arena's blocks: each holds whole names, at most kNameBufferBytes each.
const size_t kBlockBits = 20;
const size_t kBlockBytes = size_t{1} << kBlockBits;

const size_t kFirstSlotBits = 10;

// Eight bytes at a time, each word multiplied in, then mixed so that every
// bit of the result depends on every byte. Every member's define name is
// hashed, in the loop that copies the members, so the hash must cost little
// beside a small member's copy.
uint64_t HashOf(const char* text) {
  size_t length = strlen(text);
  uint64_t hash = 0x9E3779B97F4A7C15ULL ^ length;
  const size_t kWord = sizeof(uint64_t);
  size_t done = 0;
  for (; done + kWord <= length; done += kWord) {
    uint64_t word;
    memcpy(&word, text + done, kWord);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  memcpy(&tail, text + done, length - done);
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
  // The finisher of MurmurHash3's 64-bit variant.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ULL;
  hash ^= hash >> 33;
  return hash;
}

[[noreturn]] void NoMemory() { ConsoleFail("%s", Localized(kNoMemoryForNames)); }

// Positions with this bit set lie among the names lent to the check.
const uint64_t kLentBit = uint64_t{1} << (kPositionBits - 1);

const char* NameAt(const DefineNameCheck* check, uint64_t slot) {
  uint64_t position = (slot & kPositionMask) - 1;
  if ((position & kLentBit) != 0) return check->lent + (position & ~kLentBit);
  return check->blocks[position >> kBlockBits] + (position & (kBlockBytes - 1));
}

size_t IndexOf(const DefineNameCheck* check, uint64_t hash) {
  return static_cast<size_t>(hash >> (64 - check->slot_bits));
}

// The define name of the member `name`, into `define_name`.
void DeriveDefineName(const DefineNameCheck* check, const char* name, char* define_name) {
  GetMemberDefineName(name, check->code, check->from, define_name);
}

// The hash of the key of `slot`: its own bits while the table is indexed by
// no more, else worked out again.
uint64_t HashOfSlot(const DefineNameCheck* check, uint64_t slot, size_t slot_bits) {
  if (slot_bits <= static_cast<size_t>(kHashBitsKept)) return slot & kHashMask;
  const char* name = NameAt(check, slot);
  if ((slot & kMemberKind) != 0) return HashOf(name);
  char define_name[kNameBufferBytes];
  DeriveDefineName(check, name, define_name);
  return HashOf(define_name);
}

// Where `key` of `kind` lies in the table: true with its slot's index, or
// false with the index of the empty slot where it would go.
bool Find(const DefineNameCheck* check, uint64_t kind, const char* key, uint64_t hash,
          size_t* index) {
  size_t mask = (size_t{1} << check->slot_bits) - 1;
  char define_name[kNameBufferBytes];
  for (size_t i = IndexOf(check, hash);; i = (i + 1) & mask) {
    uint64_t slot = check->slots[i];
    *index = i;
    if (slot == 0) return false;
    if ((slot & kMemberKind) != kind || (slot & kHashMask) != (hash & kHashMask)) continue;
    const char* name = NameAt(check, slot);
    if (kind == 0) {
      DeriveDefineName(check, name, define_name);
      name = define_name;
    }
    if (strcmp(name, key) == 0) return true;
  }
}

void GrowTable(DefineNameCheck* check) {
  size_t bits = check->slot_bits + 1;
  if (bits >= sizeof(size_t) * 8 - 4) NoMemory();
  size_t count = size_t{1} << bits;
  uint64_t* slots = static_cast<uint64_t*>(calloc(count, sizeof(uint64_t)));
  if (slots == nullptr) NoMemory();
  size_t old_count = size_t{1} << check->slot_bits;
  for (size_t i = 0; i < old_count; ++i) {
    uint64_t slot = check->slots[i];
    if (slot == 0) continue;
    size_t at = static_cast<size_t>(HashOfSlot(check, slot, bits) >> (64 - bits));
    while (slots[at] != 0) at = (at + 1) & (count - 1);
    slots[at] = slot;
  }
  free(check->slots);
  check->slots = slots;
  check->slot_bits = bits;
}

// Keeps `name`: where it lies among the names lent, by its place there, else
// copied into the arena. Returns its position.
uint64_t Keep(DefineNameCheck* check, const char* name) {
  // Compared as addresses: a pointer into another buffer is not ordered
  // against this one.
  uintptr_t at_name = reinterpret_cast<uintptr_t>(name);
  uintptr_t lent = reinterpret_cast<uintptr_t>(check->lent);
  if (check->lent != nullptr && at_name >= lent && at_name - lent < check->lent_length &&
      at_name - lent < kLentBit) {
    return kLentBit | (at_name - lent);
  }
  size_t bytes = strlen(name) + 1;
  if (check->block_count == 0 || check->block_used + bytes > kBlockBytes) {
    if (!MakeRoom(&check->blocks, &check->block_capacity, check->block_count + 1, 16)) {
      NoMemory();
    }
    // The last position must still fit a slot, with one added.
    if ((uint64_t{check->block_count} + 1) << kBlockBits >= kLentBit) NoMemory();
    char* block = static_cast<char*>(malloc(kBlockBytes));
    if (block == nullptr) NoMemory();
    check->blocks[check->block_count++] = block;
    check->block_used = 0;
  }
  char* at = check->blocks[check->block_count - 1] + check->block_used;
  memcpy(at, name, bytes);
  uint64_t position = (uint64_t{check->block_count} - 1) << kBlockBits | check->block_used;
  check->block_used += bytes;
  return position;
}

// Puts `name` into the empty slot at `index`, under `hash` and `kind`; the
// table then grows where it would be more than half full.
void Add(DefineNameCheck* check, size_t index, uint64_t kind, uint64_t hash, const char* name) {
  uint64_t position = Keep(check, name);
  check->slots[index] = (hash & kHashMask) | kind | (position + 1);
  ++check->used;
  if (check->used * 2 > size_t{1} << check->slot_bits) GrowTable(check);
}

}  // namespace

void BeginDefineNameCheck(DefineNameCheck* check, NameCode code, DefineNamesFrom from) {
  *check = DefineNameCheck{};
  check->code = code;
  check->from = from;
  // A table for a short list stays in the processor's caches; it grows with
  // the members.
  check->slot_bits = kFirstSlotBits;
  check->slots = static_cast<uint64_t*>(calloc(size_t{1} << kFirstSlotBits, sizeof(uint64_t)));
  if (check->slots == nullptr) NoMemory();
}

void LendNames(DefineNameCheck* check, const char* names, size_t length) {
  check->lent = names;
  check->lent_length = length;
}

uint64_t PrepareDefineNameCheck(const DefineNameCheck* check, const char* define_name) {
  uint64_t define_hash = HashOf(define_name);
#if defined(__GNUC__)
  __builtin_prefetch(&check->slots[IndexOf(check, define_hash)]);
#else
  (void)check;
#endif
  return define_hash;
}

void CheckDefineNameOf(DefineNameCheck* check, const char* member_name, const char* define_name,
                       uint64_t define_hash) {
  size_t index;
  if (!Find(check, 0, define_name, define_hash, &index)) {
    Add(check, index, 0, define_hash, member_name);
    return;
  }
  const char* earliest = NameAt(check, check->slots[index]);
  if (strcmp(earliest, member_name) == 0) return;  // the earliest listed again
  uint64_t name_hash = HashOf(member_name);
  if (Find(check, kMemberKind, member_name, name_hash, &index)) return;  // told already
  ConsolePrint(Localized(kDefineNameCollides), earliest, member_name, define_name);
  Add(check, index, kMemberKind, name_hash, member_name);
}

void EndDefineNameCheck(DefineNameCheck* check) {
  for (size_t i = 0; i < check->block_count; ++i) free(check->blocks[i]);
  free(check->blocks);
  free(check->slots);
  *check = DefineNameCheck{};
}
