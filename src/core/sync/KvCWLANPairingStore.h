#pragma once

#include "KvError.h"
#include "NearbySettings.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class KvCWLANManagerHost;
namespace kvp {
class NearbyIdentity;
}

// The devices this installation is paired with — name, certificate SHA-256 and date, as one
// owner-only keychain item — and the pairing question, shown as a WLAN-sync alert with "Pair"
// and "Cancel". Also keeps this installation's identity: the certificate and its private key in
// the keychain, made at first use.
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
  // refuses it (main thread).
  static std::shared_ptr<const kvp::NearbyIdentity> loadOrCreateIdentity(const QString& name);

  QList<Pairing> pairings() const;
  // "Pair with this device?" naming the device and the code, with "Pair" and "Cancel".
  static KvErrorPtr pairingQuestion(const QString& name, const QString& code, QObject* target,
                                    std::function<void(bool)> answer);

  // ---- kvp::NearbyTrust.
  QByteArray pairedFingerprintForName(const QString& name) override;
  void storePairing(const QString& name, const QByteArray& fingerprint) override;
  void confirmPairing(const QString& name, const QString& code,
                      std::function<void(bool)> answer) override;
  void pairingQuestionEnded(const QString& name) override;

 private:
  void save();
  void onMainThread(std::function<void()> work);

  KvCWLANManagerHost* m_host;
  std::unique_ptr<QObject> m_mainContext;
  mutable QMutex m_lock;
  QList<Pairing> m_pairings;
  QHash<QString, QString> m_questions;  // device name → alert identifier (main thread)
};
