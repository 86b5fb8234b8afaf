/*
 * Passes merge calls between a merge engine and the window that shows the merge, which may be on
 * different devices. Each call first works out this device's column from the sync manager's type,
 * role and merge-server flag. As Relay, engine calls become requests to the peer, and answers or a
 * cancel go back into the stored engine. As Window, the local merge window is driven with this
 * object as its manager, and the user's answer travels to the peer as a message. Initial drives
 * the local window without questions, and None ignores the call.
 */
#include "KvCWLANMergeBridgeObject.h"

#include "KvCMergeConflictQuest.h"
#include "KvCWLANMessageObject.h"
#include "KvCWiFiSyncManager.h"

#include <QtCore/QDateTime>

using Message = KvCWLANMessageObject;

// Computed afresh on each call, so it follows the sync manager's current state. Combinations that
// match no test give None: a merge where the initiating device is itself the merge server, for
// example, passes all three tests and is ignored here.
KvCWLANMergeBridgeObject::Column KvCWLANMergeBridgeObject::column() const {
  const auto manager = m_syncManager.lock();
  if (!manager) return Column::None;
  const bool merge = manager->syncType() == KvCWiFiSyncManager::kSyncMerge;
  const unsigned role = manager->syncRole();
  if (merge && role == KvCWiFiSyncManager::kRoleResponding && manager->isMergeServer())
    return Column::Relay;
  if (merge && role == KvCWiFiSyncManager::kRoleInitiating && !manager->isMergeServer())
    return Column::Window;
  if (!merge && role == KvCWiFiSyncManager::kRoleInitiating) return Column::Initial;
  return Column::None;
}

void KvCWLANMergeBridgeObject::showMergeGuiWithMergeManager(
    KvCDatabaseMergeEngineInterface* manager) {
  // Stored before the column is looked at, because Relay later needs it to hand over answers and
  // cancels.
  m_mergeManager = manager;
  // Locked before column() is asked: a column other than None then guarantees that `sync` is set,
  // and this reference keeps the manager alive through the call. The branches below therefore use
  // it without a null check.
  const auto sync = m_syncManager.lock();
  switch (column()) {
    case Column::Relay:
      sync->sendMessageToRemote(Message(Message::kTypeRequest, Message::kShowMergeGUI));
      return;
    case Column::Window:
      if (const auto window = sync->databaseMergeGui()) window->showMergeGuiWithMergeManager(this);
      return;
    case Column::Initial:
      if (const auto window = sync->databaseMergeGui()) {
        // Set before the window is shown, so that it already knows the mode when it appears.
        window->setShowsInitialSync(QVariant(true));
        window->showMergeGuiWithMergeManager(this);
      }
      return;
    case Column::None:
      return;
  }
}

void KvCWLANMergeBridgeObject::closeMergeGuiAndFinish() {
  const auto sync = m_syncManager.lock();
  switch (column()) {
    case Column::Relay:
      sync->sendMessageToRemote(Message(Message::kTypeRequest, Message::kCloseMergeGUIAndFinish));
      return;
    case Column::Window:
      if (const auto window = sync->existingDatabaseMergeGui()) window->closeMergeGuiAndFinish();
      // Runs even when there was no window to close; Initial has no such step.
      sync->scheduleDidCloseMergeGui();
      return;
    case Column::Initial:
      if (const auto window = sync->existingDatabaseMergeGui()) window->closeMergeGuiAndFinish();
      return;
    case Column::None:
      return;
  }
}

void KvCWLANMergeBridgeObject::updateProgress(float progress) {
  const auto sync = m_syncManager.lock();
  switch (column()) {
    case Column::Relay: {
      Message message(Message::kTypeRequest, Message::kUpdateProgress);
      message.setProgress(progress);
      sync->sendMessageToRemote(message);
      return;
    }
    case Column::Window:
    case Column::Initial:
      if (const auto window = sync->databaseMergeGui()) window->updateProgress(progress);
      return;
    case Column::None:
      return;
  }
}

void KvCWLANMergeBridgeObject::updateProgressInfo(const QString& text) {
  const auto sync = m_syncManager.lock();
  switch (column()) {
    case Column::Relay: {
      Message message(Message::kTypeRequest, Message::kUpdateProgressInfo);
      message.setProgressInfo(text);
      sync->sendMessageToRemote(message);
      return;
    }
    case Column::Window:
    case Column::Initial:
      if (const auto window = sync->databaseMergeGui()) window->updateProgressInfo(text);
      return;
    case Column::None:
      return;
  }
}

void KvCWLANMergeBridgeObject::showQuestionToUser(
    const std::shared_ptr<const KvCMergeConflictQuest>& question) {
  const auto sync = m_syncManager.lock();
  switch (column()) {
    case Column::Relay: {
      // A null question is dropped here, while Window passes it on as it is.
      if (!question) return;
      Message message(Message::kTypeRequest, Message::kQuestion);
      // The message takes a non-const pointer; the cast shares the same question object rather
      // than copying it.
      message.setQuestion(std::const_pointer_cast<KvCMergeConflictQuest>(question));
      sync->sendMessageToRemote(message);
      return;
    }
    case Column::Window:
      if (const auto window = sync->databaseMergeGui()) window->showQuestionToUser(question);
      return;
    // The question is dropped without an answer being produced.
    case Column::Initial:
    case Column::None:
      return;
  }
}

// A is the sync manager's temporary package and B its local one; both are empty URLs once the
// manager is gone.
QUrl KvCWLANMergeBridgeObject::databaseAURL() const {
  const auto sync = m_syncManager.lock();
  return sync ? sync->tempDatabaseURL() : QUrl();
}

QUrl KvCWLANMergeBridgeObject::databaseBURL() const {
  const auto sync = m_syncManager.lock();
  return sync ? sync->localDatabaseURL() : QUrl();
}

std::optional<QVariantMap> KvCWLANMergeBridgeObject::extraDevicesInformation() const {
  const auto sync = m_syncManager.lock();
  return sync ? sync->extraDevicesInformation() : std::nullopt;
}

// Always an invalid date, so callers must test isValid() before using it.
QDateTime KvCWLANMergeBridgeObject::lastSyncDateBetweenDatabases() const { return {}; }

void KvCWLANMergeBridgeObject::questionFinishedWithAnswer(quint64 answer) {
  const auto sync = m_syncManager.lock();
  switch (column()) {
    case Column::Relay:
      // Null until showMergeGuiWithMergeManager has supplied an engine; an answer before that is
      // lost.
      if (m_mergeManager) m_mergeManager->questionFinishedWithAnswer(answer);
      return;
    case Column::Window: {
      Message message(Message::kTypeRequest, Message::kAnswer);
      message.setQuestionAnswer(answer);
      sync->sendMessageToRemote(message);
      return;
    }
    case Column::Initial:
    case Column::None:
      return;
  }
}

void KvCWLANMergeBridgeObject::cancelMerge() {
  const auto sync = m_syncManager.lock();
  switch (column()) {
    case Column::Relay:
      if (m_mergeManager) m_mergeManager->cancelMerge();
      return;
    case Column::Window:
      // Window and Initial hold no engine to stop, so the cancel goes through the sync manager, by
      // a different call for each kind of run.
      sync->cancelMergeSync();
      return;
    case Column::Initial:
      sync->cancelInitialSync();
      return;
    case Column::None:
      return;
  }
}
