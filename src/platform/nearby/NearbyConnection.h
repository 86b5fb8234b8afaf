#pragma once

#include "NearbyFrame.h"
#include "NearbyIdentity.h"
#include "NearbySettings.h"

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <memory>

class QSslSocket;

namespace kvp {

// One TLS 1.3 connection between two installations, framed (NearbyFrame). Both sides present
// their identity; the peer's certificate is trusted only when it is the one paired under the
// name the peer gives, else — for a name not paired yet — after a pairing by numeric comparison
// with a commitment, which both users confirm. Until then only pairing frames pass; a known name
// with another certificate is refused. Heartbeats keep it alive; silence ends it.
//
// Lives on one thread (the one that made it). `trust` is not owned and must outlive it.
class NearbyConnection : public QObject {
  Q_OBJECT

 public:
  enum class Role { Inviter, Invitee };
  enum class State { Securing, Pairing, Ready, Closed };

  // Takes over `socket` (connected or connecting; its encryption is started here).
  NearbyConnection(std::unique_ptr<QSslSocket> socket, Role role, const QString& localName,
                   const NearbyIdentity& identity, NearbyTrust* trust,
                   const NearbySettings& settings, QObject* parent = nullptr);
  ~NearbyConnection() override;

  Role role() const { return role_; }
  State state() const { return state_; }
  // The name the peer gave (known once it said hello).
  QString peerName() const { return peerName_; }
  QByteArray peerFingerprint() const { return peerFingerprint_; }
  // The six digits both users compare (known during and after pairing).
  QString pairingCode() const { return pairingCode_; }
  // Sends one frame; false when the connection is not ready.
  bool sendFrame(quint8 kind, const QByteArray& payload);
  // Bytes handed to the socket and not yet sent.
  qint64 bytesToWrite() const;
  // Ends the connection (closed() follows once).
  void close();

  // The pairing code of a transcript: six digits of SHA-256("kavaro-pair" ‖ inviter fingerprint
  // ‖ invitee fingerprint ‖ Na ‖ Nb).
  static QString pairingCodeFor(const QByteArray& inviterFingerprint,
                                const QByteArray& inviteeFingerprint, const QByteArray& nonceA,
                                const QByteArray& nonceB);

 signals:
  void ready();
  void frameReceived(const kvp::NearbyFrame& frame);
  void bytesWritten();
  void closed();

 private:
  void encrypted();
  void readBytes();
  void handleFrame(const NearbyFrame& frame);
  void handleHello(const QByteArray& payload);
  void handlePairingFrame(const NearbyFrame& frame);
  void askUser();
  void userAnswered(bool confirmed);
  void finishPairingIfBothConfirmed();
  void becomeReady();
  void writeFrame(quint8 kind, const QByteArray& payload);

  std::unique_ptr<QSslSocket> socket_;
  Role role_;
  QString localName_;
  NearbyTrust* trust_;
  NearbySettings settings_;
  NearbyFrameReader reader_;
  State state_ = State::Securing;
  QString peerName_;
  QByteArray localFingerprint_;
  QByteArray peerFingerprint_;
  QByteArray nonceA_, nonceB_, commitment_;
  QString pairingCode_;
  quint64 questionIdentifier_ = 0;
  bool askedUser_ = false;
  bool localConfirmed_ = false;
  bool remoteConfirmed_ = false;
  bool closedSignalled_ = false;
  QTimer heartbeat_;
  QTimer silence_;
  QTimer pairingTime_;
  struct AnswerToken {
    QMutex mutex;
    NearbyConnection* connection = nullptr;
  };
  std::shared_ptr<AnswerToken> answerToken_;
};

}  // namespace kvp
