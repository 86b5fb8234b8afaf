/*
 * Wraps the platform's undo and redo so that the objects they touch are collected and shown
 * afresh. Both directions share one path: it refuses during an import, posts the will
 * notification, listens to the context while the platform does its work, hands the collected sets
 * to the context and posts the did notification. A null set means that nothing of that kind was
 * reported.
 */
#include "KvCMocUndoManager.h"

#include "KvCManagedObjectContext.h"
#include "KvCOpenDatabaseManagerInterface.h"

#include "KvError.h"
#include "Localization.h"
#include "ObjectsDidChangeInfo.h"

const QString KvCMocUndoManager::WillUndoNotification =
    QStringLiteral("KvCMocUndoManagerWillUndoNotification");
const QString KvCMocUndoManager::DidUndoNotification =
    QStringLiteral("KvCMocUndoManagerDidUndoNotification");
const QString KvCMocUndoManager::WillRedoNotification =
    QStringLiteral("KvCMocUndoManagerWillRedoNotification");
const QString KvCMocUndoManager::DidRedoNotification =
    QStringLiteral("KvCMocUndoManagerDidRedoNotification");
const QString KvCMocUndoManager::WillUpdateGuiNotification =
    QStringLiteral("KvCMocUndoManagerWillUpdateGui");
const QString KvCMocUndoManager::DidUpdateGuiNotification =
    QStringLiteral("KvCMocUndoManagerDidUpdateGui");

namespace {

void unite(std::unique_ptr<QSet<kvp::ManagedObject*>>& set,
           const QSet<kvp::ManagedObject*>& objects) {
  // An empty report leaves the set null, so the hand-over skips that kind instead of telling the
  // managers about zero objects.
  if (objects.isEmpty()) return;
  if (!set) set = std::make_unique<QSet<kvp::ManagedObject*>>();
  set->unite(objects);
}

}  // namespace

KvCMocUndoManager::KvCMocUndoManager(KvCManagedObjectContext* context, QObject* parent)
    : kvp::UndoManager(parent), m_context(context) {}

KvCMocUndoManager::~KvCMocUndoManager() = default;

void KvCMocUndoManager::undo() { undoOrRedo(true); }

void KvCMocUndoManager::redo() { undoOrRedo(false); }

void KvCMocUndoManager::undoOrRedo(bool undoing) {
  KvCManagedObjectContext* context = m_context;
  if (!context) return;
  KvCOpenDatabaseManagerInterface* database = context->openDatabaseManager();
  // A context without a database has no import state to ask, so its undo goes ahead.
  if (database && database->isImportingForAnyAccount()) {
    const KvErrorPtr error = KvError::errorWithTitleDescription(
        kvp::tr(undoing ? "_UNDO_NOT_ALLOWED" : "_REDO_NOT_ALLOWED"),
        kvp::tr("_UNDO_OR_REDO_NOT_ALLOWED_WHILE_ONLINE_IMPORT_DESC"));
    database->presentError(error);
    return;
  }
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  center.post(undoing ? WillUndoNotification : WillRedoNotification, this);
  // Only the announcements of this context during the platform's undo are collected.
  const QMetaObject::Connection connection =
      connect(context, &kvp::ManagedObjectContext::objectsDidChange, this,
              [this](const kvp::ObjectsDidChangeInfo& info) { objectsChangedForUndoOrRedo(info); });
  if (undoing)
    kvp::UndoManager::undo();
  else
    kvp::UndoManager::redo();
  // The changes the undo made are announced when the context processes them.
  context->processPendingChanges();
  // Disconnecting any earlier would miss the announcement made by processPendingChanges;
  // disconnecting before the refresh keeps changes the managers make out of the sets.
  disconnect(connection);
  updateGuisForChanges();
  // Posted after the refresh, so delete logging is still off while the managers are being told.
  center.post(undoing ? DidUndoNotification : DidRedoNotification, this);
}

void KvCMocUndoManager::objectsChangedForUndoOrRedo(const kvp::ObjectsDidChangeInfo& info) {
  if (!m_context) return;
  unite(m_insertedUndoObjects, info.inserted);
  unite(m_updatedUndoObjects, info.updated);
  // Refreshed objects join the updated ones, and an object reported as both is held once.
  unite(m_updatedUndoObjects, info.refreshed);
  unite(m_deletedUndoObjects, info.deleted);
}

void KvCMocUndoManager::updateGuisForChanges() {
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  center.post(WillUpdateGuiNotification, this);
  if (m_deletedUndoObjects) {
    // The move leaves the member null before the managers are told, so the next undo starts empty,
    // and the set is freed even when the context is gone.
    const auto objects = std::move(m_deletedUndoObjects);
    if (m_context) m_context->informManagersAboutDeletes(*objects);
  }
  if (m_insertedUndoObjects) {
    const auto objects = std::move(m_insertedUndoObjects);
    if (m_context) m_context->informManagersAboutInserts(*objects);
  }
  if (m_updatedUndoObjects) {
    const auto objects = std::move(m_updatedUndoObjects);
    if (m_context) m_context->informManagersAboutUpdates(*objects);
  }
  center.post(DidUpdateGuiNotification, this);
}
