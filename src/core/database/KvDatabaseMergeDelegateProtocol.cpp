/*
 * Serves a delegate without resource files: listings get no names, file lookups a null URL, and an
 * offered folder is deleted, so the waiting merge can go on.
 */
#include "KvDatabaseMergeDelegateProtocol.h"

#include "KvCDatabaseMergeEngineInterface.h"
#include "OpenedFolder.h"

#include <QtCore/QDir>

// The least behaviour: no resource files at all. Every question still gets its one answer.

void KvDatabaseMergeDelegateProtocol::contentsOfFolderOfKindForDatabaseURLForMergeManager(
    ResourceKind, const QUrl&, Engine* manager) {
  if (manager) manager->fileNamesArrayForContentsOfFolderAnswer({});
}

void KvDatabaseMergeDelegateProtocol::saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
    ResourceKind, const QUrl& folderURL, const QUrl&, Engine* manager) {
  // Other URLs are left alone, since they have no local path to remove.
  if (manager && folderURL.isLocalFile())
    kvp::OpenedFolder::removeTreeAtPath(folderURL.toLocalFile());
}

void KvDatabaseMergeDelegateProtocol::localFileURLOfKindForImageNameForDatabaseURLForMergeManager(
    ResourceKind, const QString&, const QUrl&, Engine* manager) {
  if (manager) manager->fileURLAnswer(QUrl());
}
