/*
 * Packs a list's names end to end in one growing buffer, each with its zero byte. Walking them is
 * pointer arithmetic over that buffer, so a name's pointer holds only until the list is released.
 * Failures while reading end the run.
 */
#include "cli/member_list.h"

#include <cstdlib>
#include <cstring>

#include "pack/console_texts.h"
#include "pack/growable_array.h"
#include "pack/list_reader.h"
#include "pack/name_buffer.h"
#include "platform/console.h"

namespace {

const size_t kNamesLeast = 65536;  // bytes

// Ends the run with the bytes that room for `needed` asked for, shown as
// far as a 32-bit long holds them.
[[noreturn]] void NoRoom(const MemberList* members, size_t needed) {
  size_t bytes = GrownCapacity(members->capacity, needed, 1, kNamesLeast);
  long shown = bytes == 0 || bytes > 0x7FFFFFFF ? 0x7FFFFFFFL : static_cast<long>(bytes);
  ConsoleFail(Localized(kBufferNotObtained), shown);
}

}  // namespace

void ReadMemberList(MemberList* members, FILE* list, const char* list_path) {
  *members = MemberList{};
  char name[kNameBufferBytes];
  size_t length;
  while ((length = ReadListEntry(list, list_path, name)) > 0) {
    size_t needed = members->length + length + 1;
    if (!MakeRoom(&members->names, &members->capacity, needed, kNamesLeast)) {
      NoRoom(members, needed);
    }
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
  // With "ab" and "c" held, `length` is 5: after "ab" the next name starts at 3, and after "c" it
  // would start at 5, the end, so the walk stops.
  return next < members->names + members->length ? next : nullptr;
}

void ReleaseMemberList(MemberList* members) {
  free(members->names);
  *members = MemberList{};
}
