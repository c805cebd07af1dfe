#include "cli/usage_screen.h"

#include <cstdio>
#include <cstdlib>

#include "pack/console_texts.h"
#include "platform/console.h"

void ShowUsageScreen() {
  for (size_t i = 0; i < kUsageLineCount; ++i) ConsolePrint("%s", Localized(kUsageLines[i]));
  exit(0);
}
