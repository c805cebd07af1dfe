#include "pack/define_name_check.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"

// Fingerprints in groups by the top bits of the define name's hash, each a
// 64-bit item: 32 more bits of that hash, then 16 bits of the label's and
// 16 of the listed name's. Two different define names pass for one only
// when 48 bits agree in the large table of 65536 groups, or 44 in the small
// table of 4096, which every later member meets too (about four items in
// its group): over a million members that happens about once in four
// hundred runs. It costs a read of the header, which finds no such label,
// and nothing is said; where the header can't be read again, a pipe say,
// the collision is told unnamed. The 16 bits of the listed name tell a
// member listed again from another one of the same label; one such pair in
// 65536 passes for the same member and goes without a warning, a price of
// the memory kept low.
//
// A group's first items sit in the group itself, so that a member whose
// group holds no more than those costs one fetch from memory, not two: with
// groups spread over 4 MiB, that fetch is most of the check's time.
const uint32_t kItemsInGroup = 6;

struct FingerprintGroup {
  uint32_t count;     // items in all, those in `first` and in `more`
  uint32_t capacity;  // of `more`
  uint64_t first[kItemsInGroup];
  uint64_t* more;
};
static_assert(sizeof(FingerprintGroup) == 64, "a group fills one cache line");

namespace {

// A list begins in a small table of 4096 groups (256 KiB), which the
// processor's caches hold: a list of ten thousand members touched the
// pages of a large table all over, and those first touches cost a tenth of
// the run. Past 16384 members recorded, the small table is kept as it
// stands, for the checks to read, and the rest go to a large one of 65536
// groups: a million members give each about 15 items, three lines of
// memory for a check to read. With a quarter as many groups each held
// about 60, nine lines, and the check's walk through them was what grew
// faster than the work from 100,000 members to a million. The items keep
// too few bits of the hash to be moved into the large table's groups.
const size_t kGroupBits[kFingerprintTables] = {12, 16};
const size_t kSmallTableItems = 16384;
const uintptr_t kLineBytes = 64;

// Eight bytes at a time, each word multiplied in, then mixed so that every
// bit of the result depends on every byte: a million members hash three
// names each, and a byte at a time was a good part of the run's own work.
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

const uint64_t kDefineBits = 0xFFFFFFFF00000000ULL;
const uint64_t kLabelBits = 0x00000000FFFF0000ULL;

uint64_t* ItemOf(FingerprintGroup* group, uint32_t i) {
  return i < kItemsInGroup ? &group->first[i] : &group->more[i - kItemsInGroup];
}

FingerprintGroup* GroupOf(const DefineNameCheck* check, size_t table, uint64_t define_hash) {
  return &check->tables[table].groups[define_hash >> (64 - kGroupBits[table])];
}

void BeginTable(DefineNameCheck* check) {
  FingerprintTable* table = &check->tables[check->tables_begun];
  // Each group on a cache line of its own: the allocator gives a start only
  // 16 bytes aligned, which would split every group over two lines.
  size_t groups = size_t{1} << kGroupBits[check->tables_begun];
  table->memory = calloc(groups * sizeof(FingerprintGroup) + kLineBytes, 1);
  if (table->memory == nullptr) ConsoleFail("%s", Localized(kNoMemoryForNames));
  uintptr_t start = reinterpret_cast<uintptr_t>(table->memory);
  start = (start + kLineBytes - 1) / kLineBytes * kLineBytes;
  table->groups = reinterpret_cast<FingerprintGroup*>(start);
  table->grown = 0;
  ++check->tables_begun;
}

void Add(FingerprintTable* table, FingerprintGroup* group, uint64_t item) {
  uint32_t index = group->count;
  if (index >= kItemsInGroup && index - kItemsInGroup == group->capacity) {
    // Growing by half keeps the room unused small; groups stay short.
    uint32_t capacity = group->capacity < 4 ? 4 : group->capacity + group->capacity / 2;
    void* items = realloc(group->more, capacity * sizeof(uint64_t));
    if (items == nullptr) ConsoleFail("%s", Localized(kNoMemoryForNames));
    if (group->more == nullptr) ++table->grown;
    group->more = static_cast<uint64_t*>(items);
    group->capacity = capacity;
  }
  *ItemOf(group, index) = item;
  group->count = index + 1;
}

}  // namespace

void BeginDefineNameCheck(DefineNameCheck* check, bool quiet) {
  check->tables_begun = 0;
  check->items = 0;
  check->quiet = quiet;
}

void CheckDefineNameOf(DefineNameCheck* check, OffsetHeader* header, const char* member_name,
                       const char* label, const char* define_name, uint64_t define_hash) {
  uint64_t label_hash = HashOf(label);
  uint64_t item = (define_hash << 32) | (label_hash & kLabelBits) | (HashOf(member_name) >> 48);

  const uint64_t* earlier = nullptr;
  for (size_t table = 0; table < check->tables_begun; ++table) {
    FingerprintGroup* group = GroupOf(check, table, define_hash);
    for (uint32_t i = 0; i < group->count; ++i) {
      const uint64_t* other = ItemOf(group, i);
      if (*other == item) return;  // the same member listed again
      if (earlier == nullptr && (*other & kDefineBits) == (item & kDefineBits)) earlier = other;
    }
  }
  if (earlier != nullptr && !check->quiet) {
    char earlier_label[kNameBufferBytes];
    if ((*earlier & kLabelBits) == (item & kLabelBits)) {
      // Another folder's file of the same name: the label is this one's.
      strcpy(earlier_label, label);
    } else if (!FindWrittenLabel(header, define_name, earlier_label)) {
      // A header that can't be read again, a pipe say: the earlier member
      // goes unnamed.
      ConsolePrint(Localized(kDefineNameCollidesUnnamed), member_name, define_name);
      earlier_label[0] = '\0';
    }
    // None found: another define name of the same fingerprint.
    if (earlier_label[0] != '\0') {
      ConsolePrint(Localized(kDefineNameCollides), earlier_label, member_name, define_name);
    }
  }
  // Tables are begun only where an item is added, so that a member listed
  // again at the small table's end begins no further table.
  if (check->tables_begun == 0 || check->items == kSmallTableItems) BeginTable(check);
  size_t last = check->tables_begun - 1;
  Add(&check->tables[last], GroupOf(check, last, define_hash), item);
  ++check->items;
}

uint64_t PrepareDefineNameCheck(const DefineNameCheck* check, const char* define_name) {
  uint64_t define_hash = HashOf(define_name);
#if defined(__GNUC__)
  for (size_t table = 0; table < check->tables_begun; ++table) {
    __builtin_prefetch(GroupOf(check, table, define_hash));
  }
#else
  (void)check;
#endif
  return define_hash;
}

void EndDefineNameCheck(DefineNameCheck* check) {
  for (size_t table = 0; table < check->tables_begun; ++table) {
    FingerprintTable* fingerprints = &check->tables[table];
    size_t groups = size_t{1} << kGroupBits[table];
    for (size_t i = 0; i < groups && fingerprints->grown > 0; ++i) {
      if (fingerprints->groups[i].more == nullptr) continue;
      free(fingerprints->groups[i].more);
      --fingerprints->grown;
    }
    free(fingerprints->memory);
  }
  check->tables_begun = 0;
}
