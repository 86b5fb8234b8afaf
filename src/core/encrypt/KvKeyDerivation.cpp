/*
 * Runs PBKDF2 through OpenSSL and counts the runs in one process-wide atomic; arguments refused
 * beforehand are not counted.
 */
#include "KvKeyDerivation.h"

#include <atomic>
#include <cstring>

#include <openssl/evp.h>

namespace {

std::atomic<quint64>& derivations() {
  static std::atomic<quint64> counter{0};
  return counter;
}

}  // namespace

bool KvKeyDerivation::pbkdf2(QByteArrayView secret, QByteArrayView salt, int iterations, Hash hash,
                             unsigned char* out, int length) {
  if (!out || length <= 0) return false;
  // The limits of 1024 bytes for the salt and 1 MiB for the secret keep both sizes within the int
  // that OpenSSL takes.
  if (iterations <= 0 || salt.size() > 1024 || secret.size() > (1 << 20)) {
    std::memset(out, 0, size_t(length));
    return false;
  }
  // Relaxed order is enough, as the number guards no other data.
  derivations().fetch_add(1, std::memory_order_relaxed);
  const EVP_MD* digest = hash == Hash::Sha1 ? EVP_sha1() : EVP_sha256();
  if (PKCS5_PBKDF2_HMAC(secret.data(), int(secret.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                        iterations, digest, length, out) == 1)
    return true;
  std::memset(out, 0, size_t(length));
  return false;
}

quint64 KvKeyDerivation::count() { return derivations().load(std::memory_order_relaxed); }
