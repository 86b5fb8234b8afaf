#include "KvAppSyncServices.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerWLAN.h"

namespace KvAppSyncServices {

void install() { installWLANSyncServices(); }

void installWLANSyncServices() {
  // Every database manager answers its WLAN calls (sync metadata files, the database a
  // synchronisation holds, the WLAN manager) through its own WLAN part.
  KvCDatabaseManager::installWLANPartMaker([](KvCDatabaseManager& manager) {
    return std::make_unique<KvCDatabaseManagerWLAN>(manager);
  });
}

}  // namespace KvAppSyncServices
