// The staged files of a run that have not taken their output's name yet,
// as each system's output code notes them. A run that fails ends through
// exit() wherever the failure is found, and a signal may end it at any
// moment: the notes are read on the way out, from an exit handler or a
// signal handler, so they are plain slots that any moment leaves whole.
#pragma once

#include <csignal>

// A run has at most a few outputs; a file past the last slot goes unnoted,
// and is left as a kill no process can catch leaves it.
struct UnplacedFiles {
  const void* volatile files[8];  // a name or a handle; null in a slot freed again
  volatile sig_atomic_t count;    // of slots taken so far; none before the first note
};

// Notes `file`, in a freed slot if there is one.
void NoteUnplaced(UnplacedFiles* unplaced, const void* file);

// `file` has taken its output's name, or is gone: its slot is freed.
void ForgetUnplaced(UnplacedFiles* unplaced, const void* file);
