/*
 * Asks Qt for the generic data and configuration folders, not the per-application ones, and falls
 * back to the temporary folder when Qt names none, so a joined path never starts from an empty
 * base; no folder is created here.
 */
#include "StandardPaths.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace kvp {

QString StandardPaths::applicationSupportFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return folder.isEmpty() ? temporaryFolder() : folder;
}

QString StandardPaths::appGroupContainer(const QString& groupIdentifier) {
  QDir base(applicationSupportFolder());
  return base.filePath(QStringLiteral("Group Containers/") + groupIdentifier);
}

QString StandardPaths::configurationFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return folder.isEmpty() ? temporaryFolder() : folder;
}

QString StandardPaths::temporaryFolder() { return QDir::tempPath(); }

}  // namespace kvp
