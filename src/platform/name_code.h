// The code the names in a list are written in, and the header's own file
// name. The tools keep names as the bytes they are; only where a name is
// handed to the system (Windows' wide file calls, as a path: path_text.h)
// does the code say how to read them.
#pragma once

enum class NameCode { kShiftJis, kUtf8 };
