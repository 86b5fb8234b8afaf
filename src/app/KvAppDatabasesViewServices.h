#pragma once

#include "KvDatabasesViewServices.h"

// The grid's services of the application: the database manager's running conversions of
// previous-version databases, each as a tile with its old file, new name and progress, and its
// WLAN answers (the database a synchronisation holds, the packages synchronised before); iCloud
// stays at the least answers. The database manager is not owned and outlives the grid.
class KvAppDatabasesViewServices : public KvDatabasesViewServices {
 public:
  explicit KvAppDatabasesViewServices(KvCDatabaseManager* manager) : manager_(manager) {}
  QList<QVariantMap> databaseInfosOfCurrentlyImportingDatabases() override;
  QUrl urlForDatabaseInWiFiSync() override;
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl& url) override;

 private:
  KvCDatabaseManager* manager_;
};
