/*
 * Announces this device in a directory and turns incoming TCP connections into invitations. Each
 * accepted socket becomes an Invitee connection held in pending_ under its own number until it
 * closes, is answered, or advertising stops. Its first frame must be an invitation; the signal
 * then carries a handler that leads back to answer, which passes the connection to a session or
 * closes it. The handler holds the number rather than the connection, so a late or repeated answer
 * finds nothing and does no harm.
 */
#include "NearbyServiceAdvertiser.h"

#include "NearbyConnection.h"
#include "NearbyDirectory.h"
#include "NearbySession.h"

#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

namespace kvp {

class NearbyServiceAdvertiser::Server : public QTcpServer {
 public:
  explicit Server(NearbyServiceAdvertiser* owner) : owner_(owner) {}

 protected:
  // Overridden to get the raw descriptor, since the default would wrap it in a plain QTcpSocket,
  // while incoming needs a QSslSocket to adopt it.
  void incomingConnection(qintptr descriptor) override { owner_->incoming(descriptor); }

 private:
  NearbyServiceAdvertiser* owner_;
};

NearbyServiceAdvertiser::NearbyServiceAdvertiser(NearbyPeerID localPeer,
                                                 QMap<QString, QString> discoveryInfo,
                                                 NearbyDirectory* directory,
                                                 NearbyIdentity identity, NearbyTrust* trust,
                                                 NearbySettings settings,
                                                 QHostAddress listenAddress, QObject* parent)
    : QObject(parent),
      localPeer_(std::move(localPeer)),
      discoveryInfo_(std::move(discoveryInfo)),
      directory_(directory),
      identity_(std::move(identity)),
      trust_(trust),
      settings_(std::move(settings)),
      listenAddress_(std::move(listenAddress)) {}

NearbyServiceAdvertiser::~NearbyServiceAdvertiser() { stopAdvertisingPeer(); }

quint16 NearbyServiceAdvertiser::port() const { return server_ ? server_->serverPort() : 0; }

bool NearbyServiceAdvertiser::startAdvertisingPeer() {
  if (advertising_) return true;
  if (!server_) {
    server_ = std::make_unique<Server>(this);
    // Port 0 lets the system pick a free port. Listening must come before announcing, because the
    // record carries the port that was picked.
    if (!server_->listen(listenAddress_, 0)) {
      server_.reset();
      return false;
    }
  }
  // If the directory refuses, the server stays open, and the next attempt announces the same port.
  if (!directory_ ||
      !directory_->startAdvertising(NearbyServiceRecord{localPeer_.displayName(), discoveryInfo_,
                                                        QString(), server_->serverPort()}))
    return false;
  advertising_ = true;
  return true;
}

void NearbyServiceAdvertiser::stopAdvertisingPeer() {
  if (advertising_ && directory_) directory_->stopAdvertising();
  advertising_ = false;
  if (server_) server_->close();
  server_.reset();
  // Destroys the connections still waiting for an answer; their handlers may live on, but no
  // longer find their number.
  pending_.clear();
}

void NearbyServiceAdvertiser::incoming(qintptr descriptor) {
  auto socket = std::make_unique<QSslSocket>();
  if (!socket->setSocketDescriptor(descriptor)) return;
  const quint64 id = nextID_++;
  auto connection =
      std::make_unique<NearbyConnection>(std::move(socket), NearbyConnection::Role::Invitee,
                                         localPeer_.displayName(), identity_, trust_, settings_);
  NearbyConnection* raw = connection.get();
  connect(raw, &NearbyConnection::closed, this, [this, id] {
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    // The connection is the sender of this signal, so it can't be deleted inside it; deleteLater
    // waits for the event loop.
    found->second.release()->deleteLater();
    pending_.erase(found);
  });
  connect(raw, &NearbyConnection::frameReceived, this, [this, id, raw](const NearbyFrame& frame) {
    // Only one invitation, as the first frame; anything else ends the connection.
    raw->disconnect(this, nullptr);
    // The disconnect above also dropped the first closed handler. It is needed again while the
    // user decides, or a connection the peer ends would stay in pending_.
    connect(raw, &NearbyConnection::closed, this, [this, id] {
      auto found = pending_.find(id);
      if (found == pending_.end()) return;
      found->second.release()->deleteLater();
      pending_.erase(found);
    });
    if (frame.kind != NearbyFrame::kInvitation) {
      raw->close();
      return;
    }
    // The receiver may keep the handler longer than this advertiser lives; the QPointer then turns
    // the answer into nothing.
    QPointer<NearbyServiceAdvertiser> self(this);
    NearbyInvitationHandler handler = [self, id](bool accept, NearbySession* session) {
      if (self) self->answer(id, accept, session);
    };
    emit didReceiveInvitation(NearbyPeerID(raw->peerName()), frame.payload, handler);
  });
  pending_.emplace(id, std::move(connection));
}

void NearbyServiceAdvertiser::answer(quint64 id, bool accept, NearbySession* session) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  // The entry is removed before anything else happens, so only the first answer counts.
  std::unique_ptr<NearbyConnection> connection = std::move(found->second);
  pending_.erase(found);
  connection->disconnect(this);
  if (!accept || !session || connection->state() != NearbyConnection::State::Ready) {
    connection->close();
    // A slot may answer straight from the invitation signal, while the connection is still
    // delivering its frame, so deletion is put off here too.
    connection.release()->deleteLater();
    return;
  }
  session->attachAsInvitee(std::move(connection));
}

}  // namespace kvp
