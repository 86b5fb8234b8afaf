/*
 * Derives the raw keys of store files from a password and keeps them, so that a later request for
 * the same salt and iteration count is answered from m_derived. rawKeyFor() and freshSalt() both
 * take the lock and leave the work to rawKeyLocked(), which needs the password only for a pair it
 * has not met. forgetPassword() therefore ends new derivations but not the use of finished ones,
 * and has to come after the keys that will be needed.
 */
#include "CryptStoreKey.h"

#include "KvKeyDerivation.h"
#include "SecureBuffer.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

CryptStoreKey::CryptStoreKey(const QString& password)
    : m_empty(password.isEmpty()), m_password(password) {}

CryptStoreKey::~CryptStoreKey() {
  m_password.clear();
  for (Derived& derived : m_derived) kvp::SecureBuffer::wipe(derived.raw);
}

std::shared_ptr<const CryptStoreKey> CryptStoreKey::forPassword(const QString& password) {
  return std::make_shared<const CryptStoreKey>(password);
}

bool CryptStoreKey::isForPassword(const QString& password) const {
  // m_empty is fixed at construction, so it can be read without the lock; the password buffer
  // cannot.
  if (m_empty) return password.isEmpty();
  const std::lock_guard<std::mutex> lock(m_mutex);
  return !password.isEmpty() && m_password.equals(password);
}

// Const because owners share the object as a pointer to const; the guarded fields are mutable for
// this.
void CryptStoreKey::forgetPassword() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_password.clear();
}

bool CryptStoreKey::hasPassword() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return !m_password.isEmpty();
}

QByteArray CryptStoreKey::rawKeyFor(const QByteArray& salt, int iterations) const {
  if (m_empty || salt.size() != kSaltLength || iterations <= 0) return QByteArray();
  // Held through the whole derivation: a second thread asking for the same pair waits here and
  // then finds the finished key.
  const std::lock_guard<std::mutex> lock(m_mutex);
  return rawKeyLocked(salt, iterations);
}

QByteArray CryptStoreKey::freshSalt(int iterations) const {
  if (m_empty || iterations <= 0) return QByteArray();
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_freshSalt.isEmpty()) {
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltLength) != 1)
      return QByteArray();
    // Kept before its key is derived, so a retry after a failed derivation uses the same salt.
    m_freshSalt = salt;
  }
  return rawKeyLocked(m_freshSalt, iterations).isEmpty() ? QByteArray() : m_freshSalt;
}

QByteArray CryptStoreKey::rawKeyLocked(const QByteArray& salt, int iterations) const {
  // Searched before the password is checked, since finished keys must still be found after
  // forgetPassword().
  for (const Derived& derived : m_derived)
    if (derived.iterations == iterations && derived.salt == salt) return derived.raw;
  if (m_password.isEmpty()) return QByteArray();
  unsigned char key[kKeyLength];
  bool derivedOk = false;
  m_password.reveal([&](QByteArrayView password) {
    derivedOk = KvKeyDerivation::pbkdf2(password, salt, iterations, KvKeyDerivation::Hash::Sha1,
                                        key, kKeyLength);
  });
  if (!derivedOk) {
    OPENSSL_cleanse(key, sizeof key);
    return QByteArray();
  }
  Derived derived;
  derived.salt = salt;
  derived.iterations = iterations;
  // Written in place, in a buffer of its final size: no copy of the key is left unwiped.
  derived.raw = QByteArray(3 + 2 * (kKeyLength + kSaltLength), '\'');
  // The text has 3 + 2 * (32 + 16) = 99 characters: x, a quote, 64 digits of key, 32 of salt and
  // the closing quote, which the fill has already put in place.
  char* out = derived.raw.data();
  *out++ = 'x';
  *out++ = '\'';
  const auto appendHex = [&out](const unsigned char* bytes, int length) {
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
      *out++ = digits[bytes[i] >> 4];
      *out++ = digits[bytes[i] & 0x0f];
    }
  };
  appendHex(key, kKeyLength);
  appendHex(reinterpret_cast<const unsigned char*>(salt.constData()), kSaltLength);
  OPENSSL_cleanse(key, sizeof key);
  m_derived.push_back(std::move(derived));
  return m_derived.back().raw;
}

int CryptStoreKey::derivedCount() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return int(m_derived.size());
}
