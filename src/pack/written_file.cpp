/*
 * Closes written streams, ending the process or returning false on failure.
 */
#include "pack/written_file.h"

bool CloseWrittenFileWholly(FILE* file) {
  bool failed = fflush(file) != 0 || ferror(file) != 0;
  // fclose stands first, so an earlier failure can't skip it.
  return fclose(file) == 0 && !failed;
}

void CloseWrittenFile(FILE* file, const ConsoleText& failure, const char* path) {
  if (CloseWrittenFileWholly(file)) return;
  if (path == nullptr) ConsoleFail("%s", Localized(failure));
  ConsoleFailPath(Localized(failure), path);
}
