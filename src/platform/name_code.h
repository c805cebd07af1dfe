// The code the names in a list and on the command line are written in. The
// tools keep names as the bytes they are; only where a name is handed to the
// system (Windows' wide file calls) does the code say how to read them.
#pragma once

enum class NameCode { kShiftJis, kUtf8 };
