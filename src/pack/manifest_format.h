// The manifest's format, written by the packer and read back by the
// inspector: both build and match its lines from these pieces alone. A
// manifest is JSON in UTF-8 with LF line ends on every system, one key to a
// line at the top and one member to a line, so that a diff of two shows
// which members changed:
//
//   {
//     "format": "brelvantor-manifest",
//     "version": 1,
//     "tool": "<the packer's version>",
//     "base_size": <bytes>,
//     "image_length": <bytes>,
//     "image_sha256": "<64 lower-case hex digits>",
//     "header": "<the header's name as given>",
//     "names": "shift-jis" | "utf-8",
//     "members": [
//       {"name": "<as listed>", "label": "<file name>", "define": "<define name>",
//        "offset": <bytes>, "padded_length": <bytes>, "length": <bytes>,
//        "sha256": "<hex>"[, "shares": <index>]},
//       ...
//     ]
//   }
//
// where each member stands on one line (broken above only to fit), with a
// comma after every member but the last. Names are escaped as the header's
// comment lines escape them (name_derivation.h's EscapeNameAsUtf8), then
// for JSON: '"' and '\' after a backslash. "shares" is there only for a
// member whose blocks are an earlier member's: that member's index, from 0.
#pragma once

const char kManifestFormat[] = "brelvantor-manifest";
const int kManifestVersion = 1;

// The top's lines, each between the indent and its value.
const char kManifestOpening[] = "{\n";
const char kManifestIndent[] = "  ";
const char kManifestFormatKey[] = "\"format\": ";
const char kManifestVersionKey[] = "\"version\": ";
const char kManifestToolKey[] = "\"tool\": ";
const char kManifestBaseSizeKey[] = "\"base_size\": ";
const char kManifestImageLengthKey[] = "\"image_length\": ";
const char kManifestImageHashKey[] = "\"image_sha256\": ";
const char kManifestHeaderKey[] = "\"header\": ";
const char kManifestNamesKey[] = "\"names\": ";
const char kManifestMembersOpening[] = "\"members\": [";
const char kManifestMembersClosing[] = "  ]\n";
const char kManifestClosing[] = "}\n";
const char kManifestLineEnd[] = ",\n";  // after a value that is not the last
const char kManifestLastLineEnd[] = "\n";

// A member's line: its indent, then the keys in this order.
const char kManifestMemberIndent[] = "    ";
const char kManifestMemberOpening[] = "{";
const char kManifestNameKey[] = "\"name\": ";
const char kManifestLabelKey[] = ", \"label\": ";
const char kManifestDefineKey[] = ", \"define\": ";
const char kManifestOffsetKey[] = ", \"offset\": ";
const char kManifestPaddedKey[] = ", \"padded_length\": ";
const char kManifestLengthKey[] = ", \"length\": ";
const char kManifestHashKey[] = ", \"sha256\": ";
const char kManifestSharesKey[] = ", \"shares\": ";
const char kManifestMemberClosing[] = "}";

// The names' codes as "names" gives them.
const char kManifestShiftJis[] = "shift-jis";
const char kManifestUtf8[] = "utf-8";
