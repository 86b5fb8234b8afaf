#include "DataFolder.h"

#include "StandardPaths.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvp {

namespace {

// `relative` below `base` ("" for `base` itself); null when `path` is not `base` or below it.
QString below(const QString& path, const QString& base) {
  if (path == base) return QStringLiteral("");
  if (base.isEmpty() || !path.startsWith(base + QLatin1Char('/'))) return QString();
  return path.mid(base.size() + 1);
}

QMutex& reporterLock() {
  static QMutex lock;
  return lock;
}

DataFolder::LinkReporter& reporter() {
  static DataFolder::LinkReporter held;
  return held;
}

void reportLink(const QString& path, const QString& target, bool replaced) {
  DataFolder::LinkReporter call;
  {
    const QMutexLocker locker(&reporterLock());
    call = reporter();
  }
  if (call) call(path, target, replaced);
}

// A link at `path` (one of the program's folders or files) that is about to go as the link it is.
void reportRemovedLink(const QString& path) {
  qWarning().noquote() << "A link stood where one of the program's folders or files belongs; "
                          "the link is removed, what it points to stays:"
                       << path;
  reportLink(path, QFileInfo(path).symLinkTarget(), true);
}

// A link at `path` (one of the program's files) that is left as it is and not followed.
void reportRefusedLink(const QString& path) {
  qWarning().noquote()
      << "A link stands where one of the program's folders or files belongs; it is not "
         "followed:"
      << path;
  reportLink(QDir::cleanPath(path), QFileInfo(path).symLinkTarget(), false);
}

// The folder `name` in `at`, never through a link; with `create` a link there is replaced by a
// folder. `path` names the place in the log.
OpenedFolder step(const OpenedFolder& at, const QString& name, bool create, const QString& path) {
  OpenedFolder next = at.folder(name, create);
  if (next.isValid()) return next;
  const int reason = errno;
  if (at.kindOf(name) == OpenedFolder::Kind::Link) {
    // Where it points, for the user: what stood there (a moved folder of databases) is there.
    const QString target = QFileInfo(path).symLinkTarget();
    if (create && at.removeFile(name)) {
      qWarning().noquote() << "A link stood where one of the program's folders belongs; it was "
                              "replaced by a folder:"
                           << path;
      reportLink(path, target, true);
      return at.folder(name, true);
    }
    qWarning().noquote()
        << "A link stands where one of the program's folders belongs; it is not followed:" << path;
    reportLink(path, target, false);
  }
  errno = reason;
  return {};
}

// The trusted folder at `path`, made as mkpath makes it when `create`.
OpenedFolder trusted(const QString& path, bool create) {
  if (create) QDir().mkpath(path);
  return OpenedFolder::atPath(path);
}

// `relative` below the trusted folder `base`, each component reached as `step` reaches it.
OpenedFolder walk(const QString& base, const QString& relative, bool create) {
  OpenedFolder current = trusted(base, create);
  QString reached = base;
  for (const QString& component : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (!current.isValid()) break;
    reached += QLatin1Char('/') + component;
    current = step(current, component, create, reached);
  }
  return current;
}

}  // namespace

QString DataFolder::root() {
  return QDir::cleanPath(QDir(StandardPaths::applicationSupportFolder()).filePath("Kavaro"));
}

OpenedFolder DataFolder::opened(const QString& path, bool create) {
  const QString clean = QDir::cleanPath(path);
  if (clean.isEmpty() || !QDir::isAbsolutePath(clean)) {
    errno = EINVAL;
    return {};
  }
  const QString dataRoot = root();
  const QString support = QDir::cleanPath(StandardPaths::applicationSupportFolder());
  QString base = dataRoot;
  QString relative = below(clean, dataRoot);
  if (relative.isNull() && !below(clean, support).isEmpty() && !below(dataRoot, support).isNull()) {
    base = support;
    relative = below(clean, support);
  }
  if (relative.isNull()) {
    // Outside the data: the holder as it stands, its last component never followed.
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return trusted(clean, create);
    const OpenedFolder holder = trusted(clean.left(slash), create);
    if (!holder.isValid()) return {};
    return step(holder, clean.mid(slash + 1), create, clean);
  }
  return walk(base, relative, create);
}

OpenedFolder DataFolder::openedBelow(const QString& root, const QString& path, bool create) {
  const QString cleanRoot = QDir::cleanPath(root);
  const QString clean = QDir::cleanPath(path);
  const QString relative = below(clean, cleanRoot);
  if (cleanRoot.isEmpty() || !QDir::isAbsolutePath(cleanRoot) || relative.isNull()) {
    errno = EXDEV;
    return {};
  }
  return walk(cleanRoot, relative, create);
}

bool DataFolder::removeFileBelow(const QString& root, const QString& path) {
  const QFileInfo info(QDir::cleanPath(path));
  const OpenedFolder holder = openedBelow(root, info.path());
  if (!holder.isValid()) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
  return holder.removeFile(info.fileName());
}

void DataFolder::setLinkReporter(LinkReporter reporterToUse) {
  const QMutexLocker locker(&reporterLock());
  reporter() = std::move(reporterToUse);
}

bool DataFolder::made(const QString& path) { return opened(path, true).isValid(); }

namespace {

// The folder holding the last component of `path`, reached as `opened` reaches it, and that
// component; invalid (errno EINVAL) for a path without one.
std::pair<OpenedFolder, QString> holderOf(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
  if (slash < 0 || slash == clean.size() - 1) {
    errno = EINVAL;
    return {};
  }
  return {DataFolder::opened(slash == 0 ? QStringLiteral("/") : clean.left(slash)),
          clean.mid(slash + 1)};
}

// Removes the file or link `name` in `holder` (never a folder: EISDIR), naming a link; `path` is
// where it stands, for the report.
bool removeIn(const OpenedFolder& holder, const QString& name, const QString& path) {
  const OpenedFolder::Kind kind = holder.kindOf(name);
  if (kind == OpenedFolder::Kind::Folder) {
    errno = EISDIR;
    return false;
  }
  if (kind == OpenedFolder::Kind::Link) reportRemovedLink(path);
  return holder.removeFile(name);
}

// After an open of `name` in `holder` failed: a link there (ELOOP) is named; errno is kept.
void nameRefusedLink(const OpenedFolder& holder, const QString& name, const QString& path) {
  const int reason = errno;
  if (reason == ELOOP && holder.kindOf(name) == OpenedFolder::Kind::Link) reportRefusedLink(path);
  errno = reason;
}

// A name SQLite hands over, absolute (it always passes absolute ones).
QString absoluteName(const char* path) {
  const QString name = QString::fromUtf8(path);
  return QDir::isAbsolutePath(name) ? name : QDir(QDir::currentPath()).absoluteFilePath(name);
}

}  // namespace

int DataFolder::openByName(const char* path, int flags, int mode) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  if (std::strncmp(path, "/proc/self/fd/", 14) == 0) return ::open(path, flags, mode);
  const QString name = absoluteName(path);
  // What is only read outside the application-support folder (the installation's bank data, a
  // file the user chose) is the user's, opened as it stands, links included.
  const bool changes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  if (!changes &&
      below(QDir::cleanPath(name), QDir::cleanPath(StandardPaths::applicationSupportFolder()))
          .isNull())
    return ::open(path, flags, mode);
  const auto [holder, last] = holderOf(name);
  if (last.isEmpty() || !holder.isValid()) return -1;
  const int fd = ::openat(holder.descriptor(), QFile::encodeName(last).constData(),
                          flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) nameRefusedLink(holder, last, name);
  return fd;
}

int DataFolder::unlinkByName(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  const QString name = absoluteName(path);
  const auto [holder, last] = holderOf(name);
  if (last.isEmpty() || !holder.isValid()) return -1;
  if (holder.kindOf(last) == OpenedFolder::Kind::Missing) {
    errno = ENOENT;
    return -1;
  }
  return removeIn(holder, last, name) ? 0 : -1;
}

bool DataFolder::removeFile(const QString& path) {
  const auto [holder, name] = holderOf(path);
  if (name.isEmpty()) return false;
  if (!holder.isValid()) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
  return removeIn(holder, name, path);
}

bool DataFolder::rename(const QString& from, const QString& to) {
  const auto [source, fromName] = holderOf(from);
  if (fromName.isEmpty() || !source.isValid()) return false;
  const auto [target, toName] = holderOf(to);
  if (toName.isEmpty() || !target.isValid()) return false;
  return OpenedFolder::rename(source, fromName, target, toName);
}

bool DataFolder::makeFolder(const QString& path) {
  const auto [holder, name] = holderOf(path);
  if (name.isEmpty() || !holder.isValid()) return false;
  return ::mkdirat(holder.descriptor(), QFile::encodeName(name).constData(), S_IRWXU) == 0;
}

int DataFolder::createFile(const QString& path) {
  const auto [holder, name] = holderOf(path);
  if (name.isEmpty() || !holder.isValid()) return -1;
  const QByteArray native = QFile::encodeName(name);
  int fd;
  do {
    fd = ::openat(holder.descriptor(), native.constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool DataFolder::restrictToOwner(const QString& path) {
  const auto [holder, name] = holderOf(path);
  if (name.isEmpty() || !holder.isValid()) return false;
  // Opened as the entry itself: a link there fails (ELOOP) and what it points to keeps its mode;
  // a pipe does not wait for a writer.
  const int fd = ::openat(holder.descriptor(), QFile::encodeName(name).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool done =
      ::fstat(fd, &st) == 0 && ::fchmod(fd, S_ISDIR(st.st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return done;
}

bool DataFolder::copyFile(const QString& from, const QString& to) {
  const auto [source, fromName] = holderOf(from);
  if (fromName.isEmpty() || !source.isValid()) return false;
  const auto [target, toName] = holderOf(to);
  if (toName.isEmpty() || !target.isValid()) return false;
  return OpenedFolder::copyFile(source, fromName, target, toName, true);
}

bool DataFolder::removeTree(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
  if (slash < 0 || slash == clean.size() - 1) {
    errno = EINVAL;
    return false;
  }
  const OpenedFolder holder = opened(slash == 0 ? QStringLiteral("/") : clean.left(slash));
  if (!holder.isValid()) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
  if (holder.kindOf(clean.mid(slash + 1)) == OpenedFolder::Kind::Link) reportRemovedLink(clean);
  return holder.removeTree(clean.mid(slash + 1));
}

bool DataFolder::readFile(const QString& path, QByteArray* data, qint64 maxBytes) {
  const auto [holder, name] = holderOf(path);
  if (name.isEmpty() || !holder.isValid()) return false;
  if (holder.readFile(name, data, maxBytes)) return true;
  nameRefusedLink(holder, name, path);
  return false;
}

namespace {

// Writes the file at `path` with `write`, in the folder `opened` reaches; a link there is
// replaced and named.
template <typename Write>
bool writeAt(const QString& path, Write write) {
  const auto [holder, name] = holderOf(path);
  if (name.isEmpty() || !holder.isValid()) return false;
  const bool link = holder.kindOf(name) == OpenedFolder::Kind::Link;
  const QString target = link ? QFileInfo(path).symLinkTarget() : QString();
  if (!write(holder, name)) return false;
  if (link) {
    qWarning().noquote() << "A link stood where one of the program's files belongs; the file "
                            "replaced it, what it pointed to stays:"
                         << path;
    reportLink(QDir::cleanPath(path), target, true);
  }
  return true;
}

}  // namespace

bool DataFolder::writeFile(const QString& path, const QByteArray& data) {
  return writeAt(path, [&data](const OpenedFolder& holder, const QString& name) {
    return holder.writeFile(name, data);
  });
}

bool DataFolder::writeFileFrom(const QString& path, int source) {
  return writeAt(path, [source](const OpenedFolder& holder, const QString& name) {
    return holder.writeFileFrom(name, source);
  });
}

OpenedFolder::Kind DataFolder::kindOf(const QString& path) {
  const auto [holder, name] = holderOf(path);
  if (name.isEmpty() || !holder.isValid()) return OpenedFolder::Kind::Missing;
  return holder.kindOf(name);
}

namespace {

void nameLinksIn(const OpenedFolder& folder, const QString& path, int depth) {
  // Deeper than any package goes: nothing more is looked at.
  if (depth > 32) return;
  for (const QString& name : folder.entryNames()) {
    const QString below = path + QLatin1Char('/') + name;
    const OpenedFolder::Kind kind = folder.kindOf(name);
    if (kind == OpenedFolder::Kind::Link)
      reportRefusedLink(below);
    else if (kind == OpenedFolder::Kind::Folder)
      nameLinksIn(folder.folder(name), below, depth + 1);
  }
}

}  // namespace

void DataFolder::nameLinksBelow(const QString& root) {
  const QString clean = QDir::cleanPath(root);
  const OpenedFolder top = opened(clean);
  if (top.isValid()) nameLinksIn(top, clean, 0);
}

bool DataFolder::refusesLinkAmong(const QString& folder, const QStringList& names) {
  const OpenedFolder holder = opened(folder);
  if (!holder.isValid()) return false;
  bool refused = false;
  for (const QString& name : names)
    if (holder.kindOf(name) == OpenedFolder::Kind::Link) {
      reportRefusedLink(QDir(folder).filePath(name));
      refused = true;
    }
  return refused;
}

bool DataFolder::refusesLink(const QString& path) {
  if (kindOf(path) != OpenedFolder::Kind::Link) return false;
  reportRefusedLink(path);
  return true;
}

}  // namespace kvp
