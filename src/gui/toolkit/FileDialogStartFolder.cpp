/*
 * Tries the candidate folders in turn and returns the first that passes isFolder, with its path
 * cleaned; the home path at the end is returned without that check.
 */
#include "FileDialogStartFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include "UserDefaults.h"

namespace {

// A relative path would be taken against the working folder.
bool isFolder(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.isAbsolute() && info.isDir();
}

}  // namespace

QString kvp::fileDialogStartFolder(const QString& lastFolderKey, const QString& preferred) {
  if (!lastFolderKey.isEmpty()) {
    const QString last = UserDefaults::standardUserDefaults().stringForKey(lastFolderKey);
    // A stored folder that has since been removed fails here, and the search goes on with
    // `preferred`.
    if (isFolder(last)) return QDir::cleanPath(last);
  }
  if (isFolder(preferred)) return QDir::cleanPath(preferred);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (isFolder(documents)) return QDir::cleanPath(documents);
  return QDir::homePath();
}
