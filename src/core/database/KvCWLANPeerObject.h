#pragma once

#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// A device nearby that runs the program, as the WLAN synchronisation found it: its identity
// (the name it announces under), the information it announced plus what was learnt about it
// ("kv4av" program and version, "si" system, "dn" name, "dm" model, "ddmv" database model
// version, "dwsv" WLAN-sync version, and the evaluation's "sync_possible", "sync_error_type",
// "sync_error_local_device"), and whether the two devices can synchronise (1 yes, 0 no, -1 not
// evaluated yet). Two peer objects are equal when their identities are.
//
// Safe to use from several threads: the WLAN thread fills it while windows read it.
class KvCWLANPeerObject {
 public:
  // This program's versions, which a peer's "ddmv" and "dwsv" must equal.
  static constexpr quint64 kLocalDatabaseModelVersion = 3;
  static constexpr quint64 kLocalWifiSyncVersion = 5;

  explicit KvCWLANPeerObject(QString peerIdentity);
  // A peer with known information and state (tests, pictures of the settings).
  KvCWLANPeerObject(QString peerIdentity, QVariantMap informationDict, int synchronizeableState);
  virtual ~KvCWLANPeerObject() = default;
  KvCWLANPeerObject(const KvCWLANPeerObject&) = delete;
  KvCWLANPeerObject& operator=(const KvCWLANPeerObject&) = delete;

  const QString& peerIdentity() const { return peerIdentity_; }
  QVariantMap informationDict() const;
  // Evaluates first when the state is -1 and some information is known.
  int synchronizeableState() const;
  bool receivedSyncInformation() const;

  // Adds the entries (replacing equal keys); the state is kept.
  void addAdditionalInfo(const QVariantMap& info);
  // New sync information: the entries are added and the state is evaluated again.
  void updateSyncInformationForPeerWithInformation(const QVariantMap& info);
  // Compares the peer's versions with this program's (nothing without information or when
  // already evaluated).
  void checkForSynchronizableState() const;

  bool isEqual(const KvCWLANPeerObject& other) const {
    return peerIdentity_ == other.peerIdentity_;
  }
  // The identity and the information, for logging.
  QString description() const;

 private:
  void evaluateLocked() const;

  const QString peerIdentity_;
  mutable QMutex mutex_;
  mutable QVariantMap informationDict_;
  mutable int synchronizeableState_ = -1;
  bool updatedSyncInformation_ = false;
};
