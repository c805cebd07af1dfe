#include "inspect/inspect_driver.h"

#include <cstring>

#include "inspect/image_check.h"
#include "inspect/index_writer.h"
#include "inspect/member_extractor.h"
#include "inspect/member_table.h"
#include "inspect/usage_screen.h"

int RunInspector(int argc, char** argv) {
  if (argc < 2) ShowUsageScreen(0);
  const char* command = argv[1];
  int operands = argc - 2;
  char** operand = argv + 2;
  if (strcmp(command, "list") == 0 && operands == 1) return ListMembers(operand[0]);
  if (strcmp(command, "check") == 0 && (operands == 2 || operands == 3)) {
    return CheckImage(operand[0], operand[1], operands == 3 ? operand[2] : nullptr);
  }
  if (strcmp(command, "extract") == 0 && operands == 3) {
    return ExtractMembers(operand[0], operand[1], operand[2]);
  }
  if (strcmp(command, "index") == 0 && operands == 2) return WriteIndex(operand[0], operand[1]);
  ShowUsageScreen(1);
}
