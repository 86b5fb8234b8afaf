#include "NearbyConnection.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDebug>
#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

namespace kvp {

namespace {

constexpr qsizetype kNonceBytes = 32;

QByteArray randomBytes(qsizetype count) {
  QByteArray bytes(count, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
  return bytes;
}

QByteArray sha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace

NearbyConnection::NearbyConnection(std::unique_ptr<QSslSocket> socket, Role role,
                                   const QString& localName, const NearbyIdentity& identity,
                                   NearbyTrust* trust, const NearbySettings& settings,
                                   QObject* parent)
    : QObject(parent),
      socket_(std::move(socket)),
      role_(role),
      localName_(localName),
      trust_(trust),
      settings_(settings),
      reader_(settings.maxFramePayload),
      localFingerprint_(identity.fingerprint()) {
  QSslConfiguration config = socket_->sslConfiguration();
  config.setProtocol(QSsl::TlsV1_3);
  config.setLocalCertificate(identity.certificate());
  config.setPrivateKey(identity.privateKey());
  // The peer's certificate is asked for but checked here, against the paired one: never against
  // the system's authorities.
  config.setPeerVerifyMode(QSslSocket::QueryPeer);
  config.setCaCertificates({});
  socket_->setSslConfiguration(config);
  socket_->setReadBufferSize(0);

  connect(socket_.get(), &QSslSocket::encrypted, this, &NearbyConnection::encrypted);
  connect(socket_.get(), &QSslSocket::readyRead, this, &NearbyConnection::readBytes);
  connect(socket_.get(), &QSslSocket::encryptedBytesWritten, this, &NearbyConnection::bytesWritten);
  connect(socket_.get(), &QSslSocket::disconnected, this, &NearbyConnection::close);
  // A look for bytes of our own (waitForReadyRead(0)) that finds none reports a time-out: no
  // fault of the connection.
  connect(socket_.get(), &QSslSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::SocketTimeoutError) close();
          });
  connect(socket_.get(), &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    // Self-signed certificates are the rule here; the pairing decides about trust. Any other
    // error (a broken handshake) ends the connection.
    QList<QSslError> expected;
    for (const QSslError& error : errors) {
      switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::HostNameMismatch:
          expected.append(error);
          break;
        default:
          break;
      }
    }
    if (expected.size() == errors.size())
      socket_->ignoreSslErrors(errors);
    else
      close();
  });

  heartbeat_.setInterval(settings_.heartbeatMs);
  connect(&heartbeat_, &QTimer::timeout, this, [this] {
    if (state_ != State::Closed && socket_->isEncrypted()) {
      writeFrame(NearbyFrame::kHeartbeat, QByteArray());
      lastBeat_.start();
    }
  });
  silence_.setSingleShot(true);
  silence_.setInterval(settings_.silenceMs);
  connect(&silence_, &QTimer::timeout, this, &NearbyConnection::silenceElapsed);
  silence_.start();
  pairingTime_.setSingleShot(true);
  pairingTime_.setInterval(settings_.pairingTimeoutMs);
  connect(&pairingTime_, &QTimer::timeout, this, &NearbyConnection::close);

  if (role_ == Role::Inviter) {
    if (socket_->state() == QAbstractSocket::ConnectedState)
      socket_->startClientEncryption();
    else
      connect(socket_.get(), &QSslSocket::connected, this,
              [this] { socket_->startClientEncryption(); });
  } else {
    socket_->startServerEncryption();
  }
}

NearbyConnection::~NearbyConnection() {
  if (answerToken_) {
    QMutexLocker lock(&answerToken_->mutex);
    answerToken_->connection = nullptr;
  }
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
  }
}

qint64 NearbyConnection::bytesToWrite() const {
  return socket_ ? socket_->encryptedBytesToWrite() + socket_->bytesToWrite() : 0;
}

void NearbyConnection::close() {
  if (state_ == State::Closed) return;
  const bool wasAsking = askedUser_ && !(localConfirmed_ && remoteConfirmed_);
  state_ = State::Closed;
  heartbeat_.stop();
  silence_.stop();
  pairingTime_.stop();
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
  }
  if (wasAsking && trust_) trust_->pairingQuestionEnded(questionIdentifier_);
  if (!closedSignalled_) {
    closedSignalled_ = true;
    emit closed();
  }
}

void NearbyConnection::silenceElapsed() {
  if (state_ == State::Closed) return;
  // A thread that was held up longer than the silence finds the timer and the peer's bytes due
  // at once: what has arrived meanwhile counts before the peer is called silent.
  if (socket_ && socket_->isEncrypted()) socket_->waitForReadyRead(0);
  if (state_ != State::Closed && !silence_.isActive()) close();
}

void NearbyConnection::keepAliveWhileHeld() {
  if (state_ == State::Closed || !socket_ || !socket_->isEncrypted() || held_) return;
  held_ = true;
  // Takes in what has arrived: readBytes answers beats and keeps the rest.
  socket_->waitForReadyRead(0);
  if (state_ != State::Closed && heartbeat_.isActive() &&
      (!lastBeat_.isValid() || lastBeat_.elapsed() >= settings_.heartbeatMs)) {
    writeFrame(NearbyFrame::kHeartbeat, QByteArray());
    lastBeat_.start();
  }
  held_ = false;
  if (state_ == State::Closed || !socket_) return;
  socket_->flush();
  if (!pendingFrames_.empty() && !handOnPosted_) {
    handOnPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          handOnPosted_ = false;
          handOnPendingFrames();
        },
        Qt::QueuedConnection);
  }
}

void NearbyConnection::handOnPendingFrames() {
  // A frame's receiver may wait (and take in more frames meanwhile): the loop that runs already
  // hands them on after the ones before.
  if (handingOn_) return;
  handingOn_ = true;
  while (!pendingFrames_.empty() && state_ != State::Closed && !held_) {
    const NearbyFrame frame = std::move(pendingFrames_.front());
    pendingFrames_.pop_front();
    handleFrame(frame);
  }
  handingOn_ = false;
}

void NearbyConnection::encrypted() {
  if (state_ == State::Closed) return;
  const QSslCertificate peer = socket_->peerCertificate();
  if (peer.isNull() || socket_->sessionProtocol() != QSsl::TlsV1_3) {
    close();
    return;
  }
  peerFingerprint_ = NearbyIdentity::fingerprintOf(peer);
  // The inviter speaks first: a client that says nothing hears nothing, not even heartbeats.
  if (role_ == Role::Inviter) {
    heartbeat_.start();
    writeFrame(NearbyFrame::kHello, localName_.toUtf8());
  }
}

void NearbyConnection::readBytes() {
  if (state_ == State::Closed) return;
  silence_.start();
  if (!reader_.append(socket_->readAll())) {
    qWarning().noquote() << "A nearby peer broke the frame rules; the connection ends";
    close();
    return;
  }
  // Beats are answered at once, also while this thread is held up; every other frame is handed
  // on in its order, never from inside a wait (where it would overtake the frames before it).
  for (NearbyFrame& frame : reader_.takeFrames()) {
    if (state_ == State::Closed) return;
    if (frame.kind == NearbyFrame::kHeartbeat)
      handleFrame(frame);
    else
      pendingFrames_.push_back(std::move(frame));
  }
  if (!held_) handOnPendingFrames();
}

void NearbyConnection::handleFrame(const NearbyFrame& frame) {
  if (frame.kind == NearbyFrame::kHeartbeat) {
    // Each side times silence by its own settings, which the other does not know: a beat is
    // answered, so the side that beats more often keeps both ends hearing something, also while
    // the users compare the pairing code and nothing else crosses. Only a peer that said hello
    // is answered.
    if (frame.payload.isEmpty() && !peerName_.isNull())
      writeFrame(NearbyFrame::kHeartbeat, QByteArray(1, char(1)));
    return;
  }
  if (state_ == State::Securing) {
    if (frame.kind != NearbyFrame::kHello || !peerName_.isNull()) {
      close();
      return;
    }
    handleHello(frame.payload);
    return;
  }
  const bool pairingFrame =
      frame.kind >= NearbyFrame::kPairCommit && frame.kind <= NearbyFrame::kPairConfirm;
  if (state_ == State::Pairing) {
    if (!pairingFrame) {
      close();
      return;
    }
    handlePairingFrame(frame);
    return;
  }
  if (state_ == State::Ready) {
    if (pairingFrame || frame.kind == NearbyFrame::kHello) {
      close();
      return;
    }
    emit frameReceived(frame);
  }
}

void NearbyConnection::handleHello(const QByteArray& payload) {
  const QString name = QString::fromUtf8(payload);
  if (name.isEmpty() || name.size() > 255 || peerFingerprint_.isEmpty() || !trust_) {
    close();
    return;
  }
  peerName_ = name;
  if (role_ == Role::Invitee) {
    heartbeat_.start();
    writeFrame(NearbyFrame::kHello, localName_.toUtf8());
  }
  const QByteArray paired = trust_->pairedFingerprintForName(name);
  if (!paired.isEmpty()) {
    if (paired != peerFingerprint_) {
      qWarning().noquote() << "A nearby device presented another certificate under a paired name";
      close();
      return;
    }
    becomeReady();
    return;
  }
  state_ = State::Pairing;
  pairingTime_.start();
  if (role_ == Role::Inviter) {
    nonceA_ = randomBytes(kNonceBytes);
    writeFrame(NearbyFrame::kPairCommit, sha256(nonceA_));
  }
}

void NearbyConnection::handlePairingFrame(const NearbyFrame& frame) {
  const bool inviter = role_ == Role::Inviter;
  switch (frame.kind) {
    case NearbyFrame::kPairCommit:
      if (inviter || !commitment_.isEmpty() || frame.payload.size() != 32) break;
      commitment_ = frame.payload;
      nonceB_ = randomBytes(kNonceBytes);
      writeFrame(NearbyFrame::kPairNonce, nonceB_);
      return;
    case NearbyFrame::kPairNonce:
      if (!inviter || !nonceB_.isEmpty() || frame.payload.size() != kNonceBytes) break;
      nonceB_ = frame.payload;
      writeFrame(NearbyFrame::kPairReveal, nonceA_);
      pairingCode_ = pairingCodeFor(localFingerprint_, peerFingerprint_, nonceA_, nonceB_);
      askUser();
      return;
    case NearbyFrame::kPairReveal:
      if (inviter || nonceB_.isEmpty() || !nonceA_.isEmpty() ||
          frame.payload.size() != kNonceBytes || sha256(frame.payload) != commitment_)
        break;
      nonceA_ = frame.payload;
      pairingCode_ = pairingCodeFor(peerFingerprint_, localFingerprint_, nonceA_, nonceB_);
      askUser();
      return;
    case NearbyFrame::kPairConfirm:
      if (!askedUser_ || remoteConfirmed_ || frame.payload.size() != 1 || frame.payload.at(0) != 1)
        break;
      remoteConfirmed_ = true;
      finishPairingIfBothConfirmed();
      return;
    default:
      break;
  }
  // Out of order, malformed, a broken commitment or the other user's cancel.
  close();
}

void NearbyConnection::askUser() {
  askedUser_ = true;
  // The answer may come from another thread, also after this connection is gone: it is posted to
  // the connection while the token still names it (the destructor clears it under the lock).
  answerToken_ = std::make_shared<AnswerToken>();
  answerToken_->connection = this;
  std::shared_ptr<AnswerToken> token = answerToken_;
  NearbyPairingRequest request;
  questionIdentifier_ = QRandomGenerator::system()->generate64();
  request.identifier = questionIdentifier_;
  request.name = peerName_;
  request.code = pairingCode_;
  QHostAddress address = socket_->peerAddress();
  bool isIPv4 = false;
  if (const quint32 v4 = address.toIPv4Address(&isIPv4); isIPv4) address = QHostAddress(v4);
  request.address = address.toString();
  request.fromPeer = role_ == Role::Invitee;
  trust_->confirmPairing(request, [token](bool confirmed) {
    QMutexLocker lock(&token->mutex);
    if (NearbyConnection* connection = token->connection)
      QMetaObject::invokeMethod(
          connection, [connection, confirmed] { connection->userAnswered(confirmed); },
          Qt::QueuedConnection);
  });
}

void NearbyConnection::userAnswered(bool confirmed) {
  if (state_ != State::Pairing || localConfirmed_) return;
  writeFrame(NearbyFrame::kPairConfirm, QByteArray(1, confirmed ? char(1) : char(0)));
  if (!confirmed) {
    askedUser_ = false;  // the user answered: no question to withdraw
    socket_->flush();
    close();
    return;
  }
  localConfirmed_ = true;
  finishPairingIfBothConfirmed();
}

void NearbyConnection::finishPairingIfBothConfirmed() {
  if (!localConfirmed_ || !remoteConfirmed_) return;
  trust_->storePairing(peerName_, peerFingerprint_);
  becomeReady();
}

void NearbyConnection::becomeReady() {
  pairingTime_.stop();
  state_ = State::Ready;
  emit ready();
}

bool NearbyConnection::sendFrame(quint8 kind, const QByteArray& payload) {
  if (state_ != State::Ready) return false;
  if (payload.size() > settings_.maxFramePayload) return false;
  writeFrame(kind, payload);
  return true;
}

void NearbyConnection::writeFrame(quint8 kind, const QByteArray& payload) {
  if (socket_) socket_->write(NearbyFrame::encode(kind, payload));
}

QString NearbyConnection::pairingCodeFor(const QByteArray& inviterFingerprint,
                                         const QByteArray& inviteeFingerprint,
                                         const QByteArray& nonceA, const QByteArray& nonceB) {
  const QByteArray digest = sha256(QByteArrayLiteral("kavaro-pair") + inviterFingerprint +
                                   inviteeFingerprint + nonceA + nonceB);
  const quint32 number = qFromBigEndian<quint32>(digest.constData());
  return QStringLiteral("%1").arg(number % 1000000u, 6, 10, QLatin1Char('0'));
}

}  // namespace kvp
