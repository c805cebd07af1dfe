// Everything brelvantor-inspect says, in both of the console's codes; print
// with ConsolePrint(Localized(kText), ...) or ConsoleFail(...). Lines start
// with their line feed, as the packer's do. The few texts it shares with
// the packer (the list, the same file named twice) are the packer's own,
// in pack/console_texts.h.
#pragma once

#include "platform/console.h"

// The header (the packer's offset header), read and checked line by line.
extern const ConsoleText kHeaderInputNotOpened;
extern const ConsoleText kHeaderReadFailed;
extern const ConsoleText kHeaderNotHeader;
extern const ConsoleText kHeaderCutShort;
extern const ConsoleText kHeaderStemDiffers;
extern const ConsoleText kHeaderDefineDiffers;
extern const ConsoleText kHeaderOffsetWrong;
extern const ConsoleText kHeaderBlocksWrong;
extern const ConsoleText kHeaderLineEndDiffers;
extern const ConsoleText kHeaderStemNotOfName;
extern const ConsoleText kHeaderDefineNotOfLabel;
extern const ConsoleText kHeaderMemoryShort;

// The image, read in member order.
extern const ConsoleText kImageInputNotOpened;
extern const ConsoleText kImageReadFailed;
extern const ConsoleText kImageLengthDiffers;

// list: the totals under the table.
extern const ConsoleText kTotalMembers;
extern const ConsoleText kTotalBlocks;
extern const ConsoleText kTotalImage;
extern const ConsoleText kTotalPadding;

// check: one line per problem, then the verdict.
extern const ConsoleText kMemberBeyondEnd;
extern const ConsoleText kPaddingNotZero;
extern const ConsoleText kSourceNotOpened;
extern const ConsoleText kSourceReadFailed;
extern const ConsoleText kSourceNameDiffers;
extern const ConsoleText kSourceSizeDiffers;
extern const ConsoleText kSourceBytesDiffer;
extern const ConsoleText kSourceNotInHeader;
extern const ConsoleText kMemberNotInList;
extern const ConsoleText kCheckPassed;
extern const ConsoleText kCheckFailed;

// extract: the members' own files.
extern const ConsoleText kExtracting;
extern const ConsoleText kLabelNotPlain;
extern const ConsoleText kFileExists;
extern const ConsoleText kFileNotCreated;
extern const ConsoleText kFileWriteFailed;

// index: the member table for lookup at run time.
extern const ConsoleText kIndexNotOpened;
extern const ConsoleText kIndexWriteFailed;
extern const ConsoleText kIndexTooLarge;
extern const ConsoleText kIndexWritten;

// check --manifest: the manifest read line by line, then what the image
// holds against it.
extern const ConsoleText kManifestInputReadFailed;
extern const ConsoleText kManifestNotManifest;
extern const ConsoleText kManifestLayoutWrong;
extern const ConsoleText kManifestLengthDiffers;
extern const ConsoleText kManifestImageCut;
extern const ConsoleText kManifestMemberDiffers;
extern const ConsoleText kManifestImageDiffers;
