// The value of a command-line option, read alike by both programs.
#pragma once

// The value of an option that takes one: after '=' in `--name=value`, or the
// next argument (-CDIR as well as -C DIR for a short name, as getopt reads
// them). Returns null when argv[*at] is not this option at all; moves *at
// past a separate value. A missing value ends the process with its message.
// `long_name` includes its leading dashes; `short_name` may be null.
const char* OptionValue(int argc, char** argv, int* at, const char* long_name,
                        const char* short_name);
