// `extract`: every member's true bytes back in a file of its own.
#pragma once

#include "inspect/header_reader.h"
#include "platform/name_code.h"

// Writes each member of the image at `image_path`, as the header at
// `header_path` places it, to `folder`/<label>; a label with folders, from
// a header whose define names come from the members' paths, goes to its
// inner path (GetInnerPath), its folders made as needed inside `folder`.
// Nothing is overwritten: an existing file ends the run, as does a label
// that is no plain member path (found before anything is written), a link
// where a folder would be, and an image whose length isn't the header's.
// Returns 0; every failure ends the process with its message.
int ExtractMembers(const char* header_path, const char* image_path, const char* folder);

// Whether `label` names a file in a folder and nothing else: not empty, not
// "." or "..", without a folder mark as the packer's name rules for `code`
// see one (a slash or a backslash that starts a character), and without a
// byte that the system gives a meaning of its own in a name, such as a slash
// after a byte that only looks like a Shift-JIS lead byte.
bool IsPlainFileName(const char* label, NameCode code);

// Whether `label` names a file inside a folder, in folders of its own or
// none: its file name is a plain one, and so is each part of its inner
// path. On Windows a folder's name may not end in a full stop or a blank,
// which the system would drop.
bool IsPlainMemberPath(const char* label, NameCode code);

// The line of the first label in `table` that is no plain member path in
// `code`; 0 if none.
long FirstUnplainLabel(const HeaderTable& table, NameCode code);
