/*
 * Turns directory records into found and lost peers and opens connections to those it is asked to
 * invite. found_ holds the peers now visible, and an invitation takes its host and port from
 * there. The session receives the new connection at once and handles its securing, the invitation
 * and the answer itself.
 */
#include "NearbyServiceBrowser.h"

#include "NearbyConnection.h"
#include "NearbySession.h"

#include <QtNetwork/QSslSocket>

namespace kvp {

NearbyServiceBrowser::NearbyServiceBrowser(NearbyPeerID localPeer, NearbyDirectory* directory,
                                           NearbyIdentity identity, NearbyTrust* trust,
                                           NearbySettings settings, QObject* parent)
    : QObject(parent),
      localPeer_(std::move(localPeer)),
      directory_(directory),
      identity_(std::move(identity)),
      trust_(trust),
      settings_(std::move(settings)) {}

NearbyServiceBrowser::~NearbyServiceBrowser() { stopBrowsingForPeers(); }

void NearbyServiceBrowser::startBrowsingForPeers() {
  if (browsing_ || !directory_) return;
  browsing_ = true;
  // The slots are connected before startBrowsing, because a directory may report the services it
  // already knows during that call.
  connect(directory_, &NearbyDirectory::serviceFound, this,
          [this](const NearbyServiceRecord& record) {
            if (record.name == localPeer_.displayName()) return;
            found_.insert(record.name, record);
            emit foundPeer(NearbyPeerID(record.name), record.txt);
          });
  connect(directory_, &NearbyDirectory::serviceLost, this, [this](const QString& name) {
    // remove is false for a name that was not in found_, so lostPeer is emitted only for peers
    // reported before.
    if (name == localPeer_.displayName() || !found_.remove(name)) return;
    emit lostPeer(NearbyPeerID(name));
  });
  directory_->startBrowsing();
}

void NearbyServiceBrowser::stopBrowsingForPeers() {
  if (!browsing_) return;
  browsing_ = false;
  // No lostPeer follows for these, and inviting them fails until they are found again.
  found_.clear();
  if (directory_) {
    directory_->disconnect(this);
    directory_->stopBrowsing();
  }
}

bool NearbyServiceBrowser::invitePeerToSessionWithContextTimeout(const NearbyPeerID& peer,
                                                                 NearbySession* session,
                                                                 const QByteArray& context,
                                                                 int timeoutSeconds) {
  const auto found = found_.constFind(peer.displayName());
  // One session serves one peer at a time: it must be unattached, and the peer must still be
  // visible.
  if (!session || found == found_.constEnd() || session->state() != NearbySession::NotConnected)
    return false;
  auto socket = std::make_unique<QSslSocket>();
  // Returns before the connection is made, so true means only that the attempt has begun; success
  // or failure shows in the session's state.
  socket->connectToHost(found->host, found->port);
  auto connection =
      std::make_unique<NearbyConnection>(std::move(socket), NearbyConnection::Role::Inviter,
                                         localPeer_.displayName(), identity_, trust_, settings_);
  // The session counts in milliseconds: 30 seconds become 30000.
  session->attachAsInviter(std::move(connection), peer, context, timeoutSeconds * 1000);
  return true;
}

}  // namespace kvp
