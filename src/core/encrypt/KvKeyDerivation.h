#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QtGlobal>

// The one place where keys are derived from passwords with many rounds (PBKDF2): the key files'
// keys and the stores' keys. Each call costs as much as guessing one password does, so the
// program derives each key once per open and keeps what it derived (see CryptStoreKey and
// KvCFileEncryptDecrypt::SaltedKey); the count of calls lets the tests and benchmarks check
// that. Safe from any thread.
class KvKeyDerivation {
 public:
  enum class Hash { Sha1, Sha256 };

  // PBKDF2-HMAC of `secret` with `salt` and `iterations` rounds into `out` (`length` bytes).
  // False (and `out` zeroed) when the derivation failed or the arguments are out of range.
  static bool pbkdf2(QByteArrayView secret, QByteArrayView salt, int iterations, Hash hash,
                     unsigned char* out, int length);

  // How many derivations this process has made so far.
  static quint64 count();
};
