// `check`: whether an image is what its header says and, given the list it
// was packed from, whether it holds those files' bytes.
#pragma once

#include <cstdint>

// Checks the image at `image_path` against the header at `header_path`: the
// image's length, every member's padding (all zero), and, when `list_path`
// is not null, each listed file against its member (name, size, bytes), the
// files opened as the packer opens them, from the working folder or, given
// `directory` (not null), relative to it, as the packer's -C. Prints one
// line per problem and returns 0 when there is none (and the verdict reached
// standard output), 1 otherwise. A file that can't be read ends the process
// with its message.
int CheckImage(const char* header_path, const char* image_path, const char* list_path,
               const char* directory);

// Prints a check's verdict, that it found no problem or how many, and
// returns the command's status: 0 only for none, told to standard output.
int TellVerdict(uint64_t problems);
