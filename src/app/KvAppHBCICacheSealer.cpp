/*
 * Encrypts and decrypts cache bytes with a password asked for anew on each call, so a change of
 * password takes effect at the next one.
 */
#include "KvAppHBCICacheSealer.h"

#include "KvCFileEncryptDecrypt.h"

KvAppHBCICacheSealer::KvAppHBCICacheSealer(KvCBankingContextKeyRegistrar::FilePassword password)
    : m_password(std::move(password)) {}

QByteArray KvAppHBCICacheSealer::sealed(const QByteArray& clear) const {
  const QString password = m_password ? m_password() : QString();
  // Empty input stays empty instead of becoming an encrypted blob, which matches the early return
  // for empty bytes when reading.
  if (password.isEmpty() || clear.isEmpty()) return clear;
  return KvCFileEncryptDecrypt().encryptDataWithPasswordError(clear, password);
}

std::optional<QByteArray> KvAppHBCICacheSealer::opened(const QByteArray& stored) const {
  const QString password = m_password ? m_password() : QString();
  if (password.isEmpty() || stored.isEmpty()) return stored;
  KvErrorPtr error;
  const QByteArray clear =
      KvCFileEncryptDecrypt().decryptDataWithPasswordError(stored, password, &error);
  // The format has no header: what does not open was written before the database had a password.
  if (error || clear.isEmpty()) return stored;
  return clear;
}
