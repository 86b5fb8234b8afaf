#pragma once

#include "NearbyDirectory.h"

#include <QtCore/QHash>

#include <memory>

namespace kvp {

// A directory over DNS-SD through the system's avahi daemon (IPv4): the record is published with
// its text record; services of the type are found once resolved and lost when removed. Without
// a daemon it is not available and stays silent (logged once per process). Avahi calls back on a
// thread of its own; the signals are delivered on this object's thread.
class NearbyAvahiDirectory : public NearbyDirectory {
  Q_OBJECT

 public:
  // `serviceType` such as "_kavaro4-sync._tcp".
  static std::unique_ptr<NearbyDirectory> make(const QString& serviceType);

  explicit NearbyAvahiDirectory(QString serviceType, QObject* parent = nullptr);
  ~NearbyAvahiDirectory() override;

  bool isAvailable() const override;
  bool startAdvertising(const NearbyServiceRecord& record) override;
  void stopAdvertising() override;
  bool startBrowsing() override;
  void stopBrowsing() override;

  struct Private;

 private:
  std::unique_ptr<Private> d;
};

}  // namespace kvp
