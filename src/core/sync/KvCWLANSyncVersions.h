#pragma once

#include <QtCore/QString>

// The versions two devices compare before they synchronise a database over the local network,
// and the service type under which they announce themselves.
namespace KvCWLANSyncVersions {

// The database model version this program reads and writes.
inline constexpr unsigned long long kDatabaseModelVersionNumber = 3;
// The version of the WLAN synchronisation protocol this program speaks.
inline constexpr unsigned long long kWifiSyncVersionNumber = 5;
// The service type of the devices' announcement.
inline QString serviceType() { return QStringLiteral("kavaro4-sync"); }

}  // namespace KvCWLANSyncVersions
