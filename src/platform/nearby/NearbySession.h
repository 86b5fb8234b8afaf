#pragma once

#include "NearbyFrame.h"
#include "NearbyPeerID.h"
#include "NearbySettings.h"

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace kvp {

class NearbyConnection;

// One session with one remote device over a NearbyConnection: the invitation with its context,
// reliable data packets in order, and files sent as named resources (a resource counts as sent
// when the peer's receipt arrives; it fails when the connection ends first). States: 0 not
// connected, 1 connecting, 2 connected. Received files are written into the settings' resource
// folder under names of our own; a cut-off or oversized resource ends the connection and leaves
// no file. Lives on one thread.
class NearbySession : public QObject {
  Q_OBJECT

 public:
  enum State { NotConnected = 0, Connecting = 1, Connected = 2 };
  using SendCompletion = std::function<void(const QString& error)>;

  NearbySession(NearbyPeerID localPeer, NearbySettings settings, QObject* parent = nullptr);
  ~NearbySession() override;

  const NearbyPeerID& localPeer() const { return localPeer_; }
  NearbyPeerID remotePeer() const { return remotePeer_; }
  State state() const { return state_; }
  // True once this device's invitation went out (the connection is secured and paired); the
  // other side's answer is awaited from then on.
  bool invitationSent() const { return invitationSent_; }

  // Sends one packet; false when not connected or the packet is beyond the frame bound.
  bool sendData(const QByteArray& data);
  // Sends the file at `path` named `name`; `completion` hears the end (an empty error on
  // success). False (and no completion) when not connected or the file cannot be read.
  bool sendResource(const QString& path, const QString& name, SendCompletion completion);
  // Ends the connection (state 0 follows).
  void disconnectSession();
  // For an owner whose thread is held up in a long wait: keeps the peer hearing from this side
  // (NearbyConnection::keepAliveWhileHeld).
  void keepAliveWhileHeld();

  // ---- For the browser and the advertiser.
  // This device invites: the connection is being secured; the invitation goes out when it is
  // ready and must be accepted within `timeoutMs`.
  void attachAsInviter(std::unique_ptr<NearbyConnection> connection, const NearbyPeerID& remote,
                       const QByteArray& context, int timeoutMs);
  // This device accepts an invitation on a ready connection.
  void attachAsInvitee(std::unique_ptr<NearbyConnection> connection);

 signals:
  void stateChanged(int state);
  // This device's invitation went out: the users are done comparing the pairing code.
  void invitationWasSent();
  void dataReceived(const QByteArray& data);
  void resourceStarted(const QString& name, qint64 size);
  // `path` is the received file (ours now); empty with an error when it failed.
  void resourceFinished(const QString& name, const QString& path, const QString& error);

 private:
  struct Outgoing {
    quint32 id;
    QString name;
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    bool allSent = false;
    SendCompletion completion;
  };
  struct Incoming {
    QString name;
    QString path;
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    qint64 received = 0;
  };

  void setState(State state);
  void connectionReady();
  void connectionClosed();
  void frameReceived(const NearbyFrame& frame);
  void handleResourceFrame(const NearbyFrame& frame);
  void pumpResources();
  void failConnection(const char* reason);

  NearbyPeerID localPeer_;
  NearbySettings settings_;
  NearbyPeerID remotePeer_;
  std::unique_ptr<NearbyConnection> connection_;
  State state_ = NotConnected;
  bool inviting_ = false;
  bool invitationSent_ = false;
  QByteArray context_;
  QTimer invitationTimer_;
  std::deque<Outgoing> outgoing_;
  std::map<quint32, Outgoing> awaitingReceipt_;
  std::map<quint32, Incoming> incoming_;
  quint32 nextResourceID_ = 1;
  bool pumping_ = false;
};

}  // namespace kvp
