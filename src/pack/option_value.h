// Command-line options, read alike by both programs: where they end, and
// the value of one that takes one.
#pragma once

// Whether argv[*at] is an option, for the loop over a command line's
// options. A lone "-" is a name, as it is to most tools, and so is
// everything after "--": at "--" *at is moved past it and the options end.
bool MoreOptions(int argc, char** argv, int* at);

// The value of an option that takes one: after '=' in `--name=value`, or the
// next argument (-CDIR as well as -C DIR for a short name, as getopt reads
// them). Returns null when argv[*at] is not this option at all; moves *at
// past a separate value. A missing value ends the process with its message.
// `long_name` includes its leading dashes; `short_name` may be null.
const char* OptionValue(int argc, char** argv, int* at, const char* long_name,
                        const char* short_name);
