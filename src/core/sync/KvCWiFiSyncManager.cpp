#include "KvCWiFiSyncManager.h"

#include "KvCWLANManager.h"
#include "KvCWLANMessageObject.h"
#include "KvCWLANPeerObject.h"

#include <QtCore/QFileInfo>

KvCWiFiSyncManager::KvCWiFiSyncManager(std::shared_ptr<KvCWLANPeerObject> peer,
                                       KvCWLANManager* manager)
    : m_peer(std::move(peer)), m_manager(manager) {}

void KvCWiFiSyncManager::respondToPeerFinishedPreparingForSync() {
  KvCWLANMessageObject message(KvCWLANMessageObject::kTypeResponse,
                               KvCWLANMessageObject::kFinishedPreparingForSync);
  message.setResult(true);
  m_manager->sendDataSessionDataToPeerObject(message.archivedData(), m_peer);
}

void KvCWiFiSyncManager::wlanManagerDidConnectToSession(KvCWLANManager* manager) {
  // The initiating device opens the run.
  const KvCWLANMessageObject message(KvCWLANMessageObject::kTypeRequest,
                                     KvCWLANMessageObject::kPrepareForSync);
  manager->sendDataSessionDataToPeerObject(message.archivedData(), m_peer);
}

void KvCWiFiSyncManager::wlanManagerDidReceiveMessageFromPeerObject(
    KvCWLANManager* manager, const std::shared_ptr<KvCWLANMessageObject>& message,
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (m_ended || !message) return;
  if (message->messageType() == KvCWLANMessageObject::kTypeResponse &&
      message->messageSubtype() == KvCWLANMessageObject::kFinishedPreparingForSync) {
    m_receivedFinishedPreparing = true;
    // The exchange of files is not built here: the run ends as cancelled.
    m_ended = true;
    const QString name = QFileInfo(m_localDatabaseURL.toLocalFile()).completeBaseName();
    manager->syncCanceledWithPeerObjectDatabaseNameShowAlert(
        peer, name.section(QStringLiteral(" - "), 1), true);
  }
}

void KvCWiFiSyncManager::wlanManagerDidCloseSession(KvCWLANManager* manager) {
  if (m_ended) return;
  m_ended = true;
  manager->disconnectDataSessionForPeerObject(m_peer);
}
