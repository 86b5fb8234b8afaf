#pragma once

#include "NearbyFrame.h"
#include "NearbyIdentity.h"
#include "NearbySettings.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <deque>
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
  // For an owner whose thread is held up in a long wait (it is not in its event loop): takes in
  // what has arrived, answers the peer's heartbeats and beats when a beat is due, so that the
  // peer keeps hearing from this side. Every other frame waits and is handed on in its order
  // once the thread is back in its event loop. Call it from this connection's thread, often
  // (well within the shortest silence a peer may time).
  void keepAliveWhileHeld();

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
  void silenceElapsed();
  void handOnPendingFrames();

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
  // Frames not handed on yet (while this thread is held up, or taken in by a wait inside the
  // handing on), and when this side last beat.
  std::deque<NearbyFrame> pendingFrames_;
  bool held_ = false;
  bool handingOn_ = false;
  bool handOnPosted_ = false;
  QElapsedTimer lastBeat_;
  struct AnswerToken {
    QMutex mutex;
    NearbyConnection* connection = nullptr;
  };
  std::shared_ptr<AnswerToken> answerToken_;
};

}  // namespace kvp
