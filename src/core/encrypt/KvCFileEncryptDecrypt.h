#pragma once

#include "KvError.h"
#include "KvKeyDerivationCost.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Encrypts and decrypts files and data in the program's own format: a 16-byte key from the
// password (PBKDF1 over MD5 with the format's salt), AES-128 block by block, a fixed check marker
// after the clear content and the format's padding; no header. Also decrypts the database files
// of the previous major version (a zip archive under another salt).
//
// Holds no state between calls; every call with a password derives its key anew (a SaltedKey
// kept by the caller encrypts again without a derivation). Encryption may run on a worker
// thread and stops (failing) when that thread is asked to stop.
class KvCFileEncryptDecrypt {
 public:
  // The 9 ASCII characters appended to every clear content before encryption; they show that
  // the password was right.
  static const QByteArray kCheckMarker;
  static const QString kCurrentSalt;          // "Morvakelindrop Ltdx"
  static const QString kPreviousVersionSalt;  // "Kelvor Tqzx"
  static constexpr int kIterations = 20;
  static const QString kEncryptedFileExtension;  // "crypt"

  // Bounds for the archives of the previous major version (they come from outside).
  struct ArchiveLimits {
    qint64 maxEntryBytes = qint64(1) << 30;
    qint64 maxTotalBytes = qint64(2) << 30;
    int maxEntries = 10000;
  };

  // Result codes of the decryptions.
  enum DecryptResult : qint32 { Failed = -1, WrongPassword = 0, Written = 1 };

  // destination folder + the source's last path component + ".crypt".
  static QString encryptedFilePathForDestinationFolderPath(const QString& sourcePath,
                                                           const QString& destinationFolder);

  // True when the encrypted copy was written. When the source cannot be read or the copy cannot
  // be written, `error` receives the system's reason (a name too long, a full disk).
  bool encryptFileAtPathIntoFolderPathWithPasswordError(const QString& sourcePath,
                                                        const QString& folderPath,
                                                        const QString& password,
                                                        KvErrorPtr* error = nullptr) const;
  // 1 written, 0 wrong or missing password, -1 any other failure. A null password is missing;
  // an empty one is a password.
  qint32 decryptFileAtPathIntoFolderPathWithPasswordError(const QString& sourcePath,
                                                          const QString& folderPath,
                                                          const QString& password,
                                                          KvErrorPtr* error = nullptr) const;
  // Empty for no data, an empty password or when cancelled.
  QByteArray encryptDataWithPasswordError(const QByteArray& data, const QString& password,
                                          KvErrorPtr* error = nullptr) const;
  // The clear data; empty with an error for a wrong password or too little data; empty without
  // an error for no data or a null password.
  QByteArray decryptDataWithPasswordError(const QByteArray& data, const QString& password,
                                          KvErrorPtr* error = nullptr) const;
  // The form of key files: the header "KVKF", the format version 2, the iteration count (4
  // bytes, most significant first) and a random salt of 16 bytes, then the data with the check
  // marker, encrypted as above under a key from PBKDF2-HMAC-SHA256 of the password's UTF-8
  // bytes with that salt and count. A key file is the one door to the resource files that a
  // guesser can test offline at leisure, so its key costs as much to derive as the store's.
  // Files are written with `KvKeyDerivationCost::keyFileRounds()`, which is this count except
  // in the cheap test runs.
  static const QByteArray kSaltedDataMagic;  // "KVKF"
  static constexpr int kSaltedDataIterations = KvKeyDerivationCost::kKeyFileRounds;
  static constexpr int kSaltedDataSaltLength = 16;
  // The most rounds a file may ask for: a damaged or planted header must not make an open
  // derive for minutes. Files asking for more are refused with an error saying so.
  static constexpr int kMaxSaltedDataIterations = 4 * KvKeyDerivationCost::kKeyFileRounds;
  static bool isSaltedData(const QByteArray& data);
  // The rounds a salted file's header names; 0 for data of another form.
  static qint64 saltedDataIterations(const QByteArray& data);

  // The key of salted data derived from a password, with the salt and count it was derived
  // with: kept while the password stays, it encrypts again without a derivation. The key bytes
  // are wiped when it goes. Move-only: a copy would leave key bytes behind.
  class SaltedKey {
   public:
    SaltedKey() = default;
    ~SaltedKey();
    SaltedKey(SaltedKey&& other) noexcept;
    SaltedKey& operator=(SaltedKey&& other) noexcept;
    SaltedKey(const SaltedKey&) = delete;
    SaltedKey& operator=(const SaltedKey&) = delete;

    // Derives the key of `password` with `salt` and `iterations`; empty when that failed.
    static SaltedKey derive(const QString& password, const QByteArray& salt, int iterations);
    // A fresh random salt and the current count (KvKeyDerivationCost::keyFileRounds()).
    static SaltedKey deriveFresh(const QString& password);

    bool isValid() const { return m_valid; }
    const QByteArray& salt() const { return m_salt; }
    int iterations() const { return m_iterations; }
    const unsigned char* bytes() const { return m_bytes; }

   private:
    void wipe();
    unsigned char m_bytes[16] = {};
    QByteArray m_salt;
    int m_iterations = 0;
    bool m_valid = false;
  };

  // Empty for no data or an empty password. Derives a key with a fresh salt.
  QByteArray encryptSaltedDataWithPasswordError(const QByteArray& data, const QString& password,
                                                KvErrorPtr* error = nullptr) const;
  // The salted form of `data` under a key derived before (its salt and count in the header); no
  // derivation. Empty for no data or an invalid key.
  QByteArray encryptSaltedDataWithKey(const QByteArray& data, const SaltedKey& key) const;
  // Decrypts data of the salted form, or of the older form written by
  // `encryptDataWithPasswordError`; results and errors as there. A salted header asking for more
  // than kMaxSaltedDataIterations rounds is refused without a derivation. `usedKey`, when given,
  // receives the key that decrypted salted data (left invalid for the older form or a failure).
  QByteArray decryptSaltedDataWithPasswordError(const QByteArray& data, const QString& password,
                                                KvErrorPtr* error = nullptr,
                                                SaltedKey* usedKey = nullptr) const;
  // Decrypts a database file of the previous major version and unpacks its archive next to
  // `targetPath` (its "data.Kv3data" entry becomes `targetPath`). 1, 0 or -1 as above; 1 only
  // when the database file was written.
  qint32 decryptKavaro3DatabaseFileAtPathToPathWithPasswordError(const QString& sourcePath,
                                                                 const QString& targetPath,
                                                                 const QString& password,
                                                                 KvErrorPtr* error = nullptr) const;

  void setArchiveLimits(const ArchiveLimits& limits) { archiveLimits_ = limits; }

 private:
  ArchiveLimits archiveLimits_;
};
