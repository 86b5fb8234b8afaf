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

// Copies one regular file (never a link: opened without following one) to `target`, creating it
// owner-only, its data synced; `target` must not exist. False with errno set on failure (nothing
// left behind).
bool copyRegularFile(int sourceDir, const char* sourceName, const QString& target) {
  const int in = ::openat(sourceDir, sourceName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    errno = EINVAL;
    return false;
  }
  const QByteArray targetName = QFile::encodeName(target);
  const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  bool ok = true;
  // The kernel copies between the two descriptors when it can (no trip through this process);
  // otherwise, or after a partial start, the rest goes through a buffer.
  bool kernel = true;
  for (off_t left = st.st_size; left > 0 && kernel;) {
    const ssize_t put = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
    if (put > 0) {
      left -= put;
    } else if (put == 0) {
      break;  // the file ended early: the rest of the loop below reads what is left
    } else if (errno != EINTR) {
      kernel = false;
    }
  }
  static constexpr size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kChunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.get() + done, size_t(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  // On the disk before anyone renames the copy over a file it replaces.
  if (ok && ::fsync(out) != 0) ok = false;
  const int saved = errno;
  if (::close(out) != 0) ok = false;
  ::close(in);
  if (!ok) {
    ::unlink(targetName.constData());
    errno = saved ? saved : EIO;
  }
  return ok;
}

bool copyTree(int sourceFd, const QString& target, QString* failure) {
  DIR* dir = ::fdopendir(sourceFd);
  if (!dir) {
    ::close(sourceFd);
    *failure = target;
    return false;
  }
  bool ok = ::mkdir(QFile::encodeName(target).constData(), 0700) == 0;
  if (!ok) *failure = target;
  while (ok) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    const QString fileName = QFile::decodeName(name);
    if (kvp::CloudFolderWatch::isClientFileName(fileName)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QString child = target + QLatin1Char('/') + fileName;
    if (S_ISDIR(st.st_mode)) {
      const int fd = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      ok = fd >= 0 && copyTree(fd, child, failure);
      if (fd < 0) *failure = child;
    } else if (S_ISREG(st.st_mode)) {
      ok = copyRegularFile(::dirfd(dir), name, child);
      if (!ok) *failure = child;
    }
    // Links and special files are never taken.
  }
  ::closedir(dir);
  return ok;
}

// Whether `relative` below `root` passes only through real folders (no link leads out).
bool staysInside(const QString& root, const QString& relative) {
  QString path = root;
  const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == QLatin1String("..") || parts[i] == QLatin1String(".")) return false;
    path += QLatin1Char('/') + parts[i];
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return true;  // made fresh
    if (!S_ISDIR(st.st_mode)) return false;
  }
  return parts.isEmpty() || parts.last() != QLatin1String("..");
}

}  // namespace

// ---- Where copies lie.

QString KvCDatabaseManagerICloud::urlToDatabasesFolderInUbiquityContainer() {
  const QString container = urlToUbiquityContainer();
  if (container.isEmpty()) return QString();
  const QString documents = container + QLatin1Char('/') + documentsFolderName();
  if (!QFileInfo(documents).isDir()) QDir().mkpath(documents);
  return documents;
}

QString KvCDatabaseManagerICloud::iCloudDatabaseIDForLocalDatabaseURL(const QUrl& url) {
  if (url.isEmpty()) return QString();
  const auto dict = KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(url, nullptr);
  if (!dict) return QString();
  return dict->value(QStringLiteral("iCloud")).toString();
}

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
  for (const QString& entry : documents.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (!kvp::CloudFolderWatch::isClientFileName(entry) &&
        manager_->databaseIDFromDatabaseFileName(entry) == id)
      return QUrl::fromLocalFile(documents.filePath(entry));
  return QUrl();
}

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

bool KvCDatabaseManagerICloud::isDatabaseMarkedToSyncWithiCloud(const QUrl& url) {
  return !iCloudDatabaseIDForLocalDatabaseURL(url).isEmpty();
}

bool KvCDatabaseManagerICloud::isDatabaseSyncedWithiCloud(const QUrl& url) {
  return !urlToUbiquityDatabaseFor(url).isEmpty();
}

bool KvCDatabaseManagerICloud::isDatabaseAvailableOniCloud(const QUrl& url) {
  const auto snapshot = watch_->snapshot();
  if (!firstQuerySucceeded_ || !snapshot) return false;
  QString id = iCloudDatabaseIDForLocalDatabaseURL(url);
  if (id.isEmpty()) id = manager_->databaseIDFromDatabaseFileName(fileNameOf(url));
  return !itemsForDatabaseID(*snapshot, id).isEmpty();
}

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
  if (url.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED_MISSING_FILES"));
  const auto dict = KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(url, nullptr);
  if (!dict) return nullptr;
  const QString documents = urlToDatabasesFolderInUbiquityContainer();
  const QString id = dict->value(QStringLiteral("iCloud")).toString();
  if (documents.isEmpty() || id.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED"));
  const QFileInfo local(url.toLocalFile());
  const QString name = manager_->presentationNameFromDatabaseFileName(local.completeBaseName());
  const QString path = documents + QLatin1Char('/') + id + QStringLiteral(" - ") + name +
                       QLatin1Char('.') + local.suffix();
  if (!urlToUbiquityDatabaseFor(url).isEmpty())
    return builtError(kvp::tr("_ICLOUD_DB_ALREADY_EXISTS"),
                      kvp::tr("_ICLOUD_DB_NAME_EXISTS").arg(name));
  if (QDir().mkpath(path) && QFileInfo(path).isDir()) return nullptr;
  return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED"));
}

KvErrorPtr KvCDatabaseManagerICloud::removeDatabaseAtCloudURLFromiCloud(const QUrl& iCloudURL) {
  if (iCloudURL.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED_MISSING_FILES"));
  const QString path = iCloudURL.toLocalFile();
  const QFileInfo info(path);
  const bool removed = info.isDir() && !info.isSymLink() ? kvp::OpenedFolder::removeTreeAtPath(path)
                                                         : QFile::remove(path);
  if (!removed) qWarning().noquote() << "Error removing database from iCloud:" << path;
  if (QFileInfo::exists(path))
    return builtError(kvp::tr("_ERROR"), kvp::tr("_COULD_NOT_REMOVE_DB_FROM_ICLOUD"));
  return nullptr;
}

KvErrorPtr KvCDatabaseManagerICloud::removeDatabaseAtLocalURLFromiCloud(const QUrl& url) {
  if (url.isEmpty())
    return builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_CREATED_MISSING_FILES"));
  return removeDatabaseAtCloudURLFromiCloud(urlToUbiquityDatabaseFor(url));
}

bool KvCDatabaseManagerICloud::copyPackageSafely(const QString& source, const QString& target,
                                                 QString* failure) {
  QString where;
  const int fd = ::open(QFile::encodeName(source).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0 && !QFileInfo::exists(target) && !QFileInfo(target).isSymLink();
  if (fd >= 0 && !ok) ::close(fd);
  if (ok)
    ok = copyTree(fd, target, &where);
  else
    where = source;
  if (!ok) {
    // Only what this copy made is removed: the target did not exist before.
    if (fd >= 0 && !where.isEmpty() && where != target) kvp::OpenedFolder::removeTreeAtPath(target);
    if (failure) *failure = where;
  }
  return ok;
}

bool KvCDatabaseManagerICloud::copyFileSafely(const QString& source, const QString& target) {
  const QFileInfo info(source);
  const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool ok = copyRegularFile(dir, QFile::encodeName(info.fileName()).constData(), target);
  const int saved = errno;
  ::close(dir);
  errno = saved;
  return ok;
}

bool KvCDatabaseManagerICloud::moveItem(const QString& source, const QString& target,
                                        QString* failure) {
  if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
    return true;
  if (errno != EXDEV) {
    if (failure) *failure = source;
    return false;
  }
  // Another file system: copy, then remove the source.
  const QFileInfo info(source);
  bool ok = false;
  if (info.isDir() && !info.isSymLink()) {
    ok = copyPackageSafely(source, target, failure);
    if (ok) kvp::OpenedFolder::removeTreeAtPath(source);
  } else {
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && copyRegularFile(dir, QFile::encodeName(info.fileName()).constData(), target);
    if (dir >= 0) ::close(dir);
    if (ok)
      QFile::remove(source);
    else if (failure)
      *failure = source;
  }
  return ok;
}

KvErrorPtr KvCDatabaseManagerICloud::moveDatabaseFromiCloudURLToLocalDatabseURL(
    const QUrl& iCloudURL, const QUrl& localURL) {
  const QString localPath = localURL.toLocalFile();
  if (QFileInfo::exists(localPath) || QFileInfo(localPath).isSymLink())
    return builtError(
        kvp::tr("_ERROR"),
        QStringLiteral("databaseAlready exists at %1. Can't be replaced!").arg(localPath));
  QString failure;
  if (!copyPackageSafely(iCloudURL.toLocalFile(), localPath, &failure))
    return errnoError(errno ? errno : EIO, failure);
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
  const QString technical = KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName(
      id, KvCDatabaseManager::filteredDatabaseName(name));
  // The copy keeps its own extension.
  const QString newName = QFileInfo(technical).completeBaseName() + QLatin1Char('.') + old.suffix();
  const QString newPath = old.absolutePath() + QLatin1Char('/') + newName;
  if (newPath == old.absoluteFilePath()) return nullptr;
  if (QFileInfo::exists(newPath)) return errnoError(EEXIST, newPath);
  if (::rename(QFile::encodeName(old.absoluteFilePath()).constData(),
               QFile::encodeName(newPath).constData()) != 0)
    return errnoError(errno, old.absoluteFilePath());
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

  KvErrorPtr errors;
  for (const QUrl& file : std::as_const(ordered)) {
    const QString source = QFileInfo(file.toLocalFile()).absoluteFilePath();
    const QString target = iCloudFilePathFor(source, localRoot, cloudRoot);
    if (target.isEmpty() || target == cloudRoot) continue;
    if (!staysInside(cloudRoot, target.mid(cloudRoot.size() + 1))) {
      KvError::chainError(&errors, errnoError(ELOOP, target));
      continue;
    }
    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(targetInfo.absolutePath())) {
      KvError::chainError(&errors, errnoError(errno ? errno : EACCES, targetInfo.absolutePath()));
      continue;
    }
    // Written beside the target under a name the sync client leaves alone, then renamed over
    // it: the copy always holds either the old or the new file.
    const QString temp = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                         QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) +
                         QStringLiteral(".tmp");
    const QFileInfo sourceInfo(source);
    const int dir = ::open(QFile::encodeName(sourceInfo.absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = dir >= 0 &&
              copyRegularFile(dir, QFile::encodeName(sourceInfo.fileName()).constData(), temp);
    int number = errno;
    if (dir >= 0) ::close(dir);
    if (ok &&
        ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
      number = errno;
      ::unlink(QFile::encodeName(temp).constData());
      ok = false;
    }
    if (!ok) KvError::chainError(&errors, errnoError(number ? number : EIO, ok ? target : source));
  }
  return errors;
}

KvErrorPtr KvCDatabaseManagerICloud::removeFilesFromiCloudForDatabase(const QList<QUrl>& files,
                                                                      const QUrl& url) {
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
    if (!staysInside(cloudRoot, target.mid(cloudRoot.size() + 1))) continue;
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink()) continue;
    if (!QFile::remove(target))
      qWarning().noquote() << "Warning:" << errnoError(errno, target)->description();
  }
  return nullptr;
}

bool KvCDatabaseManagerICloud::removeiCloudDatabaseFromDevice(const QUrl& url) {
  if (url.isEmpty()) return false;
  // Unsaved work goes to the copy first; the package is deleted only when the copy holds it.
  if (manager_->isDatabaseOpenAtURL(url))
    manager_->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, true, true);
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
  if (!cloud || (localDate.isValid() && (!cloudDate.isValid() || cloudDate < localDate))) {
    if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
      main->presentError(builtError(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_REMOVED_UNSAVED")));
    return false;
  }
  return manager_->deleteDatabaseAtURL(url);
}
