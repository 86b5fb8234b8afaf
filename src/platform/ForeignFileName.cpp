/*
 * Checks outside names in two stages, first by their text and then by where links on the disk
 * lead. joinedPath passes each component through joined, which refuses what isAcceptable refuses,
 * and joinedPathInside resolves the joined result and the folder to compare them. Both the joining
 * methods and resolvedPath answer a refusal with an empty string, so a caller must test for that
 * before using a path. mapped rewrites a name instead of refusing it.
 */
#include "ForeignFileName.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace kvp {
namespace {

bool isUnwantedCharacter(QChar c) {
  return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
}

// `path` with every link resolved; a part that does not exist yet is taken as it is written
// (nothing can lead elsewhere from there). Empty when a link leads nowhere.
QString resolvedPath(const QString& path) {
  QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList missing;
  // Climbs to the nearest ancestor that exists and keeps the names passed: with only /a present,
  // /a/b/c ends with existing at /a and missing as b, c.
  while (!QFileInfo::exists(existing)) {
    const QFileInfo info(existing);
    // exists() follows links, so a link to nowhere counts as not existing and would otherwise pass
    // for a plain missing name.
    if (info.isSymLink()) return QString();
    const QString parent = info.path();
    // A root is its own parent; without this stop the loop would never end when even the root is
    // absent.
    if (parent == existing) return QString();
    missing.prepend(info.fileName());
    existing = parent;
  }
  QString resolved = QFileInfo(existing).canonicalFilePath();
  if (resolved.isEmpty()) return QString();
  for (const QString& name : missing)
    resolved =
        resolved.endsWith(QLatin1Char('/')) ? resolved + name : resolved + QLatin1Char('/') + name;
  return resolved;
}

}  // namespace

bool ForeignFileName::isAcceptable(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.startsWith(QLatin1Char(':')))
    return false;
  for (const QChar c : name)
    if (isUnwantedCharacter(c)) return false;
  return true;
}

QString ForeignFileName::joined(const QString& folder, const QString& name) {
  if (folder.isEmpty() || !isAcceptable(name)) return QString();
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString ForeignFileName::joinedPath(const QString& folder, const QString& relativePath) {
  const QStringList components = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (folder.isEmpty() || components.isEmpty()) return QString();
  QString path = folder;
  for (const QString& component : components) {
    path = joined(path, component);
    if (path.isEmpty()) return QString();
  }
  return path;
}

QString ForeignFileName::joinedPathInside(const QString& folder, const QString& relativePath) {
  const QString path = joinedPath(folder, relativePath);
  if (path.isEmpty()) return QString();
  const QString root = resolvedPath(folder);
  const QString holder = resolvedPath(QFileInfo(path).path());
  if (root.isEmpty() || holder.isEmpty()) return QString();
  // The closing '/' keeps siblings out: with root /data/in, the holder /data/inbox does not start
  // with /data/in/.
  const QString rootPrefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  if (holder != root && !holder.startsWith(rootPrefix)) return QString();
  return path;
}

QString ForeignFileName::mapped(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return QStringLiteral("_");
  QString result = name;
  // Characters are replaced one for one, so different names can meet: "a/b" and "a:b/c" keep their
  // lengths, but "a/b" and "a\b" both become "a_b".
  for (QChar& c : result)
    if (isUnwantedCharacter(c)) c = QLatin1Char('_');
  if (result.startsWith(QLatin1Char(':'))) result[0] = QLatin1Char('_');
  return result;
}

}  // namespace kvp
