#include "OpenedFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace kvp {

namespace {

// The name in the file system's encoding, or empty (errno EINVAL) when it is not one component.
QByteArray componentName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
    errno = EINVAL;
    return {};
  }
  return QFile::encodeName(name);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

OpenedFolder::~OpenedFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

OpenedFolder::OpenedFolder(OpenedFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

OpenedFolder& OpenedFolder::operator=(OpenedFolder&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

OpenedFolder OpenedFolder::atPath(const QString& path) {
  if (path.isEmpty()) {
    errno = ENOENT;
    return {};
  }
  return OpenedFolder(
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

QString OpenedFolder::path() const {
  if (m_fd < 0) return {};
  return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(m_fd)).symLinkTarget();
}

OpenedFolder OpenedFolder::folder(const QString& name, bool create) const {
  if (m_fd < 0) {
    errno = EBADF;
    return {};
  }
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return {};
  if (create && ::mkdirat(m_fd, native.constData(), 0700) != 0 && errno != EEXIST) return {};
  return OpenedFolder(::openat(m_fd, native.constData(), kFolderFlags));
}

OpenedFolder OpenedFolder::folderAtPath(const QString& relativePath, bool create) const {
  if (m_fd < 0) {
    errno = EBADF;
    return {};
  }
  OpenedFolder current(::fcntl(m_fd, F_DUPFD_CLOEXEC, 0));
  for (const QString& component : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (!current.isValid()) break;
    current = current.folder(component, create);
  }
  return current;
}

bool OpenedFolder::statOf(const QString& name, struct stat* st) const {
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return false;
  return ::fstatat(m_fd, native.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

OpenedFolder::Kind OpenedFolder::kindOf(const QString& name) const {
  struct stat st {};
  if (!statOf(name, &st)) return Kind::Missing;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (S_ISREG(st.st_mode)) return Kind::File;
  return Kind::Other;
}

bool OpenedFolder::removeFile(const QString& name) const {
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return false;
  return ::unlinkat(m_fd, native.constData(), 0) == 0 || errno == ENOENT;
}

namespace {

bool removeContentsOf(int fd);

// `name` in the folder `fd`, whatever it is; names stay in their bytes, which need not be text.
bool removeTreeAt(int fd, const char* name) {
  // Opened without following a link: whatever stands there now is what goes, also when a
  // folder was swapped for a link a moment ago.
  const int below = ::openat(fd, name, kFolderFlags);
  if (below < 0) {
    if (errno == ENOENT) return true;
    return ::unlinkat(fd, name, 0) == 0 || errno == ENOENT;
  }
  removeContentsOf(below);
  ::close(below);
  return ::unlinkat(fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The names in the folder `fd` as the file system spells them (no "." or ".."), in the order it
// lists them; none when it cannot be read.
std::optional<QList<QByteArray>> namesIn(int fd) {
  const int listing = ::openat(fd, ".", kFolderFlags);
  if (listing < 0) return std::nullopt;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return std::nullopt;
  }
  QList<QByteArray> names;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    names << QByteArray(name);
  }
  ::closedir(dir);
  return names;
}

bool removeContentsOf(int fd) {
  const std::optional<QList<QByteArray>> names = namesIn(fd);
  if (!names) return false;
  bool ok = true;
  for (const QByteArray& name : *names) ok = removeTreeAt(fd, name.constData()) && ok;
  return ok;
}

}  // namespace

bool OpenedFolder::removeTree(const QString& name) const {
  const QByteArray native = componentName(name);
  if (native.isEmpty()) return false;
  return removeTreeAt(m_fd, native.constData());
}

QStringList OpenedFolder::entryNames() const {
  QStringList names;
  if (m_fd < 0) return names;
  for (const QByteArray& name : namesIn(m_fd).value_or(QList<QByteArray>()))
    names << QFile::decodeName(name);
  return names;
}

bool OpenedFolder::removeContents() const {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  return removeContentsOf(m_fd);
}

bool OpenedFolder::removeTreeAtPath(const QString& path) {
  if (path.isEmpty()) return true;
  const QFileInfo info(QDir::cleanPath(path));
  if (info.fileName().isEmpty()) {
    errno = EINVAL;
    return false;
  }
  const OpenedFolder holder = atPath(info.path());
  if (!holder.isValid()) return errno == ENOENT || errno == ENOTDIR;
  return holder.removeTree(info.fileName());
}

bool OpenedFolder::rename(const OpenedFolder& from, const QString& fromName, const OpenedFolder& to,
                          const QString& toName) {
  const QByteArray source = componentName(fromName);
  const QByteArray target = componentName(toName);
  if (source.isEmpty() || target.isEmpty()) return false;
  return ::renameat(from.m_fd, source.constData(), to.m_fd, target.constData()) == 0;
}

namespace {

// Writes a new file in the folder `folderFd` under a name of our own, fills it with `fill` (which
// writes to the descriptor it gets, false with errno set on failure), syncs it and moves it over
// `target` (a file or link there is replaced, never written through), then syncs the folder.
template <typename Fill>
bool writeInPlace(int folderFd, const QByteArray& target, Fill fill) {
  // A name of our own beside the target; the target's own name may already use all 255 bytes.
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = QByteArrayLiteral(".kv-write-") + QByteArray::number(::getpid()) + '-' +
                QByteArray::number(attempt);
    fd = ::openat(folderFd, temporary.constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = fill(fd) && ::fsync(fd) == 0;
  int reason = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (ok && ::renameat(folderFd, temporary.constData(), folderFd, target.constData()) == 0) {
    ::fsync(folderFd);
    return true;
  }
  if (ok) reason = errno;
  ::unlinkat(folderFd, temporary.constData(), 0);
  errno = reason;
  return false;
}

bool writeAll(int fd, const char* data, qsizetype size) {
  qsizetype written = 0;
  while (written < size) {
    const ssize_t step = ::write(fd, data + written, size_t(size - written));
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return false;
    written += step;
  }
  return true;
}

}  // namespace

bool OpenedFolder::writeFile(const QString& name, const QByteArray& data) const {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  const QByteArray target = componentName(name);
  if (target.isEmpty()) return false;
  return writeInPlace(m_fd, target,
                      [&data](int fd) { return writeAll(fd, data.constData(), data.size()); });
}

bool OpenedFolder::copyFile(const OpenedFolder& from, const QString& fromName,
                            const OpenedFolder& to, const QString& toName) {
  if (from.m_fd < 0 || to.m_fd < 0) {
    errno = EBADF;
    return false;
  }
  const QByteArray source = componentName(fromName);
  const QByteArray target = componentName(toName);
  if (source.isEmpty() || target.isEmpty()) return false;
  const int in = ::openat(from.m_fd, source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int reason = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(in);
    errno = reason;
    return false;
  }
  const bool ok = writeInPlace(to.m_fd, target, [in](int fd) {
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
      const ssize_t read = ::read(in, buffer.data(), size_t(buffer.size()));
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) return false;
      if (read == 0) return true;
      if (!writeAll(fd, buffer.constData(), read)) return false;
    }
  });
  const int reason = errno;
  ::close(in);
  errno = reason;
  return ok;
}

bool OpenedFolder::sync() const { return m_fd >= 0 && ::fsync(m_fd) == 0; }

}  // namespace kvp
