/*
 * Prints the usage table in order, each line in its localized form, and can then exit.
 */
#include "cli/usage_screen.h"

#include <cstdio>
#include <cstdlib>

#include "pack/console_texts.h"
#include "platform/console.h"

void PrintUsageScreen() {
  for (size_t i = 0; i < kUsageLineCount; ++i) ConsolePrint("%s", Localized(kUsageLines[i]));
}

void ShowUsageScreen(int status) {
  PrintUsageScreen();
  exit(status);
}
