/*
 * Indexes members by digest through an array in the order they were held and an open-addressed
 * slot table that refers into it. HoldMember appends to the array first, then enters the new
 * element in the slots or has GrowSlots rebuild them. FindIdenticalMember follows the same probe
 * path until a match or a free slot. BeginIdenticalMembers must run before the other calls.
 */
#include "cli/identical_members.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/growable_array.h"
#include "platform/console.h"

namespace {

// A SHA-256 is spread evenly already: its first bytes pick the slot.
size_t SlotOf(const unsigned char* digest, size_t slot_count) {
  uint64_t value = 0;
  memcpy(&value, digest, sizeof value);
  return static_cast<size_t>(value) & (slot_count - 1);
}

[[noreturn]] void MemoryShort(size_t bytes) {
  ConsoleFail(Localized(kBufferNotObtained), static_cast<long>(bytes));
}

void PutInSlot(IdenticalMembers* table, uint32_t member) {
  size_t slot = SlotOf(table->members[member].digest, table->slot_count);
  while (table->slots[slot] != 0) slot = (slot + 1) & (table->slot_count - 1);
  table->slots[slot] = member + 1;
}

// Twice the slots, the members placed again; half of them stay free, so a
// search ends soon.
void GrowSlots(IdenticalMembers* table) {
  // A power of two, as the masks that wrap the probing need. 512 members fit 1024 slots; the 513th
  // doubles them to 2048.
  size_t slot_count = table->slot_count == 0 ? 1024 : table->slot_count * 2;
  if (slot_count > SIZE_MAX / sizeof(uint32_t)) MemoryShort(SIZE_MAX);
  uint32_t* slots = static_cast<uint32_t*>(calloc(slot_count, sizeof(uint32_t)));
  if (slots == nullptr) MemoryShort(slot_count * sizeof(uint32_t));
  free(table->slots);
  table->slots = slots;
  table->slot_count = slot_count;
  // Placing in array order keeps the earliest of equal members first on the probe path, so a
  // search returns that one.
  for (size_t i = 0; i < table->count; ++i) PutInSlot(table, static_cast<uint32_t>(i));
}

}  // namespace

void BeginIdenticalMembers(IdenticalMembers* table) { *table = IdenticalMembers{}; }

// The result points into `members`, which a later HoldMember may move.
const HeldMember* FindIdenticalMember(const IdenticalMembers* table, uint32_t size,
                                      const unsigned char* digest) {
  if (table->slot_count == 0) return nullptr;
  for (size_t slot = SlotOf(digest, table->slot_count); table->slots[slot] != 0;
       slot = (slot + 1) & (table->slot_count - 1)) {
    const HeldMember& held = table->members[table->slots[slot] - 1];
    if (held.size == size && memcmp(held.digest, digest, kSha256Bytes) == 0) return &held;
  }
  return nullptr;
}

void HoldMember(IdenticalMembers* table, const HeldMember& member) {
  size_t needed = table->count + 1;
  if (needed > table->capacity) {
    // A slot holds a member's number plus one, in 32 bits.
    size_t capacity = GrownCapacity(table->capacity, needed, sizeof(HeldMember), 1024);
    if (capacity == 0 || capacity > UINT32_MAX - 1) MemoryShort(SIZE_MAX);
    if (!MakeRoom(&table->members, &table->capacity, needed, 1024)) {
      MemoryShort(capacity * sizeof(HeldMember));
    }
  }
  table->members[table->count++] = member;
  // The new member is already counted, so GrowSlots places it too; a second PutInSlot would enter
  // it twice.
  if (2 * table->count > table->slot_count) {
    GrowSlots(table);
  } else {
    PutInSlot(table, static_cast<uint32_t>(table->count - 1));
  }
}

void EndIdenticalMembers(IdenticalMembers* table) {
  free(table->members);
  free(table->slots);
  *table = IdenticalMembers{};
}
