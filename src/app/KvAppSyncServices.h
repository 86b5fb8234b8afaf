#pragma once

// The synchronisation of databases between devices, installed at start-up: each database
// manager made afterwards gets its cloud-folder part.
namespace KvAppSyncServices {

// Installs every synchronisation service; call once on the main thread before the database
// manager is made.
void installSyncServices();
// The copies in the cloud folder (KvCDatabaseManagerICloud for each database manager).
void installCloudSyncServices();

}  // namespace KvAppSyncServices
