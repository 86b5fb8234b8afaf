#pragma once

#include "KvCManagedObjectContext.h"
#include "NotificationCenter.h"
#include "UndoManager.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>

namespace kvp {
class ManagedObject;
struct ObjectsDidChangeInfo;
}  // namespace kvp

// The undo manager of an open database's context. It undoes and redoes like the platform's,
// and around each undo and redo it
// - refuses while an online import runs for any account of the database (the error goes to the
//   database window; nothing is undone and nothing is posted);
// - posts Will…/Did… notifications (sender: this undo manager, no user info) that switch the
//   context's delete logging off for the time of the undo or redo;
// - collects the objects the undo or redo inserted, changed, refreshed and deleted and hands
//   them to the context, which tells the entity managers what to refresh, framed by the
//   Will/DidUpdateGui notifications.
//
// Thread: main thread only.
class KvCMocUndoManager : public kvp::UndoManager {
  Q_OBJECT
 public:
  static const QString WillUndoNotification;       // "KvCMocUndoManagerWillUndoNotification"
  static const QString DidUndoNotification;        // "KvCMocUndoManagerDidUndoNotification"
  static const QString WillRedoNotification;       // "KvCMocUndoManagerWillRedoNotification"
  static const QString DidRedoNotification;        // "KvCMocUndoManagerDidRedoNotification"
  static const QString WillUpdateGuiNotification;  // "KvCMocUndoManagerWillUpdateGui"
  static const QString DidUpdateGuiNotification;   // "KvCMocUndoManagerDidUpdateGui"

  // `context` is not owned (the context keeps its undo manager); it may be null.
  explicit KvCMocUndoManager(KvCManagedObjectContext* context, QObject* parent = nullptr);
  ~KvCMocUndoManager() override;

  KvCManagedObjectContext* managedObjectContext() const { return m_context; }

  void undo() override;
  void redo() override;

  // Adds the objects of one change announcement of the context to the collected sets.
  void objectsChangedForUndoOrRedo(const kvp::ObjectsDidChangeInfo& info);
  // Hands the collected sets to the context (deletes, inserts, updates) and empties them.
  void updateGuisForChanges();

 private:
  void undoOrRedo(bool undoing);

  QPointer<KvCManagedObjectContext> m_context;  // not owned
  std::unique_ptr<QSet<kvp::ManagedObject*>> m_insertedUndoObjects;
  std::unique_ptr<QSet<kvp::ManagedObject*>> m_updatedUndoObjects;
  std::unique_ptr<QSet<kvp::ManagedObject*>> m_deletedUndoObjects;
};
