/*
 * Guards a database package with an exclusive flock on a file inside it. The lock, not the file's
 * presence, decides who holds the package; the text in the file only names the holder for a
 * message. lockPackage opens, locks, checks that the locked file still lies at its path, writes
 * its own lines and returns an object whose destructor removes the file and closes the descriptor.
 * holderOfPackage probes with a shared lock and reads the lines when that is refused.
 */
#include "KvCDatabasePackageLock.h"
#include "DataFolder.h"

#include "Localization.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString KvCDatabasePackageLock::kLockFileName = QStringLiteral(".kvlock");

namespace {

// Repeats a call that a signal interrupted; after any other failure errno is left for the caller
// to read.
int retryOnSignal(const std::function<int()>& call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString lockPath(const QString& packagePath) {
  return QDir(packagePath).filePath(KvCDatabasePackageLock::kLockFileName);
}

// The holder's lines: program, process ID, host.
KvCDatabasePackageLock::Holder holderFromText(const QByteArray& text) {
  // The text may be short or empty: a missing line leaves its field empty, and toLongLong gives 0
  // for a line that is no number.
  const QList<QByteArray> lines = text.split('\n');
  KvCDatabasePackageLock::Holder holder;
  holder.program = lines.size() > 0 ? QString::fromUtf8(lines.at(0)).trimmed() : QString();
  holder.processID = lines.size() > 1 ? lines.at(1).trimmed().toLongLong() : 0;
  holder.host = lines.size() > 2 ? QString::fromUtf8(lines.at(2)).trimmed() : QString();
  return holder;
}

// Reads without a lock, so a holder that has locked but not yet written shows empty fields. The
// read stops at 4096 bytes, however large the file is.
KvCDatabasePackageLock::Holder readHolder(const QString& path) {
  QFile file;
  if (!kvp::openReadOnly(file, path)) return {};
  return holderFromText(file.read(4096));
}

QByteArray ownHolderText() {
  QString program = QCoreApplication::applicationName();
  if (program.isEmpty()) program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  return program.toUtf8() + '\n' + QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
         QSysInfo::machineHostName().toUtf8() + '\n';
}

// Whether `descriptor` is still the file at `path`: a holder that gives its lock back removes
// the file while it holds it, so a lock taken on the removed file is no lock of the package.
bool isFileAtPath(int descriptor, const QByteArray& path) {
  struct stat open {
  }, named{};
  return ::fstat(descriptor, &open) == 0 && ::lstat(path.constData(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

KvCDatabasePackageLock::KvCDatabasePackageLock(QString path, int descriptor)
    : m_path(std::move(path)), m_descriptor(descriptor) {}

KvCDatabasePackageLock::~KvCDatabasePackageLock() {
  // Removed while still held, so nobody finds the file unlocked in between.
  kvp::DataFolder::removeFile(m_path);
  ::close(m_descriptor);
}

std::unique_ptr<KvCDatabasePackageLock> KvCDatabasePackageLock::lockPackage(
    const QString& packagePath, Holder* holder, QString* reason) {
  const QString path = lockPath(packagePath);
  const QByteArray encoded = QFile::encodeName(path);
  // A few rounds at most: each one lost only to a holder that gave the lock back meanwhile.
  for (int round = 0; round < 8; ++round) {
    // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
    // lock beyond this object's life. O_NOFOLLOW makes the open fail on a link in the file's
    // place.
    const int descriptor = retryOnSignal([&] {
      return ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    });
    if (descriptor < 0) {
      if (reason) *reason = QStringLiteral("%1: %2").arg(path, systemReason());
      return nullptr;
    }
    if (retryOnSignal([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) != 0) {
      // Taken before close, which may change errno. EWOULDBLOCK means that another open of the
      // file has the lock, even one in this process.
      const bool held = errno == EWOULDBLOCK;
      if (!held && reason) *reason = QStringLiteral("%1: %2").arg(path, systemReason());
      ::close(descriptor);
      if (held && holder) *holder = readHolder(path);
      return nullptr;
    }
    // Example: B opens the file while A holds it, A removes and closes it, then B's flock succeeds
    // on the removed file. C could now create and lock a new one, so B must start again.
    if (!isFileAtPath(descriptor, encoded)) {
      ::close(descriptor);
      continue;
    }
    const QByteArray text = ownHolderText();
    // Truncated first, so a dead holder's longer text does not trail behind the new lines. A
    // failure costs only the message: the lock is held all the same.
    if (::ftruncate(descriptor, 0) != 0 ||
        ::write(descriptor, text.constData(), size_t(text.size())) != text.size())
      qWarning().noquote() << "Error writing the holder into" << path << systemReason();
    return std::unique_ptr<KvCDatabasePackageLock>(new KvCDatabasePackageLock(path, descriptor));
  }
  if (reason) *reason = QStringLiteral("%1: the lock keeps changing hands").arg(path);
  return nullptr;
}

std::optional<KvCDatabasePackageLock::Holder> KvCDatabasePackageLock::holderOfPackage(
    const QString& packagePath) {
  const QString path = lockPath(packagePath);
  const QByteArray encoded = QFile::encodeName(path);
  const int descriptor =
      retryOnSignal([&] { return ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); });
  if (descriptor < 0) return std::nullopt;
  // A shared lock is refused while a holder has the exclusive one, yet two askers do not refuse
  // each other.
  const bool free = retryOnSignal([&] { return ::flock(descriptor, LOCK_SH | LOCK_NB); }) == 0;
  ::close(descriptor);
  if (free) return std::nullopt;
  return readHolder(path);
}

QString KvCDatabasePackageLock::describeHolder(const Holder& holder) {
  const QString unknown = kvp::tr("_UNKNOWN");
  return kvp::tr("_DB_OPEN_IN_OTHER_PROGRAM_DESC")
      .arg(holder.program.isEmpty() ? unknown : holder.program, QString::number(holder.processID),
           holder.host.isEmpty() ? unknown : holder.host);
}
