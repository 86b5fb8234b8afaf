#pragma once

#include "KvCImportQueue.h"

#include <QtCore/QPointer>

class KvCAccountsManager;
class KvCImportManagerInterface;
class KvCOpenDatabaseManager;
class KvCTransactionsManager;

// The open database a file importer reports to. The database is a QObject that may close
// before the importer's last step: every look-up then answers null and nothing is told.
class KvCImportDatabaseLink {
 public:
  void set(KvCOpenDatabaseManager* manager);
  KvCOpenDatabaseManager* manager() const;
  // The database's managers the importers write through; null without them.
  KvCAccountsManager* accountsManager() const;
  KvCTransactionsManager* transactionsManager() const;

  // The importer is about to write its rows: the database saves what is committed first and
  // holds its save on its own back until the import's end.
  void startsWriting(KvCImportQueue::Kind kind) const;

  // The database is told from the event loop (it releases the importer when told), and only
  // if the importer is still alive by then.
  void tellCanceledLater(QObject* importer, KvCImportQueue::Kind kind) const;
  void tellEndedLater(QObject* importer, const KvCImportManagerInterface* asImporter,
                      KvCImportQueue::Kind kind) const;

 private:
  QPointer<QObject> object_;
  KvCOpenDatabaseManager* manager_ = nullptr;
};
