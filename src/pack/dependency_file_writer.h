// The dependency file a build tool reads to know when to run the packer
// again: Make syntax, the image and the header as targets, the list and every
// member as absolute paths, as compilers write theirs for headers. Asked for
// by naming the file in the environment variable BRELVANTOR_DEPFILE; without
// it nothing here touches the disk.
#pragma once

#include <cstddef>

#include "platform/file_io.h"

// The prerequisites of a run, gathered as their files are opened and written
// out only once the run is complete, so that a failed run leaves none.
struct DependencyFile {
  const char* path;  // from the environment; null when none is asked for
  char* entries;     // per file its identity, then its name and a zero byte
  size_t length;
  size_t capacity;
};

// Takes the file's name from the environment, as a name in `code`. An empty
// value asks for none.
void BeginDependencyFile(DependencyFile* dependencies, NameCode code);

// Notes a file the run opened, by the path it was opened with and the
// identity the open gave.
void RecordDependency(DependencyFile* dependencies, const char* opened_path,
                      const FileIdentity& identity);

// Writes the file, if one is asked for, and releases what was gathered.
// Any failure to write or close it, or a name that is one of the run's own
// files, ends the run with the dependency file's message.
void WriteDependencyFile(DependencyFile* dependencies, const char* image_path,
                         const char* header_path, NameCode code);

// Writes `name` as Ninja and CMake read a file name back, as GCC writes one:
// '$' doubled, '#' after one backslash more, and a blank or tab after one
// backslash more than twice the backslashes
// before it. Failures show in the stream's error state.
void WriteMakeName(FILE* out, const char* name);
