#pragma once

// The synchronisation of database packages between devices, installed at start-up: the WLAN
// synchronisation and the cloud folder answer the database manager's calls through it. Main
// thread only.
namespace KvAppSyncServices {

// Installs every synchronisation part; called once from KvAppServices::installServices().
void install();
// The WLAN part: the database manager's WLAN calls and the database grid's WLAN answers.
void installWLANSyncServices();
// The cloud-folder part: each database manager made afterwards gets its
// KvCDatabaseManagerICloud.
void installCloudSyncServices();

}  // namespace KvAppSyncServices
