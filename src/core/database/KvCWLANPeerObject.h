#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

// A device nearby that runs the program, as the WLAN synchronisation found it: its identity, the
// information it announced plus what was learnt about it ("dn" name, "dm" model, "kv4av"
// program and version, "si" system, "sync_error_type", "sync_error_local_device"), and whether
// the open database can be synchronised with it (1 yes, 0 no, -1 not known yet). Two peer
// objects are equal when their identities are. Not thread-safe; made on the main thread.
class KvCWLANPeerObject {
 public:
  KvCWLANPeerObject(QString peerIdentity, QVariantMap informationDict, int synchronizeableState)
      : peerIdentity_(std::move(peerIdentity)),
        informationDict_(std::move(informationDict)),
        synchronizeableState_(synchronizeableState) {}
  virtual ~KvCWLANPeerObject() = default;

  const QString& peerIdentity() const { return peerIdentity_; }
  const QVariantMap& informationDict() const { return informationDict_; }
  int synchronizeableState() const { return synchronizeableState_; }
  bool isEqual(const KvCWLANPeerObject& other) const {
    return peerIdentity_ == other.peerIdentity_;
  }

 private:
  QString peerIdentity_;
  QVariantMap informationDict_;
  int synchronizeableState_;
};
