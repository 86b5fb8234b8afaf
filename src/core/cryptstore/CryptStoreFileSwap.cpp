#include "CryptStoreFileSwap.h"

#include "CryptStoreError.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

bool CryptStoreFileSwap::removeDatabaseFileAtPath(const QString& path, kvp::StoreError* error) {
  if (!QFileInfo::exists(path)) return true;
  QFile file(path);
  if (file.remove()) return true;
  CryptStoreError::report(
      error, CryptStoreError::withDescription(
                 QStringLiteral("cannot remove %1: %2").arg(path, file.errorString())));
  return false;
}

bool CryptStoreFileSwap::moveFile(const QString& from, const QString& to) {
  if (!QFileInfo::exists(from) || QFileInfo::exists(to)) return false;
  return QFile::rename(from, to);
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

QString CryptStoreFileSwap::replaceDatabaseFileAtPath(const QString& storePath,
                                                      const QString& newFilePath,
                                                      kvp::StoreError* error) {
  if (!QFileInfo(storePath).isFile() || !QFileInfo(newFilePath).isFile()) return {};
  const QString backupPath =
      renameDatabaseFileAtPath(storePath, QFileInfo(backupPathFor(storePath)).fileName(), error);
  if (backupPath.isEmpty()) return {};
  if (!moveFile(newFilePath, storePath)) {
    moveFile(backupPath, storePath);
    CryptStoreError::report(
        error, CryptStoreError::withDescription(
                   QStringLiteral("cannot move %1 to %2").arg(newFilePath, storePath)));
    return {};
  }
  return backupPath;
}
