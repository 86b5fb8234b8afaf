#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace kvp {

// Times and bounds of nearby sessions. Tests shorten the times.
struct NearbySettings {
  // An invitation not accepted within this time ends the connection.
  int invitationTimeoutMs = 15000;
  // The users have this long to compare a pairing code on both devices; then the connection
  // ends and the question goes away.
  int pairingTimeoutMs = 120000;
  // A heartbeat goes out this often; a connection silent for `silenceMs` is lost.
  int heartbeatMs = 5000;
  int silenceMs = 30000;
  // The largest frame payload a peer may send (data packets must fit).
  qsizetype maxFramePayload = 8 * 1024 * 1024;
  // Resources travel in chunks of this size; the largest resource accepted.
  qsizetype resourceChunkBytes = 256 * 1024;
  qint64 maxResourceBytes = qint64(8) * 1024 * 1024 * 1024;
  // Received resources are written here, under names of our own (the folder is made owner-only).
  QString resourceFolder;
};

// One pairing question: the device that asks, as it named itself and where it connects from.
struct NearbyPairingRequest {
  // Tells this question from any other, also one under the same name.
  quint64 identifier = 0;
  QString name;
  // The six digits both users compare.
  QString code;
  // The other device's network address.
  QString address;
  // True when the other device started the connection (a request from the network); false when
  // this device did.
  bool fromPeer = false;
};

// The devices this installation is paired with, and the user's word on a new pairing. The
// synchronisation implements it over the keychain and its alerts. Called on the thread of the
// sessions.
class NearbyTrust {
 public:
  virtual ~NearbyTrust() = default;
  // The SHA-256 of the certificate paired under `name`; empty when the name is not paired.
  virtual QByteArray pairedFingerprintForName(const QString& name) = 0;
  // Both users confirmed: `name` is paired with the certificate of `fingerprint` from now on.
  virtual void storePairing(const QString& name, const QByteArray& fingerprint) = 0;
  // Asks the user whether the device of `request` shows its code; `answer` gets the choice once,
  // from any thread (false also when the question is not asked at all). The question goes away
  // without answer through `pairingQuestionEnded` with the request's identifier when the other
  // side ended.
  virtual void confirmPairing(const NearbyPairingRequest& request,
                              std::function<void(bool)> answer) = 0;
  virtual void pairingQuestionEnded(quint64 identifier) = 0;
};

}  // namespace kvp
