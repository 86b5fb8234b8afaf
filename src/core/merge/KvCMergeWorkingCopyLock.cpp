#include "KvCMergeWorkingCopyLock.h"
#include "DataFolder.h"
#include "OpenedFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kLockSuffix = QStringLiteral(".lock");
// Working copies are "<unique text>.kvcryptdata"; the store may leave journal files beside one.
const QString kCopyMarker = QStringLiteral(".kvcryptdata");

int lockDescriptor(int descriptor, int operation) {
  int result;
  do {
    result = ::flock(descriptor, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The merge folder held open and locked while locks are taken or leftovers removed. Reached
// with no link followed: a link in the folder's place is refused, so nothing it points to is
// ever listed or removed.
class FolderLock {
 public:
  FolderLock(const QString& folder, bool create)
      : m_folder(kvp::DataFolder::opened(folder, create)) {
    if (m_folder.isValid() && lockDescriptor(m_folder.descriptor(), LOCK_EX) != 0)
      m_folder = kvp::OpenedFolder();
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool isHeld() const { return m_folder.isValid(); }
  const kvp::OpenedFolder& folder() const { return m_folder; }

 private:
  kvp::OpenedFolder m_folder;
};

// The part of a name before its first dot: the unique text a copy, its journals and its lock
// share.
QString ownerOf(const QString& name) { return name.section(QLatin1Char('.'), 0, 0); }

// The folder lock is held by the caller.
int removeAbandonedInLockedFolder(const kvp::OpenedFolder& folder) {
  const QStringList names = folder.entryNames();
  QSet<QString> live;
  int removed = 0;
  for (const QString& name : names) {
    if (!name.endsWith(kLockSuffix) || folder.kindOf(name) != kvp::OpenedFolder::Kind::File)
      continue;
    const QByteArray native = QFile::encodeName(name);
    const int descriptor =
        ::openat(folder.descriptor(), native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
      // A lock that cannot be tested is taken for a running merge's.
      live.insert(ownerOf(name));
      continue;
    }
    if (lockDescriptor(descriptor, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(folder.descriptor(), native.constData(), 0);
      ++removed;
    } else {
      live.insert(ownerOf(name));
    }
    ::close(descriptor);
  }
  for (const QString& name : names) {
    if (name.endsWith(kLockSuffix) || live.contains(ownerOf(name))) continue;
    // Other leftovers (result containers) carry no lock of their own: only when no merge runs
    // anywhere is none of them in use.
    if (!name.contains(kCopyMarker) && !live.isEmpty()) continue;
    // A link is removed itself, never followed.
    if (folder.removeTree(name))
      ++removed;
    else
      qWarning().noquote() << "Error removing a leftover of a merge:"
                           << QDir(folder.path()).filePath(name);
  }
  return removed;
}

}  // namespace

KvCMergeWorkingCopyLock::KvCMergeWorkingCopyLock(kvp::OpenedFolder folder, QString name,
                                                 int descriptor)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_descriptor(descriptor) {}

KvCMergeWorkingCopyLock::~KvCMergeWorkingCopyLock() {
  // Removed while still held, so nobody finds the file unlocked in between; through the folder
  // held open, never through a link put at the folder's path since.
  m_folder.removeFile(m_name);
  ::close(m_descriptor);
}

QString KvCMergeWorkingCopyLock::lockNameForCopy(const QString& copyName) {
  return ownerOf(copyName) + kLockSuffix;
}

std::unique_ptr<KvCMergeWorkingCopyLock> KvCMergeWorkingCopyLock::lockCopyInFolder(
    const QString& folder, const QString& copyName, QString* error) {
  FolderLock folderLock(folder, true);
  if (!folderLock.isHeld()) {
    if (error) *error = QStringLiteral("The merge folder cannot be locked: %1").arg(systemReason());
    return nullptr;
  }
  removeAbandonedInLockedFolder(folderLock.folder());
  const QString name = lockNameForCopy(copyName);
  const QString path = QDir(folder).filePath(name);
  const QByteArray encoded = QFile::encodeName(name);
  const int descriptor = ::openat(folderLock.folder().descriptor(), encoded.constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    if (error) *error = QStringLiteral("The merge lock cannot be made: %1").arg(systemReason());
    return nullptr;
  }
  if (lockDescriptor(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (error) *error = QStringLiteral("The merge lock cannot be taken: %1").arg(systemReason());
    ::unlinkat(folderLock.folder().descriptor(), encoded.constData(), 0);
    ::close(descriptor);
    return nullptr;
  }
  // For people looking at the folder: which process the copy belongs to.
  const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
  if (::write(descriptor, pid.constData(), size_t(pid.size())) != pid.size())
    qWarning().noquote() << "Error writing the process ID into" << path;
  // The folder opened anew, not a duplicate of the locked descriptor: a duplicate would share
  // the folder's lock and keep it held for as long as the copy's lock lives.
  return std::unique_ptr<KvCMergeWorkingCopyLock>(
      new KvCMergeWorkingCopyLock(kvp::DataFolder::opened(folder), name, descriptor));
}

int KvCMergeWorkingCopyLock::removeAbandonedInFolder(const QString& folder) {
  if (folder.isEmpty()) return 0;
  const FolderLock folderLock(folder, false);
  if (!folderLock.isHeld()) {
    if (errno != ENOENT) qWarning().noquote() << "Error locking the merge folder:" << folder;
    return 0;
  }
  return removeAbandonedInLockedFolder(folderLock.folder());
}
