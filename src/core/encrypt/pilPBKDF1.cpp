/*
 * Derives a 16-byte key by hashing the joined password and salt once with MD5, then hashing the
 * result again for each iteration.
 */
#include "pilPBKDF1.h"

#include "SecureBuffer.h"
#include "md5wrapper.h"

#include <QtCore/QDebug>

#include <openssl/crypto.h>

#include <cstring>

bool pilPBKDF1::DeriveKey(const QString& password, const QString& salt, int iterations,
                          int keyLength, unsigned char* output, KvErrorPtr* error) const {
  // Zero iterations are allowed and leave the first hash as the key.
  if (keyLength != kKeyLength || iterations < 0 || !output) {
    qWarning() << "Error: pilPBKDF";
    KvError::chainError(
        error,
        KvError::errorWithTitleDescription(
            QString(), QStringLiteral("Key derivation supports only 16-byte keys (asked for %1).")
                           .arg(keyLength)));
    return false;
  }
  // The joined text holds the password: both its forms are wiped once hashed.
  QString joinedText = password + salt;
  QByteArray joined = joinedText.toUtf8();
  kvp::SecureBuffer::wipe(joinedText);
  unsigned char key[kKeyLength];
  md5wrapper::hashitAsBytesForBytes(reinterpret_cast<const unsigned char*>(joined.constData()),
                                    size_t(joined.size()), key);
  kvp::SecureBuffer::wipe(joined);
  // Two iterations make three MD5 runs in all. Each run writes to its own buffer, so the digest
  // being hashed is not overwritten meanwhile.
  for (int i = 0; i < iterations; ++i) {
    unsigned char next[kKeyLength];
    md5wrapper::hashitAsBytesForBytes(key, kKeyLength, next);
    std::memcpy(key, next, kKeyLength);
  }
  // The output is touched only here, once the key is complete.
  std::memcpy(output, key, kKeyLength);
  return true;
}
