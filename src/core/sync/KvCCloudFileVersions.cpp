#include "KvCCloudFileVersions.h"

#include "CloudFolderWatch.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCMainAppManager.h"

#include "SystemError.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <algorithm>
#include <cerrno>

namespace {

KvErrorPtr fileError(const QString& path) {
  return KvError::errorWithNSError(kvp::SystemError::fromErrno(errno ? errno : EIO, path));
}

// The newest modification of the item or anything in it (links are not followed).
QDateTime newestChange(const QString& path) {
  const QFileInfo info(path);
  QDateTime newest = info.lastModified().toUTC();
  if (info.isDir() && !info.isSymLink()) {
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
  if (!QFileInfo::exists(path)) return version;
  version.url = item;
  version.localizedName = QFileInfo(path).fileName();
  version.modificationDate = newestChange(path);
  version.isCurrent = true;
  return version;
}

QList<KvCFileVersionsInterface::Version>
KvCCloudFileVersions::unresolvedConflictVersionsOfItemAtURL(const QUrl& item) {
  QList<Version> versions;
  const QString root = item.toLocalFile();
  for (const QString& copy : kvp::CloudFolderWatch::conflictCopiesOfItem(root)) {
    Version version;
    version.url = QUrl::fromLocalFile(copy);
    const QString name = QFileInfo(copy).fileName();
    version.localizedName = kvp::CloudFolderWatch::originalNameOfConflictCopy(name);
    version.computerName = deviceOfCopy(name);
    version.modificationDate = newestChange(copy);
    versions.append(version);
  }
  std::stable_sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
    return a.modificationDate < b.modificationDate;
  });
  return versions;
}

KvErrorPtr KvCCloudFileVersions::moveAside(const QString& path, QString* movedTo) {
  errno = 0;
  if (!QDir().mkpath(asideFolder_)) return fileError(asideFolder_);
  const QFileInfo info(path);
  QString target = asideFolder_ + QLatin1Char('/') + info.fileName();
  if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
    target += QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128);
  QString failure;
  if (!KvCDatabaseManagerICloud::moveItem(path, target, &failure))
    return fileError(failure.isEmpty() ? path : failure);
  if (movedTo) *movedTo = target;
  return nullptr;
}

KvErrorPtr KvCCloudFileVersions::replaceItemAtURLWithVersion(const QUrl& item,
                                                             const Version& version) {
  if (version.isCurrent || version.url == item) return nullptr;
  const QString copy = version.url.toLocalFile();
  if (!QFileInfo::exists(copy)) {
    errno = ENOENT;
    return fileError(copy);
  }
  // The copy stands for the file of its original name beside it (or the package itself).
  const QString place = QFileInfo(copy).absolutePath() + QLatin1Char('/') + version.localizedName;
  QString setAside;
  if (QFileInfo::exists(place)) {
    if (KvErrorPtr error = moveAside(place, &setAside)) return error;
  }
  errno = 0;
  QString failure;
  if (KvCDatabaseManagerICloud::moveItem(copy, place, &failure)) return nullptr;
  KvErrorPtr error = fileError(copy);
  // The current version comes back: the place is never left empty.
  if (!setAside.isEmpty()) KvCDatabaseManagerICloud::moveItem(setAside, place, nullptr);
  return error;
}

KvErrorPtr KvCCloudFileVersions::markVersionResolved(const QUrl& /*item*/, const Version& version) {
  if (version.isCurrent) return nullptr;
  const QString copy = version.url.toLocalFile();
  if (!QFileInfo::exists(copy)) return nullptr;  // put in the item's place, or gone already
  return moveAside(copy);
}

KvErrorPtr KvCCloudFileVersions::removeVersion(const QUrl& item, const Version& version) {
  return markVersionResolved(item, version);
}

KvErrorPtr KvCCloudFileVersions::setAsideItemAtURL(const QUrl& item) {
  return moveAside(item.toLocalFile());
}
