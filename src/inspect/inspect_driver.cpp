/*
 * Turns the command line into one call: leading options are consumed first, then the command word
 * and its operand count together pick the function whose result becomes the exit status.
 */
#include "inspect/inspect_driver.h"

#include <cstring>

#include "inspect/check.h"
#include "inspect/extract.h"
#include "inspect/index.h"
#include "inspect/list.h"
#include "inspect/usage_screen.h"
#include "pack/console_texts.h"
#include "platform/console.h"

int RunInspector(int argc, char** argv) {
  if (argc < 2) ShowUsageScreen(0);
  // Options stand before the command; the inspector's are only the usual.
  int at = 1;
  // A lone "-" ends the options and is taken as the command, which matches none and gets the usage
  // screen.
  for (; at < argc && argv[at][0] == '-' && argv[at][1] != '\0'; ++at) {
    if (strcmp(argv[at], "--") == 0) {
      ++at;
      break;
    }
    if (strcmp(argv[at], "--help") == 0) ShowUsageScreen(0);
    if (strcmp(argv[at], "--version") == 0) {
      ConsolePrint("Brelvantor-inspect %s\n", BRELVANTOR_VERSION);
      return 0;
    }
    ConsoleFail(Localized(kOptionUnknown), argv[at]);
  }
  if (at >= argc) ShowUsageScreen(1);
  const char* command = argv[at];
  // For `list a.h`, argc is 3 and at is 1, which leaves one operand.
  int operands = argc - at - 1;
  char** operand = argv + at + 1;
  if (strcmp(command, "list") == 0 && operands == 1) return ListMembers(operand[0]);
  if (strcmp(command, "check") == 0 && (operands == 2 || operands == 3)) {
    return CheckImage(operand[0], operand[1], operands == 3 ? operand[2] : nullptr);
  }
  if (strcmp(command, "extract") == 0 && operands == 3) {
    return ExtractMembers(operand[0], operand[1], operand[2]);
  }
  if (strcmp(command, "index") == 0 && operands == 2) return WriteIndex(operand[0], operand[1]);
  // A known command with a wrong operand count lands here too.
  ShowUsageScreen(1);
}
