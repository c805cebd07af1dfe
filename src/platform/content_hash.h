// SHA-256 from the system's own library: OpenSSL's libcrypto on POSIX
// systems, CNG (bcrypt.dll) on Windows. The manifest proves an image with
// it, so nothing here is written by hand: a digest must be the one every
// other tool computes for the same bytes.
#pragma once

#include <cstddef>

const size_t kSha256Bytes = 32;

// One running hash. Its owner opens it once and may begin it again after
// each end: a run of many small members then costs no setting up per member.
struct Sha256 {
  void* algorithm;  // the library's, fetched once
  void* running;    // the hash under way, or its reusable state
};

// Gets the library's SHA-256 ready; false where it can't be had (no memory,
// a library without it).
bool OpenSha256(Sha256* hash);

// Starts a new digest, dropping whatever was under way. False on failure.
bool BeginSha256(Sha256* hash);

// Adds `length` bytes. False on failure.
bool AddToSha256(Sha256* hash, const void* bytes, size_t length);

// The digest of everything added since the begin, into `digest`
// (kSha256Bytes bytes). False on failure.
bool EndSha256(Sha256* hash, unsigned char* digest);

// Releases what the library holds; a hash never opened, or closed, is left
// alone.
void CloseSha256(Sha256* hash);
