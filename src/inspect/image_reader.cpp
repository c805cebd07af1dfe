/*
 * Reads an image front to back through one unbuffered stream, with side trips to other offsets
 * that leave the sequential reading where it stood. A failed open, read or seek ends the process,
 * so callers get no status to check.
 */
#include "inspect/image_reader.h"

#include "inspect/console_texts.h"
#include "pack/name_derivation.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

void OpenImageInput(ImageInput* image, const char* path) {
  FileIdentity identity;
  int64_t length = 0;
  image->path = path;
  image->file = OpenRegularFileForReading(path, PathCode(LocaleNameCode()), &identity, &length);
  if (image->file == nullptr) ConsoleFailPath(Localized(kImageInputNotOpened), path);
  // Read in the caller's own blocks.
  setvbuf(image->file, nullptr, _IONBF, 0);
  image->length = static_cast<uint64_t>(length);
  image->position = 0;
}

void ReadImageBytes(ImageInput* image, char* buffer, size_t count) {
  if (count > 0 && fread(buffer, 1, count, image->file) != count) {
    ConsoleFailPath(Localized(kImageReadFailed), image->path);
  }
  image->position += count;
}

void ReadImageBytesAt(ImageInput* image, char* buffer, size_t count, uint64_t offset) {
  // The position field isn't advanced here: with 4096 bytes read in order, a read at offset 0 ends
  // with the stream moved back to 4096.
  if (!MoveStreamTo(image->file, offset) ||
      (count > 0 && fread(buffer, 1, count, image->file) != count) ||
      !MoveStreamTo(image->file, image->position)) {
    ConsoleFailPath(Localized(kImageReadFailed), image->path);
  }
}

void CloseImageInput(ImageInput* image) {
  fclose(image->file);
  image->file = nullptr;
}
