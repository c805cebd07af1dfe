#include "cli/run_driver.h"
#include "pack/console_texts.h"
#include "pack/name_derivation.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
  AdoptLocaleTextCode();
  ReportWriteSignalsAsErrors();
  argv = ArgumentsInNameCode(&argc, argv, LocaleNameCode(), kArgumentNotInCode);
  return RunPacker(argc, argv);
}
