/*
 * Keeps a file importer's way to its open database and passes the importer's reports on. Look-ups
 * go down a chain from database to accounts manager to transactions manager, and a null at one
 * step makes the later ones null. Reports of a cancel or an end are queued to the database's
 * thread, while the start of writing is reported at once.
 */
#include "KvCImportDatabaseLink.h"

#include "KvCAccountsManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"

// Both members must be set together: the QPointer turns null when the database is destroyed, the
// plain pointer does not, so manager() asks the first before it returns the second.
void KvCImportDatabaseLink::set(KvCOpenDatabaseManager* manager) {
  manager_ = manager;
  object_ = manager;
}

KvCOpenDatabaseManager* KvCImportDatabaseLink::manager() const {
  return object_.isNull() ? nullptr : manager_;
}

KvCAccountsManager* KvCImportDatabaseLink::accountsManager() const {
  KvCOpenDatabaseManager* database = manager();
  return database ? dynamic_cast<KvCAccountsManager*>(database->accountsManager()) : nullptr;
}

KvCTransactionsManager* KvCImportDatabaseLink::transactionsManager() const {
  KvCAccountsManager* accounts = accountsManager();
  return accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())
                  : nullptr;
}

void KvCImportDatabaseLink::startsWriting(KvCImportQueue::Kind kind) const {
  if (KvCOpenDatabaseManager* database = manager()) database->importStartsWriting(kind);
}

void KvCImportDatabaseLink::tellCanceledLater(QObject* importer, KvCImportQueue::Kind kind) const {
  KvCOpenDatabaseManager* database = manager();
  if (!database) return;
  // Two lifetimes are covered: Qt drops the queued call if the database is destroyed first, and
  // this pointer stops it if the importer is.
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
        // `asImporter` is a plain pointer, so it must belong to the same object as `importer`,
        // whose life is what is tested here.
        if (alive) database->importEnded(kind, asImporter);
      },
      Qt::QueuedConnection);
}
