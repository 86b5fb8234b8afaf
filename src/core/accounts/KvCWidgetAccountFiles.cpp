/*
 * Stores one account record per sync identifier as an encrypted file in the app group's folder and
 * reads it back. Saving archives the record, gets or makes the shared password in the keychain,
 * encrypts the archive and writes it; loading goes the other way and ends with a check of the
 * value types. Both directions get the file path from the same method, which tests the identifier
 * before it is joined to the folder. The password is the one state shared by all the files, so a
 * changed password makes every file written before unreadable. Failures come back as false, an
 * empty string or no value.
 */
#include "KvCWidgetAccountFiles.h"

#include "KvCFileEncryptDecrypt.h"
#include "KvKeychainController.h"

#include "Decimal.h"
#include "ForeignFileName.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "DataFolder.h"
#include "StandardPaths.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

const QString KvCWidgetAccountFiles::kAppGroupIdentifier =
    QStringLiteral("group.org.kavaro.shared");
// Service and account together locate the keychain item. With either one changed, the stored
// password is no longer found, a new one is made on the next save, and existing files cannot be
// decrypted with it.
const QString KvCWidgetAccountFiles::kPasswordService = QStringLiteral("Kavaro: Widget");
const QString KvCWidgetAccountFiles::kPasswordAccount = QStringLiteral("WidgetFilePassword");
// Held without the dot; the methods that build and split file names add it.
const QString KvCWidgetAccountFiles::kFileExtension = QStringLiteral("data");
const QString KvCWidgetAccountFiles::kWidgetCallScheme = QStringLiteral("kavaroWidgetCall");
// Repeats the scheme above as its own literal, so the two have to be changed together.
const QString KvCWidgetAccountFiles::kWidgetCallPrefix = QStringLiteral("kavaroWidgetCall:/");

// The keys from here on are written into the files. Renaming one makes the value in an existing
// file look absent, which the type check accepts without complaint.
const QString KvCWidgetAccountFiles::kSyncIdentifier =
    QStringLiteral("TodayExtensionAccountSyncIdentifier");
const QString KvCWidgetAccountFiles::kAccountID = QStringLiteral("TodayExtensionAccountID");
const QString KvCWidgetAccountFiles::kIBAN = QStringLiteral("TodayExtensionAccountIBAN");
const QString KvCWidgetAccountFiles::kTitle = QStringLiteral("TodayExtensionAccountTitle");
const QString KvCWidgetAccountFiles::kHolderName =
    QStringLiteral("TodayExtensionAccountHolderName");
const QString KvCWidgetAccountFiles::kLastUpdate =
    QStringLiteral("TodayExtensionAccountLastUpdate");
const QString KvCWidgetAccountFiles::kDatabase = QStringLiteral("TodayExtensionAccountDatabase");
const QString KvCWidgetAccountFiles::kDatabasePath =
    QStringLiteral("TodayExtensionAccountDatabasePath");
const QString KvCWidgetAccountFiles::kImage = QStringLiteral("TodayExtensionAccountImage");
const QString KvCWidgetAccountFiles::kShowsBalance = QStringLiteral("TodayExtensionShowsBalance");
const QString KvCWidgetAccountFiles::kCurrency = QStringLiteral("TodayExtensionAccountCurrency");
const QString KvCWidgetAccountFiles::kBalance = QStringLiteral("TodayExtensionAccountBalance");
const QString KvCWidgetAccountFiles::kShowsChanges = QStringLiteral("TodayExtensionShowsChanges");
const QString KvCWidgetAccountFiles::kNumberOfChanges =
    QStringLiteral("TodayExtensionAccountNumberOfChanges");
// The value under this key is a nested map; the provider, the import dates and the online amount
// are checked inside it, not at the top level of the record.
const QString KvCWidgetAccountFiles::kOnlineRelation = QStringLiteral("online_relation");
const QString KvCWidgetAccountFiles::kOnlineProvider = QStringLiteral("online_provider");
const QString KvCWidgetAccountFiles::kDayBalanceValues = QStringLiteral("dayBalanceValues");
const QString KvCWidgetAccountFiles::kLastImportDate = QStringLiteral("last_import_date");
const QString KvCWidgetAccountFiles::kLastImportTryDate = QStringLiteral("last_import_try_date");
const QString KvCWidgetAccountFiles::kOnlineAmount = QStringLiteral("online_amount");
const QString KvCWidgetAccountFiles::kUPDAccountID = QStringLiteral("TodayExtensionUPDAccountID");
const QString KvCWidgetAccountFiles::kUPDTANMethod = QStringLiteral("TodayExtensionUPDTANMethod");

namespace {

// Counts characters and applies only when a password is made; a stored one is used whatever its
// length.
constexpr int kPasswordLength = 25;

// Goes by the stored type, not by convertibility: a string "12" is no number here, while a bool is
// one, which lets flags pass the same test as amounts.
bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    default:
      // The id of this custom type is assigned at run time, so it cannot be a case label.
      return value.typeId() == qMetaTypeId<kvp::Decimal>();
  }
}

// Absent, or of the expected kind.
bool optionalOf(const QVariantMap& map, const QString& key, int typeId) {
  const auto it = map.constFind(key);
  // A key that is present with an invalid variant fails, as its type id differs from the expected
  // one; only a missing key counts as absent.
  return it == map.constEnd() || it->typeId() == typeId;
}

bool optionalNumber(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  return it == map.constEnd() || isNumber(*it);
}

bool optionalSafeIdentifier(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  return it == map.constEnd() || (it->typeId() == QMetaType::QString &&
                                  KvCWidgetAccountFiles::isSafeIdentifier(it->toString()));
}

// An empty map passes, since each member is optional; a member of the wrong type rejects the whole
// relation.
bool wellFormedRelation(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return false;
  const QVariantMap relation = value.toMap();
  return optionalOf(relation, KvCWidgetAccountFiles::kLastImportDate, QMetaType::QDateTime) &&
         optionalOf(relation, KvCWidgetAccountFiles::kLastImportTryDate, QMetaType::QDateTime) &&
         optionalNumber(relation, KvCWidgetAccountFiles::kOnlineAmount) &&
         optionalOf(relation, KvCWidgetAccountFiles::kOnlineProvider, QMetaType::QVariantMap);
}

// Only the values are tested, not the day keys. An empty map passes, and a single value that is no
// number rejects them all.
bool wellFormedDayValues(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return false;
  const QVariantMap days = value.toMap();
  for (auto it = days.constBegin(); it != days.constEnd(); ++it)
    if (!isNumber(*it)) return false;
  return true;
}

}  // namespace

// Only computes the path; creating the folder is left to groupContainerURL().
QString KvCWidgetAccountFiles::accountsFolderPath() {
  return QDir(kvp::StandardPaths::appGroupContainer(kAppGroupIdentifier))
      .filePath(QStringLiteral("Library/Application Support/Accounts"));
}

// Creates the folder if needed and returns its path, or a null string when that fails, which
// callers test with isEmpty().
QString KvCWidgetAccountFiles::groupContainerURL() {
  const QString container = kvp::StandardPaths::appGroupContainer(kAppGroupIdentifier);
  const QString folder = accountsFolderPath();
  if (!kvp::DataFolder::made(folder)) {
    qWarning().noquote() << "Cannot create the widget's account folder" << folder;
    return QString();
  }
  // Every folder made here is the owner's alone.
  for (QString path = folder; path.startsWith(container) && path.size() >= container.size();
       path = QFileInfo(path).path()) {
    // Walks upwards one folder per round: Accounts, Application Support, Library, then the
    // container itself, where the loop ends. Folders above the container are not touched.
    kvp::DataFolder::restrictToOwner(path);
    if (path == container) break;
  }
  return folder;
}

// The limit counts UTF-8 bytes, not characters: ten times "ä" has a size() of 10 but counts as 20.
// A leading dot is refused, so no identifier gives a hidden file on Unix-like systems.
bool KvCWidgetAccountFiles::isSafeIdentifier(const QString& identifier) {
  return kvp::ForeignFileName::isAcceptable(identifier) &&
         !identifier.startsWith(QLatin1Char('.')) &&
         identifier.toUtf8().size() <= kMaxIdentifierBytes;
}

// Has a side effect: for an accepted identifier the folder is created, even when the caller only
// wants to read. A refused identifier returns before that.
QString KvCWidgetAccountFiles::widgetFilePathForSyncID(const QString& syncID) {
  if (!isSafeIdentifier(syncID)) return QString();
  const QString folder = groupContainerURL();
  if (folder.isEmpty()) return QString();
  return kvp::ForeignFileName::joined(folder, syncID + QLatin1Char('.') + kFileExtension);
}

// The reverse of the naming above: "abc.data" gives "abc" and "a.b.data" gives "a.b", as only the
// last suffix is cut. Names with another ending, or whose rest is refused as an identifier, give a
// null string.
QString KvCWidgetAccountFiles::syncIDForFileName(const QString& fileName) {
  const QString suffix = QLatin1Char('.') + kFileExtension;
  if (!fileName.endsWith(suffix)) return QString();
  const QString syncID = fileName.chopped(suffix.size());
  return isSafeIdentifier(syncID) ? syncID : QString();
}

// Unlike widgetFilePassword(), this never creates a password, so a pure reader cannot replace the
// one the files were written with.
QString KvCWidgetAccountFiles::existingWidgetFilePassword() {
  const QString stored =
      KvKeychainController::getPasswordForServiceAccount(kPasswordService, kPasswordAccount);
  return stored.isNull() ? QString() : stored;
}

QString KvCWidgetAccountFiles::widgetFilePassword() {
  const QString existing =
      KvKeychainController::getPasswordForServiceAccount(kPasswordService, kPasswordAccount);
  // Null and empty differ here: null means the keychain could not be read, empty means that
  // nothing is stored yet. Treating null as empty would store a new password over one that may
  // still exist, and the files encrypted with that would be lost.
  if (existing.isNull()) {
    qWarning().noquote()
        << "The widget-file password in the keychain cannot be read; no widget file is written";
    return QString();
  }
  if (!existing.isEmpty()) return existing;
  static const QString alphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
  QString password;
  // The alphabet has 62 characters and bounded() excludes its limit, so the index runs from 0 to
  // 61.
  for (int i = 0; i < kPasswordLength; ++i)
    password.append(
        alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
  KvErrorPtr error;
  if (!KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
          kPasswordService, kPasswordAccount, password, &error)) {
    // Another writer may have won the race; its password counts.
    const QString stored =
        KvKeychainController::getPasswordForServiceAccount(kPasswordService, kPasswordAccount);
    if (!stored.isEmpty()) return stored;
    qWarning().noquote()
        << "No keychain store keeps the widget-file password; no widget file is written"
        << (error ? error->description() : QString());
    return QString();
  }
  // Reached only once the keychain has accepted the password; one that was not stored is never
  // returned, because a file encrypted with it could not be opened later.
  return password;
}

// Replaces the whole file; nothing is merged with an earlier record, so the caller passes every
// value that is to remain. An empty record is refused and does not delete the file.
bool KvCWidgetAccountFiles::saveAccountInformation(const QVariantMap& record,
                                                   const QString& syncID) {
  if (record.isEmpty() || !isSafeIdentifier(syncID)) return false;
  kvp::SystemError archiveError;
  const QByteArray archive =
      kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(record), &archiveError);
  if (archive.isEmpty()) return false;
  const QString path = widgetFilePathForSyncID(syncID);
  if (path.isEmpty()) return false;
  // The old file stays until the new one is complete: without a password it is left as it was.
  const QString password = widgetFilePassword();
  if (password.isEmpty()) return false;
  const QByteArray encrypted =
      KvCFileEncryptDecrypt().encryptDataWithPasswordError(archive, password);
  // Writing an empty result would replace a readable file with one that loading rejects.
  if (encrypted.isEmpty()) return false;
  return kvp::DataFolder::writeFile(path, encrypted);
}

std::optional<QVariantMap> KvCWidgetAccountFiles::loadAccountInformation(const QString& syncID,
                                                                         const QString& password) {
  const QString path = widgetFilePathForSyncID(syncID);
  if (path.isEmpty()) return std::nullopt;
  return loadAccountInformationAtPath(path, password);
}

// An empty file needs no test of its own: reading 0 bytes gives empty data, which
// accountInformationFromData() turns into no value.
std::optional<QVariantMap> KvCWidgetAccountFiles::loadAccountInformationAtPath(
    const QString& path, const QString& password) {
  if (password.isEmpty()) return std::nullopt;
  QFile file;
  if (!kvp::openReadOnly(file, path, QIODevice::Unbuffered)) return std::nullopt;
  // A file of another kind or one grown beyond any account's record is not read at all.
  const qint64 size = file.size();
  if (size > kMaxFileBytes) return std::nullopt;
  // Bounded by the size seen: a file that grows meanwhile is cut, and then fails to decrypt.
  const QByteArray encrypted = file.read(size);
  if (encrypted.size() > kMaxFileBytes) return std::nullopt;
  return accountInformationFromData(encrypted, password);
}

std::optional<QVariantMap> KvCWidgetAccountFiles::accountInformationFromData(
    const QByteArray& encrypted, const QString& password) {
  // The size is tested here as well because data can be passed in directly, without the file
  // check.
  if (encrypted.isEmpty() || password.isEmpty() || encrypted.size() > kMaxFileBytes)
    return std::nullopt;
  const QByteArray archive =
      KvCFileEncryptDecrypt().decryptDataWithPasswordError(encrypted, password);
  if (archive.isEmpty()) return std::nullopt;
  // The archive's class names that may be decoded. A record value of a further kind needs its
  // class added here, or saved files will not load.
  static const QStringList allowed = {
      QStringLiteral("NSDictionary"), QStringLiteral("NSString"), QStringLiteral("NSNumber"),
      QStringLiteral("NSDate"),       QStringLiteral("NSData"),   QStringLiteral("NSDecimalNumber"),
      QStringLiteral("NSArray")};
  const QVariant root = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(allowed, archive);
  // An archive can have a different root, such as a string or an array; only a map is a record.
  if (root.typeId() != QMetaType::QVariantMap) return std::nullopt;
  QVariantMap record = root.toMap();
  if (!isWellFormedAccountInformation(record)) return std::nullopt;
  return record;
}

// Checks types, not completeness: an empty record passes, so readers must expect any key to be
// missing. A key newly added to the record is checked only once it is named here.
bool KvCWidgetAccountFiles::isWellFormedAccountInformation(const QVariantMap& record) {
  for (const QString* key :
       {&kAccountID, &kIBAN, &kTitle, &kHolderName, &kCurrency, &kDatabasePath})
    if (!optionalOf(record, *key, QMetaType::QString)) return false;
  // For these two a string is not enough; they must also pass isSafeIdentifier(), the rule used
  // when a file path is built from a sync identifier.
  if (!optionalSafeIdentifier(record, kSyncIdentifier) ||
      !optionalSafeIdentifier(record, kDatabase))
    return false;
  if (!optionalOf(record, kLastUpdate, QMetaType::QDateTime) ||
      !optionalOf(record, kImage, QMetaType::QByteArray) ||
      !optionalNumber(record, kShowsBalance) || !optionalNumber(record, kShowsChanges) ||
      !optionalNumber(record, kBalance))
    return false;
  // The contains() test keeps the relation optional: value() of a missing key is an invalid
  // variant, which wellFormedRelation() would reject.
  if (record.contains(kOnlineRelation) && !wellFormedRelation(record.value(kOnlineRelation)))
    return false;
  if (record.contains(kDayBalanceValues) && !wellFormedDayValues(record.value(kDayBalanceValues)))
    return false;
  return true;
}
