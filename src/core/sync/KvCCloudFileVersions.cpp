/*
 * Finds the conflict copies of an item in the cloud folder and puts one in the item's place or
 * moves it away. Copies are first grouped into one version per device, and such a version then
 * goes to replaceItemAtURLWithVersion or markVersionResolved. Files are taken out of the way
 * through moveAside, which renames into one aside folder, so a given-up file can still be found
 * there. Errors are built from errno, which is why it is cleared or set before the steps that may
 * fail.
 */
#include "KvCCloudFileVersions.h"

#include "DataFolder.h"
#include "CloudFolderWatch.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCMainAppManager.h"

#include "SystemError.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <algorithm>
#include <cerrno>

namespace {

// Reads errno at the moment of the call, so build the error before anything else that could change
// it. When errno is 0 the error becomes EIO, so a failure never turns into an error with code 0.
KvErrorPtr fileError(const QString& path) {
  return KvError::errorWithNSError(kvp::SystemError::fromErrno(errno ? errno : EIO, path));
}

// The newest modification of the item or anything in it (links are not followed).
QDateTime newestChange(const QString& path) {
  const QFileInfo info(path);
  QDateTime newest = info.lastModified().toUTC();
  if (info.isDir() && !info.isSymLink()) {
    // Subfolders are walked but only the files in them count; of the folders, just the top one
    // gives its own date.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      newest = std::max(newest, it.fileInfo().lastModified().toUTC());
    }
  }
  return newest;
}

// The device a conflict copy names ("…sync-conflict-STAMP-DEVICE…"); empty when none.
QString deviceOfCopy(const QString& name) {
  // The capture ends at the next dot, so the extension stays out:
  // "A.sync-conflict-12345678-123456-XY7.db" gives "XY7". A name of the "(conflicted copy …)" kind
  // does not match and gives an empty device.
  static const QRegularExpression pattern(QStringLiteral(R"(\.sync-conflict-\d{8}-\d{6}-([^.]+))"));
  const QRegularExpressionMatch match = pattern.match(name);
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

KvCCloudFileVersions::KvCCloudFileVersions(const QString& asideFolder)
    : asideFolder_(asideFolder.isEmpty() ? KvCMainAppManager::backupFolderURL().toLocalFile() +
                                               QStringLiteral("/Conflicts")
                                         : asideFolder) {}

KvCFileVersionsInterface::Version KvCCloudFileVersions::currentVersionOfItemAtURL(
    const QUrl& item) {
  Version version;
  const QString path = item.toLocalFile();
  // A missing item gives a default version without a URL, not an error.
  if (!QFileInfo::exists(path)) return version;
  version.url = item;
  version.localizedName = QFileInfo(path).fileName();
  version.modificationDate = newestChange(path);
  version.isCurrent = true;
  return version;
}

QList<KvCFileVersionsInterface::Version>
KvCCloudFileVersions::unresolvedConflictVersionsOfItemAtURL(const QUrl& item) {
  // The copies one device left make one version: its state of the package.
  QList<Version> versions;
  // Maps a device to an index in `versions`, not to a pointer, because append may move the
  // elements. Copies without a device share the empty key and so form one version together. The
  // indexes are void once the list is sorted below.
  QHash<QString, qsizetype> byDevice;
  const QString root = item.toLocalFile();
  for (const QString& copy : kvp::CloudFolderWatch::conflictCopiesOfItem(root)) {
    const QString name = QFileInfo(copy).fileName();
    const QString device = deviceOfCopy(name);
    const QDateTime changed = newestChange(copy);
    const auto known = byDevice.constFind(device);
    if (known == byDevice.cend()) {
      Version version;
      // The URL and name stay those of the first copy found for the device; later copies only add
      // to the parts and may raise the date.
      version.url = QUrl::fromLocalFile(copy);
      version.localizedName = kvp::CloudFolderWatch::originalNameOfConflictCopy(name);
      version.computerName = device;
      version.modificationDate = changed;
      version.parts = {version.url};
      byDevice.insert(device, versions.size());
      versions.append(version);
    } else {
      Version& version = versions[*known];
      version.parts.append(QUrl::fromLocalFile(copy));
      version.modificationDate = std::max(version.modificationDate, changed);
    }
  }
  // Oldest first; versions with equal dates keep the order in which they were found.
  std::stable_sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
    return a.modificationDate < b.modificationDate;
  });
  return versions;
}

// Moves the item into the aside folder, creating the folder if needed. `movedTo` is written only
// on success, so a caller can tell from an empty string that there is nothing to move back.
KvErrorPtr KvCCloudFileVersions::moveAside(const QString& path, QString* movedTo) {
  errno = 0;
  if (!kvp::DataFolder::made(asideFolder_)) return fileError(asideFolder_);
  const QFileInfo info(path);
  QString target = asideFolder_ + QLatin1Char('/') + info.fileName();
  // exists() follows links and is false for a link whose target is gone, hence the second test. A
  // taken name gets a dot and 32 hex digits added, so an earlier file set aside under that name is
  // kept.
  if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
    target += QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128);
  QString failure;
  if (!KvCDatabaseManagerICloud::moveItem(path, target, &failure))
    return fileError(failure.isEmpty() ? path : failure);
  if (movedTo) *movedTo = target;
  return nullptr;
}

KvErrorPtr KvCCloudFileVersions::replaceItemAtURLWithVersion(const QUrl& /*item*/,
                                                             const Version& version) {
  if (version.isCurrent) return nullptr;
  // A version built without parts is treated as the single copy at its URL.
  const QList<QUrl> parts = version.parts.isEmpty() ? QList<QUrl>{version.url} : version.parts;
  // All parts are checked before the first move, so a copy that has vanished leaves the item
  // untouched. errno is set by hand because exists() is no dependable source for it.
  for (const QUrl& part : parts)
    if (!QFileInfo::exists(part.toLocalFile())) {
      errno = ENOENT;
      return fileError(part.toLocalFile());
    }
  // Each copy takes the place of the file of its original name beside it (or of the package);
  // on a failure every file taken so far goes back.
  struct Taken {
    QString copy, place, setAside;  // setAside: the current file moved away (may be empty)
  };
  QList<Taken> done;
  for (const QUrl& part : parts) {
    const QString copy = part.toLocalFile();
    const QFileInfo info(copy);
    // The place follows from the copy's own folder and name, so copies of files deep in a package
    // land beside where they lay and the item's URL is not needed.
    const QString place = info.absolutePath() + QLatin1Char('/') +
                          kvp::CloudFolderWatch::originalNameOfConflictCopy(info.fileName());
    QString setAside;
    KvErrorPtr error;
    if (QFileInfo::exists(place)) error = moveAside(place, &setAside);
    errno = 0;
    if (!error && !KvCDatabaseManagerICloud::moveItem(copy, place, nullptr)) {
      // The error is made before the current file is moved back, since that move may change errno.
      error = fileError(copy);
      if (!setAside.isEmpty()) KvCDatabaseManagerICloud::moveItem(setAside, place, nullptr);
    }
    if (error) {
      // Newest first matters when two copies share one place: the second take moved the first copy
      // aside, so it must be undone before the first copy can return to its conflict name and the
      // current file to its place.
      for (auto it = done.crbegin(); it != done.crend(); ++it) {
        // The copy taken in goes back to its conflict name, the current file to its place.
        KvCDatabaseManagerICloud::moveItem(it->place, it->copy, nullptr);
        if (!it->setAside.isEmpty())
          KvCDatabaseManagerICloud::moveItem(it->setAside, it->place, nullptr);
      }
      return error;
    }
    done.append({copy, place, setAside});
  }
  return nullptr;
}

// May follow replaceItemAtURLWithVersion: copies taken in no longer exist under their conflict
// names and are skipped. One copy that cannot be moved does not stop the others; the errors are
// chained and returned together.
KvErrorPtr KvCCloudFileVersions::markVersionResolved(const QUrl& /*item*/, const Version& version) {
  if (version.isCurrent) return nullptr;
  KvErrorPtr errors;
  for (const QUrl& part : version.parts.isEmpty() ? QList<QUrl>{version.url} : version.parts)
    if (QFileInfo::exists(part.toLocalFile()))  // put in the item's place, or gone already
      KvError::chainError(&errors, moveAside(part.toLocalFile()));
  return errors;
}

// Removing is the same as resolving: the copies go to the aside folder.
KvErrorPtr KvCCloudFileVersions::removeVersion(const QUrl& item, const Version& version) {
  return markVersionResolved(item, version);
}

KvErrorPtr KvCCloudFileVersions::setAsideItemAtURL(const QUrl& item) {
  return moveAside(item.toLocalFile());
}
