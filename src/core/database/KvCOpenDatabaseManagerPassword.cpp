// Key file and database password of KvCOpenDatabaseManager.
#include "KvCDatabaseManagerInterface.h"
#include "DataFolder.h"
#include "SystemError.h"
#include "KvCDatabasePackageFiles.h"
#include "KvCExchangeRateManagerInterface.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCOpenDatabaseManager.h"
#include "KvKeyDerivationCost.h"
#include "KvKeychainController.h"

#include "CryptStore.h"
#include "CryptStoreFileSwap.h"
#include "CryptStoreKey.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "UndoManager.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QThread>
#include <QtCore/QUuid>

#include <cerrno>

#include <openssl/sha.h>

const QStringList KvCOpenDatabaseManager::kResourceTypes = {
    QStringLiteral("Others"),        QStringLiteral("AccountImages"),
    QStringLiteral("ContactImages"), QStringLiteral("CategoryImages"),
    QStringLiteral("HBCI"),          QStringLiteral("ExchangeRateDB"),
    QStringLiteral("MediaFiles")};
const QString KvCOpenDatabaseManager::kDatabasePasswordChangedNotification =
    QStringLiteral("db_password_changed");

namespace {

const QStringList kKeyDictClasses = {QStringLiteral("NSMutableDictionary"),
                                     QStringLiteral("NSDictionary"), QStringLiteral("NSString")};

QByteArray checkDataForPassword(const QString& password) {
  // The digest is made from a wiped copy by a function that wipes its state: a hash object of
  // its own would free the password's last block unwiped.
  QByteArray digest;
  kvp::SecureBuffer(password).reveal([&digest](QByteArrayView bytes) {
    if (bytes.isEmpty()) return;
    digest.resize(SHA512_DIGEST_LENGTH);
    SHA512(reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()),
           reinterpret_cast<unsigned char*>(digest.data()));
  });
  return digest;
}

// The password change is said first; the failed save that led here follows as its reason.
void reportChangeFirst(KvErrorPtr* error, const char* descriptionKey) {
  if (!error) return;
  const KvErrorPtr changed =
      KvError::errorWithTitleDescription(kvp::tr("_DB_PASSWORD_CHANGED"), kvp::tr(descriptionKey));
  if (*error) changed->addSubError(*error);
  *error = changed;
}

// Why the re-keyed copy of the store at `storePath` could not be made, in the user's words;
// `otherwise` when nothing names it. A disk without room for a copy as large as the store is
// named even when the write did not say why.
QString rekeyFailureReason(const CryptStore* store, const QString& storePath,
                           const char* otherwise) {
  switch (store ? store->passwordChangeSystemError() : 0) {
    case ENOSPC:
      return kvp::tr("_DB_PASSWORD_CHANGE_DISK_FULL");
    case EDQUOT:
      return kvp::tr("_DB_PASSWORD_CHANGE_QUOTA_FULL");
    case EFBIG:
      return kvp::tr("_DB_PASSWORD_CHANGE_FILE_TOO_LARGE");
    default:
      break;
  }
  if (KvCDatabasePackageFiles::lacksSpaceForCopyOf(storePath))
    return kvp::tr("_DB_PASSWORD_CHANGE_DISK_FULL");
  return kvp::tr(otherwise);
}

}  // namespace

QString KvCOpenDatabaseManager::nameForKeysFile() { return QStringLiteral("temp.kvk"); }

QUrl KvCOpenDatabaseManager::keyFileURLForDatabaseURL(const QUrl& url) {
  if (url.isEmpty()) return QUrl();
  return QUrl::fromLocalFile(
      QDir(databaseEncryptedFilesURLForDatabaseURL(url).toLocalFile()).filePath(nameForKeysFile()));
}

QString KvCOpenDatabaseManager::newResourcePassword() {
  // 122 random bits from the system's cryptographic source, written as a UUID text.
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
  bytes[6] = char((bytes[6] & 0x0f) | 0x40);
  bytes[8] = char((bytes[8] & 0x3f) | 0x80);
  return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QVariantMap> KvCOpenDatabaseManager::externalKeysFileDictForKeyFileURLPasswordError(
    const QUrl& keyFileURL, const QString& password, KvErrorPtr* error,
    KvCFileEncryptDecrypt::SaltedKey* usedKey) {
  if (usedKey) *usedKey = KvCFileEncryptDecrypt::SaltedKey();
  if (keyFileURL.isEmpty() || password.isEmpty()) return std::nullopt;
  QFile file;
  if (!kvp::openReadOnly(file, keyFileURL.toLocalFile())) {
    KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromFileDevice(file)));
    return std::nullopt;
  }
  const QByteArray encrypted = file.readAll();
  KvErrorPtr decryptError;
  const QByteArray clear = KvCFileEncryptDecrypt().decryptSaltedDataWithPasswordError(
      encrypted, password, &decryptError, usedKey);
  if (decryptError) {
    KvError::chainError(error, decryptError);
    return std::nullopt;
  }
  if (clear.isEmpty()) return std::nullopt;
  kvp::SystemError readError;
  const QVariant root =
      kvp::KeyedUnarchiver::unarchivedObjectOfClasses(kKeyDictClasses, clear, &readError);
  if (!readError.isNull() || root.typeId() != QMetaType::QVariantMap) {
    const QString reason =
        readError.isNull() ? QStringLiteral("no key dictionary") : readError.localizedDescription();
    qWarning().noquote() << "Excetion while loading key file:" << reason;
    KvError::chainError(error, KvError::errorWithTitleDescription(kvp::tr("_ERROR"), reason));
    if (usedKey) *usedKey = KvCFileEncryptDecrypt::SaltedKey();
    return std::nullopt;
  }
  return root.toMap();
}

std::optional<QVariantMap> KvCOpenDatabaseManager::externalKeysFileDictForDatabaseURLPasswordError(
    const QUrl& url, const QString& password, KvErrorPtr* error) {
  return externalKeysFileDictForKeyFileURLPasswordError(keyFileURLForDatabaseURL(url), password,
                                                        error);
}

bool KvCOpenDatabaseManager::saveKeyDataDictWithPasswordToFilePathError(const QVariantMap& dict,
                                                                        const QString& password,
                                                                        const QString& filePath,
                                                                        KvErrorPtr* error) {
  if (password.isEmpty() || filePath.isEmpty()) return false;
  return saveKeyDataDictWithKeyToFilePathError(
      dict, KvCFileEncryptDecrypt::SaltedKey::deriveFresh(password), filePath, error);
}

bool KvCOpenDatabaseManager::saveKeyDataDictWithKeyToFilePathError(
    const QVariantMap& dict, const KvCFileEncryptDecrypt::SaltedKey& key, const QString& filePath,
    KvErrorPtr* error, QByteArray* written) {
  if (!key.isValid() || filePath.isEmpty()) return false;
  QByteArray archive = kvp::KeyedArchiver::archivedDataWithRootObject(dict);
  if (archive.isEmpty()) return false;
  const QByteArray encrypted = KvCFileEncryptDecrypt().encryptSaltedDataWithKey(archive, key);
  archive.fill('\0');
  if (encrypted.isEmpty()) return false;
  // The key file's folder (the package's "Encrypted") is made where it belongs: a link standing
  // there is replaced, so the key file is never written through it.
  if (!kvp::DataFolder::made(QFileInfo(filePath).absolutePath())) {
    KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromErrno(
                                   errno ? errno : EACCES, QFileInfo(filePath).absolutePath())));
    return false;
  }
  if (!KvCDatabasePackageFiles::writeFileAtomically(filePath, encrypted, error)) return false;
  if (written) *written = encrypted;
  return true;
}

bool KvCOpenDatabaseManager::saveKeyDataDictWithPasswordForDatabaseURLError(const QVariantMap& dict,
                                                                            const QString& password,
                                                                            const QUrl& url,
                                                                            KvErrorPtr* error) {
  if (url.isEmpty()) return false;
  return saveKeyDataDictWithPasswordToFilePathError(
      dict, password, keyFileURLForDatabaseURL(url).toLocalFile(), error);
}

bool KvCOpenDatabaseManager::fillKeyDataDictWithMissingDataInfosAdded(QVariantMap* dict,
                                                                      bool* infosAdded) {
  if (!dict) return false;
  if (infosAdded) *infosAdded = false;
  for (const QString& type : kResourceTypes) {
    if (dict->value(type).toString().isEmpty()) {
      dict->insert(type, newResourcePassword());
      if (infosAdded) *infosAdded = true;
    }
  }
  return true;
}

std::optional<QVariantMap> KvCOpenDatabaseManager::keysDict() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_keysDict;
}

void KvCOpenDatabaseManager::dropKeysDict() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_keysDict.reset();
}

bool KvCOpenDatabaseManager::saveKeyDataWithPasswordError(const QString& password,
                                                          KvErrorPtr* error) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_keysDict || m_cachedDatabasePassword.isEmpty() || password.isEmpty()) return false;
  const QString keyFile = keyFileURLForDatabaseURL(ownURL()).toLocalFile();
  const bool samePassword = m_keyFileKey.isValid() && m_keyFileKeyPassword.equals(password);
  if (samePassword && !m_keyFileBytes.isEmpty()) {
    // Unchanged when the file still holds what this handle last read or wrote for this
    // dictionary: a save then writes nothing and derives nothing.
    QFile file;
    if (kvp::openReadOnly(file, keyFile) && file.readAll() == m_keyFileBytes &&
        m_keyFileDict == m_keysDict)
      return true;
  }
  if (!samePassword) {
    // A password of its own gets a key with a fresh salt.
    m_keyFileKey = KvCFileEncryptDecrypt::SaltedKey::deriveFresh(password);
    m_keyFileKeyPassword = kvp::SecureBuffer(password);
  }
  QByteArray written;
  if (!saveKeyDataDictWithKeyToFilePathError(*m_keysDict, m_keyFileKey, keyFile, error, &written))
    return false;
  m_keyFileBytes = written;
  m_keyFileDict = m_keysDict;
  return true;
}

void KvCOpenDatabaseManager::forgetKeyFileKey() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_keyFileKey = KvCFileEncryptDecrypt::SaltedKey();
  m_keyFileKeyPassword.clear();
  m_keyFileBytes.clear();
  m_keyFileDict.reset();
}

void KvCOpenDatabaseManager::keepKeyFileKey(KvCFileEncryptDecrypt::SaltedKey key,
                                            const QString& password, const QByteArray& bytes,
                                            const std::optional<QVariantMap>& dict) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_keyFileKey = std::move(key);
  m_keyFileKeyPassword = m_keyFileKey.isValid() ? kvp::SecureBuffer(password) : kvp::SecureBuffer();
  m_keyFileBytes = m_keyFileKey.isValid() ? bytes : QByteArray();
  m_keyFileDict = m_keyFileKey.isValid() ? dict : std::nullopt;
}

std::shared_ptr<const CryptStoreKey> KvCOpenDatabaseManager::storeKeyForPassword(
    const QString& password) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_storeKey || !m_storeKey->isForPassword(password))
    m_storeKey = CryptStoreKey::forPassword(password);
  return m_storeKey;
}

bool KvCOpenDatabaseManager::loadKeyDataFile() {
  // The encryption thread may not read the user record; there the cached password tells.
  const bool onMainThread = QThread::currentThread() == thread();
  if (onMainThread) settlePendingKeyFile();
  if (onMainThread ? !isPasswordProtected() : !hasCachedDatabasePassword()) return true;
  std::unique_lock<std::recursive_mutex> lock(m_lock);
  QString password = m_cachedDatabasePassword.toString();
  const kvp::WipeOnExit wipePassword(password);
  bool isNew = false;
  const QString keyFile = keyFileURLForDatabaseURL(ownURL()).toLocalFile();
  if (QFileInfo::exists(keyFile)) {
    m_keysDict.reset();
    KvErrorPtr error;
    KvCFileEncryptDecrypt::SaltedKey usedKey;
    QFile file;
    const QByteArray bytes = kvp::openReadOnly(file, keyFile) ? file.readAll() : QByteArray();
    file.close();
    const auto dict = externalKeysFileDictForKeyFileURLPasswordError(QUrl::fromLocalFile(keyFile),
                                                                     password, &error, &usedKey);
    if (!dict) {
      const bool show = error && !password.isEmpty();
      lock.unlock();
      if (show) {
        if (onMainThread)
          presentError(error);
        else
          presentErrorOnMainThread(error);
      }
      return false;
    }
    m_keysDict = *dict;
    // A key file of the older, quickly tested form, or one derived with fewer rounds than files
    // are written with now (a cheap build's), is written again with a fresh salt and the
    // current count; any other keeps its key, and a save with this password derives nothing.
    if (!KvCFileEncryptDecrypt::isSaltedData(bytes) ||
        KvCFileEncryptDecrypt::saltedDataIterations(bytes) < KvKeyDerivationCost::keyFileRounds()) {
      forgetKeyFileKey();
      isNew = true;
    } else {
      keepKeyFileKey(std::move(usedKey), password, bytes, m_keysDict);
    }
  }
  if (!m_keysDict) {
    m_keysDict = QVariantMap();
    isNew = true;
  }
  bool added = false;
  fillKeyDataDictWithMissingDataInfosAdded(&*m_keysDict, &added);
  if (isNew || added) {
    KvErrorPtr error;
    if (!saveKeyDataWithPasswordError(password, &error))
      qWarning().noquote() << "Error saving key file:"
                           << (error ? error->description() : QString());
  }
  return true;
}

void KvCOpenDatabaseManager::makeKeyDataAvailable() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_keysDict) loadKeyDataFile();
}

QString KvCOpenDatabaseManager::passwordForResourceType(const QString& type) const {
  // Reading a password may load or extend the key dictionary; the handle itself is never const.
  auto* self = const_cast<KvCOpenDatabaseManager*>(this);
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  self->makeKeyDataAvailable();
  if (!m_keysDict || type.isEmpty()) return QString();
  const QString stored = m_keysDict->value(type).toString();
  if (!stored.isEmpty()) return stored;
  const QString fresh = newResourcePassword();
  self->m_keysDict->insert(type, fresh);
  QString password = m_cachedDatabasePassword.toString();
  self->saveKeyDataWithPasswordError(password, nullptr);
  kvp::SecureBuffer::wipe(password);
  return fresh;
}

bool KvCOpenDatabaseManager::isPasswordProtected() const {
  return m_currentUser && !m_currentUser->dataValue(QStringLiteral("password")).isEmpty();
}

bool KvCOpenDatabaseManager::checkDatabasePassword(const QString& candidate) {
  const QByteArray check =
      m_currentUser ? m_currentUser->dataValue(QStringLiteral("password")) : QByteArray();
  if (check.isEmpty()) {
    setCachedDatabasePassword(QString());
    return true;
  }
  const QByteArray digest = checkDataForPassword(candidate);
  if (digest.isEmpty() || digest != check) return false;
  setCachedDatabasePassword(candidate);
  return true;
}

int KvCOpenDatabaseManager::secondsBeforeNextPasswordTry() const {
  KvCDatabaseManagerInterface* databases = databaseManagerService();
  return databases && isPasswordProtected() ? databases->secondsBeforeNextPasswordTry(ownURL()) : 0;
}

bool KvCOpenDatabaseManager::isDatabasePasswordCorrect(const QString& candidate,
                                                       KvErrorPtr* error) {
  if (!isPasswordProtected()) return checkDatabasePassword(QString());
  // The wait after wrong passwords is the database's, whichever question asked: a password that
  // comes too early is refused without being tried, and nothing blocks meanwhile.
  if (const int seconds = secondsBeforeNextPasswordTry(); seconds > 0) {
    KvError::chainError(error, KvCDatabaseManagerInterface::passwordWaitError(seconds));
    return false;
  }
  const bool right = checkDatabasePassword(candidate);
  if (KvCDatabaseManagerInterface* databases = databaseManagerService();
      databases && !candidate.isEmpty())
    databases->passwordTriedForDatabase(ownURL(), !right);
  if (!right)
    KvError::chainError(error, KvError::errorWithTitleDescription(kvp::tr("_WRONG_PASSWORD"),
                                                                  kvp::tr("_DB_WRONG_PASSWORD")));
  return right;
}

void KvCOpenDatabaseManager::clearUndoHistory() {
  if (m_managedObjectContext && m_managedObjectContext->undoManager())
    m_managedObjectContext->undoManager()->removeAllActions();
}

QString KvCOpenDatabaseManager::pendingKeyFilePath() const {
  return keyFileURLForDatabaseURL(ownURL()).toLocalFile() + QStringLiteral(".new");
}

void KvCOpenDatabaseManager::settlePendingKeyFile() {
  // A password change writes the key file for the new password beside the old one before it
  // commits the re-keyed store. Only the password that opened the store tells which of the two
  // belongs to it: a pending file that it decrypts was committed, any other was not.
  const QString pending = pendingKeyFilePath();
  if (!QFileInfo::exists(pending)) return;
  QString password = cachedDatabasePassword();
  const kvp::WipeOnExit wipePassword(password);
  kvp::StoreError moveError;
  if (!password.isEmpty() && isPasswordProtected() &&
      externalKeysFileDictForKeyFileURLPasswordError(QUrl::fromLocalFile(pending), password,
                                                     nullptr) &&
      CryptStoreFileSwap::replaceFile(pending, keyFileURLForDatabaseURL(ownURL()).toLocalFile(),
                                      &moveError))
    return;
  if (!moveError.isNull())
    qWarning().noquote() << "Error saving key file:" << moveError.localizedDescription();
  kvp::DataFolder::removeFile(pending);
}

std::shared_ptr<KvCOpenDatabaseManager::PreparedPasswordKeys>
KvCOpenDatabaseManager::preparePasswordKeys(const QString& password) {
  auto prepared = std::make_shared<PreparedPasswordKeys>();
  prepared->storeKey = CryptStoreKey::forPassword(password);
  if (!password.isEmpty()) {
    prepared->storeKey->freshSalt(KvKeyDerivationCost::storeRounds());
    prepared->keyFileKey = KvCFileEncryptDecrypt::SaltedKey::deriveFresh(password);
  }
  return prepared;
}

CryptStore::PasswordChange KvCOpenDatabaseManager::rekeyStore(
    const QString& password, const QByteArray& check, const std::optional<QVariantMap>& keys,
    PreparedPasswordKeys* prepared) {
  // The encryption thread of an earlier save would write the key file for the old password.
  waitForCryptAndSyncThread();
  const QString keyFile = keyFileURLForDatabaseURL(ownURL()).toLocalFile();
  const QString pending = pendingKeyFilePath();
  const bool withKeys = keys && !password.isEmpty();
  const QList<CryptStore::CopyValue> copyValues = {
      {m_currentUser->objectID(), QStringLiteral("password"),
       check.isEmpty() ? QVariant() : QVariant(check)}};
  // The new password's key file gets a fresh salt; the key is kept for the saves after.
  // Keys derived ahead for this password are taken as they are.
  if (prepared && !(prepared->storeKey && prepared->storeKey->isForPassword(password)))
    prepared = nullptr;
  KvCFileEncryptDecrypt::SaltedKey keyFileKey;
  if (prepared) keyFileKey = std::move(prepared->keyFileKey);
  const std::shared_ptr<const CryptStoreKey> storeKey =
      prepared ? prepared->storeKey : CryptStoreKey::forPassword(password);
  QByteArray keyFileBytes;
  const auto writePendingKeyFile = [&] {
    if (withKeys) {
      KvErrorPtr error;
      if (!keyFileKey.isValid())
        keyFileKey = KvCFileEncryptDecrypt::SaltedKey::deriveFresh(password);
      if (!saveKeyDataDictWithKeyToFilePathError(*keys, keyFileKey, pending, &error,
                                                 &keyFileBytes)) {
        qWarning().noquote() << "Error saving key file:"
                             << (error ? error->description() : QString());
        return false;
      }
      if (!CryptStoreFileSwap::syncPath(QFileInfo(pending).absolutePath())) return false;
    }
    passwordChangeReached(PasswordChangeMoment::CopyWritten);
    return true;
  };
  const CryptStore::PasswordChange change =
      m_cryptStore->changePasswordTo(storeKey, copyValues, writePendingKeyFile);
  if (change == CryptStore::PasswordChange::Failed) {
    kvp::DataFolder::removeFile(pending);
    return change;
  }
  passwordChangeReached(PasswordChangeMoment::StoreCommitted);
  if (withKeys) {
    kvp::StoreError moveError;
    // Should this fail, the next open with the new password finishes the move.
    if (!CryptStoreFileSwap::replaceFile(pending, keyFile, &moveError))
      qWarning().noquote() << "Error saving key file:" << moveError.localizedDescription();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_keysDict = keys;
    keepKeyFileKey(std::move(keyFileKey), password, keyFileBytes, keys);
  } else {
    forgetKeyFileKey();
  }
  passwordChangeReached(PasswordChangeMoment::KeyFileMoved);
  return change;
}

bool KvCOpenDatabaseManager::setNewPasswordWithOldPasswordError(
    const QString& newPassword, const QString& oldPassword, KvErrorPtr* error,
    const std::shared_ptr<PreparedPasswordKeys>& prepared) {
  if (!m_currentUser || !m_cryptStore) return false;
  if (!isDatabasePasswordCorrect(oldPassword, error)) return false;
  const QString id = databaseID();
  if (!id.isEmpty())
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::databasePasswordServiceName(), id);

  QString previousPassword = cachedDatabasePassword();
  const kvp::WipeOnExit wipePrevious(previousPassword);
  const QByteArray previousCheck = m_currentUser->dataValue(QStringLiteral("password"));

  if (!newPassword.isNull()) {
    if (newPassword.isEmpty()) return false;
    const QByteArray check = checkDataForPassword(newPassword);
    if (check.isEmpty()) return false;
    // The check data is written into the re-keyed store itself, which needs the user's row.
    if (m_currentUser->objectID().isTemporaryID() && !saveChanges(error)) return false;
    std::optional<QVariantMap> keys;
    if (previousPassword.isEmpty()) {
      keys = QVariantMap();
      fillKeyDataDictWithMissingDataInfosAdded(&*keys, nullptr);
    } else {
      makeKeyDataAvailable();
      keys = keysDict();
    }
    const std::optional<QVariantMap> previousKeys = keysDict();
    const CryptStore::PasswordChange change = rekeyStore(newPassword, check, keys, prepared.get());
    if (change == CryptStore::PasswordChange::Failed) {
      KvError::chainError(error,
                          KvError::errorWithTitleDescription(
                              kvp::tr("_DB_PASSWORD_CHANGED_FAILED"),
                              rekeyFailureReason(m_cryptStore, databaseStoreFileURL().toLocalFile(),
                                                 "_UNKNOWN_ERROR")));
      clearUndoHistory();
      return false;
    }
    if (change == CryptStore::PasswordChange::NotReopened) {
      // The file on the disk, its check data and the key file are the new password's; with the
      // store closed nothing can key it back, so the old password must not come back here.
      setCachedDatabasePassword(newPassword);
      KvError::chainError(
          error, KvError::errorWithTitleDescription(kvp::tr("_DB_PASSWORD_CHANGED"),
                                                    kvp::tr("_DB_PASSWORD_CHANGED_NOT_REOPENED")));
      clearUndoHistory();
      return false;
    }
    const bool wasProtected = !previousPassword.isEmpty();
    m_currentUser->setValueForKey(check, QStringLiteral("password"));
    setCachedDatabasePassword(newPassword);
    makeKeyDataAvailable();
    if (m_exchangeRateManager) m_exchangeRateManager->setHasSyncableChanges();
    const bool saved = saveChanges(error);
    passwordChangeReached(PasswordChangeMoment::Saved);
    if (!saved) {
      // The store is keyed with the new password but may still hold the old check data: key it
      // back so that the old password keeps opening it.
      if (m_managedObjectContext->hasChanges()) {
        m_currentUser->setValueForKey(
            previousCheck.isEmpty() ? QVariant() : QVariant(previousCheck),
            QStringLiteral("password"));
        if (rekeyStore(previousPassword.isNull() ? QStringLiteral("") : previousPassword,
                       previousCheck, previousKeys) == CryptStore::PasswordChange::Failed) {
          // The file keeps the new password with its check data and key file: so does this
          // handle, and the user learns which password opens the database now.
          qWarning() << "Error: the store could not be keyed back to its previous password";
          m_currentUser->setValueForKey(check, QStringLiteral("password"));
          reportChangeFirst(error, "_DB_PASSWORD_CHANGED_NOT_REOPENED");
          clearUndoHistory();
          return false;
        }
        setCachedDatabasePassword(previousPassword);
        if (!wasProtected) {
          // The first key file was written with the password that did not stick; a later
          // password could never read it.
          dropKeysDict();
          kvp::DataFolder::removeFile(keyFileURLForDatabaseURL(ownURL()).toLocalFile());
        }
      } else {
        setCachedDatabasePassword(QString());
      }
      clearUndoHistory();
      return false;
    }
    if (!wasProtected) encryptAllResourceFiles();
    clearUndoHistory();
    kvp::NotificationCenter::defaultCenter().post(kDatabasePasswordChangedNotification);
    return true;
  }

  // Removing the password.
  if (isDatabaseConnectedToiCloud()) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   kvp::tr("_DB_PASSWORD_DELETE_FAILED"),
                                   kvp::tr("_DB_PASSWORD_DELETE_FAILED_ICLOUD_REASON")));
    return false;
  }
  decryptAllMissingFiles();
  const CryptStore::PasswordChange change =
      rekeyStore(QStringLiteral(""), QByteArray(), std::nullopt);
  if (change == CryptStore::PasswordChange::Failed) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(
                            kvp::tr("_DB_PASSWORD_DELETE_FAILED"),
                            rekeyFailureReason(m_cryptStore, databaseStoreFileURL().toLocalFile(),
                                               "_DB_PASSWORD_DELETE_FAILED_RESTORE_REASON")));
    clearUndoHistory();
    return false;
  }
  if (change == CryptStore::PasswordChange::NotReopened) {
    // The file on the disk is no longer encrypted and cannot be keyed back while closed.
    setCachedDatabasePassword(QString());
    dropKeysDict();
    KvError::chainError(
        error, KvError::errorWithTitleDescription(kvp::tr("_DB_PASSWORD_CHANGED"),
                                                  kvp::tr("_DB_PASSWORD_REMOVED_NOT_REOPENED")));
    clearUndoHistory();
    return false;
  }
  m_currentUser->setValueForKey(QVariant(), QStringLiteral("password"));
  setCachedDatabasePassword(QString());
  const std::optional<QVariantMap> previousKeys = keysDict();
  dropKeysDict();
  if (!saveChanges(error)) {
    if (m_managedObjectContext->hasChanges()) {
      // Nothing reached the store: key it back to the old password with the old check data.
      m_currentUser->setValueForKey(previousCheck, QStringLiteral("password"));
      if (rekeyStore(previousPassword, previousCheck, previousKeys) ==
          CryptStore::PasswordChange::Failed) {
        // The file stays without a password, and so does this handle.
        qWarning() << "Error: the store could not be keyed back to its previous password";
        m_currentUser->setValueForKey(QVariant(), QStringLiteral("password"));
        reportChangeFirst(error, "_DB_PASSWORD_REMOVED_NOT_REOPENED");
        clearUndoHistory();
        return false;
      }
      setCachedDatabasePassword(previousPassword);
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      m_keysDict = previousKeys;
    }
    clearUndoHistory();
    return false;
  }
  waitForCryptAndSyncThread();
  deleteAllEncryptedFilesInEncryptedFolder();
  clearUndoHistory();
  kvp::NotificationCenter::defaultCenter().post(kDatabasePasswordChangedNotification);
  return true;
}
