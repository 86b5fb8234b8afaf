#include "KvCDatabaseManager.h"

#include "Kavaro3DatabaseImportDelegateProtocol.h"
#include "Kavaro3DatabaseImportManagerInterface.h"
#include "KvCBankingContextKeyRegistrar.h"
#include "KvCDatabaseCloudInterface.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvCDatabaseManagerWLANInterface.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCEntityManagerFactory.h"
#include "KvCMainAppManager.h"
#include "KvCMainGuiCtrlProtocol.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCOpenDemoDatabaseManager.h"
#include "KvKeychainController.h"

#include "ForeignFileName.h"
#include "LocalizedCount.h"
#include "Localization.h"
#include "SystemError.h"
#include "UserDefaults.h"
#include "DataFolder.h"
#include "OpenedFolder.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <QtCore/QPointer>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

const QString KvCDatabaseManager::kPackageExtension = QStringLiteral("kvdb");
const QString KvCDatabaseManager::kDemoDatabasePrefix = QStringLiteral("DEMODBKV4!");
const QString KvCDatabaseManager::kLastOpenDatabaseIDKey = QStringLiteral("LastOpenDatabaseID");
const QString KvCDatabaseManager::kOpenLastDatabaseKey =
    QStringLiteral("OpenLastDatabaseAfterLaunchKey");
const QString KvCDatabaseManager::kLastOpenDatabasePathKey = QStringLiteral("LastOpenDatabasePath");
const QString KvCDatabaseManager::kCloseManagerAfterOpenKey =
    QStringLiteral("CloseDatabaseManagerAfterOpeningDatabaseKey");
const QString KvCDatabaseManager::kDemoDatabaseWasCreatedBeforeKey =
    QStringLiteral("DemoDatabaseWasCreatedBefore");
const QString KvCDatabaseManager::kWrongPasswordsKey = QStringLiteral("WrongDatabasePasswords");

namespace {

QUrl canonical(const QUrl& url) { return KvCOpenDatabaseManager::canonicalDatabaseURL(url); }

// The records of wrong passwords in the user defaults: one map per database with its identity,
// its real path, the salt at the head of its store, the wrong passwords since the last right one
// and the time (milliseconds since the epoch, UTC) before which the next one is not tried. Records
// written before the salt was kept lack it and still match by identity or path.
const QString kWrongIDKey = QStringLiteral("databaseID");
const QString kWrongPathKey = QStringLiteral("path");
const QString kWrongStoreSaltKey = QStringLiteral("storeSalt");
const QString kWrongCountKey = QStringLiteral("count");
const QString kWrongRetryAtKey = QStringLiteral("retryAt");
constexpr int kLongestPasswordWaitSeconds = 300;

// What a record of wrong passwords is found by. The name of a package can change without its
// password (a rename, a copy under another name); the salt that heads its encrypted store stays
// with the files and is readable before the password. Empty parts match nothing.
struct WrongPasswordKeys {
  QString databaseID;
  QString path;
  QString storeSalt;
};

// The salt SQLCipher puts in place of the file header: the store's first 16 bytes, as hex. Empty
// for a store that is missing, short, or not encrypted (a plain SQLite header is the same in
// every file and would tie all unencrypted databases together).
QString storeSaltOf(const QString& package) {
  QFile store;
  if (!kvp::openReadOnly(store, QDir(package).filePath(KvCOpenDatabaseManager::kStoreFileName)))
    return QString();
  const QByteArray head = store.read(16);
  if (head.size() != 16 || head.startsWith("SQLite format 3")) return QString();
  return QString::fromLatin1(head.toHex());
}

bool isRecordOf(const QVariant& record, const WrongPasswordKeys& keys) {
  const QVariantMap map = record.toMap();
  const auto matches = [&](const QString& key, const QString& value) {
    return !value.isEmpty() && map.value(key).toString() == value;
  };
  return matches(kWrongIDKey, keys.databaseID) || matches(kWrongPathKey, keys.path) ||
         matches(kWrongStoreSaltKey, keys.storeSalt);
}

// The records without those of the database; `removed` tells whether there were any.
QVariantList wrongPasswordRecordsWithout(const WrongPasswordKeys& keys, bool* removed) {
  QVariantList records =
      kvp::UserDefaults::standardUserDefaults().arrayForKey(KvCDatabaseManager::kWrongPasswordsKey);
  const qsizetype before = records.size();
  records.removeIf([&](const QVariant& record) { return isRecordOf(record, keys); });
  *removed = records.size() != before;
  return records;
}

// A wait that must survive a kill is on the disk before the next password can be tried.
void storeWrongPasswordRecords(const QVariantList& records) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  if (records.isEmpty())
    defaults.removeObjectForKey(KvCDatabaseManager::kWrongPasswordsKey);
  else
    defaults.setObjectForKey(records, KvCDatabaseManager::kWrongPasswordsKey);
  if (!defaults.synchronize())
    qWarning() << "Warning: the wait after wrong passwords could not be stored";
}

// A time of the next try stored further ahead than the longest wait from `now` (the clock was set
// back after a wrong password, or was wrong and has been corrected) comes back to the longest wait
// from now, and the bound is stored: the wait then ends when it says, never later than the
// longest one, whatever the clock did.
void boundStoredWrongPasswordWaits(const QDateTime& now) {
  const qint64 latest = now.addSecs(kLongestPasswordWaitSeconds).toMSecsSinceEpoch();
  QVariantList records =
      kvp::UserDefaults::standardUserDefaults().arrayForKey(KvCDatabaseManager::kWrongPasswordsKey);
  bool bounded = false;
  for (QVariant& record : records) {
    QVariantMap map = record.toMap();
    bool ok = false;
    if (map.value(kWrongRetryAtKey).toLongLong(&ok) <= latest || !ok) continue;
    map.insert(kWrongRetryAtKey, latest);
    record = map;
    bounded = true;
  }
  if (bounded) storeWrongPasswordRecords(records);
}

// The maker of the WLAN part, installed once at start-up by the application (main thread).
KvCDatabaseManager::WLANPartMaker& wlanPartMaker() {
  static KvCDatabaseManager::WLANPartMaker maker;
  return maker;
}

bool isSameItem(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

KvCMainAppManager* mainAppManager() { return KvCMainAppManager::defaultManager(); }

// The time now, by the application's clock (which tests set).
QDateTime currentTime() {
  KvCMainAppManager* main = mainAppManager();
  return main ? main->now() : QDateTime::currentDateTimeUtc();
}

KvCDatabaseManager::CloudFactory& cloudFactory() {
  static KvCDatabaseManager::CloudFactory factory;
  return factory;
}

}  // namespace

void KvCDatabaseManager::installCloudFactory(CloudFactory factory) {
  cloudFactory() = std::move(factory);
}

KvCDatabaseManager::KvCDatabaseManager(const QString& basisFolder,
                                       std::shared_ptr<KvCEntityManagerFactory> factory,
                                       QObject* parent)
    : QObject(parent),
      m_factory(factory ? std::move(factory) : std::make_shared<KvCEntityManagerFactory>()),
      m_basisFolder(basisFolder) {
  const QString folder = QDir(basisFolder).filePath(QStringLiteral("Kavaro4"));
  if (!kvp::DataFolder::made(folder))
    qWarning().noquote() << "Error creating databases folder:" << folder;
  m_databasesFolderURL = canonical(QUrl::fromLocalFile(folder));
  // A package is copied in file by file: the folder is read again once it has been quiet a
  // moment, not at every file.
  m_folderSettleTimer = new QTimer(this);
  m_folderSettleTimer->setSingleShot(true);
  m_folderSettleTimer->setInterval(250);
  connect(m_folderSettleTimer, &QTimer::timeout, this, &KvCDatabaseManager::followDatabasesFolder);
  m_folderWatcher = new QFileSystemWatcher(this);
  if (!m_folderWatcher->addPath(m_databasesFolderURL.toLocalFile()))
    qWarning().noquote() << "Error: cannot watch the databases folder"
                         << m_databasesFolderURL.toLocalFile();
  connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this,
          &KvCDatabaseManager::databasesFolderChanged);
  if (const WLANPartMaker& maker = wlanPartMaker()) m_wlanPart = maker(*this);
  if (cloudFactory()) m_cloud = cloudFactory()(this);
}

void KvCDatabaseManager::installWLANPartMaker(WLANPartMaker maker) {
  wlanPartMaker() = std::move(maker);
}

KvCWLANManagerInterface* KvCDatabaseManager::wlanManager() {
  return m_wlanPart ? m_wlanPart->wlanManager() : nullptr;
}

bool KvCDatabaseManager::isDatabaseAtURLSyncedOverWiFi(const QUrl& url) {
  return m_wlanPart && m_wlanPart->isDatabaseAtURLSyncedOverWiFi(url);
}

bool KvCDatabaseManager::deleteSyncMetadataFileForDatabaseAtURL(const QUrl& url) {
  return m_wlanPart && m_wlanPart->deleteSyncMetadataFileForDatabaseAtURL(url);
}

QUrl KvCDatabaseManager::URLForDatabaseInWiFiSync() {
  return m_wlanPart ? m_wlanPart->URLForDatabaseInWiFiSync() : QUrl();
}

KvCDatabaseManager::~KvCDatabaseManager() {
  // The cloud part stops watching and ends its runs before the rest goes.
  m_cloud.reset();
  m_wlanPart.reset();
  // A running merge reports to nobody from now on; it ends as cancelled.
  for (const auto& merge : std::as_const(m_runningDBMergeManagers)) {
    merge->cancelMerge();
    merge->setMergeDelegate(nullptr);
  }
  if (m_databaseGuiCtrl) m_databaseGuiCtrl->databaseManagerWillDeallocate(this);
  m_databaseGuiCtrl.reset();
  // Handles still open here are torn down without asking (the application closed them before).
  const auto handles = m_openDatabases.values();
  m_openDatabases.clear();
  for (const auto& handle : handles)
    if (handle->isManagedObjectContextAvailable())
      handle->closeManagedObjectContextWithSaveWithCloudSync(true, false);
  m_retiredHandles.clear();
}

void KvCDatabaseManager::setDatabaseGuiCtrl(
    std::shared_ptr<KvCDatabaseGuiCtrlProtocol> controller) {
  m_databaseGuiCtrl = std::move(controller);
}

void KvCDatabaseManager::presentError(const KvErrorPtr& error) const {
  if (KvCMainAppManager* main = mainAppManager())
    main->presentError(error);
  else if (error)
    qWarning().noquote() << "Error:" << error->description();
}

void KvCDatabaseManager::tellGuiDatabasesChanged() {
  if (m_databaseGuiCtrl && m_databaseGuiCtrl->respondsToAvailableDatabasesDidChange())
    m_databaseGuiCtrl->availableDatabasesDidChange();
}

// ---- Names.

QString KvCDatabaseManager::databaseIDFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kFileNameSeparator);
  if (at <= 0) return QString();
  return fileName.left(at);
}

QString KvCDatabaseManager::presentationNameFromDatabaseFileName(const QString& fileName) {
  const qsizetype at = fileName.indexOf(kFileNameSeparator);
  if (at < 0 || at + kFileNameSeparator.size() >= fileName.size()) return QString();
  return fileName.mid(at + kFileNameSeparator.size());
}

QString KvCDatabaseManager::shownNameFromDatabaseFileName(const QString& fileName) {
  return fileName.contains(kFileNameSeparator) ? presentationNameFromDatabaseFileName(fileName)
                                               : fileName;
}

QString KvCDatabaseManager::filteredDatabaseName(const QString& name) {
  if (name.isNull()) return QString();
  QString filtered = name;
  filtered.replace(QLatin1Char('/'), QLatin1Char('_'));
  filtered.replace(QLatin1Char(':'), QLatin1Char('_'));
  filtered.replace(QLatin1Char('.'), QLatin1Char('_'));
  filtered.replace(QLatin1Char('#'), QLatin1Char('_'));
  filtered.replace(kFileNameSeparator, QStringLiteral("___"));
  filtered.replace(QLatin1Char('-'), QLatin1Char('_'));
  return filtered;
}

QString KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName(
    const QString& databaseID, const QString& name) {
  return QStringLiteral("%1 - %2.%3").arg(databaseID, name, kPackageExtension);
}

QString KvCDatabaseManager::newDatabaseID() {
  // A random UUID is unique across machines and holds neither " - " nor a path separator.
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// ---- The list.

void KvCDatabaseManager::reloadAvailableDatabases() {
  m_databaseURLsArray = QList<QUrl>();
  const QDir folder(m_databasesFolderURL.toLocalFile());
  if (!folder.exists()) {
    qWarning().noquote() << "Error:"
                         << "cannot read the databases folder" << folder.path();
    return;
  }
  const QFileInfoList entries =
      folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries)
    if (entry.suffix() == kPackageExtension && entry.isDir())
      m_databaseURLsArray->append(QUrl::fromLocalFile(entry.absoluteFilePath()));
  createDemoDatabaseIfNeverMade();
}

void KvCDatabaseManager::databasesFolderChanged() {
  if (m_databaseURLsArray) m_folderSettleTimer->start();
}

void KvCDatabaseManager::followDatabasesFolder() {
  if (!m_databaseURLsArray) return;  // never listed: the first demand reads the folder
  const QList<QUrl> before = *m_databaseURLsArray;
  reloadAvailableDatabases();
  const QSet<QUrl> now(m_databaseURLsArray->cbegin(), m_databaseURLsArray->cend());
  // The manager's own changes (create, rename, delete) are in the list already.
  if (now != QSet<QUrl>(before.cbegin(), before.cend())) tellGuiDatabasesChanged();
}

void KvCDatabaseManager::createDemoDatabaseIfNeverMade() {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  if (defaults.boolForKey(kDemoDatabaseWasCreatedBeforeKey)) return;
  // A demo already listed counts as made, so deleting it later does not bring it back.
  const bool listed = std::any_of(
      m_databaseURLsArray->cbegin(), m_databaseURLsArray->cend(), [this](const QUrl& url) {
        return databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName())
            .startsWith(kDemoDatabasePrefix);
      });
  if (!listed) {
    KvErrorPtr error;
    const QUrl demo = KvCOpenDemoDatabaseManager::createDemoDatabaseInFolder(
        m_databasesFolderURL, m_factory, nullptr, &error);
    if (demo.isEmpty()) {
      // Left unset, so the next load tries again; the list itself stays usable.
      qWarning().noquote() << "Error:"
                           << "cannot create the demo database:"
                           << (error ? error->description() : QStringLiteral("unknown reason"));
      return;
    }
    m_databaseURLsArray->append(demo);
  }
  defaults.setBoolForKey(true, kDemoDatabaseWasCreatedBeforeKey);
}

QList<QUrl> KvCDatabaseManager::availableDatabases() {
  if (!m_databaseURLsArray) reloadAvailableDatabases();
  return *m_databaseURLsArray;
}

QList<QUrl> KvCDatabaseManager::databasesWithDatabaseID(const QString& databaseID) {
  QList<QUrl> found;
  if (databaseID.isEmpty()) return found;
  for (const QUrl& url : availableDatabases())
    if (databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName()) == databaseID)
      found << url;
  return found;
}

bool KvCDatabaseManager::isDatabaseOpenAtURL(const QUrl& url) const {
  return !url.isEmpty() && m_openDatabases.contains(canonical(url));
}

KvCOpenDatabaseManager* KvCDatabaseManager::openDatabaseManagerForURL(const QUrl& url) const {
  if (url.isEmpty()) return nullptr;
  const auto handle = m_openDatabases.value(canonical(url));
  return handle.get();
}

QList<QUrl> KvCDatabaseManager::openDatabaseURLs() const { return m_openDatabases.keys(); }

std::optional<QDateTime> KvCDatabaseManager::lastModificationSystemDateForDatabaseAtURL(
    const QUrl& url) const {
  if (url.isEmpty() || !QFileInfo(url.toLocalFile()).isDir()) return std::nullopt;
  const QFileInfo store(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile());
  if (!store.exists()) return std::nullopt;
  return store.lastModified();
}

bool KvCDatabaseManager::isDatabaseEncryptedAtURL(const QUrl& url) {
  if (url.isEmpty() || !QFileInfo(url.toLocalFile()).isDir()) return false;
  return QFileInfo::exists(
      KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(url).toLocalFile());
}

qsizetype KvCDatabaseManager::indexOfListedURL(const QUrl& url) {
  const QList<QUrl> list = availableDatabases();
  const QUrl wanted = canonical(url);
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i] == url || list[i] == wanted) return i;
  return -1;
}

// ---- Create, rename, delete.

qsizetype KvCDatabaseManager::maximumDatabaseNameBytes() const {
  // The package is "<ID> - <name>.kvdb"; the folder's file system bounds the whole name.
  long limit =
      ::pathconf(QFile::encodeName(m_databasesFolderURL.toLocalFile()).constData(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const qsizetype fixed = QFile::encodeName(technicalDatabaseNameWithDatabaseIDAndReadableName(
                                                newDatabaseID(), QString()))
                              .size();
  return std::max<qsizetype>(0, qsizetype(limit) - fixed);
}

KvErrorPtr KvCDatabaseManager::errorForDatabaseName(const QString& name) const {
  if (name.trimmed().isEmpty())
    return KvError::errorWithTitleDescription(
        QStringLiteral("The database needs a name"),
        QStringLiteral("Please enter a name for the database."));
  const qsizetype bytes = QFile::encodeName(filteredDatabaseName(name)).size();
  const qsizetype limit = maximumDatabaseNameBytes();
  if (bytes > limit)
    return KvError::errorWithTitleDescription(
        QStringLiteral("The name is too long"),
        QStringLiteral("The file system allows database names of at most %1 bytes; this one has %2 "
                       "(a letter such as “ä” takes two bytes, “€” three). Please shorten it.")
            .arg(limit)
            .arg(bytes));
  return nullptr;
}

QUrl KvCDatabaseManager::createNewDatabaseWithName(const QString& name, KvErrorPtr* error) {
  if (KvErrorPtr refusal = errorForDatabaseName(name)) {
    KvError::chainError(error, refusal);
    return QUrl();
  }
  // The name reaches the file system only filtered: it cannot name a path outside the folder.
  const QString packageName = technicalDatabaseNameWithDatabaseIDAndReadableName(
      newDatabaseID(), filteredDatabaseName(name));
  const QString path = QDir(m_databasesFolderURL.toLocalFile()).filePath(packageName);
  if (QFileInfo::exists(path)) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   kvp::tr("_ERROR"), kvp::tr("_DB_MANAGER_RENAME_DB_WITH_NAME_ALREADY_EXISTS")));
    return QUrl();
  }
  availableDatabases();  // listed before the new folder exists, so it is added once
  kvp::DataFolder::made(m_databasesFolderURL.toLocalFile());
  if (!kvp::DataFolder::makeFolder(path)) {
    const int code = errno;
    qWarning().noquote() << "Error:"
                         << "cannot create the database folder" << path;
    KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromErrno(code, path)));
    return QUrl();
  }
  kvp::DataFolder::restrictToOwner(path);
  const QUrl url = QUrl::fromLocalFile(path);
  m_databaseURLsArray->append(url);
  tellGuiDatabasesChanged();
  return url;
}

bool KvCDatabaseManager::renameDatabaseAtURLNewNameErrorUpdateCloudNameUpdateGui(
    const QUrl& url, const QString& name, KvErrorPtr* error, bool updateCloudName, bool updateGui) {
  if (url.isEmpty()) return false;
  if (KvErrorPtr refusal = errorForDatabaseName(name)) {
    KvError::chainError(error, refusal);
    return false;
  }
  const qsizetype index = indexOfListedURL(url);
  if (index < 0) return false;
  const QUrl listed = m_databaseURLsArray->at(index);
  const QString oldPath = listed.toLocalFile();
  if (!QFileInfo(oldPath).isDir()) return false;
  if (isDatabaseOpenAtURL(listed)) {
    KvError::chainError(
        error, KvError::informationWithTitleDescription(
                   kvp::tr("_INFORMATION"), kvp::tr("_DB_MANAGER_EDIT_ERROR_CLOSE_DATABASE")));
    return false;
  }
  const QString baseName = QFileInfo(oldPath).completeBaseName();
  if (presentationNameFromDatabaseFileName(baseName) == name) return true;
  const QString databaseID = databaseIDFromDatabaseFileName(baseName);
  if (databaseID.isEmpty()) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   kvp::tr("_ERROR"), kvp::tr("_DB_MANAGER_ERROR_MISSING_DB_ID")));
    return false;
  }
  const QString newPath = QDir(QFileInfo(oldPath).absolutePath())
                              .filePath(technicalDatabaseNameWithDatabaseIDAndReadableName(
                                  databaseID, filteredDatabaseName(name)));
  if (newPath == oldPath) return true;  // the name filters to the present one
  // A case-only rename is allowed only where the new spelling is the package itself (a
  // case-insensitive file system); an existing other item is never replaced.
  const bool exists = QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink();
  if (exists &&
      !(newPath.compare(oldPath, Qt::CaseInsensitive) == 0 && isSameItem(newPath, oldPath))) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   kvp::tr("_ERROR"), kvp::tr("_DB_MANAGER_RENAME_DB_WITH_NAME_ALREADY_EXISTS")));
    return false;
  }
  if (!kvp::DataFolder::rename(oldPath, newPath)) {
    KvError::chainError(error,
                        KvError::errorWithNSError(kvp::SystemError::fromErrno(errno, oldPath)));
    return false;
  }
  const QUrl newURL = QUrl::fromLocalFile(newPath);
  (*m_databaseURLsArray)[index] = newURL;
  // The last database is remembered by its path too: it follows the rename.
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  if (canonical(QUrl::fromLocalFile(defaults.stringForKey(kLastOpenDatabasePathKey))) ==
      canonical(listed))
    defaults.setObjectForKey(canonical(newURL).toLocalFile(), kLastOpenDatabasePathKey);
  if (updateGui) tellGuiDatabasesChanged();
  if (updateCloudName && m_cloud) {
    const QUrl cloudURL = urlToUbiquityDatabaseFor(newURL);
    // The copy takes the new name too; until the folder shows it, the old name is remembered
    // so that the copy's old name is not taken for another device's rename.
    if (!cloudURL.isEmpty() && !m_cloud->renameiCloudDatabaseAtiCloudURLToFilteredName(
                                   cloudURL, filteredDatabaseName(name)))
      m_iCloudRenamingDict.insert(databaseID, presentationNameFromDatabaseFileName(baseName));
  }
  return true;
}

bool KvCDatabaseManager::deleteDatabaseAtURL(const QUrl& url) {
  if (url.isEmpty()) return true;
  qsizetype index = indexOfListedURL(url);
  if (index < 0) {
    QString path = url.toLocalFile();
    path = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path + QLatin1Char('/');
    index = indexOfListedURL(QUrl::fromLocalFile(path));
  }
  if (index < 0) return false;
  const QUrl listed = m_databaseURLsArray->at(index);
  const QString path = listed.toLocalFile();
  if (!QFileInfo(path).isDir()) return false;
  if (isDatabaseOpenAtURL(listed)) {
    presentError(KvError::informationWithTitleDescription(
        kvp::tr("_INFORMATION"), kvp::tr("_DB_MANAGER_EDIT_ERROR_CLOSE_DATABASE")));
    qWarning() << "Warning: First close opend database!";
    return false;
  }
  const QString databaseID = databaseIDFromDatabaseFileName(QFileInfo(path).fileName());
  if (!kvp::OpenedFolder::removeTreeAtPath(path)) {
    presentError(KvError::errorWithTitleDescription(
        kvp::tr("_ERROR"),
        QStringLiteral("The database folder could not be removed completely (%1).").arg(path)));
    return false;
  }
  // The password of a database that is gone must not stay behind in the keychain.
  if (!databaseID.isEmpty())
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::databasePasswordServiceName(), databaseID);
  m_databaseURLsArray->removeAt(index);
  tellGuiDatabasesChanged();
  return true;
}

// ---- Opening and closing.

namespace {

// `url` is canonical.
WrongPasswordKeys wrongPasswordKeysOf(KvCDatabaseManager& manager, const QUrl& url) {
  const QString path = url.toLocalFile();
  return {manager.databaseIDFromDatabaseFileName(QFileInfo(path).fileName()), path,
          storeSaltOf(path)};
}

}  // namespace

KvCDatabaseManager::WrongPasswords KvCDatabaseManager::wrongPasswordsOf(
    const QString& databaseID, const QString& path, const QString& storeSalt) const {
  // Copies with one identity, or a package renamed after its first wrong passwords, each left
  // a record: the database waits as long as the longest.
  WrongPasswords wrong;
  for (const QVariant& record :
       kvp::UserDefaults::standardUserDefaults().arrayForKey(kWrongPasswordsKey)) {
    if (!isRecordOf(record, {databaseID, path, storeSalt})) continue;
    const QVariantMap map = record.toMap();
    // A count stored out of range (by hand, or by a build that let it overflow) counts as the
    // most there can be, never as a fresh start.
    bool countOk = false;
    const qlonglong count = map.value(kWrongCountKey).toLongLong(&countOk);
    if (countOk)
      wrong.count = std::max(wrong.count,
                             int(std::clamp<qlonglong>(count < 0 ? INT_MAX : count, 0, INT_MAX)));
    bool ok = false;
    const qint64 retryAt = map.value(kWrongRetryAtKey).toLongLong(&ok);
    if (!ok) continue;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(retryAt, Qt::UTC);
    if (!wrong.retryAt.isValid() || at > wrong.retryAt) wrong.retryAt = at;
  }
  return wrong;
}

int KvCDatabaseManager::secondsUntil(const QDateTime& retryAt) const {
  if (!retryAt.isValid()) return 0;
  // A time stored before the clock was set back never makes the wait longer than any wait is
  // (the callers store that bound back first).
  const qint64 ms =
      std::clamp<qint64>(currentTime().msecsTo(retryAt), 0, kLongestPasswordWaitSeconds * 1000);
  return int((ms + 999) / 1000);
}

int KvCDatabaseManager::secondsBeforeNextPasswordTry(const QUrl& givenURL) {
  if (givenURL.isEmpty()) return 0;
  boundStoredWrongPasswordWaits(currentTime());
  const WrongPasswordKeys keys = wrongPasswordKeysOf(*this, canonical(givenURL));
  return secondsUntil(wrongPasswordsOf(keys.databaseID, keys.path, keys.storeSalt).retryAt);
}

int KvCDatabaseManager::secondsBeforeNextPasswordTryForDatabaseID(const QString& databaseID) {
  if (databaseID.isEmpty()) return 0;
  boundStoredWrongPasswordWaits(currentTime());
  return secondsUntil(wrongPasswordsOf(databaseID, QString()).retryAt);
}

bool KvCDatabaseManager::isWaitingAfterWrongPasswords(const QUrl& url) {
  const int seconds = secondsBeforeNextPasswordTry(url);
  if (seconds <= 0) return false;
  presentError(passwordWaitError(seconds));
  return true;
}

void KvCDatabaseManager::passwordTriedForDatabase(const QUrl& givenURL, bool wrong) {
  if (givenURL.isEmpty()) return;
  const QUrl url = canonical(givenURL);
  if (wrong)
    noteWrongPassword(url);
  else
    forgetWrongPasswords(url);
}

void KvCDatabaseManager::noteWrongPassword(const QUrl& url) {
  // The first three are free; from then on each wrong password doubles the wait before the
  // next is tried (2 s, 4 s, 8 s … at most 5 minutes). Nothing blocks meanwhile: an attempt
  // that comes too early is refused with the reason, without the password being tried.
  const WrongPasswordKeys keys = wrongPasswordKeysOf(*this, url);
  WrongPasswords wrong = wrongPasswordsOf(keys.databaseID, keys.path, keys.storeSalt);
  // The count stays at its top once there: the wait is already the longest.
  if (wrong.count < INT_MAX) ++wrong.count;
  if (wrong.count >= 3) {
    const int seconds = 1 << std::min(wrong.count - 2, 8);
    KvCMainAppManager* main = mainAppManager();
    const QDateTime now = main ? main->now() : QDateTime::currentDateTimeUtc();
    wrong.retryAt = now.addSecs(std::min(seconds, kLongestPasswordWaitSeconds));
  }
  bool removed = false;
  QVariantList records = wrongPasswordRecordsWithout(keys, &removed);
  QVariantMap record{
      {kWrongIDKey, keys.databaseID}, {kWrongPathKey, keys.path}, {kWrongCountKey, wrong.count}};
  if (!keys.storeSalt.isEmpty()) record.insert(kWrongStoreSaltKey, keys.storeSalt);
  if (wrong.retryAt.isValid()) record.insert(kWrongRetryAtKey, wrong.retryAt.toMSecsSinceEpoch());
  records.append(record);
  storeWrongPasswordRecords(records);
}

void KvCDatabaseManager::forgetWrongPasswords(const QUrl& url) {
  bool removed = false;
  const QVariantList records =
      wrongPasswordRecordsWithout(wrongPasswordKeysOf(*this, url), &removed);
  if (removed) storeWrongPasswordRecords(records);
}

bool KvCDatabaseManager::openDatabaseAtURLWithPassword(const QUrl& givenURL,
                                                       const QString& password) {
  if (givenURL.isEmpty()) return false;
  const QUrl url = canonical(givenURL);
  if (!password.isEmpty() && !m_openDatabases.contains(url) && isWaitingAfterWrongPasswords(url))
    return false;
  // The package a WLAN synchronisation holds is not opened; one that was synchronised before
  // opens as any other.
  if (const QUrl inSync = URLForDatabaseInWiFiSync(); !inSync.isEmpty() && url == canonical(inSync))
    return false;
  if (workingOnDatabaseMergeFor(url)) return false;
  if (workingOniCloudChangesFor(url)) return false;
  if (KvErrorPtr refusal; m_wlanPart && !m_openDatabases.contains(url) &&
                          !m_wlanPart->mayOpenDatabaseAtURL(url, &refusal)) {
    presentError(refusal);
    return false;
  }
  if (shouldWeUpdateLocalDatabaseWithiCloudDatabase(url)) {
    updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(url, password, true);
    return false;
  }

  std::shared_ptr<KvCOpenDatabaseManager> handle = m_openDatabases.value(url);
  if (!handle) {
    handle = std::make_shared<KvCOpenDatabaseManager>(url, m_factory);
    if (!password.isEmpty()) handle->setCachedDatabasePassword(password);
    KvCMainAppManager* main = mainAppManager();
    if (main && main->mainGuiCtrl())
      if (auto window = main->mainGuiCtrl()->createNewOpenDatabaseGuiCtrl())
        handle->setOpenDatabaseGuiCtrl(window);
    m_openDatabases.insert(url, handle);
  }

  bool wrongPassword = false;
  bool didOpen = false;
  const auto open = [&] {
    didOpen =
        handle->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, &wrongPassword);
  };
  KvCMainAppManager* app = mainAppManager();
  // A password means its keys are derived first, for seconds: the user sees what goes on.
  if (!password.isEmpty() && !handle->isManagedObjectContextAvailable() && app &&
      app->mainGuiCtrl())
    app->mainGuiCtrl()->runShowingDatabaseOpening(open);
  else
    open();
  if (!didOpen) {
    const QString databaseID =
        databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName());
    closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    if (!wrongPassword) return false;
    if (password.isEmpty()) {
      KvCMainAppManager* main = mainAppManager();
      if (!main) return false;
      // A password stored in the keychain comes back before the question returns: it is tried
      // here once, instead of a second opening nested inside this one.
      const auto previousAsking = m_askingSynchronouslyFor;
      const auto previousAnswer = m_immediatePassword;
      m_askingSynchronouslyFor = url;
      m_immediatePassword.reset();
      QPointer<KvCDatabaseManager> self(this);
      KvErrorPtr error;
      main->askUserForDatabasePasswordFor(
          url, &error,
          [self, url](const QString& entered, const QVariant&) {
            if (!self) return;
            if (self->m_askingSynchronouslyFor == url && !self->m_immediatePassword)
              self->m_immediatePassword = entered;
            else
              self->passwordEnteredForDataBaseURL(entered, url);
          },
          [self, url](const QVariant&) {
            if (self) self->passwordDialogCanceledForURL(url);
          },
          QVariant(url), handle.get());
      const std::optional<QString> immediate = m_immediatePassword;
      m_askingSynchronouslyFor = previousAsking;
      m_immediatePassword = previousAnswer;
      if (immediate) {
        if (immediate->isEmpty()) {
          showDatabaseManagerGuiLater();
          return false;
        }
        return openDatabaseAtURLWithPassword(url, *immediate);
      }
      return false;
    }
    noteWrongPassword(url);
    presentError(
        KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_DB_WRONG_PASSWORD")));
    if (!databaseID.isEmpty())
      KvKeychainController::deletePasswordForServiceAccount(
          KvKeychainController::databasePasswordServiceName(), databaseID);
    showDatabaseManagerGuiLater();
    return false;
  }

  forgetWrongPasswords(url);
  ++m_successfulOpenings;
  if (!m_openedSuccessfully.contains(url)) m_openedSuccessfully.append(url);
  // Made now, so the banking caches of this database have their key.
  KvCBankingContextKeyRegistrar::registerWithAll(
      handle->contextKey(), handle->databaseHBCIURL().toLocalFile(),
      handle->databaseOFXURL().toLocalFile(), handle->bankingFilePassword());
  tellGuiDatabasesChanged();
  // Automatic synchronisation begins once the window had a moment to appear.
  const std::weak_ptr<KvCOpenDatabaseManager> opened = handle;
  QTimer::singleShot(100, this, [opened] {
    const auto database = opened.lock();
    if (!database || !database->isManagedObjectContextAvailable()) return;
    if (KvCOnlineManagerInterface* online = database->onlineManager())
      online->startAutomaticOnlineAccountSyncing();
  });
  const QString databaseID =
      databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName());
  if (!databaseID.isEmpty()) {
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(databaseID, kLastOpenDatabaseIDKey);
    defaults.setObjectForKey(url.toLocalFile(), kLastOpenDatabasePathKey);
  }

  const QList<QUrl> waiting = temporaryFilesForImportToDatabaseAtURL(handle->databaseURL());
  if (!waiting.isEmpty()) {
    using Q = KvCImportQueue;
    for (const QUrl& file : waiting) {
      for (const Q::Kind kind : {Q::OFX, Q::CSV, Q::QIF, Q::CategoryFile, Q::MT940}) {
        if (Q::isFileOfKind(file, kind)) {
          if (isTemporaryFileForImport(file))
            handle->addImportCopyToQueue(kind, file);
          else
            handle->addImportFileToQueue(kind, QVariant(file));
          break;
        }
      }
    }
    for (const Q::Kind kind : {Q::CSV, Q::OFX, Q::QIF, Q::CategoryFile, Q::MT940}) {
      if (!m_openDatabases.contains(url)) break;
      handle->processImportQueue(kind);
    }
  }
  // Never set, the choice is the one the preferences show ticked: the list closes.
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  if (m_databaseGuiCtrl && (!defaults.hasStoredValueForKey(kCloseManagerAfterOpenKey) ||
                            defaults.boolForKey(kCloseManagerAfterOpenKey)))
    m_databaseGuiCtrl->closeDatabaseManagerGui();
  return true;
}

void KvCDatabaseManager::passwordEnteredForDataBaseURL(const QString& password, const QUrl& url) {
  if (password.isEmpty() || url.isEmpty()) {
    showDatabaseManagerGui();
    return;
  }
  openDatabaseAtURLWithPassword(url, password);
}

void KvCDatabaseManager::passwordDialogCanceledForURL(const QUrl& url) {
  // Documents waiting for this database are not imported now: their copies go.
  discardTemporaryFilesForImportToDatabaseAtURL(url);
  showDatabaseManagerGui();
}

void KvCDatabaseManager::retireHandle(const std::shared_ptr<KvCOpenDatabaseManager>& handle) {
  // The handle may be on the call stack (its own close ends here): it is freed on the next turn.
  m_retiredHandles.append(handle);
  QTimer::singleShot(0, this, [this] { m_retiredHandles.clear(); });
}

void KvCDatabaseManager::closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(const QUrl& givenURL,
                                                                              bool save,
                                                                              bool sync) {
  const QUrl url = canonical(givenURL);
  const auto handle = m_openDatabases.value(url);
  if (!handle) return;
  if (m_openedSuccessfully.contains(url))
    KvCBankingContextKeyRegistrar::unregisterWithAll(handle->contextKey());
  if (handle->isManagedObjectContextAvailable())
    handle->closeManagedObjectContextWithSaveWithCloudSync(save, sync);
  m_openDatabases.remove(url);
  const bool wasOpened = m_openedSuccessfully.removeAll(url) > 0;
  retireHandle(handle);
  if (wasOpened && m_openDatabases.isEmpty()) showDatabaseManagerGuiLater();
  tellGuiDatabasesChanged();
}

bool KvCDatabaseManager::tryToCloseAllOpenDatabases() {
  const auto handles = m_openDatabases.values();
  bool allClosed = true;
  for (const auto& handle : handles)
    if (!handle->closeDatabase()) allClosed = false;
  return allClosed;
}

KvErrorPtr KvCDatabaseManager::closeRefusalOfOpenDatabases() {
  KvErrorPtr refusal;
  for (const auto& handle : m_openDatabases.values())
    if (KvErrorPtr reason = handle->closeRefusal()) KvError::chainError(&refusal, reason);
  return refusal;
}

void KvCDatabaseManager::cancelPromptsOfOpenDatabasesForQuit() {
  for (const auto& handle : m_openDatabases.values()) handle->cancelPromptsForQuit();
}

void KvCDatabaseManager::closeAllOpenDatabases() {
  for (const QUrl& url : m_openDatabases.keys()) closeDatabaseAtURL(url);
}

void KvCDatabaseManager::openLastDatabase() {
  if (!m_databaseGuiCtrl) return;
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString lastID = defaults.stringForKey(kLastOpenDatabaseIDKey);
  // The package opened last, not any copy of it: where the remembered path no longer leads to
  // it, the ID must name one package alone.
  KvErrorPtr error;
  const QUrl url = defaults.boolForKey(kOpenLastDatabaseKey) && !lastID.isEmpty()
                       ? databaseURLForDatabaseIDAtPath(
                             lastID, defaults.stringForKey(kLastOpenDatabasePathKey), &error)
                       : QUrl();
  if (!url.isEmpty()) {
    openDatabaseAtURL(url);
    if (m_databaseGuiCtrl) m_databaseGuiCtrl->setActiveDatabaseManager(this);
    return;
  }
  m_databaseGuiCtrl->showDatabaseManagerGui(this);
  if (error) presentError(error);
}

void KvCDatabaseManager::showDatabaseManagerGui() {
  if (m_databaseGuiCtrl) m_databaseGuiCtrl->showDatabaseManagerGui(this);
}

void KvCDatabaseManager::showDatabaseManagerGuiLater() {
  QTimer::singleShot(100, this, [this, openings = m_successfulOpenings] {
    if (m_successfulOpenings == openings) showDatabaseManagerGui();
  });
}

// ---- Documents waiting for import.

QUrl KvCDatabaseManager::tempFilesForImportFolderURL() const {
  return QUrl::fromLocalFile(QDir(m_basisFolder).filePath(QStringLiteral("TempFilesFolder")));
}

QUrl KvCDatabaseManager::saveFileForImportTemporary(const QUrl& file, KvErrorPtr* error) {
  if (file.isEmpty() || !file.isLocalFile()) return QUrl();
  const QString source = file.toLocalFile();
  const QString name = QFileInfo(source).fileName();
  if (!QFileInfo(source).isFile()) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   QStringLiteral("The file “%1” cannot be imported").arg(name),
                                   QFileInfo::exists(source)
                                       ? QStringLiteral("“%1” is not a file.").arg(source)
                                       : QStringLiteral("There is no file “%1”.").arg(source)));
    return QUrl();
  }
  // The waiting copies hold bank statements: readable by the owner only.
  const QString folder = tempFilesForImportFolderURL().toLocalFile();
  const bool made = kvp::DataFolder::made(folder);
  kvp::DataFolder::restrictToOwner(folder);
  const auto failed = [&](const QString& reason) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(
                            QStringLiteral("The file “%1” cannot be imported").arg(name), reason));
    return QUrl();
  };
  if (!made || name.isEmpty())
    return failed(QStringLiteral("No copy can be made in “%1”.").arg(folder));
  QFile in;
  if (!kvp::openReadOnly(in, source)) return failed(in.errorString());
  const QByteArray data = in.readAll();
  // The name is the sender's: made one plain component, so that a name beginning with ':' still
  // names a file in the folder.
  const QString copy = kvp::ForeignFileName::joined(folder, kvp::ForeignFileName::mapped(name));
  if (!kvp::DataFolder::writeFile(copy, data)) return failed(qt_error_string(errno));
  return QUrl::fromLocalFile(copy);
}

bool KvCDatabaseManager::isTemporaryFileForImport(const QUrl& file) const {
  if (file.isEmpty() || !file.isLocalFile()) return false;
  return QFileInfo(QFileInfo(file.toLocalFile()).absolutePath()).canonicalFilePath() ==
         QFileInfo(tempFilesForImportFolderURL().toLocalFile()).canonicalFilePath();
}

void KvCDatabaseManager::openDatabaseOrShowSelectionForFileURL(const QUrl& copy) {
  if (copy.isEmpty()) return;
  using Q = KvCImportQueue;
  bool known = false;
  for (const Q::Kind kind : {Q::CSV, Q::OFX, Q::QIF, Q::CategoryFile, Q::MT940})
    known = known || Q::isFileOfKind(copy, kind);
  if (!known) {
    // Nothing would ever take the copy: it goes now, and the user learns why.
    if (isTemporaryFileForImport(copy)) kvp::DataFolder::removeFile(copy.toLocalFile());
    presentError(KvError::errorWithTitleDescription(
        QStringLiteral("The file “%1” cannot be imported")
            .arg(QFileInfo(copy.toLocalFile()).fileName()),
        QStringLiteral(
            "Files of this kind are not imported. Kavaro imports CSV, OFX, QIF and MT940 files.")));
    return;
  }
  if (m_openDatabases.size() == 1) {
    KvCOpenDatabaseManager* handle = m_openDatabases.begin().value().get();
    for (const Q::Kind kind : {Q::CSV, Q::OFX, Q::QIF, Q::CategoryFile, Q::MT940}) {
      if (Q::isFileOfKind(copy, kind)) {
        if (isTemporaryFileForImport(copy))
          handle->addImportCopyToQueue(kind, copy);
        else
          handle->addImportFileToQueue(kind, QVariant(copy));
        handle->processImportQueue(kind);
        return;
      }
    }
    return;
  }
  if (m_databaseGuiCtrl) m_databaseGuiCtrl->showDatabaseSelectionGuiForFile(copy);
}

void KvCDatabaseManager::addTemporaryFilesForImport(const QVariant& files) {
  if (files.typeId() == QMetaType::QVariantList) {
    for (const QVariant& element : files.toList()) addTemporaryFilesForImport(element);
    return;
  }
  if (files.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap map = files.toMap();
  const QUrl database = map.value(QStringLiteral("DatabaseURL")).toUrl();
  const QUrl file = map.value(QStringLiteral("FileURL")).toUrl();
  if (database.isEmpty() || file.isEmpty()) return;
  QList<QUrl>& waiting = m_temporaryFilesForImportDict[canonical(database).toLocalFile()];
  if (!waiting.contains(file)) waiting.append(file);
}

QList<QUrl> KvCDatabaseManager::temporaryFilesForImportToDatabaseAtURL(const QUrl& url) {
  return m_temporaryFilesForImportDict.take(canonical(url).toLocalFile());
}

void KvCDatabaseManager::discardTemporaryFilesForImportToDatabaseAtURL(const QUrl& url) {
  for (const QUrl& file : temporaryFilesForImportToDatabaseAtURL(url))
    if (isTemporaryFileForImport(file)) kvp::DataFolder::removeFile(file.toLocalFile());
}

void KvCDatabaseManager::cleanFilesForImportFolder() {
  const QString folder = tempFilesForImportFolderURL().toLocalFile();
  kvp::DataFolder::removeTree(folder);
}

namespace {

// The delegate of one running import: a child of the database manager that keeps the importer
// until its ending has been delivered, tells the manager every report and removes itself (on
// the next turn, so the waiting worker can end first).
class KvCKavaro3ImportRun : public QObject, public Kavaro3DatabaseImportDelegateProtocol {
 public:
  struct Reports {
    std::function<void()> began;
    std::function<void(double, const QUrl&)> progressed;
    std::function<void(const QUrl&, const KvErrorPtr&, bool)> ended;
  };
  KvCKavaro3ImportRun(std::unique_ptr<Kavaro3DatabaseImportManagerInterface> importer,
                      Reports reports, QObject* parent)
      : QObject(parent), m_importer(std::move(importer)), m_reports(std::move(reports)) {
    m_importer->setDelegate(this);
  }
  void start() { m_importer->startMigration(); }
  bool isRunning() const { return !m_ended; }
  QVariantMap info() const {
    QVariantMap info;
    const QString name = m_importer->nameOfFinalDatabase();
    if (!name.isEmpty()) info.insert(QStringLiteral("finalName"), name);
    const QUrl original = m_importer->kavaro3DatabaseURL();
    if (!original.isEmpty()) info.insert(QStringLiteral("originalURL"), original);
    info.insert(QStringLiteral("progress"), m_importer->progress());
    return info;
  }
  void beginImportForURLWithImportManager(const QUrl&,
                                          Kavaro3DatabaseImportManagerInterface*) override {
    if (!m_ended && m_reports.began) m_reports.began();
  }
  void importProgressChangedToForURLWithImportManager(
      double progress, const QUrl& url, Kavaro3DatabaseImportManagerInterface*) override {
    if (!m_ended && m_reports.progressed) m_reports.progressed(progress, url);
  }
  void finishedImportForURLWithErrorWithImportManager(
      const QUrl& url, const KvErrorPtr& error, Kavaro3DatabaseImportManagerInterface*) override {
    finish(url, error, false);
  }
  void finidhedImportSuccessfullyForURLWithImportManagerWarnings(
      const QUrl& url, Kavaro3DatabaseImportManagerInterface*,
      const KvErrorPtr& warnings) override {
    finish(url, warnings, true);
  }

 private:
  void finish(const QUrl& url, const KvErrorPtr& error, bool success) {
    if (m_ended) return;
    // No longer counted as running before the window asks again.
    m_ended = true;
    if (m_reports.ended) m_reports.ended(url, error, success);
    deleteLater();
  }
  std::unique_ptr<Kavaro3DatabaseImportManagerInterface> m_importer;
  Reports m_reports;
  bool m_ended = false;
};

}  // namespace

QList<QVariantMap> KvCDatabaseManager::databaseInfosOfCurrentlyImportingDatabases() const {
  QList<QVariantMap> infos;
  for (QObject* child : children())
    if (const auto* run = dynamic_cast<const KvCKavaro3ImportRun*>(child))
      if (run->isRunning()) infos.append(run->info());
  return infos;
}

void KvCDatabaseManager::updateDatabasesAfterImportStateChanged() {
  reloadAvailableDatabases();
  tellGuiDatabasesChanged();
}

void KvCDatabaseManager::importKavaro3DatabaseAtURL(const QUrl& url) {
  if (url.isEmpty()) return;
  std::unique_ptr<Kavaro3DatabaseImportManagerInterface> importer =
      m_factory ? m_factory->newKavaro3DatabaseImportManager(url, m_databasesFolderURL) : nullptr;
  if (!importer) {
    presentError(KvError::errorWithTitleDescription(
        kvp::tr("_ERROR"),
        QStringLiteral("Databases of the previous version cannot be imported by this build (%1).")
            .arg(QFileInfo(url.toLocalFile()).fileName())));
    return;
  }
  KvCKavaro3ImportRun::Reports reports;
  reports.began = [this] { updateDatabasesAfterImportStateChanged(); };
  reports.progressed = [this](double progress, const QUrl& file) {
    if (m_databaseGuiCtrl) m_databaseGuiCtrl->updateImportProgressToForImportURL(progress, file);
  };
  reports.ended = [this](const QUrl& file, const KvErrorPtr& error, bool success) {
    if (success) {
      if (m_databaseGuiCtrl) m_databaseGuiCtrl->updateImportProgressToForImportURL(1.0, file);
      // The finished tile shows its full bar for a moment before the list changes.
      QTimer::singleShot(500, this, [this] { updateDatabasesAfterImportStateChanged(); });
    } else {
      updateDatabasesAfterImportStateChanged();
    }
    if (error) presentError(error);
  };
  // Owned by this manager as a child; deletes itself after its ending.
  auto* run = new KvCKavaro3ImportRun(std::move(importer), std::move(reports), this);
  run->start();
}

// ---- The cloud folder: asked of the cloud part when there is one.

bool KvCDatabaseManager::workingOniCloudChangesFor(const QUrl& url) const {
  return m_cloud && m_cloud->workingOniCloudChangesFor(url);
}
bool KvCDatabaseManager::iCloudAvailable() {
  return m_cloud ? m_cloud->iCloudAvailable() : KvCDatabaseManagerInterface::iCloudAvailable();
}
bool KvCDatabaseManager::firstiCloudQuerySucceeded() {
  return m_cloud && m_cloud->firstiCloudQuerySucceeded();
}
bool KvCDatabaseManager::isDatabaseMarkedToSyncWithiCloud(const QUrl& url) {
  return m_cloud && m_cloud->isDatabaseMarkedToSyncWithiCloud(url);
}
bool KvCDatabaseManager::isDatabaseSyncedWithiCloud(const QUrl& url) {
  return m_cloud && m_cloud->isDatabaseSyncedWithiCloud(url);
}
bool KvCDatabaseManager::isDatabaseAvailableOniCloud(const QUrl& url) {
  return m_cloud && m_cloud->isDatabaseAvailableOniCloud(url);
}
QUrl KvCDatabaseManager::urlToUbiquityDatabaseFor(const QUrl& url) {
  return m_cloud ? m_cloud->urlToUbiquityDatabaseFor(url) : QUrl();
}
bool KvCDatabaseManager::isiCloudDatabaseDownloading(const QUrl& iCloudURL) {
  return m_cloud && m_cloud->isiCloudDatabaseDownloading(iCloudURL);
}
bool KvCDatabaseManager::isiCloudDatabaseUploading(const QUrl& iCloudURL) {
  return m_cloud && m_cloud->isiCloudDatabaseUploading(iCloudURL);
}
double KvCDatabaseManager::iCloudDownloadProgressFor(const QUrl& iCloudURL) {
  return m_cloud ? m_cloud->iCloudDownloadProgressFor(iCloudURL)
                 : KvCDatabaseManagerInterface::iCloudDownloadProgressFor(iCloudURL);
}
double KvCDatabaseManager::iCloudUploadProgressFor(const QUrl& iCloudURL) {
  return m_cloud ? m_cloud->iCloudUploadProgressFor(iCloudURL)
                 : KvCDatabaseManagerInterface::iCloudUploadProgressFor(iCloudURL);
}
bool KvCDatabaseManager::
    isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
        const QUrl& url, QVariantMap* iCloudMetaDataDict) {
  return !m_cloud ||
         m_cloud
             ->isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
                 url, iCloudMetaDataDict);
}
KvErrorPtr KvCDatabaseManager::updateFilesToiCloudForDatabase(const QList<QUrl>& files,
                                                              const QUrl& url) {
  return m_cloud ? m_cloud->updateFilesToiCloudForDatabase(files, url) : nullptr;
}
KvErrorPtr KvCDatabaseManager::removeFilesFromiCloudForDatabase(const QList<QUrl>& files,
                                                                const QUrl& url) {
  return m_cloud ? m_cloud->removeFilesFromiCloudForDatabase(files, url) : nullptr;
}
KvErrorPtr KvCDatabaseManager::moveDatabaseAtURLToiCloud(const QUrl& url) {
  return m_cloud ? m_cloud->moveDatabaseAtURLToiCloud(url) : nullptr;
}
KvErrorPtr KvCDatabaseManager::removeDatabaseAtLocalURLFromiCloud(const QUrl& url) {
  return m_cloud ? m_cloud->removeDatabaseAtLocalURLFromiCloud(url) : nullptr;
}
bool KvCDatabaseManager::removeiCloudDatabaseFromDevice(const QUrl& url) {
  return m_cloud && m_cloud->removeiCloudDatabaseFromDevice(url);
}
bool KvCDatabaseManager::shouldWeUpdateLocalDatabaseWithiCloudDatabase(const QUrl& url) {
  return m_cloud && m_cloud->shouldWeUpdateLocalDatabaseWithiCloudDatabase(url);
}
void KvCDatabaseManager::updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(
    const QUrl& url, const QString& password, bool forceOpen) {
  if (m_cloud)
    m_cloud->updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(url, password,
                                                                                 forceOpen);
}
QVariantMap KvCDatabaseManager::iCloudMetadataFor(const QUrl& url) {
  return m_cloud ? m_cloud->iCloudMetadataFor(url) : QVariantMap();
}
