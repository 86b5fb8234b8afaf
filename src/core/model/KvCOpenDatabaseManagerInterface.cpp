/*
 * Fallbacks for a database without its own handling: errors go to the log, and files are
 * registered one by one for deletion after the save.
 */
#include "KvCOpenDatabaseManagerInterface.h"

#include <QtCore/QDebug>

void KvCOpenDatabaseManagerInterface::presentError(const KvErrorPtr& error) {
  if (error) qWarning().noquote() << error->description();
}

void KvCOpenDatabaseManagerInterface::registerFilesForDeletionOnceFinal(
    const QStringList& filePaths, kvp::UndoManager* /*undoManager*/, const void* /*undoTarget*/) {
  for (const QString& path : filePaths) registerFileForDeletionAfterSave(path);
}
