#pragma once

#include "KvCWLANPeerSyncDelegate.h"

#include <QtCore/QUrl>

#include <functional>
#include <memory>

// The synchronisation of one database with one device in the data session. This one carries the
// run up to the responding device's "FinishedPreparingForSync"; the exchange of files and the
// merge are not part of it, so the initiating device then ends the run as cancelled. Lives on the
// WLAN thread; the manager is not owned and outlives it.
class KvCWiFiSyncManager : public KvCWLANPeerSyncDelegate {
 public:
  // How a run ends: the database manager's end reports (through the WLAN manager).
  enum class End { Cancelled, CancelledQuietly };

  KvCWiFiSyncManager(std::shared_ptr<KvCWLANPeerObject> peer, KvCWLANManager* manager);

  // The WLAN-sync protocol version this program speaks.
  static constexpr unsigned long long currentWiFiSyncVersion() { return 5; }

  const std::shared_ptr<KvCWLANPeerObject>& peerObject() const { return m_peer; }
  void setLocalDatabaseURL(const QUrl& url) { m_localDatabaseURL = url; }
  const QUrl& localDatabaseURL() const { return m_localDatabaseURL; }
  // The responding device: answers "PrepareForSync".
  void respondToPeerFinishedPreparingForSync();
  bool receivedFinishedPreparing() const { return m_receivedFinishedPreparing; }

  void wlanManagerDidCloseSession(KvCWLANManager* manager) override;
  void wlanManagerDidConnectToSession(KvCWLANManager* manager) override;
  void wlanManagerDidReceiveMessageFromPeerObject(
      KvCWLANManager* manager, const std::shared_ptr<KvCWLANMessageObject>& message,
      const std::shared_ptr<KvCWLANPeerObject>& peer) override;
  void wlanManagerDidFinishSendingResourceFileWithNameError(KvCWLANManager*, const QString&,
                                                            const QString&) override {}
  void wlanManagerDidStartReceivingResourceWithNameFromPeerObjectProgress(
      KvCWLANManager*, const QString&, const std::shared_ptr<KvCWLANPeerObject>&, qint64) override {
  }
  void wlanManagerDidFinishReceivingResourceAtURLWithResourceNameFromPeer(
      KvCWLANManager*, const QUrl&, const QString&,
      const std::shared_ptr<KvCWLANPeerObject>&) override {}

 private:
  std::shared_ptr<KvCWLANPeerObject> m_peer;
  KvCWLANManager* m_manager;
  QUrl m_localDatabaseURL;
  bool m_ended = false;
  bool m_receivedFinishedPreparing = false;
};
