#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/content_hash.h"

bool OpenSha256(Sha256* hash) {
  // A failure ends the run through exit() while other threads may still be
  // hashing: the library must not tear itself down under them then.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
    hash->algorithm = nullptr;
    hash->running = nullptr;
    return false;
  }
  // Fetched once: the implicit fetch of EVP_sha256() would look the
  // algorithm up again at every begin, a cost a run of many small members
  // would feel.
  EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* running = algorithm != nullptr ? EVP_MD_CTX_new() : nullptr;
  if (running == nullptr) {
    EVP_MD_free(algorithm);
    hash->algorithm = nullptr;
    hash->running = nullptr;
    return false;
  }
  hash->algorithm = algorithm;
  hash->running = running;
  return true;
}

bool BeginSha256(Sha256* hash) {
  return EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(hash->running),
                           static_cast<EVP_MD*>(hash->algorithm), nullptr) == 1;
}

bool AddToSha256(Sha256* hash, const void* bytes, size_t length) {
  return length == 0 ||
         EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(hash->running), bytes, length) == 1;
}

bool EndSha256(Sha256* hash, unsigned char* digest) {
  unsigned int length = 0;
  return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(hash->running), digest, &length) == 1 &&
         length == kSha256Bytes;
}

void CloseSha256(Sha256* hash) {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(hash->running));
  EVP_MD_free(static_cast<EVP_MD*>(hash->algorithm));
  hash->running = nullptr;
  hash->algorithm = nullptr;
}
