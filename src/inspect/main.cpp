#include "inspect/inspect_driver.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  AdoptLocaleTextCode();
  int status = RunInspector(argc, argv);
  // The table, the findings and the verdict are what the program is for:
  // when they didn't reach standard output, the run didn't do its work.
  return ConsoleOutputFailed() ? 1 : status;
}
