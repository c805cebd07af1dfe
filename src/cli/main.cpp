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
  // Every file on the command line is a path: the names' code is for the
  // list's names, and for the header's file name alone among the arguments.
  argv = ArgumentsAsPaths(&argc, argv, kArgumentNotText);
  return RunPacker(argc, argv);
}
