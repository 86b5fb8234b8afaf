#pragma once

#include "ManagedObjectContext.h"
#include "NotificationCenter.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

class KvCOpenDatabaseManagerInterface;

// The object context of an open database. Besides being a context it
// - knows the open database it belongs to (`openDatabaseManager`, not owned: the open database
//   owns the context), through which entity objects reach folders, passwords and managers;
// - writes a `KvCDSyncDeleteLog` for each deletion an entity class reports, except while an
//   undo or redo of its undo manager runs (the undo manager's will/did notifications switch
//   the logging off and on);
// - after an undo or redo, sorts the objects the undo manager collected by entity kind and
//   tells the database's entity managers which GUI parts to refresh.
// Contexts of the plain platform class (merge, migration, imports, workers) do none of this.
//
// The entity classes are registered with the class factory when the first such context is made.
// Thread: main thread only.
class KvCManagedObjectContext : public kvp::ManagedObjectContext {
  Q_OBJECT
 public:
  // `openDatabaseManager` may be null (a context without a database: no managers to tell).
  explicit KvCManagedObjectContext(KvCOpenDatabaseManagerInterface* openDatabaseManager,
                                   QObject* parent = nullptr);
  ~KvCManagedObjectContext() override;

  KvCOpenDatabaseManagerInterface* openDatabaseManager() const { return m_openDatabaseManager; }

  // Stops observing the previous undo manager's undo and redo notifications and observes
  // those of the new one (none: nothing observed).
  void setUndoManager(kvp::UndoManager* undoManager) override;

  // Delete logging switch (the notification argument of the undo manager is not needed).
  void disableLogRegistartion();
  void enableLogRegistartion();
  bool isLogRegistrationDisabled() const { return m_disableSyncLogRegistration; }

  // Inserts one SyncDeleteLog for the deleted object's identity and entity name; does nothing
  // while logging is off or when either text is empty.
  void logDeleteOfObjectWithAyncIDOfKind(const QString& syncID, const QString& kind);

  // GUI refresh after an undo or redo (called by the undo manager in this order).
  void informManagersAboutDeletes(const QSet<kvp::ManagedObject*>& objects);
  void informManagersAboutInserts(const QSet<kvp::ManagedObject*>& objects);
  void informManagersAboutUpdates(const QSet<kvp::ManagedObject*>& objects);

 private:
  void stopObservingUndoManager();

  KvCOpenDatabaseManagerInterface* m_openDatabaseManager = nullptr;  // not owned
  bool m_disableSyncLogRegistration = false;
  std::vector<kvp::NotificationCenter::Token> m_undoObservers;
};
