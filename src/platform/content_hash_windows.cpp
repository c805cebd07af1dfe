/*
 * Computes SHA-256 digests through CNG. One algorithm handle lasts from open to close, while each
 * begin creates a hash object that the adds feed and the end destroys. So `running` is non-null
 * only while a digest is under way, and every new digest needs its own begin.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "platform/content_hash.h"

// CNG's status codes: 0 and above succeed.
#define BRELVANTOR_CNG_SUCCEEDED(status) ((status) >= 0)

bool OpenSha256(Sha256* hash) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // Null before anything can fail, so a close after a failed open finds nothing to release.
  hash->running = nullptr;
  if (!BRELVANTOR_CNG_SUCCEEDED(
          BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    hash->algorithm = nullptr;
    return false;
  }
  hash->algorithm = algorithm;
  return true;
}

bool BeginSha256(Sha256* hash) {
  // A digest dropped before its end still owns its hash object, which would leak.
  if (hash->running != nullptr) {
    BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash->running));
    hash->running = nullptr;
  }
  // The object's memory is CNG's own (Windows 7 on): nothing to size here.
  BCRYPT_HASH_HANDLE running = nullptr;
  if (!BRELVANTOR_CNG_SUCCEEDED(BCryptCreateHash(static_cast<BCRYPT_ALG_HANDLE>(hash->algorithm),
                                                 &running, nullptr, 0, nullptr, 0, 0))) {
    return false;
  }
  hash->running = running;
  return true;
}

bool AddToSha256(Sha256* hash, const void* bytes, size_t length) {
  // CNG takes 32-bit lengths; the 32-bit build's pieces never pass them.
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  while (length > 0) {
    // At most 1 GiB a call: 2.5 GiB goes as 1, 1 and 0.5; zero bytes make no call.
    ULONG piece = length < 0x40000000 ? static_cast<ULONG>(length) : 0x40000000;
    if (!BRELVANTOR_CNG_SUCCEEDED(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash->running),
                                                 const_cast<PUCHAR>(at), piece, 0))) {
      return false;
    }
    at += piece;
    length -= piece;
  }
  return true;
}

bool EndSha256(Sha256* hash, unsigned char* digest) {
  BCRYPT_HASH_HANDLE running = static_cast<BCRYPT_HASH_HANDLE>(hash->running);
  // Cleared first: the object is destroyed below even if finishing fails, and a later begin or
  // close must not destroy it again.
  hash->running = nullptr;
  if (running == nullptr) return false;
  bool done = BRELVANTOR_CNG_SUCCEEDED(BCryptFinishHash(running, digest, kSha256Bytes, 0));
  BCryptDestroyHash(running);
  return done;
}

void CloseSha256(Sha256* hash) {
  if (hash->running != nullptr) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash->running));
  if (hash->algorithm != nullptr) {
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(hash->algorithm), 0);
  }
  // With both null, a second close does nothing.
  hash->running = nullptr;
  hash->algorithm = nullptr;
}
