#include "cli/member_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/list_reader.h"
#include "pack/name_buffer.h"
#include "platform/console.h"

namespace {

// Room for at least `needed` bytes. On a 32-bit system the doubling could
// wrap around: what can't be doubled is not had.
void Grow(MemberList* members, size_t needed) {
  size_t capacity = members->capacity < 65536 ? 65536 : members->capacity;
  while (capacity < needed && capacity <= SIZE_MAX / 2) capacity *= 2;
  char* grown =
      capacity >= needed ? static_cast<char*>(realloc(members->names, capacity)) : nullptr;
  if (grown == nullptr) {
    long shown = capacity > 0x7FFFFFFF ? 0x7FFFFFFFL : static_cast<long>(capacity);
    ConsoleFail(Localized(kBufferNotObtained), shown);
  }
  members->names = grown;
  members->capacity = capacity;
}

}  // namespace

void ReadMemberList(MemberList* members, FILE* list, const char* list_path) {
  *members = MemberList{};
  char name[kNameBufferBytes];
  size_t length;
  while ((length = ReadListEntry(list, list_path, name)) > 0) {
    size_t needed = members->length + length + 1;
    if (needed > members->capacity) Grow(members, needed);
    memcpy(members->names + members->length, name, length + 1);
    members->length = needed;
    ++members->count;
  }
}

const char* FirstMember(const MemberList* members) {
  return members->length > 0 ? members->names : nullptr;
}

const char* NextMember(const MemberList* members, const char* name) {
  const char* next = name + strlen(name) + 1;
  return next < members->names + members->length ? next : nullptr;
}

void ReleaseMemberList(MemberList* members) {
  free(members->names);
  *members = MemberList{};
}
