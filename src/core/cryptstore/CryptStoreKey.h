#pragma once

#include "SecureBuffer.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <vector>

// The secret a store file is keyed with: a password and the keys derived from it (PBKDF2-HMAC-
// SHA1, the file format's) for the salts and counts it met, each derived once. One is made per
// open of a database and handed to every connection of that open (the metadata reads, the
// store, the workers' read-only connections, a merge's checks), which key their files with the
// derived key instead of the password, so that none derives again. The password is held in a
// wiped buffer only until its owner has the keys it needs (forgetPassword); the derived keys
// live only in memory and are wiped with the object. Not copyable; shared through
// std::shared_ptr. Safe from any thread: a key asked for by two threads at once is derived once.
class CryptStoreKey {
 public:
  static constexpr int kKeyLength = 32;
  static constexpr int kSaltLength = 16;

  explicit CryptStoreKey(const QString& password);
  ~CryptStoreKey();
  CryptStoreKey(const CryptStoreKey&) = delete;
  CryptStoreKey& operator=(const CryptStoreKey&) = delete;

  static std::shared_ptr<const CryptStoreKey> forPassword(const QString& password);

  // An empty password: the file is not encrypted and no key is derived.
  bool isEmpty() const { return m_empty; }
  // Whether this is the key of `password`; false for any password once it is forgotten.
  bool isForPassword(const QString& password) const;
  // The key call's text for the file with that salt (its first 16 bytes) and count:
  // "x'<key><salt>'" in hex, which SQLCipher takes as the key itself. Derived on the first call
  // for that salt and count, then kept. Empty for an empty password, a salt of another length, a
  // failed derivation, or a salt and count not derived before the password was forgotten.
  QByteArray rawKeyFor(const QByteArray& salt, int iterations) const;
  // The salt of the next new file keyed with this object (a fresh random one, the same on every
  // call), with its key for `iterations` derived: a caller may derive it ahead on another thread,
  // so that the file is keyed later without a derivation. Empty when the derivation failed.
  QByteArray freshSalt(int iterations) const;
  // Wipes the password: from now on only the keys derived so far are handed out. The owner calls
  // it once the connections it foresees have their keys.
  void forgetPassword() const;
  bool hasPassword() const;
  // How many keys this object has derived (for the tests of the derivation counts).
  int derivedCount() const;

 private:
  struct Derived {
    QByteArray salt;
    int iterations = 0;
    QByteArray raw;
  };
  QByteArray rawKeyLocked(const QByteArray& salt, int iterations) const;

  const bool m_empty;
  mutable std::mutex m_mutex;
  mutable kvp::SecureBuffer m_password;  // UTF-8; guarded by m_mutex
  mutable QByteArray m_freshSalt;        // guarded by m_mutex
  mutable std::vector<Derived> m_derived;
};

Q_DECLARE_METATYPE(std::shared_ptr<const CryptStoreKey>)
