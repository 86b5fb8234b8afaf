#include "KvCImportDatabaseLink.h"

#include "KvCOpenDatabaseManager.h"

void KvCImportDatabaseLink::set(KvCOpenDatabaseManager* manager) {
  manager_ = manager;
  object_ = manager;
}

KvCOpenDatabaseManager* KvCImportDatabaseLink::manager() const {
  return object_.isNull() ? nullptr : manager_;
}

void KvCImportDatabaseLink::tellCanceledLater(QObject* importer, KvCImportQueue::Kind kind) const {
  KvCOpenDatabaseManager* database = manager();
  if (!database) return;
  const QPointer<QObject> alive(importer);
  QMetaObject::invokeMethod(
      database,
      [alive, database, kind] {
        if (alive) database->importCanceled(kind);
      },
      Qt::QueuedConnection);
}

void KvCImportDatabaseLink::tellEndedLater(QObject* importer,
                                           const KvCImportManagerInterface* asImporter,
                                           KvCImportQueue::Kind kind) const {
  KvCOpenDatabaseManager* database = manager();
  if (!database) return;
  const QPointer<QObject> alive(importer);
  QMetaObject::invokeMethod(
      database,
      [alive, asImporter, database, kind] {
        if (alive) database->importEnded(kind, asImporter);
      },
      Qt::QueuedConnection);
}
