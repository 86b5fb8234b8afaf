#include "KvDatabaseMergeDelegateProtocol.h"

#include "KvCDatabaseMergeEngineInterface.h"

#include <QtCore/QDir>

// The least behaviour: no resource files at all. Every question still gets its one answer.

void KvDatabaseMergeDelegateProtocol::contentsOfFolderOfKindForDatabaseURLForMergeManager(
    ResourceKind, const QUrl&, Engine* manager) {
  if (manager) manager->fileNamesArrayForContentsOfFolderAnswer({});
}

void KvDatabaseMergeDelegateProtocol::saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
    ResourceKind, const QUrl& folderURL, const QUrl&, Engine* manager) {
  if (manager && folderURL.isLocalFile()) QDir(folderURL.toLocalFile()).removeRecursively();
}

void KvDatabaseMergeDelegateProtocol::localFileURLOfKindForImageNameForDatabaseURLForMergeManager(
    ResourceKind, const QString&, const QUrl&, Engine* manager) {
  if (manager) manager->fileURLAnswer(QUrl());
}
