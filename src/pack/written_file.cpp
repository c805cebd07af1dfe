/*
 * Closes a written stream and ends the process on failure.
 */
#include "pack/written_file.h"

void CloseWrittenFile(FILE* file, const ConsoleText& failure, const char* path) {
  bool failed = fflush(file) != 0 || ferror(file) != 0;
  // fclose stands first, so it runs even after a failed flush.
  if (fclose(file) == 0 && !failed) return;
  if (path == nullptr) ConsoleFail("%s", Localized(failure));
  ConsoleFail(Localized(failure), path);
}
