#include "inspect/inspect_driver.h"
#include "pack/console_texts.h"
#include "pack/name_derivation.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
  AdoptLocaleTextCode();
  // A reader of the table that goes away (`| head`) fails the run's status
  // rather than killing it without a word.
  ReportWriteSignalsAsErrors();
  argv = ArgumentsAsPaths(&argc, argv, kArgumentNotText);
  return RunInspector(argc, argv);
}
