// Package locations, metadata files and identity of KvCOpenDatabaseManager.
#include "KvCDUser.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCDatabasePackageFiles.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOpenDatabaseManager.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "Bundle.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "DataFolder.h"
#include "StandardPaths.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>

// Maps a database package URL to the files and folders inside it, and loads and saves the two
// small keyed-archive dictionaries kept there, external metadata and sync IDs. The static methods
// build paths from any package URL through child(), while the instance methods pass ownURL() to
// them. An empty URL comes back as an empty URL or string instead of a path. The version check
// works on the dictionary in memory, so loadMetadataFile() has to run before
// isDatabaseMetadataCompatibel(). The data model is loaded once and then shared, and the database
// ID and display name are derived from the package's file name.
QString KvCOpenDatabaseManager::iCloudMetadataUpdatedNotification() {
  return QStringLiteral("iCloudMetadataUpdatedNotification");
}

// These names are the on-disk layout of a package. Changing one means that the file or folder in
// existing packages is no longer found under its new name.
const QString KvCOpenDatabaseManager::kStoreFileName = QStringLiteral("store.kvcryptdata");
const QString KvCOpenDatabaseManager::kExternalMetadataFileName =
    QStringLiteral("externalMetadata.kvmetadata");
const QString KvCOpenDatabaseManager::kSyncIDsFileName = QStringLiteral("syncIDs.kvsync");
const QString KvCOpenDatabaseManager::kExchangeRateDBFileName = QStringLiteral("erData.kverdata");
const QString KvCOpenDatabaseManager::kSyncMetadataFileName =
    QStringLiteral("syncMetadata.kvmetadata");
const QString KvCOpenDatabaseManager::kContactImagesFolderName = QStringLiteral("ContactImages");
const QString KvCOpenDatabaseManager::kCategoryImagesFolderName = QStringLiteral("CategoryImages");
const QString KvCOpenDatabaseManager::kAccountImagesFolderName = QStringLiteral("AccountImages");
const QString KvCOpenDatabaseManager::kMediaObjectsFolderName = QStringLiteral("MediaObjects");
const QString KvCOpenDatabaseManager::kThumbnailCacheFolderName = QStringLiteral("ThumbnailCache");
const QString KvCOpenDatabaseManager::kEncryptedFolderName = QStringLiteral("Encrypted");
const QString KvCOpenDatabaseManager::kHBCIFolderName = QStringLiteral("HBCI");
const QString KvCOpenDatabaseManager::kOFXFolderName = QStringLiteral("OFX");
const QString KvCOpenDatabaseManager::kCSVImportFilesFolderName = QStringLiteral("CSVImportFiles");

namespace {

// Class names handed to the unarchiver for both the external metadata and the sync IDs. When a new
// kind of value is stored in either dictionary, check that its class is listed here.
const QStringList kDictionaryClasses = {QStringLiteral("NSMutableDictionary"),
                                        QStringLiteral("NSDictionary"),
                                        QStringLiteral("NSString"),
                                        QStringLiteral("NSNumber"),
                                        QStringLiteral("NSDate"),
                                        QStringLiteral("NSData"),
                                        QStringLiteral("NSArray"),
                                        QStringLiteral("NSMutableArray")};

// Joins package and name, so /data/My.db and "HBCI" give /data/My.db/HBCI. The empty check matters
// because QDir treats an empty path as the current directory, and the result would then point into
// the working folder.
QUrl child(const QUrl& package, const QString& name) {
  if (package.isEmpty()) return QUrl();
  return QUrl::fromLocalFile(QDir(package.toLocalFile()).filePath(name));
}

// Reads a keyed archive of a dictionary: none with an error when the file cannot be read or is
// no such archive.
std::optional<QVariantMap> readDictionaryArchive(const QString& path, KvErrorPtr* error) {
  // Through the folder layer: a link at the file's place is named, never read.
  QByteArray bytes;
  if (!kvp::DataFolder::readFile(path, &bytes)) {
    // errno is picked up straight after the failed read; another call placed in between could
    // overwrite it.
    KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromErrno(errno, path)));
    return std::nullopt;
  }
  kvp::SystemError readError;
  const QVariant root =
      kvp::KeyedUnarchiver::unarchivedObjectOfClasses(kDictionaryClasses, bytes, &readError);
  // Two failures meet here: the unarchiver reported an error, or it decoded something that is not
  // a map, such as a list. The type test is needed because toMap() on a list yields an empty map,
  // which would pass for a valid empty dictionary. In the second case no error exists yet, so one
  // is made and the caller still gets a reason.
  if (!readError.isNull() || root.typeId() != QMetaType::QVariantMap) {
    if (readError.isNull())
      readError =
          kvp::KeyedUnarchiver::readError(QStringLiteral("The archive holds no dictionary."));
    KvError::chainError(error, KvError::errorWithNSError(readError));
    return std::nullopt;
  }
  return root.toMap();
}

}  // namespace

// Gives one spelling for a package however it was addressed: relative, with "..", or through a
// symbolic link. An existing package is resolved completely. For a new one only the parent is
// resolved, so with /link pointing to /data, /link/New.db becomes /data/New.db. If the parent is
// missing as well, the cleaned absolute path is kept.
QUrl KvCOpenDatabaseManager::canonicalDatabaseURL(const QUrl& url) {
  if (url.isEmpty()) return QUrl();
  // cleanPath also drops a trailing slash. Without that, fileName() further down would be empty
  // for "/data/New.db/" and the package name would be lost.
  QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
  // canonicalFilePath() returns an empty string for a path that does not exist, which is how the
  // two cases below are told apart.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (!canonical.isEmpty()) {
    path = canonical;
  } else {
    // A package that does not exist yet: resolve the folder it will be made in.
    const QFileInfo info(path);
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!parent.isEmpty()) path = QDir(parent).filePath(info.fileName());
  }
  return QUrl::fromLocalFile(path);
}

QUrl KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(const QUrl& url) {
  return child(url, kStoreFileName);
}
QUrl KvCOpenDatabaseManager::databaseExternalMetadataFileURLForDatabaseURL(const QUrl& url) {
  return child(url, kExternalMetadataFileName);
}
QUrl KvCOpenDatabaseManager::databaseICloudSyncIDsFileURLForDatabaseURL(const QUrl& url) {
  return child(url, kSyncIDsFileName);
}
QUrl KvCOpenDatabaseManager::databaseExchangeRateDBURLForDatabaseURL(const QUrl& url) {
  return child(url, kExchangeRateDBFileName);
}
// Location of the encrypted counterpart of the exchange rate file: for /data/My.db it is
// /data/My.db/Encrypted/erData.kverdata.crypt. An empty URL yields an empty string.
QString KvCOpenDatabaseManager::databaseEncryptedExchangeRateDBFilePathForDatabaseURL(
    const QUrl& url) {
  return encryptedFilePathForForDatabaseURL(
      databaseExchangeRateDBURLForDatabaseURL(url).toLocalFile(), url);
}
QUrl KvCOpenDatabaseManager::databaseContactImagesURLForDatabaseURL(const QUrl& url) {
  return child(url, kContactImagesFolderName);
}
QUrl KvCOpenDatabaseManager::databaseCategoryImagesURLForDatabaseURL(const QUrl& url) {
  return child(url, kCategoryImagesFolderName);
}
QUrl KvCOpenDatabaseManager::databaseAccountImagesURLForDatabaseURL(const QUrl& url) {
  return child(url, kAccountImagesFolderName);
}
QUrl KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(const QUrl& url) {
  return child(url, kEncryptedFolderName);
}
QUrl KvCOpenDatabaseManager::databaseHBCIFileURLForDatabaseURL(const QUrl& url) {
  return child(url, kHBCIFolderName);
}
QUrl KvCOpenDatabaseManager::databaseOFXFileURLForDatabaseURL(const QUrl& url) {
  return child(url, kOFXFolderName);
}
QUrl KvCOpenDatabaseManager::databaseCSVImportFilesURLForDatabaseURL(const QUrl& url) {
  return child(url, kCSVImportFilesFolderName);
}
QUrl KvCOpenDatabaseManager::databaseMediaObjectFilesURLForDatabaseURL(const QUrl& url) {
  return child(url, kMediaObjectsFolderName);
}
QUrl KvCOpenDatabaseManager::databaseMediaObjectThumbnailFilesURLForDatabaseURL(const QUrl& url) {
  return child(url, kThumbnailCacheFolderName);
}

QUrl KvCOpenDatabaseManager::databaseStoreFileURL() const {
  return databaseStoreFileURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseExternalMetadataFileURL() const {
  return databaseExternalMetadataFileURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseICloudSyncIDsFileURL() const {
  return databaseICloudSyncIDsFileURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseExchangeRateDBURL() const {
  return databaseExchangeRateDBURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseContactImagesURL() const {
  return databaseContactImagesURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseCategoryImagesURL() const {
  return databaseCategoryImagesURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseAccountImagesURL() const {
  return databaseAccountImagesURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseEncryptedFilesURL() const {
  return databaseEncryptedFilesURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseHBCIURL() const {
  return databaseHBCIFileURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseOFXURL() const {
  return databaseOFXFileURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseCSVImportFilesURL() const {
  return databaseCSVImportFilesURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseMediaObjectFilesURL() const {
  return databaseMediaObjectFilesURLForDatabaseURL(ownURL());
}
QUrl KvCOpenDatabaseManager::databaseMediaObjectThumbnailFilesURL() const {
  return databaseMediaObjectThumbnailFilesURLForDatabaseURL(ownURL());
}

// Mirrors a file's place in the package below the encrypted folder and appends ".crypt". With url
// /data/My.db, the file /data/My.db/MediaObjects/a.png becomes
// /data/My.db/Encrypted/MediaObjects/a.png.crypt. The package is recognised in filePath by its
// folder name alone, and the result is built on url. This only computes a path and touches nothing
// on disk.
QString KvCOpenDatabaseManager::encryptedFilePathForForDatabaseURL(const QString& filePath,
                                                                   const QUrl& url) {
  if (filePath.isEmpty() || url.isEmpty()) return QString();
  // Cleaned first because fileName() is empty for a URL that ends in a slash.
  const QString packageName = QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
  const QStringList components =
      QDir::cleanPath(filePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (components.isEmpty()) return QString();
  // Walk from the file towards the root until the package folder is found.
  qsizetype packageIndex = -1;
  // Searching from the end makes the innermost folder with the package's name win, so a parent
  // folder of the same name does no harm.
  for (qsizetype i = components.size() - 1; i >= 0; --i) {
    if (components[i] == packageName) {
      packageIndex = i;
      break;
    }
    // Reaching the encrypted folder before the package means the file already lies in the
    // encrypted area, so it gets no second encrypted path. A folder of that name above the package
    // is not reached, as the loop has stopped by then.
    if (components[i] == kEncryptedFolderName) return QString();
  }
  // -1 means the file is outside the package; a match on the last component means filePath is the
  // package itself. Neither has an encrypted counterpart.
  if (packageIndex < 0 || packageIndex == components.size() - 1) return QString();
  QString folder = databaseEncryptedFilesURLForDatabaseURL(url).toLocalFile();
  // Rebuilds only the folders between package and file. For a file directly in the package the
  // loop does not run and the result lies right under the encrypted folder.
  for (qsizetype i = packageIndex + 1; i < components.size() - 1; ++i)
    folder = QDir(folder).filePath(components[i]);
  return QDir(folder).filePath(components.last() + QStringLiteral(".crypt"));
}

QString KvCOpenDatabaseManager::encryptedFilePathFor(const QString& filePath) const {
  return encryptedFilePathForForDatabaseURL(filePath, ownURL());
}

QUrl KvCOpenDatabaseManager::tempContainerFolder() {
  const QString support = kvp::StandardPaths::applicationSupportFolder();
  if (support.isEmpty()) return QUrl();
  // The trailing slash marks the URL as a folder.
  return QUrl::fromLocalFile(QDir(support).filePath(QStringLiteral("Kavaro/tmp")) +
                             QLatin1Char('/'));
}

// Makes a new folder under the temp container, named by newResourcePassword(). An empty URL means
// that there is no support folder or that the folder could not be made, so callers must check
// before writing into it. Removing the folder is not done here.
QUrl KvCOpenDatabaseManager::createTempFolder() {
  const QUrl container = tempContainerFolder();
  if (container.isEmpty()) return QUrl();
  // The container URL ends in a slash, which is stripped before the folder name is joined on.
  const QString base = QDir::cleanPath(container.toLocalFile());
  const QString folder = QDir(base).filePath(newResourcePassword());
  if (!kvp::DataFolder::made(folder)) return QUrl();
  return QUrl::fromLocalFile(folder + QLatin1Char('/'));
}

QString KvCOpenDatabaseManager::metadataDatabaseVersionKey() {
  return QStringLiteral("databaseVersionKey");
}
// The model name and currentModelVersion() both carry the 3 and have to be changed together.
QString KvCOpenDatabaseManager::currentModelName() { return QStringLiteral("Kavaro4_DataModel_3"); }
qint64 KvCOpenDatabaseManager::currentModelVersion() { return 3; }

QString KvCOpenDatabaseManager::urlForModelNamed(const QString& name) {
  return kvp::Bundle::pathForResource(name, QStringLiteral("json"), QStringLiteral("model"));
}

// Loads the model on first use and hands out the same shared instance afterwards. A failure is not
// remembered, so the next call tries again.
std::shared_ptr<const kvp::ManagedObjectModel> KvCOpenDatabaseManager::managedObjectModel(
    KvErrorPtr* error) {
  if (m_managedObjectModel) return m_managedObjectModel;
  const QString path = urlForModelNamed(currentModelName());
  kvp::StoreError loadError;
  if (!path.isEmpty()) m_managedObjectModel = kvp::ManagedObjectModel::fromFile(path, &loadError);
  if (!m_managedObjectModel) {
    // A missing model is a broken installation: the database cannot open.
    auto missing = KvError::errorWithTitleDescription(
        QStringLiteral("MissingResourceException"),
        QStringLiteral("Can't find model %1!").arg(currentModelName()));
    // loadError is still null when no path was found for the model, and then there is no
    // underlying cause to attach.
    if (!loadError.isNull()) missing->addSubError(KvError::errorWithNSError(loadError));
    KvError::chainError(error, missing);
  }
  return m_managedObjectModel;
}

// An empty URL gives no dictionary and leaves error untouched, so a caller cannot count on error
// being set.
std::optional<QVariantMap> KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(
    const QUrl& url, KvErrorPtr* error) {
  if (url.isEmpty()) return std::nullopt;
  return readDictionaryArchive(databaseExternalMetadataFileURLForDatabaseURL(url).toLocalFile(),
                               error);
}

bool KvCOpenDatabaseManager::loadMetadataFile() {
  // Cleared before reading, so that after a failed read no metadata from an earlier load remains.
  m_externalMetadataDict.clear();
  KvErrorPtr error;
  const auto dict = externalMetadataFileURLForDatabaseURLError(ownURL(), &error);
  if (dict) {
    m_externalMetadataDict = *dict;
  } else if (error && kvp::DataFolder::kindOf(databaseExternalMetadataFileURL().toLocalFile()) ==
                          kvp::OpenedFolder::Kind::File) {
    // Logged only if a file is really there. A package without a metadata file is an ordinary case
    // that simply leaves the dictionary empty, and the method returns true either way.
    qWarning().noquote() << "Error reading external metadata:" << error->description();
  }
  return true;
}

bool KvCOpenDatabaseManager::saveMetadataFile() {
  kvp::SystemError archiveError;
  const QByteArray data =
      kvp::KeyedArchiver::archivedDataWithRootObject(m_externalMetadataDict, &archiveError);
  // Empty data means archiving failed; stopping here keeps the existing file from being replaced
  // with nothing.
  if (data.isEmpty()) return false;
  return KvCDatabasePackageFiles::writeFileAtomically(
      databaseExternalMetadataFileURL().toLocalFile(), data, nullptr);
}

// Turns down a database whose recorded model version is above this program's: with a current
// version of 3, a stored 3 passes and a stored 4 fails with an error. No recorded version counts
// as compatible, which also holds when the metadata could not be loaded.
bool KvCOpenDatabaseManager::isDatabaseMetadataCompatibel(KvErrorPtr* error) {
  const QVariant version = m_externalMetadataDict.value(QStringLiteral("databaseModelVersion"));
  if (!version.isValid() || version.toLongLong() <= currentModelVersion()) return true;
  if (error) {
    const QString app = KvCMainAppManagerInterface::defaultManager()
                            ? KvCMainAppManagerInterface::defaultManager()->applicationName()
                            : QStringLiteral("Kavaro");
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   kvp::tr("_DB_MANAGER_ERROR_DB_VERSION_FROM_NEWER_VERSION"),
                   kvp::tr("_DB_MANAGER_ERROR_DB_VERSION_FROM_NEWER_VERSION_DESC").arg(app, app)));
  }
  return false;
}

std::optional<QVariantMap> KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(
    const QUrl& url, KvErrorPtr* error) {
  if (url.isEmpty()) return std::nullopt;
  const QString path = databaseICloudSyncIDsFileURLForDatabaseURL(url).toLocalFile();
  // A missing file yields no dictionary and no error, while an unreadable one also sets error.
  // loadSyncIDsDictionary() uses that difference to decide whether to log.
  if (!QFileInfo::exists(path)) return std::nullopt;
  return readDictionaryArchive(path, error);
}

bool KvCOpenDatabaseManager::loadSyncIDsDictionary() {
  KvErrorPtr error;
  const auto dict = syncIDsDictionaryForDatabaseURLError(ownURL(), &error);
  if (dict) {
    m_syncIDsDictionary = *dict;
  } else {
    if (error) qWarning().noquote() << "Error reading syncIDs file:" << error->description();
    // Drops IDs from an earlier load, so the member holds either what the file contains or
    // nothing.
    m_syncIDsDictionary.clear();
  }
  return true;
}

// No dictionary and an empty one mean different things: without one the call fails and leaves the
// file alone, whereas an empty one removes the file.
bool KvCOpenDatabaseManager::writeSyncIDsDictionaryToDiskWithDictionaryForLocalDatabaseURL(
    const std::optional<QVariantMap>& dict, const QUrl& url) {
  if (!dict || url.isEmpty()) return false;
  // No IDs are stored as no file, which loadSyncIDsDictionary() reads back as an empty dictionary.
  if (dict->isEmpty()) return deleteIcloudConnectionSyncIDsFileForDatabaseURL(url);
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(*dict);
  if (data.isEmpty()) return false;
  return KvCDatabasePackageFiles::writeFileAtomically(
      databaseICloudSyncIDsFileURLForDatabaseURL(url).toLocalFile(), data, nullptr);
}

bool KvCOpenDatabaseManager::saveSyncIDsDictionary() {
  return writeSyncIDsDictionaryToDiskWithDictionaryForLocalDatabaseURL(m_syncIDsDictionary,
                                                                       ownURL());
}

// A file that is already gone counts as success, so the call can be repeated.
bool KvCOpenDatabaseManager::deleteIcloudConnectionSyncIDsFileForDatabaseURL(const QUrl& url) {
  const QString path = databaseICloudSyncIDsFileURLForDatabaseURL(url).toLocalFile();
  if (!QFileInfo::exists(path)) return true;
  return kvp::DataFolder::removeFile(path);
}

void KvCOpenDatabaseManager::setDatabaseMetadata() {
  if (!m_coordinator) return;
  for (kvp::IncrementalStore* store : m_coordinator->persistentStores()) {
    // The existing metadata is fetched and extended, because setting a fresh map would lose the
    // store's other entries.
    QVariantMap metadata = m_coordinator->metadataForPersistentStore(store);
    metadata.insert(QStringLiteral("creatorApp"), QStringLiteral("Kavaro4"));
    // This number is written out separately and does not follow currentModelVersion().
    metadata.insert(metadataDatabaseVersionKey(), qint64(3));
    m_coordinator->setMetadataForPersistentStore(metadata, store);
  }
}

QString KvCOpenDatabaseManager::databaseID() const {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  if (!manager || m_databaseURL.isEmpty()) return QString();
  // completeBaseName() cuts only the last suffix, so "My.Money.db" is passed on as "My.Money".
  return manager->databaseIDFromDatabaseFileName(
      QFileInfo(m_databaseURL.toLocalFile()).completeBaseName());
}

QString KvCOpenDatabaseManager::databasePresentationName() const {
  if (m_databaseURL.isEmpty()) return QStringLiteral("???");
  const QString fileName = QFileInfo(m_databaseURL.toLocalFile()).completeBaseName();
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  return manager ? manager->databaseNameFromDatabaseFileName(fileName) : fileName;
}

// Returns the current user's context key, creating it on first request. An empty string means that
// no user is set.
QString KvCOpenDatabaseManager::contextKey() {
  if (!m_currentUser) return QString();
  QString key = m_currentUser->stringValue(QLatin1String(KvCDUser::kUniqueContextKey));
  if (key.isEmpty()) {
    key = newResourcePassword();
    m_currentUser->setValueForKey(key, QLatin1String(KvCDUser::kUniqueContextKey));
    // Saved at once so that the new key is stored with the user and later calls find it instead of
    // making another.
    saveChanges(nullptr);
  }
  return key;
}
