// The image, read from its start in order: one owner for its stream, which
// is unbuffered (reads go straight into the caller's buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ImageInput {
  FILE* file;
  const char* path;
  uint64_t length;    // as the open found it
  uint64_t position;  // bytes read so far
};

// Opens the image; anything but a regular file is refused. A failure ends
// the process with its message.
void OpenImageInput(ImageInput* image, const char* path);

// Reads the next `count` bytes. A read error, or an image that ends before
// them, ends the process with the image's read message.
void ReadImageBytes(ImageInput* image, char* buffer, size_t count);

// Reads `count` bytes from byte `offset` on, for a member that shares an
// earlier member's blocks, and comes back to where the reading stood. A
// failure ends the process with the image's read message.
void ReadImageBytesAt(ImageInput* image, char* buffer, size_t count, uint64_t offset);

void CloseImageInput(ImageInput* image);

// Bytes the commands move at a time, image and members alike.
const size_t kCopyBytes = 64 * 1024;
