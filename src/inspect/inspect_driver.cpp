/*
 * Turns a command line into one call of a command and passes that command's result back as the
 * exit status. RunInspector reads the general options, then the command word, then the options
 * that belong to it, which ReadCommandOption collects into CommandOptions; what remains are the
 * operands. The command word and the number of operands together choose the call, and a pair that
 * matches nothing gets the usage screen with status 1.
 */
#include "inspect/inspect_driver.h"

#include <cstring>

#include "inspect/check.h"
#include "inspect/extract.h"
#include "inspect/index.h"
#include "inspect/list.h"
#include "inspect/manifest_check.h"
#include "inspect/usage_screen.h"
#include "pack/console_texts.h"
#include "pack/option_value.h"
#include "platform/console.h"

namespace {

// The options of the commands, which follow their command, as git's do.
struct CommandOptions {
  ListFormat format;      // list --format
  const char* manifest;   // check --manifest, or null
  const char* directory;  // check -C, or null
};

// Takes the option at argv[*at] for `command`, moving *at past any separate
// value.
void ReadCommandOption(const char* command, int argc, char** argv, int* at,
                       CommandOptions* options) {
  // Kept before OptionValue can move *at, so that a message about a bad value names the option's
  // own argument and not the one after it.
  const char* argument = argv[*at];
  if (strcmp(argument, "--help") == 0) ShowUsageScreen(0);
  bool list = strcmp(command, "list") == 0;
  bool check = strcmp(command, "check") == 0;
  const char* value = nullptr;
  // A null value means the argument is some other option, so control falls on to the next test.
  // The command gates each test: --format after check ends in the unknown-option message below.
  if (list && (value = OptionValue(argc, argv, at, "--format", nullptr)) != nullptr) {
    if (strcmp(value, "json") == 0) {
      options->format = ListFormat::kJson;
    } else if (strcmp(value, "tsv") == 0) {
      options->format = ListFormat::kTsv;
    } else {
      ConsoleFailPath(Localized(kOptionValueWrong), argument);
    }
    return;
  }
  if (check && (value = OptionValue(argc, argv, at, "--manifest", nullptr)) != nullptr) {
    if (value[0] == '\0') ConsoleFailPath(Localized(kOptionValueWrong), argument);
    options->manifest = value;
    return;
  }
  if (check && (value = OptionValue(argc, argv, at, "--directory", "-C")) != nullptr) {
    if (value[0] == '\0') ConsoleFailPath(Localized(kOptionValueWrong), argument);
    options->directory = value;
    return;
  }
  ConsoleFailPath(Localized(kOptionUnknown), argument);
}

}  // namespace

int RunInspector(int argc, char** argv) {
  if (argc < 2) ShowUsageScreen(0);
  // Before the command only the usual options.
  int at = 1;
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
    ConsoleFailPath(Localized(kOptionUnknown), argv[at]);
  }
  if (at >= argc) ShowUsageScreen(1);
  const char* command = argv[at++];
  CommandOptions options = {ListFormat::kTable, nullptr, nullptr};
  // A lone "-" is a name, and "--" ends the options.
  for (; at < argc && argv[at][0] == '-' && argv[at][1] != '\0'; ++at) {
    if (strcmp(argv[at], "--") == 0) {
      ++at;
      break;
    }
    ReadCommandOption(command, argc, argv, &at, &options);
  }
  // Options stop at the first operand: `list h.h --format json` leaves three operands here, which
  // no form of list takes, and so shows the usage screen.
  int operands = argc - at;
  char** operand = argv + at;
  if (strcmp(command, "list") == 0 && operands == 1) {
    return ListMembers(operand[0], options.format);
  }
  // With a manifest, exactly one operand and no -C are accepted. Other combinations fall through
  // to the usage screen, since the plain check sits in the else branch and can't take over.
  if (strcmp(command, "check") == 0 && options.manifest != nullptr) {
    // The manifest stands for the header and the sources both.
    if (operands == 1 && options.directory == nullptr) {
      return CheckAgainstManifest(options.manifest, operand[0]);
    }
  } else if (strcmp(command, "check") == 0 && (operands == 2 || operands == 3)) {
    return CheckImage(operand[0], operand[1], operands == 3 ? operand[2] : nullptr,
                      options.directory);
  }
  if (strcmp(command, "extract") == 0 && operands == 3) {
    return ExtractMembers(operand[0], operand[1], operand[2]);
  }
  if (strcmp(command, "index") == 0 && operands == 2) return WriteIndex(operand[0], operand[1]);
  ShowUsageScreen(1);
}
