/*
 * Encrypts and decrypts files and byte arrays under a password, with a 128-bit Rijndael key. A
 * marker appended to the plain bytes tells a right password from a wrong one. Files and plain data
 * use a key derived with a fixed salt; salted data carries its round count and random salt in a
 * header, and data without that header falls back to the fixed-salt path. The Kavaro3 path uses
 * the previous salt, looks for no marker and unpacks the decrypted zip archive from memory below
 * the target's folder. Both file decryptions begin with readSourceForDecryption and answer
 * Written, Failed or WrongPassword.
 */
#include "KvCFileEncryptDecrypt.h"

#include "KvKeyDerivation.h"
#include "KvZipMemoryReader.h"
#include "DataFolder.h"
#include "OpenedFolder.h"
#include "SystemError.h"
#include "Localization.h"
#include "Rijndael.h"
#include "pilPBKDF1.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

#include <cerrno>
#include <cstring>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Key bytes are wiped when they go out of scope.
struct Key {
  // Wiped with OPENSSL_cleanse because an ordinary memset just before the end of an object's life
  // may be optimised away.
  unsigned char bytes[pilPBKDF1::kKeyLength] = {};
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// The cipher is given its key only if the derivation succeeded. The cipher outlives `key`, whose
// bytes are wiped on return whichever step failed.
bool makeCipher(const QString& password, const QString& salt, Rijndael& cipher, KvErrorPtr* error) {
  Key key;
  return pilPBKDF1().DeriveKey(password, salt, KvCFileEncryptDecrypt::kIterations,
                               pilPBKDF1::kKeyLength, key.bytes, error) &&
         cipher.SetKeyWithLength(key.bytes, 128, error);
}

// The buffer is sized for the padded result, left uninitialised because the cipher fills it, and
// then cut to the length really written.
QByteArray encryptWithCipher(const QByteArray& clear, Rijndael& cipher) {
  QByteArray out(qsizetype(cipher.GetEncryptedSize(size_t(clear.size()))), Qt::Uninitialized);
  const size_t n = cipher.EncryptToLengthInBytes(
      reinterpret_cast<const unsigned char*>(clear.constData()),
      reinterpret_cast<unsigned char*>(out.data()), size_t(clear.size()));
  // Zero bytes written means failure; callers recognise it by the empty array.
  if (n == 0) return QByteArray();
  out.resize(qsizetype(n));
  return out;
}

// The plain bytes are never longer than the cipher text, so a buffer of the same size is enough.
// Cipher text of 48 bytes that held 40 plain bytes comes back with size 40.
std::optional<QByteArray> decryptWithCipher(const QByteArray& cipherText, Rijndael& cipher) {
  QByteArray out(cipherText.size(), Qt::Uninitialized);
  const size_t n = cipher.DecryptToLengthInBytes(
      reinterpret_cast<const unsigned char*>(cipherText.constData()),
      reinterpret_cast<unsigned char*>(out.data()), size_t(cipherText.size()));
  if (n == 0) {
    // The buffer may hold partly decrypted bytes even on failure, so it is overwritten before it
    // is released.
    out.fill('\0');
    return std::nullopt;
  }
  out.truncate(qsizetype(n));
  return out;
}

// Cipher text of `clear` (already carrying the marker when the format wants one); empty when
// cancelled or the key could not be made.
QByteArray encryptBytes(const QByteArray& clear, const QString& password, const QString& salt) {
  Rijndael cipher;
  // The reason of a failed derivation is dropped here; callers see only the empty array.
  if (!makeCipher(password, salt, cipher, nullptr)) return QByteArray();
  return encryptWithCipher(clear, cipher);
}

// The plain bytes before the padding; none when the padding is not there.
std::optional<QByteArray> decryptBytes(const QByteArray& cipherText, const QString& password,
                                       const QString& salt, KvErrorPtr* error) {
  Rijndael cipher;
  // Only the key set-up can write to `error`. Missing padding gives none without a message, so the
  // callers add their own.
  if (!makeCipher(password, salt, cipher, error)) return std::nullopt;
  return decryptWithCipher(cipherText, cipher);
}

QString text(const char* key) { return kvp::tr(key); }

void report(KvErrorPtr* error, const QString& title, const QString& description) {
  KvError::chainError(error, KvError::errorWithTitleDescription(title, description));
}

// Written in one step through the folder layer: a link at the file's name is replaced, never
// written through.
bool writeAtomically(const QString& path, const QByteArray& bytes, kvp::SystemError* failure) {
  if (kvp::DataFolder::writeFile(path, bytes)) return true;
  // errno still belongs to writeFile at this point and is captured before another call can change
  // it.
  if (failure) *failure = kvp::SystemError::fromErrno(errno, path);
  return false;
}

// Why an archive entry name may not be written (empty when it may).
QString refusalOf(const KvZipMemoryReader::Entry& entry) {
  // The tests run on the raw name, before a path is built from it. An empty answer is the
  // permission to go on.
  const QString& name = entry.name;
  if (entry.isLink) return QStringLiteral("links are not unpacked");
  if (name.startsWith(QLatin1Char('/'))) return QStringLiteral("absolute path");
  if (name.contains(QLatin1Char('\\'))) return QStringLiteral("backslash in the name");
  // System calls end a path at the first null character, so the file written would have another
  // name than the one checked.
  if (name.contains(QChar(0))) return QStringLiteral("invalid name");
  // Whole parts are compared: "a/../b" is refused, while "a..b" is an ordinary name.
  for (const QString& part : name.split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return QStringLiteral("\"..\" in the path");
  return QString();
}

// Whether any existing part of `path` below `root` is a link (which could lead outside).
bool passesThroughLink(const QString& root, const QString& path) {
  // Walks down part by part: for root "/d" and path "/d/img/a.png" it tests "/d/img" and then
  // "/d/img/a.png". The root itself is not tested, and a part that does not exist yet is no link.
  const QString relative = QDir(root).relativeFilePath(path);
  QString current = root;
  for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    current += QLatin1Char('/') + part;
    if (QFileInfo(current).isSymLink()) return true;
  }
  return false;
}

// The checks both file decryptions start with: both paths given, a password, and a source file
// read whole (at most `maxBytes`), never through a link. Answers the result to give up with, or
// nothing once `bytes` holds the source.
std::optional<qint32> readSourceForDecryption(const QString& sourcePath, QByteArray* bytes,
                                              qint64 maxBytes, const QString& targetPath,
                                              const QString& password, const QString& title,
                                              KvErrorPtr* error) {
  const QString name = QFileInfo(sourcePath).fileName();
  // The paths are tested before the password, so a call lacking both answers Failed and not
  // WrongPassword.
  if (sourcePath.isEmpty() || targetPath.isEmpty()) {
    report(error, title,
           text("_ERROR_DECRYPTING_FILE_CONFUSING_PATHS").arg(sourcePath, targetPath));
    return KvCFileEncryptDecrypt::Failed;
  }
  // Only a null password counts as missing; an empty one goes on to the read and the derivation.
  if (password.isNull()) {
    report(error, title, text("_ERROR_DECRYPTING_MISSING_PASSWORD"));
    return KvCFileEncryptDecrypt::WrongPassword;
  }
  if (kvp::DataFolder::readFile(sourcePath, bytes, maxBytes)) return std::nullopt;
  // These codes share the message for a missing file. errno has to be the one readFile left, so no
  // other call may come between the read and these tests.
  if (errno == ENOENT || errno == ELOOP || errno == EINVAL || errno == ENOTDIR) {
    qWarning() << "Error: encypted file does not exist!";
    report(error, title, text("_ERROR_DECRYPTING_FILE_NOT_EXIST").arg(name));
    return KvCFileEncryptDecrypt::Failed;
  }
  // The source is larger than `maxBytes`.
  if (errno == EFBIG) {
    report(error, title, text("_ERROR_DECRYPTING_ARCHIVE_UNREADABLE"));
    return KvCFileEncryptDecrypt::Failed;
  }
  // A read that fails part-way is a failure, not a wrong password.
  const kvp::SystemError failure = kvp::SystemError::fromErrno(errno, sourcePath);
  // The failure was captured before this line because logging may change errno.
  qWarning().noquote() << "Error: encrypted file could not be read:" << failure.description();
  report(error, title, failure.localizedDescription());
  return KvCFileEncryptDecrypt::Failed;
}

// The data before the check marker of decrypted data; empty, with the reason in `error`, when
// decryption failed or the marker is missing (a wrong password).
QByteArray dataWithoutCheckMarker(std::optional<QByteArray>& clear, KvErrorPtr* error) {
  const QByteArray& marker = KvCFileEncryptDecrypt::kCheckMarker;
  // Tested before the marker, so that short data is reported as too small and not as a wrong
  // password. Data of exactly the marker's length is refused too, so a successful result is never
  // empty; decryptSaltedDataWithPasswordError relies on that.
  if (clear && clear->size() <= marker.size()) {
    report(error, text("_ERROR_DECRYPTING_DATA"), text("_ERROR_DECRYPTING_FILE_TO_SMALL"));
    return QByteArray();
  }
  if (!clear || !clear->endsWith(marker)) {
    // Bytes that are not handed out are overwritten first.
    if (clear) clear->fill('\0');
    report(error, text("_ERROR_DECRYPTING_DATA"), text("_ERROR_DECRYPTING_DATA_WRONG_PASSWORD"));
    return QByteArray();
  }
  clear->chop(marker.size());
  return *clear;
}

}  // namespace

// Appended to the plain bytes before encryption and compared after decryption. With a changed
// value, existing files and data would be reported as encrypted under another password.
const QByteArray KvCFileEncryptDecrypt::kCheckMarker = QByteArrayLiteral("KvrCheck9");
// Part of the key derivation for files and unsalted data; a change would make existing ones
// undecryptable.
const QString KvCFileEncryptDecrypt::kCurrentSalt = QStringLiteral("Morvakelindrop Ltdx");
// Used here for reading Kavaro3 database files only; nothing is encrypted with it.
const QString KvCFileEncryptDecrypt::kPreviousVersionSalt = QStringLiteral("Kelvor Tqzx");
const QString KvCFileEncryptDecrypt::kEncryptedFileExtension = QStringLiteral("crypt");

QString KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath(
    const QString& sourcePath, const QString& destinationFolder) {
  // The extension is added to the full name, so "/in/a.db" for the folder "/out" gives
  // "/out/a.db.crypt" and decryption can restore "a.db".
  return QDir(destinationFolder)
      .filePath(QFileInfo(sourcePath).fileName() + QLatin1Char('.') + kEncryptedFileExtension);
}

bool KvCFileEncryptDecrypt::encryptFileAtPathIntoFolderPathWithPasswordError(
    const QString& sourcePath, const QString& folderPath, const QString& password,
    KvErrorPtr* error) const {
  // Missing arguments give false without an entry in `error`. An empty password is refused as well
  // as a null one.
  if (sourcePath.isEmpty() || folderPath.isEmpty() || password.isEmpty()) return false;
  // Read whole, never through a link: a link planted at a resource file's place must not carry
  // a file from elsewhere into the encrypted copies that leave with the database.
  QByteArray clear;
  if (!kvp::DataFolder::readFile(sourcePath, &clear)) {
    // A missing source is only logged; `error` stays as it was, unlike for the other read
    // failures.
    if (errno == ENOENT) {
      qWarning() << "Error: No file found to encrypt!";
      return false;
    }
    const KvErrorPtr failure =
        KvError::errorWithNSError(kvp::SystemError::fromErrno(errno, sourcePath));
    qWarning().noquote() << "Error: encyption of database failed!" << failure->description();
    KvError::chainError(error, failure);
    return false;
  }
  const QString target = encryptedFilePathForDestinationFolderPath(sourcePath, folderPath);
  if (kvp::DataFolder::kindOf(target) != kvp::OpenedFolder::Kind::Missing) {
    // The old copy (or a link in its place, named to the user) goes itself.
    if (!kvp::DataFolder::removeFile(target)) {
      const KvErrorPtr removal =
          KvError::errorWithNSError(kvp::SystemError::fromErrno(errno, target));
      qWarning().noquote() << removal->description();
      // A failed removal does not end the call: the write below is still tried, so the method can
      // return true although `error` has gained an entry.
      KvError::chainError(error, removal);
    }
  }
  // The system's reason (a name too long, a full disk) travels in `error` for the caller's alert.
  const auto fail = [error](const kvp::SystemError& failure) {
    qWarning().noquote() << "Error: encyption of database failed!" << failure.description();
    KvError::chainError(error, KvError::errorWithNSError(failure));
    return false;
  };
  clear.append(kCheckMarker);
  const QByteArray cipherText = encryptBytes(clear, password, kCurrentSalt);
  // Overwritten before the result is looked at, so the plain bytes do not stay behind on the
  // failing paths either.
  clear.fill('\0');
  // No key or no cipher text; encryptBytes gives no reason, so none reaches `error`.
  if (cipherText.isEmpty()) return false;
  kvp::SystemError failure;
  if (!writeAtomically(target, cipherText, &failure)) return fail(failure);
  return true;
}

qint32 KvCFileEncryptDecrypt::decryptFileAtPathIntoFolderPathWithPasswordError(
    const QString& sourcePath, const QString& folderPath, const QString& password,
    KvErrorPtr* error) const {
  const QString name = QFileInfo(sourcePath).fileName();
  const QString title =
      text("_ERROR_DECRYPTING_FILE").arg(name.isEmpty() ? text("_UNKNOWN") : name);
  QByteArray cipherText;
  // The limit is 2 to the power of 31, that is 2147483648 bytes. The folder takes the place of the
  // target path, for the test and for the message.
  if (const auto giveUp = readSourceForDecryption(sourcePath, &cipherText, qint64(1) << 31,
                                                  folderPath, password, title, error))
    return *giveUp;
  std::optional<QByteArray> clear = decryptBytes(cipherText, password, kCurrentSalt, error);
  // No key and missing padding both end here and are answered alike as a wrong password.
  if (!clear) {
    report(error, title, text("_ERROR_DECRYPTING_FILE_WRONG_PASSWORD").arg(name));
    return WrongPassword;
  }
  // At least one byte has to stand before the marker; a file that was empty when encrypted ends
  // here.
  if (clear->size() <= kCheckMarker.size()) {
    report(error, title, text("_ERROR_DECRYPTING_FILE_TO_SMALL"));
    return Failed;
  }
  if (!clear->endsWith(kCheckMarker)) {
    clear->fill('\0');
    report(error, title, text("_ERROR_DECRYPTING_FILE_WRONG_PASSWORD").arg(name));
    return WrongPassword;
  }
  clear->chop(kCheckMarker.size());
  const QFileInfo info(sourcePath);
  // Only the last suffix goes: "a.db.crypt" becomes "a.db". A source without the extension keeps
  // its whole name.
  const QString outputName =
      info.suffix() == kEncryptedFileExtension ? info.completeBaseName() : name;
  kvp::SystemError failure;
  const bool written = writeAtomically(QDir(folderPath).filePath(outputName), *clear, &failure);
  // Comes before the test of `written` so that a failed write leaves no plain bytes behind either.
  clear->fill('\0');
  if (!written) {
    qWarning().noquote() << failure.description();
    report(error, title, text("_ERROR_DECRYPTED_FILE_NOT_FOUND").arg(outputName));
    return Failed;
  }
  return Written;
}

QByteArray KvCFileEncryptDecrypt::encryptDataWithPasswordError(const QByteArray& data,
                                                               const QString& password,
                                                               KvErrorPtr*) const {
  // Null data is refused, while empty data that is not null is encrypted as the marker alone.
  if (data.isNull() || password.isEmpty()) return QByteArray();
  QByteArray clear = data + kCheckMarker;
  // The error parameter is unused, so an empty array is the only sign of failure.
  const QByteArray cipherText = encryptBytes(clear, password, kCurrentSalt);
  clear.fill('\0');
  return cipherText;
}

QByteArray KvCFileEncryptDecrypt::decryptDataWithPasswordError(const QByteArray& data,
                                                               const QString& password,
                                                               KvErrorPtr* error) const {
  // Null arguments give an empty array without a message. An empty password is accepted here,
  // unlike when encrypting.
  if (data.isNull() || password.isNull()) return QByteArray();
  std::optional<QByteArray> clear = decryptBytes(data, password, kCurrentSalt, error);
  return dataWithoutCheckMarker(clear, error);
}

namespace {

// Magic, version, round count and salt, in this order. The count thus lies at offsets 5 to 8, the
// salt starts at 9, and the cipher text follows the salt.
constexpr qsizetype kSaltedHeaderSize = 4 + 1 + 4 + KvCFileEncryptDecrypt::kSaltedDataSaltLength;
// Stands at offset 4. Data with another value there is not taken for salted data and goes down the
// fixed-salt path.
constexpr char kSaltedDataVersion = 2;

}  // namespace

const QByteArray KvCFileEncryptDecrypt::kSaltedDataMagic = QByteArrayLiteral("KVKF");

KvCFileEncryptDecrypt::SaltedKey::~SaltedKey() { wipe(); }

// Leaves the work to the move assignment, so the source is wiped after a construction too.
KvCFileEncryptDecrypt::SaltedKey::SaltedKey(SaltedKey&& other) noexcept {
  *this = std::move(other);
}

KvCFileEncryptDecrypt::SaltedKey& KvCFileEncryptDecrypt::SaltedKey::operator=(
    SaltedKey&& other) noexcept {
  // Without this test a move onto itself would end in wipe() and destroy the key.
  if (this == &other) return *this;
  std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
  m_salt = std::move(other.m_salt);
  m_iterations = other.m_iterations;
  m_valid = other.m_valid;
  // An array cannot be moved, only copied; wiping the source leaves one object holding the key
  // bytes.
  other.wipe();
  return *this;
}

void KvCFileEncryptDecrypt::SaltedKey::wipe() {
  OPENSSL_cleanse(m_bytes, sizeof m_bytes);
  m_salt.clear();
  m_iterations = 0;
  // A wiped key counts as invalid, so encryptSaltedDataWithKey refuses it.
  m_valid = false;
}

KvCFileEncryptDecrypt::SaltedKey KvCFileEncryptDecrypt::SaltedKey::derive(const QString& password,
                                                                          const QByteArray& salt,
                                                                          int iterations) {
  // Ties the buffer to the key length that the fixed-salt path uses, so a change of one without
  // the other does not compile.
  static_assert(sizeof(SaltedKey::m_bytes) == pilPBKDF1::kKeyLength);
  SaltedKey key;
  QByteArray utf8 = password.toUtf8();
  key.m_valid = KvKeyDerivation::pbkdf2(utf8, salt, iterations, KvKeyDerivation::Hash::Sha256,
                                        key.m_bytes, int(sizeof key.m_bytes));
  utf8.fill('\0');
  // A new, empty object is returned instead of one that may hold partial bytes; the failed one is
  // wiped by its destructor.
  if (!key.m_valid) return SaltedKey();
  // Salt and rounds stay with the key because encryptSaltedDataWithKey writes them into the
  // header, from which the same key is derived again.
  key.m_salt = salt;
  key.m_iterations = iterations;
  return key;
}

KvCFileEncryptDecrypt::SaltedKey KvCFileEncryptDecrypt::SaltedKey::deriveFresh(
    const QString& password) {
  QByteArray salt(kSaltedDataSaltLength, Qt::Uninitialized);
  // RAND_bytes answers 1 only on success. Otherwise the invalid key makes the encryption return an
  // empty array, and no data is written with a salt that is not random.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
    return SaltedKey();
  // The round count in force now is recorded in the header, so a later change of the cost does not
  // hinder reading older data.
  return derive(password, salt, KvKeyDerivationCost::keyFileRounds());
}

// The size is tested first, which keeps data.at(4) in range. The remainder tells the forms apart
// even when old cipher text happens to begin with the magic: 48 bytes less 9 is 39, which leaves
// 7, not 0.
bool KvCFileEncryptDecrypt::isSaltedData(const QByteArray& data) {
  // Cipher text of the older form is whole blocks; the header makes the length 9 modulo 16.
  return data.size() > kSaltedHeaderSize && data.startsWith(kSaltedDataMagic) &&
         data.at(4) == kSaltedDataVersion && (data.size() - kSaltedHeaderSize) % 16 == 0;
}

// Returned as qint64 so that a count above the int range stays positive and can be compared with
// the limit. Data without the header gives 0.
qint64 KvCFileEncryptDecrypt::saltedDataIterations(const QByteArray& data) {
  if (!isSaltedData(data)) return 0;
  quint32 iterations = 0;
  // Highest byte first: 00 01 86 a0 becomes 0, 1, 390 and finally 100000. The cast to quint8 keeps
  // a byte such as a0 from being extended with its sign where char is signed.
  for (int i = 5; i < 9; ++i) iterations = (iterations << 8) | quint8(data.at(i));
  return iterations;
}

QByteArray KvCFileEncryptDecrypt::encryptSaltedDataWithPasswordError(const QByteArray& data,
                                                                     const QString& password,
                                                                     KvErrorPtr*) const {
  // Each call derives with a new salt, so the same data and password give different bytes every
  // time.
  if (data.isNull() || password.isEmpty()) return QByteArray();
  return encryptSaltedDataWithKey(data, SaltedKey::deriveFresh(password));
}

QByteArray KvCFileEncryptDecrypt::encryptSaltedDataWithKey(const QByteArray& data,
                                                           const SaltedKey& key) const {
  // The salt's length has to be exact because readers find the cipher text at a fixed offset.
  if (data.isNull() || !key.isValid() || key.salt().size() != kSaltedDataSaltLength)
    return QByteArray();
  Rijndael cipher;
  if (!cipher.SetKeyWithLength(key.bytes(), 128, nullptr)) return QByteArray();
  QByteArray clear = data + kCheckMarker;
  const QByteArray cipherText = encryptWithCipher(clear, cipher);
  clear.fill('\0');
  if (cipherText.isEmpty()) return QByteArray();
  QByteArray out = kSaltedDataMagic;
  out.append(kSaltedDataVersion);
  // Writes the count highest byte first, as saltedDataIterations reads it: 100000 becomes 00 01 86
  // a0.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(char((quint32(key.iterations()) >> shift) & 0xff));
  out.append(key.salt());
  out.append(cipherText);
  return out;
}

QByteArray KvCFileEncryptDecrypt::decryptSaltedDataWithPasswordError(const QByteArray& data,
                                                                     const QString& password,
                                                                     KvErrorPtr* error,
                                                                     SaltedKey* usedKey) const {
  // Reset before anything can fail, so the caller gets a valid key only after a successful salted
  // decryption. Data of the older form leaves it invalid.
  if (usedKey) *usedKey = SaltedKey();
  if (!isSaltedData(data)) return decryptDataWithPasswordError(data, password, error);
  if (password.isNull()) return QByteArray();
  const qint64 iterations = saltedDataIterations(data);
  // The count comes from the data itself, so a damaged header could otherwise keep the derivation
  // busy for a very long time.
  if (iterations > kMaxSaltedDataIterations) {
    // Not a wrong password: no derivation is made, and the message says why.
    report(error, text("_ERROR_DECRYPTING_DATA"),
           text("_ERROR_DECRYPTING_DATA_TOO_MANY_ROUNDS")
               .arg(QLocale().toString(iterations), QLocale().toString(kMaxSaltedDataIterations)));
    return QByteArray();
  }
  // Stays without a value when the count is 0, the key is invalid or the padding is missing;
  // dataWithoutCheckMarker then reports a wrong password.
  std::optional<QByteArray> clear;
  SaltedKey key;
  Rijndael cipher;
  if (iterations > 0)
    key = SaltedKey::derive(password, data.mid(9, kSaltedDataSaltLength), int(iterations));
  if (key.isValid() && cipher.SetKeyWithLength(key.bytes(), 128, error))
    clear = decryptWithCipher(data.mid(kSaltedHeaderSize), cipher);
  QByteArray result = dataWithoutCheckMarker(clear, error);
  // A result with content proves that the marker was found. The caller can pass the key to
  // encryptSaltedDataWithKey and save a second derivation.
  if (usedKey && !result.isEmpty()) *usedKey = std::move(key);
  return result;
}

qint32 KvCFileEncryptDecrypt::decryptKavaro3DatabaseFileAtPathToPathWithPasswordError(
    const QString& sourcePath, const QString& targetPath, const QString& password,
    KvErrorPtr* error) const {
  const QString name = QFileInfo(sourcePath).fileName();
  const QString title =
      text("_ERROR_DECRYPTING_FILE").arg(name.isEmpty() ? text("_UNKNOWN") : name);
  // The archive is decrypted and unpacked in memory: no clear copy of it is left on disk.
  QByteArray cipherText;
  // The limit for the unpacked total bounds the encrypted file as well.
  if (const auto giveUp =
          readSourceForDecryption(sourcePath, &cipherText, archiveLimits_.maxTotalBytes, targetPath,
                                  password, title, error))
    return *giveUp;
  std::optional<QByteArray> archive =
      decryptBytes(cipherText, password, kPreviousVersionSalt, nullptr);
  if (!archive) {
    // No message is added to `error` here; the caller has to go by the return value. Missing
    // padding is the only sign of a wrong password, as no marker is looked for.
    qWarning() << "Error: Data could not be decrypted. Wrong password?";
    return WrongPassword;
  }
  KvZipMemoryReader zip(*archive);
  archive->fill('\0');
  if (!zip.isOpen() || !zip.goToFirstEntry()) {
    report(error, title, text("_ERROR_DECRYPTING_ARCHIVE_UNREADABLE"));
    return Failed;
  }
  const QFileInfo targetInfo(targetPath);
  // Cleaned so that the comparison of path beginnings further down works on plain paths without
  // "." parts or doubled slashes.
  const QString targetFolder = QDir::cleanPath(targetInfo.absolutePath());
  bool databaseWritten = false;
  qint64 totalBytes = 0;
  int entries = 0;
  // A `continue` in this loop jumps to the condition at its end, so a skipped entry still moves on
  // to the next one.
  do {
    const std::optional<KvZipMemoryReader::Entry> entry = zip.currentEntry();
    if (!entry) break;
    // Folders, empty files and refused entries count too. With a limit of 3 the fourth entry ends
    // the loop, and what was written before stays.
    if (++entries > archiveLimits_.maxEntries) {
      qWarning() << "Error: the archive has too many entries; the rest is not unpacked";
      break;
    }
    // An empty database entry is skipped like any other, which makes the call end as Failed.
    if (entry->uncompressedSize == 0 || entry->isDirectory) continue;
    const QString refusal = refusalOf(*entry);
    if (!refusal.isEmpty()) {
      qWarning().noquote() << text("_ERROR_DECRYPTING_ARCHIVE_ENTRY").arg(entry->name, refusal);
      continue;
    }
    QString outputPath;
    // Only this exact name at the top of the archive is the database, and it goes to the target
    // path under the name given there. The same name in a subfolder is an ordinary file.
    const bool isDatabase = entry->name == QLatin1String("data.Kv3data");
    if (isDatabase) {
      outputPath = targetInfo.absoluteFilePath();
    } else {
      // "img/a/b.png" is split into "img/a" and "b.png"; a name without a slash belongs directly
      // into the target folder.
      const qsizetype slash = entry->name.lastIndexOf(QLatin1Char('/'));
      const QString folderPart = slash >= 0 ? entry->name.left(slash) : QString();
      const QString lastPart = slash >= 0 ? entry->name.mid(slash + 1) : entry->name;
      // A name that ends with a slash leaves no file to write, even if the entry is not marked as
      // a folder.
      if (lastPart.isEmpty()) continue;
      const QString folder = QDir::cleanPath(
          folderPart.isEmpty() ? targetFolder : targetFolder + QLatin1Char('/') + folderPart);
      outputPath = QDir::cleanPath(folder + QLatin1Char('/') + lastPart);
      // The slash at the end matters: without it "/data/out2/x" would pass as lying below
      // "/data/out".
      if (!outputPath.startsWith(targetFolder + QLatin1Char('/')) ||
          passesThroughLink(targetFolder, outputPath)) {
        qWarning().noquote() << text("_ERROR_DECRYPTING_ARCHIVE_ENTRY")
                                    .arg(entry->name, QStringLiteral("outside the target folder"));
        continue;
      }
      // Links are looked for again once the folder exists, because the first test could only see
      // the parts present at that time.
      if (!kvp::DataFolder::made(folder) || passesThroughLink(targetFolder, folder)) {
        qWarning().noquote() << "Error writting decrypted Kavaro3DB:" << folder;
        continue;
      }
    }
    // The size of the single entry is tested first, so it fits a qint64 when it is added to the
    // total. With 90 of 100 bytes used, an entry of 20 is skipped, but a later one of 10 still
    // fits.
    if (entry->uncompressedSize > quint64(archiveLimits_.maxEntryBytes) ||
        totalBytes + qint64(entry->uncompressedSize) > archiveLimits_.maxTotalBytes) {
      qWarning().noquote()
          << text("_ERROR_DECRYPTING_ARCHIVE_ENTRY").arg(entry->name, QStringLiteral("too large"));
      continue;
    }
    // The size tested above is only what the archive states, so the limit is given to the
    // unpacking too.
    std::optional<QByteArray> content = zip.readCurrentEntry(archiveLimits_.maxEntryBytes);
    if (!content) {
      qWarning().noquote()
          << text("_ERROR_DECRYPTING_ARCHIVE_ENTRY").arg(entry->name, QStringLiteral("damaged"));
      continue;
    }
    // Counts the bytes really unpacked, and before the write, so an entry that cannot be written
    // uses up its share as well.
    totalBytes += content->size();
    kvp::SystemError failure;
    if (!writeAtomically(outputPath, *content, &failure)) {
      qWarning().noquote()
          << QStringLiteral("Error writting decrypted Kavaro3DB: %1").arg(failure.description());
      continue;
    }
    // Set only after the write succeeded; failures of other entries are logged and do not change
    // the result.
    if (isDatabase) databaseWritten = true;
  } while (zip.goToNextEntry());

  // The database alone decides the outcome. Other files already unpacked remain in the target
  // folder even when Failed is returned.
  if (!databaseWritten) {
    report(error, title, text("_ERROR_DECRYPTED_FILE_NOT_FOUND").arg(targetInfo.fileName()));
    return Failed;
  }
  return Written;
}
