#include "cli/options.h"
#include "cli/run_driver.h"
#include "pack/console_texts.h"
#include "pack/name_derivation.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
  AdoptLocaleTextCode();
  ReportWriteSignalsAsErrors();
  // Every name on the command line, the options' values among them, reaches
  // the run in the names' code.
  NameCode code = NameCodeOnCommandLine(argc, argv, LocaleNameCode());
  argv = ArgumentsInNameCode(&argc, argv, code, kArgumentNotInCode);
  return RunPacker(argc, argv);
}
