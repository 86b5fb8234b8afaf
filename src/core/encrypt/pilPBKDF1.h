#pragma once

#include "KvError.h"

#include <QtCore/QString>

// PBKDF1 over MD5 (PKCS #5 v1.5) with the password and the salt joined as text: the key is
// MD5(UTF-8(password + salt)) hashed `iterations` more times. Only 16-byte keys exist.
class pilPBKDF1 {
 public:
  static constexpr int kKeyLength = 16;

  // Writes the key into `output` (kKeyLength bytes). Any other key length, or a negative
  // iteration count, writes nothing, logs "Error: pilPBKDF" and fails with an error.
  bool DeriveKey(const QString& password, const QString& salt, int iterations, int keyLength,
                 unsigned char* output, KvErrorPtr* error = nullptr) const;
};
