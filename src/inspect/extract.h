// `extract`: every member's true bytes back in a file of its own.
#pragma once

#include "inspect/header_reader.h"
#include "platform/name_code.h"

// Writes each member of the image at `image_path`, as the header at
// `header_path` places it, to `folder`/<label>. Nothing is overwritten: an
// existing file ends the run, as does a label that is no plain file name
// (found before anything is written) and an image whose length isn't the
// header's. Returns 0; every failure ends the process with its message.
int ExtractMembers(const char* header_path, const char* image_path, const char* folder);

// Whether `label` names a file in a folder and nothing else: not empty, not
// "." or "..", without a folder mark as the packer's name rules for `code`
// see one (a slash or a backslash that starts a character), and without a
// byte that the system gives a meaning of its own in a name, such as a slash
// after a byte that only looks like a Shift-JIS lead byte.
bool IsPlainFileName(const char* label, NameCode code);

// The line of the first label in `table` that is no plain file name in
// `code`; 0 if none.
long FirstUnplainLabel(const HeaderTable& table, NameCode code);
