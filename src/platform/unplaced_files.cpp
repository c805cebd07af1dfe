#include "platform/unplaced_files.h"

void NoteUnplaced(UnplacedFiles* unplaced, const void* file) {
  sig_atomic_t count = unplaced->count;
  for (sig_atomic_t i = 0; i < count; ++i) {
    if (unplaced->files[i] == nullptr) {
      unplaced->files[i] = file;
      return;
    }
  }
  if (count < static_cast<sig_atomic_t>(sizeof unplaced->files / sizeof unplaced->files[0])) {
    // The slot is filled before it is counted, so that a handler never
    // reads one not yet written.
    unplaced->files[count] = file;
    unplaced->count = count + 1;
  }
}

void ForgetUnplaced(UnplacedFiles* unplaced, const void* file) {
  for (sig_atomic_t i = 0; i < unplaced->count; ++i) {
    if (unplaced->files[i] == file) unplaced->files[i] = nullptr;
  }
}
