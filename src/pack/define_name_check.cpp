#include "pack/define_name_check.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/console.h"

// Fingerprints in groups by 14 bits of the define name's hash, each a
// 64-bit item: 32 more bits of that hash, then 16 bits of the label's and
// 16 of the listed name's. Two different define names pass for one only
// when 46 bits agree: over a million members that happens less than once in
// a hundred runs, and then the read-back finds no such label and nothing is
// said. The 16 bits of the listed name tell a member listed again from
// another one of the same label; one such pair in 65536 passes for the
// same member and goes without a warning, a price of the memory kept low.
struct FingerprintGroup {
  uint64_t* items;
  uint32_t count;
  uint32_t capacity;
};

namespace {

const size_t kGroupBits = 14;
const size_t kGroupCount = size_t{1} << kGroupBits;

// FNV-1a, 64 bits.
uint64_t HashOf(const char* text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    hash = (hash ^ *p) * 0x100000001b3ULL;
  }
  return hash;
}

const uint64_t kDefineBits = 0xFFFFFFFF00000000ULL;
const uint64_t kLabelBits = 0x00000000FFFF0000ULL;

void Add(FingerprintGroup* group, uint64_t item) {
  if (group->count == group->capacity) {
    // Growing by half keeps the room unused small; groups stay short.
    uint32_t capacity = group->capacity < 4 ? 4 : group->capacity + group->capacity / 2;
    void* items = realloc(group->items, capacity * sizeof(uint64_t));
    if (items == nullptr) ConsoleFail("%s", Localized(kNoMemoryForNames));
    group->items = static_cast<uint64_t*>(items);
    group->capacity = capacity;
  }
  group->items[group->count++] = item;
}

}  // namespace

void BeginDefineNameCheck(DefineNameCheck* check, bool quiet) {
  check->groups = nullptr;
  check->quiet = quiet;
}

void CheckDefineNameOf(DefineNameCheck* check, OffsetHeader* header, const char* member_name,
                       const char* label, const char* define_name) {
  if (check->groups == nullptr) {
    check->groups = static_cast<FingerprintGroup*>(calloc(kGroupCount, sizeof(FingerprintGroup)));
    if (check->groups == nullptr) ConsoleFail("%s", Localized(kNoMemoryForNames));
  }
  uint64_t label_hash = HashOf(label);
  uint64_t define_hash = HashOf(define_name);
  uint64_t item = (define_hash << 32) | (label_hash & kLabelBits) | (HashOf(member_name) >> 48);
  FingerprintGroup* group = &check->groups[define_hash >> (64 - kGroupBits)];

  const uint64_t* earlier = nullptr;
  for (uint32_t i = 0; i < group->count; ++i) {
    uint64_t other = group->items[i];
    if (other == item) return;  // the same member listed again
    if (earlier == nullptr && (other & kDefineBits) == (item & kDefineBits)) {
      earlier = &group->items[i];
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
  Add(group, item);
}

void EndDefineNameCheck(DefineNameCheck* check) {
  if (check->groups == nullptr) return;
  for (size_t i = 0; i < kGroupCount; ++i) free(check->groups[i].items);
  free(check->groups);
  check->groups = nullptr;
}
