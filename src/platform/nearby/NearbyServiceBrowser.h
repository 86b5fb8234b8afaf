#pragma once

#include "NearbyDirectory.h"
#include "NearbyIdentity.h"
#include "NearbyPeerID.h"
#include "NearbySettings.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace kvp {

class NearbySession;

// Finds the devices of a directory (never this device) and invites them into sessions over TLS
// to where they listen. Lives on one thread; the directory is not owned.
class NearbyServiceBrowser : public QObject {
  Q_OBJECT

 public:
  NearbyServiceBrowser(NearbyPeerID localPeer, NearbyDirectory* directory, NearbyIdentity identity,
                       NearbyTrust* trust, NearbySettings settings, QObject* parent = nullptr);
  ~NearbyServiceBrowser() override;

  void startBrowsingForPeers();
  void stopBrowsingForPeers();
  bool isBrowsing() const { return browsing_; }
  // Connects to the found `peer` for `session` and sends the invitation with `context`; false
  // when the peer is not found or the session is already attached.
  bool invitePeerToSessionWithContextTimeout(const NearbyPeerID& peer, NearbySession* session,
                                             const QByteArray& context, int timeoutSeconds);

 signals:
  void foundPeer(const kvp::NearbyPeerID& peer, const QMap<QString, QString>& discoveryInfo);
  void lostPeer(const kvp::NearbyPeerID& peer);

 private:
  NearbyPeerID localPeer_;
  QPointer<NearbyDirectory> directory_;
  NearbyIdentity identity_;
  NearbyTrust* trust_;
  NearbySettings settings_;
  bool browsing_ = false;
  QHash<QString, NearbyServiceRecord> found_;
};

}  // namespace kvp
