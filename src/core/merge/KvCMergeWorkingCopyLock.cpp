#include "KvCMergeWorkingCopyLock.h"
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

// The lock on the merge folder itself, held while locks are taken or leftovers removed.
class FolderLock {
 public:
  explicit FolderLock(const QString& folder)
      : m_descriptor(
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_descriptor >= 0 && lockDescriptor(m_descriptor, LOCK_EX) != 0) {
      ::close(m_descriptor);
      m_descriptor = -1;
    }
  }
  ~FolderLock() {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool isHeld() const { return m_descriptor >= 0; }

 private:
  int m_descriptor;
};

// The part of a name before its first dot: the unique text a copy, its journals and its lock
// share.
QString ownerOf(const QString& name) { return name.section(QLatin1Char('.'), 0, 0); }

bool removeEntry(const QFileInfo& entry) {
  // A link is removed itself, never followed.
  if (entry.isDir() && !entry.isSymLink())
    return kvp::OpenedFolder::removeTreeAtPath(entry.absoluteFilePath());
  return QFile::remove(entry.absoluteFilePath());
}

// The folder lock is held by the caller.
int removeAbandonedInLockedFolder(const QString& folder) {
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  QSet<QString> live;
  int removed = 0;
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (!name.endsWith(kLockSuffix) || !entry.isFile() || entry.isSymLink()) continue;
    const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
    const int descriptor = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
      // A lock that cannot be tested is taken for a running merge's.
      live.insert(ownerOf(name));
      continue;
    }
    if (lockDescriptor(descriptor, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.constData());
      ++removed;
    } else {
      live.insert(ownerOf(name));
    }
    ::close(descriptor);
  }
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (name.endsWith(kLockSuffix) || live.contains(ownerOf(name))) continue;
    // Other leftovers (result containers) carry no lock of their own: only when no merge runs
    // anywhere is none of them in use.
    if (!name.contains(kCopyMarker) && !live.isEmpty()) continue;
    if (removeEntry(entry))
      ++removed;
    else
      qWarning().noquote() << "Error removing a leftover of a merge:" << entry.absoluteFilePath();
  }
  return removed;
}

}  // namespace

KvCMergeWorkingCopyLock::KvCMergeWorkingCopyLock(QString path, int descriptor)
    : m_path(std::move(path)), m_descriptor(descriptor) {}

KvCMergeWorkingCopyLock::~KvCMergeWorkingCopyLock() {
  // Removed while still held, so nobody finds the file unlocked in between.
  ::unlink(QFile::encodeName(m_path).constData());
  ::close(m_descriptor);
}

QString KvCMergeWorkingCopyLock::lockNameForCopy(const QString& copyName) {
  return ownerOf(copyName) + kLockSuffix;
}

std::unique_ptr<KvCMergeWorkingCopyLock> KvCMergeWorkingCopyLock::lockCopyInFolder(
    const QString& folder, const QString& copyName, QString* error) {
  const FolderLock folderLock(folder);
  if (!folderLock.isHeld()) {
    if (error) *error = QStringLiteral("The merge folder cannot be locked: %1").arg(systemReason());
    return nullptr;
  }
  removeAbandonedInLockedFolder(folder);
  const QString path = QDir(folder).filePath(lockNameForCopy(copyName));
  const QByteArray encoded = QFile::encodeName(path);
  const int descriptor =
      ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    if (error) *error = QStringLiteral("The merge lock cannot be made: %1").arg(systemReason());
    return nullptr;
  }
  if (lockDescriptor(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (error) *error = QStringLiteral("The merge lock cannot be taken: %1").arg(systemReason());
    ::unlink(encoded.constData());
    ::close(descriptor);
    return nullptr;
  }
  // For people looking at the folder: which process the copy belongs to.
  const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
  if (::write(descriptor, pid.constData(), size_t(pid.size())) != pid.size())
    qWarning().noquote() << "Error writing the process ID into" << path;
  return std::unique_ptr<KvCMergeWorkingCopyLock>(new KvCMergeWorkingCopyLock(path, descriptor));
}

int KvCMergeWorkingCopyLock::removeAbandonedInFolder(const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return 0;
  const FolderLock folderLock(folder);
  if (!folderLock.isHeld()) {
    qWarning().noquote() << "Error locking the merge folder:" << folder;
    return 0;
  }
  return removeAbandonedInLockedFolder(folder);
}
