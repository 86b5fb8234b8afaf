#include "KvAppSyncServices.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"

namespace KvAppSyncServices {

void installSyncServices() { installCloudSyncServices(); }

void installCloudSyncServices() {
  KvCDatabaseManager::installCloudFactory(
      [](KvCDatabaseManager* manager) -> std::unique_ptr<KvCDatabaseCloudInterface> {
        return std::make_unique<KvCDatabaseManagerICloud>(manager);
      });
}

}  // namespace KvAppSyncServices
