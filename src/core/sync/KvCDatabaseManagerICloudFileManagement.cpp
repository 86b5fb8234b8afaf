// The copies' files: where a local package's copy lies, creating, copying back, renaming and
// removing copies, and sending single files of a package to its copy.
#include "KvCDatabaseManagerICloud.h"

#include "CloudFolderWatch.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"

#include "Localization.h"
#include "SystemError.h"
#include "OpenedFolder.h"
#include "DataFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

KvErrorPtr builtError(const QString& title, const QString& description) {
  return KvError::errorWithTitleDescription(title, description);
}

KvErrorPtr errnoError(int number, const QString& path) {
  return KvError::errorWithNSError(kvp::SystemError::fromErrno(number, path));
}

QString fileNameOf(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }

// Copies the folder `from` into the new folder `name` in `to`, without links, special files or
// the sync client's files; `failure` gets the path where a copy failed.
bool copyTree(const kvp::OpenedFolder& from, const kvp::OpenedFolder& to, const QString& name,
              QString* failure) {
  const QString target = to.path() + QLatin1Char('/') + name;
  // An existing entry of whatever kind ends the copy before anything is made. copyPackageSafely
  // recognises this case by EEXIST together with the path of the target itself and then leaves the
  // target alone, so both have to be set here.
  if (to.kindOf(name) != kvp::OpenedFolder::Kind::Missing) {
    errno = EEXIST;
    *failure = target;
    return false;
  }
  const kvp::OpenedFolder made = to.folder(name, true);
  if (!made.isValid()) {
    *failure = target;
    return false;
  }
  for (const QString& entry : from.entryNames()) {
    if (kvp::CloudFolderWatch::isClientFileName(entry)) continue;
    switch (from.kindOf(entry)) {
      case kvp::OpenedFolder::Kind::Folder: {
        const kvp::OpenedFolder below = from.folder(entry);
        // A nested call has already put its own, deeper path into `failure`. It is still empty
        // when the folder below could not be opened, and then this entry is named; so the first
        // caller has to pass an empty string.
        if (!below.isValid() || !copyTree(below, made, entry, failure)) {
          if (failure->isEmpty()) *failure = target + QLatin1Char('/') + entry;
          return false;
        }
        break;
      }
      case kvp::OpenedFolder::Kind::File:
        if (!kvp::OpenedFolder::copyFile(from, entry, made, entry)) {
          *failure = target + QLatin1Char('/') + entry;
          return false;
        }
        break;
      default:
        break;  // links and special files are never taken
    }
  }
  return true;
}

// The folder of the copy at `cloudRoot` that holds `relative`'s last component, reached with no
// link followed, the copy itself included (made with `create`); `name` gets the last component.
// Invalid (errno ELOOP) when a link stands on the way or the path leaves the copy.
kvp::OpenedFolder holderInsideCopy(const QString& cloudRoot, const QString& relative, bool create,
                                   QString* name) {
  // Doubled or trailing slashes give no parts. For "Files/ab/x.png" `name` becomes "x.png" and
  // "Files/ab" is opened below the copy; for plain "x.png" the rest is empty and the folder asked
  // for is the copy itself.
  QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) {
    errno = EINVAL;
    return {};
  }
  *name = parts.takeLast();
  return kvp::OpenedFolder::openedInside(cloudRoot, parts.join(QLatin1Char('/')), create);
}

}  // namespace

// ---- Where copies lie.

QString KvCDatabaseManagerICloud::urlToDatabasesFolderInUbiquityContainer() {
  const QString container = urlToUbiquityContainer();
  if (container.isEmpty()) return QString();
  const QString documents = container + QLatin1Char('/') + documentsFolderName();
  if (!QFileInfo(documents).isDir()) kvp::DataFolder::made(documents);
  return documents;
}

// The link between a local package and its copy is the ID stored under "iCloud" in the package's
// sync IDs. An empty result means the package is not marked, and the methods below build on that.
QString KvCDatabaseManagerICloud::iCloudDatabaseIDForLocalDatabaseURL(const QUrl& url) {
  if (url.isEmpty()) return QString();
  const auto dict = KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(url, nullptr);
  if (!dict) return QString();
  return dict->value(QStringLiteral("iCloud")).toString();
}

// Finds the copy by its ID, not by its name, so a copy that was renamed is still found. The
// watch's snapshot is asked first; when there is none, or it does not list the copy, the
// container's folder is read directly. An empty URL means no ID, no container or no matching copy.
QUrl KvCDatabaseManagerICloud::urlToUbiquityDatabaseFor(const QUrl& url) {
  const QString id = iCloudDatabaseIDForLocalDatabaseURL(url);
  if (id.isEmpty()) return QUrl();
  if (const auto snapshot = watch_->snapshot()) {
    for (auto it = snapshot->items.cbegin(); it != snapshot->items.cend(); ++it)
      if (manager_->databaseIDFromDatabaseFileName(QFileInfo(it.key()).fileName()) == id)
        return QUrl::fromLocalFile(it.key());
  }
  const QString container = urlToUbiquityContainer();
  if (container.isEmpty()) return QUrl();
  const QDir documents(container + QLatin1Char('/') + documentsFolderName());
  if (!documents.exists()) return QUrl();
  // A link among the copies is none: what it points to is no copy of ours.
  const kvp::OpenedFolder held = kvp::OpenedFolder::atPath(documents.path());
  // Sorted, so that of two folders carrying the same ID the same one is picked at each call.
  QStringList entries = held.entryNames();
  entries.sort();
  for (const QString& entry : std::as_const(entries))
    if (!kvp::CloudFolderWatch::isClientFileName(entry) &&
        held.kindOf(entry) == kvp::OpenedFolder::Kind::Folder &&
        manager_->databaseIDFromDatabaseFileName(entry) == id)
      return QUrl::fromLocalFile(documents.filePath(entry));
  return QUrl();
}

// Swaps the package's path at the front of a file's path. With "/db/A.pkg" and "/cloud/X.pkg",
// "/db/A.pkg/Files/p" becomes "/cloud/X.pkg/Files/p", the package itself becomes "/cloud/X.pkg",
// and "/db/A.pkg2/p" gives an empty string. The comparison is purely textual: both local paths
// must be absolute in the same way, and the package's path must not end in a slash.
QString KvCDatabaseManagerICloud::iCloudFilePathFor(const QString& filePath,
                                                    const QString& originalDatabasePath,
                                                    const QString& newDatabasePath) {
  if (filePath.isEmpty() || originalDatabasePath.isEmpty() || newDatabasePath.isEmpty())
    return QString();
  if (!filePath.startsWith(originalDatabasePath)) return QString();
  QString rest = filePath.mid(originalDatabasePath.size());
  // Only a path inside the package, not one that merely shares the beginning of its name.
  if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/'))) return QString();
  while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
  return rest.isEmpty() ? newDatabasePath : newDatabasePath + QLatin1Char('/') + rest;
}

// Three different questions: marked means the package stores an ID, synced means a copy with that
// ID is found, and available means the watch's snapshot has items for it.
bool KvCDatabaseManagerICloud::isDatabaseMarkedToSyncWithiCloud(const QUrl& url) {
  return !iCloudDatabaseIDForLocalDatabaseURL(url).isEmpty();
}

bool KvCDatabaseManagerICloud::isDatabaseSyncedWithiCloud(const QUrl& url) {
  return !urlToUbiquityDatabaseFor(url).isEmpty();
}

// False until the first query has succeeded, so false can also mean "not known yet". A package
// that stores no ID is looked up by the ID in its file name instead.
bool KvCDatabaseManagerICloud::isDatabaseAvailableOniCloud(const QUrl& url) {
  const auto snapshot = watch_->snapshot();
  if (!firstQuerySucceeded_ || !snapshot) return false;
  QString id = iCloudDatabaseIDForLocalDatabaseURL(url);
  if (id.isEmpty()) id = manager_->databaseIDFromDatabaseFileName(fileNameOf(url));
  return !itemsForDatabaseID(*snapshot, id).isEmpty();
}

// Counts items, not distinct IDs: two copies with the same ID count as two. Zero is also the
// answer before the first query, so it does not prove the folder empty.
quint64 KvCDatabaseManagerICloud::countOfAvailableDatabasesOniCloud() {
  const auto snapshot = watch_->snapshot();
  if (!firstQuerySucceeded_ || !snapshot) return 0;
  quint64 count = 0;
  for (auto it = snapshot->items.cbegin(); it != snapshot->items.cend(); ++it)
    if (!manager_->databaseIDFromDatabaseFileName(QFileInfo(it.key()).fileName()).isEmpty())
      ++count;
  return count;
}

QList<QVariantMap> KvCDatabaseManagerICloud::availableDatabasesOniCloud() {
  QList<QVariantMap> infos;
  const auto snapshot = watch_->snapshot();
  if (!firstQuerySucceeded_ || !snapshot) return infos;
  for (auto it = snapshot->items.cbegin(); it != snapshot->items.cend(); ++it) {
    if (manager_->databaseIDFromDatabaseFileName(QFileInfo(it.key()).fileName()).isEmpty())
      continue;
    QVariantMap info{{QStringLiteral("isiCloudDB"), true},
                     {QStringLiteral("filePathOfiCloudDatabase"), it.key()}};
    // Still arriving: downloading, without a percentage.
    if (!it->current) info.insert(QStringLiteral("isDownloading"), true);
    infos.append(info);
  }
  return infos;
}

// ---- Creating, copying back, renaming, removing.

KvErrorPtr KvCDatabaseManagerICloud::moveDatabaseAtURLToiCloud(const QUrl& url) {
  // Makes just the empty folder of the copy; no file of the package is moved or sent here.
  // updateFilesToiCloudForDatabase needs that folder, since it finds the copy by looking for the
  // ID in its name.
  if (url.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED_MISSING_FILES"));
  const auto dict = KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(url, nullptr);
  if (!dict) return nullptr;
  const QString documents = urlToDatabasesFolderInUbiquityContainer();
  const QString id = dict->value(QStringLiteral("iCloud")).toString();
  if (documents.isEmpty() || id.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED"));
  const QFileInfo local(url.toLocalFile());
  // The ID goes first in the name, because it is read back from there later. ID "X", presentation
  // name "Garden" and suffix "pkg" give "X - Garden.pkg".
  const QString name = manager_->presentationNameFromDatabaseFileName(local.completeBaseName());
  const QString path = documents + QLatin1Char('/') + id + QStringLiteral(" - ") + name +
                       QLatin1Char('.') + local.suffix();
  // Asked by ID, so a copy that exists under another name stops the creation too, not just one at
  // `path`.
  if (!urlToUbiquityDatabaseFor(url).isEmpty())
    return builtError(kvp::tr("_ICLOUD_DB_ALREADY_EXISTS"),
                      kvp::tr("_ICLOUD_DB_NAME_EXISTS").arg(name));
  if (kvp::DataFolder::made(path) && QFileInfo(path).isDir()) return nullptr;
  return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED"));
}

KvErrorPtr KvCDatabaseManagerICloud::removeDatabaseAtCloudURLFromiCloud(const QUrl& iCloudURL) {
  if (iCloudURL.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED_MISSING_FILES"));
  const QString path = iCloudURL.toLocalFile();
  // A link there goes as the link it is.
  if (!kvp::OpenedFolder::removeTreeAtPath(path))
    qWarning().noquote() << "Error removing database from iCloud:" << path;
  // What counts is whether something is still there: a copy that was already gone is reported as
  // removed.
  if (QFileInfo::exists(path))
    return builtError(kvp::tr("_ERROR"), kvp::tr("_COULD_NOT_REMOVE_DB_FROM_ICLOUD"));
  return nullptr;
}

KvErrorPtr KvCDatabaseManagerICloud::removeDatabaseAtLocalURLFromiCloud(const QUrl& url) {
  if (url.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED_MISSING_FILES"));
  return removeDatabaseAtCloudURLFromiCloud(urlToUbiquityDatabaseFor(url));
}

// Copies a whole package into a target that must not exist yet. On failure the half-made target is
// removed again, `failure` names the path concerned, and errno still tells the reason to the
// caller.
bool KvCDatabaseManagerICloud::copyPackageSafely(const QString& source, const QString& target,
                                                 QString* failure) {
  QString sourceName, targetName, where;
  const kvp::OpenedFolder from =
      kvp::OpenedFolder::holderOf(source, &sourceName).folder(sourceName);
  const kvp::OpenedFolder to = kvp::OpenedFolder::holderOf(target, &targetName);
  if (!from.isValid() || !to.isValid()) {
    if (failure) *failure = from.isValid() ? target : source;
    return false;
  }
  if (copyTree(from, to, targetName, &where)) return true;
  // Saved because the removal below may change errno. EEXIST at the target itself means copyTree
  // refused before making anything, so the folder there is not ours and stays; EEXIST at a deeper
  // path still leads to the removal.
  const int saved = errno;
  // Only what this copy made is removed: the target did not exist before.
  if (where != to.path() + QLatin1Char('/') + targetName || errno != EEXIST)
    to.removeTree(targetName);
  if (failure) *failure = where;
  errno = saved;
  return false;
}

// Tries a plain rename first. Copying is used just for EXDEV, a rename across file systems, and
// there the source is removed only after the copy is complete.
bool KvCDatabaseManagerICloud::moveItem(const QString& source, const QString& target,
                                        QString* failure) {
  QString sourceName, targetName;
  const kvp::OpenedFolder from = kvp::OpenedFolder::holderOf(source, &sourceName);
  const kvp::OpenedFolder to = kvp::OpenedFolder::holderOf(target, &targetName);
  if (from.isValid() && to.isValid() && kvp::OpenedFolder::rename(from, sourceName, to, targetName))
    return true;
  if (!from.isValid() || !to.isValid() || errno != EXDEV) {
    if (failure) *failure = source;
    return false;
  }
  // Another file system: copy, then remove the source.
  bool ok = false;
  if (from.kindOf(sourceName) == kvp::OpenedFolder::Kind::Folder) {
    ok = copyPackageSafely(source, target, failure);
    if (ok) from.removeTree(sourceName);
  } else {
    ok = kvp::OpenedFolder::copyFile(from, sourceName, to, targetName);
    if (ok)
      from.removeFile(sourceName);
    else if (failure)
      *failure = source;
  }
  return ok;
}

KvErrorPtr KvCDatabaseManagerICloud::moveDatabaseFromiCloudURLToLocalDatabseURL(
    const QUrl& iCloudURL, const QUrl& localURL) {
  const QString localPath = localURL.toLocalFile();
  // isSymLink is asked as well because exists() follows links: a link that points nowhere would
  // count as missing and leave the place looking free.
  if (QFileInfo::exists(localPath) || QFileInfo(localPath).isSymLink())
    return builtError(
        kvp::tr("_ERROR"),
        QStringLiteral("databaseAlready exists at %1. Can't be replaced!").arg(localPath));
  QString failure;
  if (!copyPackageSafely(iCloudURL.toLocalFile(), localPath, &failure))
    return errnoError(errno ? errno : EIO, failure);
  // The copy's folder name is the source of the ID. It is added to the new package's sync IDs,
  // keeping other entries there, so that the local package finds its copy again. If that fails,
  // the copied package stays although an error is returned.
  const QString id = manager_->databaseIDFromDatabaseFileName(fileNameOf(iCloudURL));
  if (!id.isEmpty()) {
    QVariantMap dict =
        KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(localURL, nullptr)
            .value_or(QVariantMap());
    dict.insert(QStringLiteral("iCloud"), id);
    if (KvCOpenDatabaseManager::writeSyncIDsDictionaryToDiskWithDictionaryForLocalDatabaseURL(
            dict, localURL))
      return nullptr;
  }
  return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_ID_COULD_NOT_BE_SAVED"));
}

KvErrorPtr KvCDatabaseManagerICloud::renameiCloudDatabaseAtiCloudURLToFilteredName(
    const QUrl& iCloudURL, const QString& name) {
  if (iCloudURL.isEmpty() || name.isEmpty()) return nullptr;
  const QFileInfo old(iCloudURL.toLocalFile());
  const QString id = manager_->databaseIDFromDatabaseFileName(old.fileName());
  if (id.isEmpty()) return nullptr;
  // The ID is kept and just the readable part changes, so that lookups by ID go on finding the
  // copy under its new name.
  const QString technical = KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName(
      id, KvCDatabaseManager::filteredDatabaseName(name));
  // The copy keeps its own extension.
  const QString newName = QFileInfo(technical).completeBaseName() + QLatin1Char('.') + old.suffix();
  const QString newPath = old.absolutePath() + QLatin1Char('/') + newName;
  // Filtering can lead back to the present name. A rename that never replaces would then find the
  // name taken by the copy itself.
  if (newPath == old.absoluteFilePath()) return nullptr;
  const kvp::OpenedFolder documents = kvp::OpenedFolder::atPath(old.absolutePath());
  if (!kvp::OpenedFolder::renameNoReplace(documents, old.fileName(), documents, newName))
    return errnoError(errno, errno == EEXIST ? newPath : old.absoluteFilePath());
  return nullptr;
}

KvErrorPtr KvCDatabaseManagerICloud::beginDownloadOfDatabaseFromiCloudAtURL(const QUrl& iCloudURL) {
  // The sync client brings every file by itself: a download "begins" when the item is known.
  const auto snapshot = watch_->snapshot();
  if (snapshot && snapshot->items.contains(iCloudURL.toLocalFile())) return nullptr;
  return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DOWNLOAD_COULD_NOT_BE_STARTED"));
}

// ---- Single files.

KvErrorPtr KvCDatabaseManagerICloud::updateFilesToiCloudForDatabase(const QList<QUrl>& files,
                                                                    const QUrl& url) {
  if (files.isEmpty()) return nullptr;
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  if (iCloudURL.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ERROR_UPDATING_FILES_DB_NOT_FOUND_ON_ICLOUD"));
  // Made absolute just as each file's path is below, because iCloudFilePathFor compares the
  // beginnings as text. A relative path on one side would make the files look foreign to the
  // package.
  const QString localRoot = QFileInfo(url.toLocalFile()).absoluteFilePath();
  const QString cloudRoot = iCloudURL.toLocalFile();
  // The external metadata goes last: a device that sees it new finds the other files new too.
  QList<QUrl> ordered;
  QList<QUrl> last;
  for (const QUrl& file : files)
    (QFileInfo(file.toLocalFile()).fileName() == KvCOpenDatabaseManager::kExternalMetadataFileName
         ? last
         : ordered)
        .append(file);
  ordered += last;

  // One failing file does not end the loop: its error is chained and the next file is tried. Files
  // outside the package, and the package folder itself, are skipped without an error.
  KvErrorPtr errors;
  for (const QUrl& file : std::as_const(ordered)) {
    const QString source = QFileInfo(file.toLocalFile()).absoluteFilePath();
    const QString target = iCloudFilePathFor(source, localRoot, cloudRoot);
    if (target.isEmpty() || target == cloudRoot) continue;
    // The copy and every folder in it are reached with no link followed: a link there (or a
    // copy that is itself a link) never carries an upload elsewhere.
    QString name;
    // The part after the copy's root and one slash: with root "/c/X" and target "/c/X/a/b", mid(5)
    // gives "a/b". Missing folders on the way are made.
    const kvp::OpenedFolder into =
        holderInsideCopy(cloudRoot, target.mid(cloudRoot.size() + 1), true, &name);
    if (!into.isValid()) {
      KvError::chainError(&errors, errnoError(errno ? errno : EACCES, QFileInfo(target).path()));
      continue;
    }
    // Written beside the target under a name the sync client leaves alone, then renamed over
    // it: the copy always holds either the old or the new file.
    QString sourceName;
    const kvp::OpenedFolder from = kvp::OpenedFolder::holderOf(source, &sourceName);
    const bool ok =
        from.isValid() && kvp::OpenedFolder::copyFile(from, sourceName, into, name, true);
    // Read at once, before the building of an error can change it.
    const int number = errno;
    if (!ok) KvError::chainError(&errors, errnoError(number ? number : EIO, source));
  }
  return errors;
}

KvErrorPtr KvCDatabaseManagerICloud::removeFilesFromiCloudForDatabase(const QList<QUrl>& files,
                                                                      const QUrl& url) {
  // Maps paths as the sending does, but makes no folders: where the holding folder cannot be
  // opened, the file is passed over. A failed removal is just logged, so an error comes back
  // solely when the package has no copy.
  if (files.isEmpty()) return nullptr;
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  if (iCloudURL.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ERROR_UPDATING_FILES_DB_NOT_FOUND_ON_ICLOUD"));
  const QString localRoot = QFileInfo(url.toLocalFile()).absoluteFilePath();
  const QString cloudRoot = iCloudURL.toLocalFile();
  for (const QUrl& file : files) {
    const QString target =
        iCloudFilePathFor(QFileInfo(file.toLocalFile()).absoluteFilePath(), localRoot, cloudRoot);
    if (target.isEmpty() || target == cloudRoot) continue;
    QString name;
    const kvp::OpenedFolder holder =
        holderInsideCopy(cloudRoot, target.mid(cloudRoot.size() + 1), false, &name);
    if (!holder.isValid()) continue;
    if (!holder.removeFile(name))
      qWarning().noquote() << "Warning:" << errnoError(errno, target)->description();
  }
  return nullptr;
}

bool KvCDatabaseManagerICloud::removeiCloudDatabaseFromDevice(const QUrl& url) {
  if (url.isEmpty()) return false;
  // Unsaved work goes to the copy first; the package is deleted only when the copy holds it.
  if (manager_->isDatabaseOpenAtURL(url))
    manager_->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, true, true);
  // Still open means the closing did not go through; an open package is never deleted here.
  if (manager_->isDatabaseOpenAtURL(url)) return false;
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  const auto local =
      KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(url, nullptr);
  const auto cloud =
      iCloudURL.isEmpty()
          ? std::nullopt
          : KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(iCloudURL, nullptr);
  const QDateTime localDate =
      local ? local->value(QStringLiteral("lastModified")).toDateTime() : QDateTime();
  const QDateTime cloudDate =
      cloud ? cloud->value(QStringLiteral("lastModified")).toDateTime() : QDateTime();
  // Refused when the copy's metadata cannot be read, or when the local date is valid and the
  // copy's is invalid or older. Local 10:00 against 09:59 in the copy is refused; 10:00 on both
  // sides goes on to the deletion. The date can stand for the other files because
  // updateFilesToiCloudForDatabase sends the metadata file last.
  if (!cloud || (localDate.isValid() && (!cloudDate.isValid() || cloudDate < localDate))) {
    if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
      main->presentError(builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_REMOVED_UNSAVED")));
    return false;
  }
  return manager_->deleteDatabaseAtURL(url);
}
