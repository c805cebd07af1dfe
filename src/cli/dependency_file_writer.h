// The dependency file a build tool reads to know when to run the packer
// again: Make syntax, read alike by GNU Make and Ninja. The image and the
// header are the targets, by the paths given on the command line; the list
// and every member are the prerequisites, by the paths that opened them
// from the working folder. Asked for by --depfile or by the environment
// variable BRELVANTOR_DEPFILE; without either nothing here touches the disk.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/dependency_text.h"
#include "platform/file_io.h"
#include "platform/output_file.h"

// The prerequisites of a run, gathered as their files are opened and written
// out only once the run is complete, so that a failed run leaves none.
struct DependencyFile {
  const char* path;      // null when none is asked for
  bool staged;           // written beside its name, put in place at the end
  NameCode code;         // of the paths, `path` among them (path_text.h)
  FileIdentity target;   // what `path` named when the run began
  const char* manifest;  // a third target, or null
  bool names_run_input;  // `path` is one of the files the run read
  char* names;           // every prerequisite's path, each ended by a zero byte
  size_t length;
  size_t capacity;
  OutputFile file;
  // What the file's names are written in.
  DependencyCharset charset;
};

// Takes the file's name from `option_path` (--depfile), or else from the
// environment, where an empty value asks for none. Paths are in `code`, the
// path code; the file holds them in `charset`.
void BeginDependencyFile(DependencyFile* dependencies, const char* option_path, bool staged,
                         NameCode code, DependencyCharset charset);

// Makes the manifest, by the path given on the command line, a target
// beside the image and the header, and a name this file must not take.
void AddManifestTarget(DependencyFile* dependencies, const char* manifest_path);

// Notes a file the run opened, by the path it was opened with and the
// identity the open gave. Only the path is kept.
void RecordDependency(DependencyFile* dependencies, const char* opened_path,
                      const FileIdentity& identity);

// Before any output is opened: ends the run with the dependency file's
// message when `input`, a file the run reads, is the file it names as the
// run begins, or can't be told apart from it.
void RefuseDependencyFileOver(const DependencyFile* dependencies, const FileIdentity& input);

// Writes the file, if one is asked for (staged: into a new file beside its
// name, which PutDependencyFileInPlace puts in place), closes it, and
// releases what was gathered. A name that neither Make nor Ninja could read
// back, or that the file's charset can't hold, ends the run with a message
// naming it (and the charset that would carry it), before anything is
// opened.
// The file's name leading to one of the run's inputs or outputs, or to a
// file that can't be told apart from them, and any failure to write or close
// it, end the run with the dependency file's message.
void WriteDependencyFile(DependencyFile* dependencies, const char* image_path,
                         const char* header_path);

// Once the whole run has succeeded and the image and header are in place: a
// staged dependency file takes its name, unless that name is now one of
// theirs.
// Before any staged output takes its name: removes the earlier dependency
// file that a staged one is to replace. A failure ends the run with the
// dependency file's message.
void RemoveEarlierDependencyFile(DependencyFile* dependencies);

void PutDependencyFileInPlace(DependencyFile* dependencies, const char* image_path,
                              const char* header_path);

// Whether WriteMakeName can write `name` so that GNU Make and Ninja both read
// it back as exactly these bytes.
bool CanWriteMakeName(const char* name);

// Whether Make could take `name`, standing alone as a target, for one of its
// special targets (.IGNORE, .PHONY) or a suffix rule (.c.o): a name with no
// folder that begins with '.', once Make has dropped a leading "./".
bool LooksLikeSpecialTarget(const char* name);

// Writes `name`, one CanWriteMakeName accepts: '$' doubled, '#' and ':'
// after a backslash, a blank after one backslash more than twice the
// backslashes before it. Failures show in the stream's error state.
void WriteMakeName(FILE* out, const char* name);
