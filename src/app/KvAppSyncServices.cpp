#include "KvAppSyncServices.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCDatabaseManagerWLAN.h"

namespace KvAppSyncServices {

void install() {
  installWLANSyncServices();
  installCloudSyncServices();
}

void installWLANSyncServices() {
  // Every database manager answers its WLAN calls (sync metadata files, the database a
  // synchronisation holds, the WLAN manager) through its own WLAN part.
  KvCDatabaseManager::installWLANPartMaker([](KvCDatabaseManager& manager) {
    return std::make_unique<KvCDatabaseManagerWLAN>(manager);
  });
}

void installCloudSyncServices() {
  KvCDatabaseManager::installCloudFactory(
      [](KvCDatabaseManager* manager) -> std::unique_ptr<KvCDatabaseCloudInterface> {
        return std::make_unique<KvCDatabaseManagerICloud>(manager);
      });
}

}  // namespace KvAppSyncServices
