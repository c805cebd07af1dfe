#include "cli/run_driver.h"
#include "platform/console.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
  AdoptLocaleTextCode();
  ReportWriteSignalsAsErrors();
  return RunPacker(argc, argv);
}
