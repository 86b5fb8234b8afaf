#pragma once

#include "KvError.h"
#include "NearbySettings.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KvCWLANManagerHost;
namespace kvp {
class NearbyIdentity;
}

// The devices this installation is paired with — name, certificate SHA-256 and date, as one
// owner-only keychain item — and the pairing question, shown as a WLAN-sync alert with "Pair"
// and "Cancel". One question shows at a time: another asked meanwhile is refused unseen. A device
// whose request the user declined is refused unseen for a while (`kDeclinedPause`), by its name
// and by its network address alike, so nobody on the network can keep asking. Also keeps this
// installation's identity: the certificate and its private key in the keychain, made at first
// use.
//
// Made on the main thread; the trust calls come from the WLAN thread and read a copy under a
// lock; the keychain and the alerts are used on the main thread only.
class KvCWLANPairingStore : public kvp::NearbyTrust {
 public:
  struct Pairing {
    QString name;
    QByteArray fingerprint;
    QDateTime date;
  };

  // `host` shows the alerts; not owned; outlives the store.
  explicit KvCWLANPairingStore(KvCWLANManagerHost* host);
  ~KvCWLANPairingStore() override;

  // The keychain service of the pairings and the identity.
  static QString keychainServiceName();
  // This installation's identity, made and stored when missing; nothing when the keychain
  // refuses it, with an error for the user saying why in `error` (main thread).
  static std::shared_ptr<const kvp::NearbyIdentity> loadOrCreateIdentity(
      const QString& name, KvErrorPtr* error = nullptr);

  QList<Pairing> pairings() const;
  // "Pair with this device?" naming the device and the code, with "Pair" and "Cancel".
  static KvErrorPtr pairingQuestion(const QString& name, const QString& code, QObject* target,
                                    std::function<void(bool)> answer);

  // How long the requests of a device are refused unseen after the user declined one; the pause
  // can be changed (main thread).
  static constexpr std::chrono::seconds kDeclinedPause{300};
  void setDeclinedPause(std::chrono::milliseconds pause) { m_declinedPause = pause; }

  // ---- kvp::NearbyTrust.
  QByteArray pairedFingerprintForName(const QString& name) override;
  void storePairing(const QString& name, const QByteArray& fingerprint) override;
  void confirmPairing(const kvp::NearbyPairingRequest& request,
                      std::function<void(bool)> answer) override;
  void pairingQuestionEnded(quint64 identifier) override;

 private:
  void save();
  void onMainThread(std::function<void()> work);
  // Whether a request of this name or address falls into a pause after a decline (main thread).
  bool isDeclined(const kvp::NearbyPairingRequest& request);

  KvCWLANManagerHost* m_host;
  std::unique_ptr<QObject> m_mainContext;
  mutable QMutex m_lock;
  QList<Pairing> m_pairings;

  // The question on screen (main thread).
  struct Question {
    quint64 identifier = 0;
    QString alert;
  };
  std::optional<Question> m_question;
  // When the user last declined a request of a name or an address (main thread).
  QHash<QString, QDateTime> m_declinedNames;
  QHash<QString, QDateTime> m_declinedAddresses;
  std::chrono::milliseconds m_declinedPause = kDeclinedPause;
};
