/*
 * Wraps the folder layer for package code and turns its boolean failures into chained errors built
 * from errno. There are two ways to make folders: makeFolder walks up the plain path and accepts a
 * link to a folder as a folder, while makeFolderIn uses that walk for the package root alone and
 * hands everything below it to openedBelow. Nothing is kept between calls.
 */
#include "KvCDatabasePackageFiles.h"

#include "DataFolder.h"
#include "SystemError.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>

#include <cerrno>

bool KvCDatabasePackageFiles::makeFolder(const QString& path, KvErrorPtr* error) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QFileInfo info(clean);
  if (info.isDir()) return true;
  if (info.exists()) {
    KvError::chainError(error,
                        KvError::errorWithNSError(kvp::SystemError::fromErrno(ENOTDIR, clean)));
    return false;
  }
  // Parents come first: for /a/b/c with just /a present, the calls recurse to /a, which returns
  // true, then make /a/b and finally /a/b/c.
  if (!makeFolder(info.absolutePath(), error)) return false;
  // The second isDir check accepts a folder that something else created after the check above.
  if (!kvp::DataFolder::makeFolder(clean) && !QFileInfo(clean).isDir()) {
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
  // Zero in errno would describe success, so EACCES replaces it.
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
  // Written owner-only in one step through the folder layer: a link at its place is replaced
  // (and named), never written through.
  if (kvp::DataFolder::writeFile(path, data)) return true;
  KvError::chainError(error, KvError::errorWithNSError(kvp::SystemError::fromErrno(errno, path)));
  return false;
}

void KvCDatabasePackageFiles::restrictToOwner(const QString& path) {
  if (QFileInfo(path).isFile()) kvp::DataFolder::restrictToOwner(path);
}

bool KvCDatabasePackageFiles::lacksSpaceForCopyOf(const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile()) return false;
  const QStorageInfo volume(file.absolutePath());
  // A negative byte count means the free space is unknown and is not reported as a shortage. A
  // 500-byte file gives true with 499 bytes free, false with 500.
  return volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < file.size();
}
