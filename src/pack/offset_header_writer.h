// The offset header: a C-preprocessor file that defines, per member, its
// offset, padded size and true size in terms of one base-size macro, inside
// an include guard named after the header's own file name (the stem). Its
// lines are header_format.h's.
//
// This writer owns the header from its open to its close: the stream, its
// buffer, the stem, and every check of a write.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pack/header_format.h"
#include "pack/name_buffer.h"
#include "pack/name_derivation.h"
#include "platform/file_io.h"
#include "platform/output_file.h"

struct OffsetHeader {
  OutputFile file;      // the header as opened, in place or staged
  char* stream_buffer;  // the stream's, ours to release after its close
  char stem[kNameBufferBytes];
};

// Creates or truncates the header as a text file, or with `staged` a new
// file beside it that replaces it at PutHeaderInPlace; a failed open ends
// the run with its message. `path` is in `code`, the path code (path_text.h).
void OpenOffsetHeader(OffsetHeader* output, const char* path, NameCode code, bool staged);

// The opening lines. Derives the stem from `ofsfile`, the header's file
// name (or a path ending in it) in the names' code `code`, and keeps it for
// the closing lines. The comment line shows the
// file name, escaped as EscapeLabel does.
void WriteHeaderPrologue(OffsetHeader* output, const char* ofsfile, uint32_t base_size,
                         NameCode code);

// One member's block: its label (the file name of the member as read from
// the list, whose names are in `code`) and its define name, both derived by
// the caller, which needs them for the define name check too.
// `running_offset` is the blocks of every member before this one; it, the
// unit count and the size are at most kLargestStatedNumber.
void WriteHeaderBlock(OffsetHeader* output, const char* label, const char* define_name,
                      uint32_t running_offset, uint32_t unit_count, int32_t member_size,
                      NameCode code);

// The closing lines.
void WriteHeaderEpilogue(OffsetHeader* output);

// Flushes and closes the header; any failure, even one recorded by an
// earlier write, ends the run with the header's write message.
void CloseOffsetHeader(OffsetHeader* output);

// Once the whole run has succeeded and the header is closed: a staged
// header takes its name. A failure ends the run with the header's write
// message.
void PutHeaderInPlace(OffsetHeader* output);

// Before any staged output takes its name: removes the earlier header that a
// staged one is to replace, so that until the new header is in place no
// header stands beside an image it does not describe. A failure ends the
// run with the header's write message.
void RemoveEarlierHeader(OffsetHeader* output);
