#include "ForeignFileName.h"

#include <QtCore/QStringList>

namespace kvp {
namespace {

bool isUnwantedCharacter(QChar c) {
  return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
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

QString ForeignFileName::mapped(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return QStringLiteral("_");
  QString result = name;
  for (QChar& c : result)
    if (isUnwantedCharacter(c)) c = QLatin1Char('_');
  if (result.startsWith(QLatin1Char(':'))) result[0] = QLatin1Char('_');
  return result;
}

}  // namespace kvp
