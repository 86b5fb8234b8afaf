#include "CryptStoreFileSwap.h"
#include "DataFolder.h"

#include "CryptStoreError.h"
#include "Localization.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Copies of earlier versions of the program were named by a bare unique identifier.
QStringList uniquelyNamedCopiesIn(const QDir& folder) {
  static const QRegularExpression uniqueName(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  QStringList copies;
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
    if (uniqueName.match(name).hasMatch()) copies << folder.filePath(name);
  }
  return copies;
}

}  // namespace

bool CryptStoreFileSwap::removeDatabaseFileAtPath(const QString& path, kvp::StoreError* error) {
  if (!QFileInfo::exists(path)) return true;
  if (kvp::DataFolder::removeFile(path)) return true;
  CryptStoreError::report(error, CryptStoreError::withDescription(
                                     QStringLiteral("cannot remove %1: %2")
                                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)))));
  return false;
}

bool CryptStoreFileSwap::moveFile(const QString& from, const QString& to) {
  if (!QFileInfo::exists(from) || QFileInfo::exists(to)) return false;
  return kvp::DataFolder::rename(from, to);
}

QString CryptStoreFileSwap::renameDatabaseFileAtPath(const QString& path, const QString& name,
                                                     kvp::StoreError* error) {
  if (path.isEmpty() || name.isEmpty() || !QFileInfo(path).isFile()) return {};
  const QString newPath = QFileInfo(path).dir().filePath(name);
  if (newPath == path) return {};
  if (!moveFile(path, newPath)) {
    CryptStoreError::report(error, CryptStoreError::withDescription(
                                       QStringLiteral("cannot move %1 to %2").arg(path, newPath)));
    return {};
  }
  return newPath;
}

QString CryptStoreFileSwap::backupPathFor(const QString& storePath) {
  const QFileInfo info(storePath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("_backup.db"));
}

QString CryptStoreFileSwap::rekeyedCopyPathFor(const QString& storePath) {
  const QFileInfo info(storePath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("_new.db"));
}

bool CryptStoreFileSwap::syncPath(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool CryptStoreFileSwap::replaceFile(const QString& from, const QString& to,
                                     kvp::StoreError* error) {
  // QFile::rename refuses an existing target; rename(2) replaces it in one step.
  if (!kvp::DataFolder::rename(from, to)) {
    CryptStoreError::report(error,
                            CryptStoreError::withDescription(
                                QStringLiteral("cannot move %1 to %2: %3")
                                    .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)))));
    return false;
  }
  // The rename is durable only once its folder is on the disk: until then a power cut may bring
  // the old file back, so a failed sync is a failed replacement (the new file is in place).
  if (!syncPath(QFileInfo(to).absolutePath())) {
    CryptStoreError::report(
        error, CryptStoreError::withDescription(
                   QStringLiteral("%1 was moved to %2, but its folder could not be written to "
                                  "the disk: %3")
                       .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)))));
    return false;
  }
  return true;
}

bool CryptStoreFileSwap::recoverInterruptedChange(const QString& storePath,
                                                  kvp::StoreError* error) {
  const QDir folder = QFileInfo(storePath).dir();
  if (!folder.exists()) return true;
  const QString backup = backupPathFor(storePath);
  const QString copy = rekeyedCopyPathFor(storePath);
  QStringList copies = uniquelyNamedCopiesIn(folder);
  if (QFileInfo::exists(copy)) copies << copy;
  const bool hasBackup = QFileInfo(backup).isFile();
  if (!hasBackup && copies.isEmpty()) return true;

  if (hasBackup) {
    // Only the swap of an earlier version leaves a backup, and it removed the backup before it
    // saved anything into the new file: the backup holds all data under the old password, which
    // also still encrypts the key file.
    if (!replaceFile(backup, storePath, error)) return false;
    qWarning().noquote()
        << QStringLiteral("The store was put back from %1 after an interrupted password change")
               .arg(backup);
  } else if (!QFileInfo::exists(storePath)) {
    CryptStoreError::report(error, CryptStoreError::withDescription(
                                       kvp::tr("_DB_STORE_FILE_MISSING_COPY_KEPT")
                                           .arg(storePath, copies.join(QStringLiteral(", ")))));
    return false;
  }
  // The store file is the committed one; copies beside it were never committed.
  for (const QString& path : copies) {
    if (!removeDatabaseFileAtPath(path, error)) return false;
  }
  syncPath(folder.absolutePath());
  return true;
}
