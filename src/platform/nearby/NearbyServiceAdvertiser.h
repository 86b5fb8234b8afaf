#pragma once

#include "NearbyIdentity.h"
#include "NearbyPeerID.h"
#include "NearbySettings.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtNetwork/QHostAddress>

#include <functional>
#include <map>
#include <memory>

namespace kvp {

class NearbyConnection;
class NearbyDirectory;
class NearbySession;

// Answers an invitation once: true with the session to join, or false. An invitation nobody
// answers lapses when the inviter's time runs out.
using NearbyInvitationHandler = std::function<void(bool accept, NearbySession* session)>;

// Makes this device visible in a directory with its discovery information and listens for
// sessions: each secured connection's first frame must be an invitation, which is reported with
// the inviter's name and context bytes. Lives on one thread; the directory is not owned.
class NearbyServiceAdvertiser : public QObject {
  Q_OBJECT

 public:
  NearbyServiceAdvertiser(NearbyPeerID localPeer, QMap<QString, QString> discoveryInfo,
                          NearbyDirectory* directory, NearbyIdentity identity, NearbyTrust* trust,
                          NearbySettings settings,
                          QHostAddress listenAddress = QHostAddress::LocalHost,
                          QObject* parent = nullptr);
  ~NearbyServiceAdvertiser() override;

  bool startAdvertisingPeer();
  void stopAdvertisingPeer();
  bool isAdvertising() const { return advertising_; }
  quint16 port() const;

 signals:
  void didReceiveInvitation(const kvp::NearbyPeerID& peer, const QByteArray& context,
                            const kvp::NearbyInvitationHandler& handler);

 private:
  class Server;
  void incoming(qintptr descriptor);
  void answer(quint64 id, bool accept, NearbySession* session);

  NearbyPeerID localPeer_;
  QMap<QString, QString> discoveryInfo_;
  QPointer<NearbyDirectory> directory_;
  NearbyIdentity identity_;
  NearbyTrust* trust_;
  NearbySettings settings_;
  QHostAddress listenAddress_;
  std::unique_ptr<Server> server_;
  bool advertising_ = false;
  quint64 nextID_ = 1;
  std::map<quint64, std::unique_ptr<NearbyConnection>> pending_;
};

}  // namespace kvp
