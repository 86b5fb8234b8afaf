#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

namespace kvp {

// The identity of a nearby device: the name it announces under (its display name). Value type.
class NearbyPeerID {
 public:
  NearbyPeerID() = default;
  explicit NearbyPeerID(QString displayName) : displayName_(std::move(displayName)) {}
  const QString& displayName() const { return displayName_; }
  bool isNull() const { return displayName_.isEmpty(); }
  friend bool operator==(const NearbyPeerID& a, const NearbyPeerID& b) {
    return a.displayName_ == b.displayName_;
  }
  friend bool operator!=(const NearbyPeerID& a, const NearbyPeerID& b) { return !(a == b); }
  friend size_t qHash(const NearbyPeerID& id, size_t seed = 0) {
    return qHash(id.displayName_, seed);
  }

 private:
  QString displayName_;
};

}  // namespace kvp
