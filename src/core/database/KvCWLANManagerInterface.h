#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

#include "KvError.h"

class KvCWLANDeviceServiceGuiProtocol;
class KvCWLANPeerObject;

// What the settings need of the WLAN synchronisation: the peers nearby, whether a
// synchronisation can start, the windows that follow the peers, and the start of a
// synchronisation with one peer. The defaults describe a system without WLAN synchronisation:
// no local network, no peers, nothing can start. The synchronisation implements it. Main thread
// only; observers are not owned and stay registered until removed.
class KvCWLANManagerInterface {
 public:
  // The user default that switches WLAN synchronisation on, and the notification the
  // preferences post when it changes.
  static QString wiFiSyncActiveKey() { return QStringLiteral("WiFiSyncActiveKey"); }
  static QString wiFiSyncActiveChangedNotification() {
    return QStringLiteral("WiFiSyncActiveChanged");
  }

  virtual ~KvCWLANManagerInterface() = default;

  // The peers found, in the order found; none while the manager is not browsing.
  virtual std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> availableWLANServices() {
    return std::nullopt;
  }
  // True when no synchronisation start is awaited and none runs.
  virtual bool canSynchronize() { return false; }
  // True while a local network is available.
  virtual bool hasLocalNetwork() { return false; }
  // True when this installation is paired with `peer` (its identity is in the pairing list).
  virtual bool isPeerPaired(const KvCWLANPeerObject& /*peer*/) { return false; }
  virtual void addGuiController(KvCWLANDeviceServiceGuiProtocol* /*controller*/) {}
  virtual void removeGuiController(KvCWLANDeviceServiceGuiProtocol* /*controller*/) {}
  // Starts synchronising the database at `url` (the one the user chose, by its path) with
  // `peer`. False, with the reason in `error`, when it cannot start.
  virtual bool startSyncWithPeerObjectWithDatabaseAtURL(
      const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url, KvErrorPtr* error);
};
