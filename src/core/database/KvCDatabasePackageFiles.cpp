#include "KvCDatabasePackageFiles.h"

#include "DataFolder.h"
#include "SystemError.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStorageInfo>

#include <cerrno>

namespace {
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace

bool KvCDatabasePackageFiles::makeFolder(const QString& path, KvErrorPtr* error) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QFileInfo info(clean);
  if (info.isDir()) return true;
  if (info.exists()) {
    KvError::chainError(error,
                        KvError::errorWithNSError(kvp::SystemError::fromErrno(ENOTDIR, clean)));
    return false;
  }
  if (!makeFolder(info.absolutePath(), error)) return false;
  if (!QDir().mkdir(clean, kOwnerFolder) && !QFileInfo(clean).isDir()) {
    KvError::chainError(error, KvError::errorWithNSError(
                                   kvp::SystemError::fromErrno(errno ? errno : EACCES, clean)));
    return false;
  }
  return true;
}

bool KvCDatabasePackageFiles::makeFolderIn(const QString& package, const QString& path,
                                           KvErrorPtr* error) {
  const QString root = QDir::cleanPath(QFileInfo(package).absoluteFilePath());
  // The package itself is taken as it stands (a place the user chose): made as makeFolder makes
  // it, then everything below it is reached from it.
  if (!makeFolder(root, error)) return false;
  if (kvp::DataFolder::openedBelow(root, QFileInfo(path).absoluteFilePath(), true).isValid())
    return true;
  KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromErrno(
                                 errno ? errno : EACCES, QDir::cleanPath(path))));
  return false;
}

bool KvCDatabasePackageFiles::removeFileIn(const QString& package, const QString& path) {
  return kvp::DataFolder::removeFileBelow(QFileInfo(package).absoluteFilePath(),
                                          QFileInfo(path).absoluteFilePath());
}

bool KvCDatabasePackageFiles::writeFileAtomically(const QString& path, const QByteArray& data,
                                                  KvErrorPtr* error) {
  // The saved file would write to wherever a link at its place points: the link goes first.
  if (const QFileInfo info(path); info.isSymLink())
    kvp::OpenedFolder::atPath(info.absolutePath()).removeFile(info.fileName());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromFileDevice(file)));
    return false;
  }
  file.setPermissions(kOwnerFile);
  if (file.write(data) != data.size() || !file.commit()) {
    KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromFileDevice(file)));
    return false;
  }
  QFile::setPermissions(path, kOwnerFile);
  return true;
}

void KvCDatabasePackageFiles::restrictToOwner(const QString& path) {
  if (QFileInfo(path).isFile()) QFile::setPermissions(path, kOwnerFile);
}

bool KvCDatabasePackageFiles::lacksSpaceForCopyOf(const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile()) return false;
  const QStorageInfo volume(file.absolutePath());
  return volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < file.size();
}
