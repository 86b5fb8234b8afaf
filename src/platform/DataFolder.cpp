#include "DataFolder.h"

#include "StandardPaths.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>

#include <cerrno>

namespace kvp {

namespace {

// `relative` below `base` ("" for `base` itself); null when `path` is not `base` or below it.
QString below(const QString& path, const QString& base) {
  if (path == base) return QStringLiteral("");
  if (base.isEmpty() || !path.startsWith(base + QLatin1Char('/'))) return QString();
  return path.mid(base.size() + 1);
}

// The folder `name` in `at`, never through a link; with `create` a link there is replaced by a
// folder. `path` names the place in the log.
OpenedFolder step(const OpenedFolder& at, const QString& name, bool create, const QString& path) {
  OpenedFolder next = at.folder(name, create);
  if (next.isValid()) return next;
  const int reason = errno;
  if (at.kindOf(name) == OpenedFolder::Kind::Link) {
    if (create && at.removeFile(name)) {
      qWarning().noquote() << "A link stood where one of the program's folders belongs; it was "
                              "replaced by a folder:"
                           << path;
      return at.folder(name, true);
    }
    qWarning().noquote()
        << "A link stands where one of the program's folders belongs; it is not followed:" << path;
  }
  errno = reason;
  return {};
}

// The trusted folder at `path`, made as mkpath makes it when `create`.
OpenedFolder trusted(const QString& path, bool create) {
  if (create) QDir().mkpath(path);
  return OpenedFolder::atPath(path);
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
  OpenedFolder current = trusted(base, create);
  QString reached = base;
  for (const QString& component : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (!current.isValid()) break;
    reached += QLatin1Char('/') + component;
    current = step(current, component, create, reached);
  }
  return current;
}

bool DataFolder::made(const QString& path) { return opened(path, true).isValid(); }

bool DataFolder::removeTree(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
  if (slash < 0 || slash == clean.size() - 1) {
    errno = EINVAL;
    return false;
  }
  const OpenedFolder holder = opened(slash == 0 ? QStringLiteral("/") : clean.left(slash));
  if (!holder.isValid()) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
  return holder.removeTree(clean.mid(slash + 1));
}

}  // namespace kvp
