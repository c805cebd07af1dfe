// `check --manifest`: whether an image is the one its manifest describes,
// with neither its sources nor its header.
#pragma once

// Checks the image at `image_path` against the manifest at
// `manifest_path`: the image's length, every member's SHA-256, every
// padding byte zero, and the whole image's SHA-256. Prints one line per
// problem, naming the member it lies in (for an image cut short, the member
// where the cut falls), then the verdict; returns 0 when there is none and
// the verdict reached standard output, 1 otherwise. A file that can't be
// read ends the process with its message.
int CheckAgainstManifest(const char* manifest_path, const char* image_path);
