// Every text the packer prints, in one place, each in both of the console's
// codes: the first form is the text as it reads, in UTF-8, the second its
// code page 932 bytes. Print them through Localized(), which picks the
// locale's form. A text with %s takes a name, which goes out as its bytes in
// either code.
#pragma once

#include <cstddef>

#include "platform/console.h"

// The run driver: the list, the base size, the members and their limits.
extern const ConsoleText kListOpened;
extern const ConsoleText kListNotOpened;
extern const ConsoleText kBaseSizeSettled;
extern const ConsoleText kMemberOpened;
extern const ConsoleText kMemberShared;
extern const ConsoleText kMemberNotOpened;
extern const ConsoleText kMemberTooLarge;
extern const ConsoleText kOffsetOutOfRange;
extern const ConsoleText kSameFile;
extern const ConsoleText kSameFileUntold;

// Both programs' command lines: an argument that is no text (on Windows, a
// lone UTF-16 surrogate).
extern const ConsoleText kArgumentNotText;

// The list reader.
extern const ConsoleText kListReadFailed;

// The image writer.
extern const ConsoleText kImageOpened;
extern const ConsoleText kImageNotOpened;
extern const ConsoleText kBufferNotObtained;
extern const ConsoleText kImageWriteFailed;
extern const ConsoleText kMemberReadFailed;

// The header writer.
extern const ConsoleText kHeaderOpened;
extern const ConsoleText kHeaderNotOpened;
extern const ConsoleText kHeaderWriteFailed;

// The manifest, and the SHA-256 it and the inspector's check take from the
// system.
extern const ConsoleText kManifestOpened;
extern const ConsoleText kManifestNotOpened;
extern const ConsoleText kManifestWriteFailed;
extern const ConsoleText kHashFailed;

// The command line of either program: an option it doesn't know, a value
// it can't take, an option whose value is missing.
extern const ConsoleText kOptionUnknown;
extern const ConsoleText kOptionValueWrong;
extern const ConsoleText kOptionValueMissing;

// The define name check: two members of one define name, and no memory to
// keep the names in.
extern const ConsoleText kDefineNameCollides;
extern const ConsoleText kNoMemoryForNames;

// A name that looks written in the other code than the one it is read in,
// and the option that reads it so.
extern const ConsoleText kNameOfOtherCode;

// The name derivations' refusals of a missing name.
extern const ConsoleText kFileNameFailed;
extern const ConsoleText kDefineNameFailed;
