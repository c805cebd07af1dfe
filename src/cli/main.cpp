#include "cli/run_driver.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  AdoptLocaleTextCode();
  return RunPacker(argc, argv);
}
