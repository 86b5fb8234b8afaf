#pragma once

#include "KvDatabasesViewServices.h"

class KvCDatabaseManagerICloud;

// The grid's services of the application: the database manager's running conversions of
// previous-version databases, each as a tile with its old file, new name and progress, its
// WLAN answers (the database a synchronisation holds, the packages synchronised before) and the
// copies in the cloud folder (answered by the manager's cloud part; the least answers without
// one). The database manager is not owned and outlives the grid.
class KvAppDatabasesViewServices : public KvDatabasesViewServices {
 public:
  explicit KvAppDatabasesViewServices(KvCDatabaseManager* manager) : manager_(manager) {}
  QList<QVariantMap> databaseInfosOfCurrentlyImportingDatabases() override;
  QList<QVariantMap> availableDatabasesOniCloud() override;
  bool firstiCloudQuerySucceeded() override;
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) override;
  QUrl urlToUbiquityDatabaseFor(const QUrl& url) override;
  bool workingOniCloudChangesFor(const QUrl& url) override;
  KvErrorPtr removeDatabaseAtCloudURLFromiCloud(const QUrl& url) override;
  void importiCloudDatabaseAtiCloudURL(const QUrl& url) override;
  QUrl urlForDatabaseInWiFiSync() override;
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl& url) override;

 private:
  KvCDatabaseManagerICloud* cloud() const;

  KvCDatabaseManager* manager_;
};
