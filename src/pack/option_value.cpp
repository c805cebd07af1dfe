/*
 * Reads options through a shared index: when OptionValue returns a value, *at stands on the last
 * argument used, so the caller still steps past it.
 */
#include "pack/option_value.h"

#include <cstring>

#include "pack/console_texts.h"
#include "platform/console.h"

bool MoreOptions(int argc, char** argv, int* at) {
  if (*at >= argc || argv[*at][0] != '-' || argv[*at][1] == '\0') return false;
  if (strcmp(argv[*at], "--") != 0) return true;
  *at += 1;
  return false;
}

const char* OptionValue(int argc, char** argv, int* at, const char* long_name,
                        const char* short_name) {
  const char* argument = argv[*at];
  size_t long_length = strlen(long_name);
  // The '=' must follow at once, so --names=x doesn't match --name; --name= gives an empty value,
  // not null.
  if (strncmp(argument, long_name, long_length) == 0 && argument[long_length] == '=') {
    return argument + long_length + 1;
  }
  bool separate = strcmp(argument, long_name) == 0;
  if (short_name != nullptr) {
    size_t short_length = strlen(short_name);
    // -CDIR as well as -C DIR, as getopt reads them.
    if (strncmp(argument, short_name, short_length) == 0 && argument[short_length] != '\0') {
      // An '=' stays in the value here: -C=DIR gives =DIR.
      return argument + short_length;
    }
    separate = separate || strcmp(argument, short_name) == 0;
  }
  if (!separate) return nullptr;
  if (*at + 1 >= argc) ConsoleFail(Localized(kOptionValueMissing), argument);
  *at += 1;
  // Taken even if it starts with a dash: -C -- gives --.
  return argv[*at];
}
