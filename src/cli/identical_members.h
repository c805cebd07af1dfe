// The members --share-identical may point a later member at: every member
// written so far that holds blocks of its own, found by its size and its
// SHA-256. A match is only a candidate: the image writer compares the bytes
// before anything is shared, so that no hash collision ever shares a wrong
// member. Memory grows with the count of members, not with their sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/content_hash.h"

struct HeldMember {
  unsigned char digest[kSha256Bytes];
  uint64_t offset;  // in blocks
  uint32_t size;
  uint32_t index;  // in list order, from 0
};

struct IdenticalMembers {
  HeldMember* members;
  size_t count;
  size_t capacity;
  uint32_t* slots;  // indexes into `members` plus one; 0 for a free slot
  size_t slot_count;
};

void BeginIdenticalMembers(IdenticalMembers* table);

// The earliest member held of `size` bytes whose SHA-256 is `digest`, or
// null.
const HeldMember* FindIdenticalMember(const IdenticalMembers* table, uint32_t size,
                                      const unsigned char* digest);

// Holds a member that was written with blocks of its own. Memory that can't
// be had ends the run with the buffer message.
void HoldMember(IdenticalMembers* table, const HeldMember& member);

void EndIdenticalMembers(IdenticalMembers* table);
