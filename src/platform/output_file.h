// Opening a run's outputs (the image, the header, the dependency file) either
// in place, cut to length 0 as fopen does it, or staged: written into a new
// file in the output's own folder that takes the output's name only once the
// whole run has succeeded, so that a run that fails leaves the earlier
// output, and its time, exactly as they were.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/file_io.h"

struct OutputFile {
  FILE* stream;
  // What no input of the run may be: the output's file as it stands under
  // its name (the earlier output, when staged), or the new one.
  FileIdentity identity;
  bool staged;
  intptr_t kept;      // the staged file, held until it is put in place
  void* final_path;   // where a staged file goes: the output, or its link's target
  void* staged_path;  // the staged file's own name, where it has one; else null
};

// Opens `path`, a name in `code`, for writing: in text mode (CR LF line ends, as
// OpenTextForWriting) or binary. With `staged`, an output that is a regular
// file, a symbolic link to one, or nothing yet, is written to a new file in
// the same folder that takes the old file's permission bits; anything else
// (a FIFO, a device, a console) is written in place. An earlier output that
// could not be opened for writing in place is refused staged too. A staged
// file has a name only where the system can't make one without (FAT, NFS),
// or for the moment of its placement: ".brelvantor-", the output's name, a
// random part and ".tmp". Such files of this output that a run killed
// before their placement left, the user's own and held by no live run, are
// removed first. The stream is the caller's to buffer and close. Returns
// false when nothing could be opened.
bool OpenOutputFile(OutputFile* output, const char* path, NameCode code, bool text, bool staged);

// A stream that reads back what has been written to the output so far (the
// caller flushes first), binary, from its start: the staged file where the
// output is staged, else the regular file `path` names, and only while
// that is the very file written. Null where that can't be had: an output
// that is no regular file (a pipe, a device), a name that leads elsewhere
// now, or a staged file the system won't open twice (Windows holds one
// marked for deletion).
FILE* OpenOutputFileForReading(const OutputFile* output, const char* path, NameCode code);

// After the stream's close, before any staged output takes its name: removes
// the earlier file a staged output is to replace, so that a run that stops
// between here and the last output's placement leaves an output missing
// rather than an old one beside new ones. True where nothing was there; an
// output written in place needs nothing.
bool RemoveEarlierOutput(OutputFile* output);

// After the stream's close: gives a staged file its output's name, replacing
// what was there in one step. Returns false when it could not; the earlier
// output then stays. An output written in place needs nothing.
bool PutOutputFileInPlace(OutputFile* output);
