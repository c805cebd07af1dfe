#include "inspect/inspect_driver.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  AdoptLocaleTextCode();
  return RunInspector(argc, argv);
}
