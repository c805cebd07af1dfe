// The one checked close of a file a program wrote: the image, the header
// and the dependency file of the packer, the index and the extracted
// members of the inspector.
#pragma once

#include <cstdio>

#include "platform/console.h"

// Flushes and closes `file`. Any failure, even one an earlier write left in
// the stream's error state, ends the process with `failure` (given `path`, a path,
// where it names one): some runtimes report success from fclose after their
// own flush failed, and an error seen by an earlier write may not be
// reported again, so the flush and the error state are looked at first.
void CloseWrittenFile(FILE* file, const ConsoleText& failure, const char* path);

// The same close, telling whether it went wholly well, for a caller whose
// message shows something other than a path.
bool CloseWrittenFileWholly(FILE* file);
