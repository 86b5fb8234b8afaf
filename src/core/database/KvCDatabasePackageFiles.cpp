#include "KvCDatabasePackageFiles.h"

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

bool KvCDatabasePackageFiles::writeFileAtomically(const QString& path, const QByteArray& data,
                                                  KvErrorPtr* error) {
  // The saved file would write to wherever a link at its place points: the link goes first.
  if (QFileInfo(path).isSymLink()) QFile::remove(path);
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
