// `extract`: every member's true bytes back in a file of its own.
#pragma once

// Writes each member of the image at `image_path`, as the header at
// `header_path` places it, to `folder`/<label>. Nothing is overwritten: an
// existing file ends the run, as does a label that is no plain file name
// (found before anything is written) and an image whose length isn't the
// header's. Returns 0; every failure ends the process with its message.
int ExtractMembers(const char* header_path, const char* image_path, const char* folder);
