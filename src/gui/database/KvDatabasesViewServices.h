#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

class KvCDatabaseManager;

// What the database grid asks about WLAN synchronisation, iCloud and conversions of previous-
// version databases. This build has no WLAN or iCloud service and tracks no conversions: the
// answers say "not connected", "nothing in iCloud", "no conversion", and removing a file from
// iCloud fails with the core's error. Tests put a fake in its place. Main thread only.
class KvDatabasesViewServices {
 public:
  virtual ~KvDatabasesViewServices() = default;

  // The database being synchronised over WLAN now; empty when none.
  virtual QUrl urlForDatabaseInWiFiSync() { return QUrl(); }
  virtual bool isDatabaseAtURLSyncedOverWiFi(const QUrl& /*url*/) { return false; }
  // The iCloud entries: "filePathOfiCloudDatabase", "isiCloudDB", "isUploading", …
  virtual QList<QVariantMap> availableDatabasesOniCloud() { return {}; }
  virtual bool firstiCloudQuerySucceeded() { return false; }
  virtual bool isDatabaseMarkedToSyncWithiCloud(const QUrl& /*url*/) { return false; }
  virtual QUrl urlToUbiquityDatabaseFor(const QUrl& /*url*/) { return QUrl(); }
  virtual bool workingOniCloudChangesFor(const QUrl& /*url*/) { return false; }
  virtual KvErrorPtr removeDatabaseAtCloudURLFromiCloud(const QUrl& url);
  virtual void importiCloudDatabaseAtiCloudURL(const QUrl& /*url*/) {}
  // Conversions in progress: "url" of the old database, "name" of the new one when known,
  // "importProgress" when known.
  virtual QList<QVariantMap> databaseInfosOfCurrentlyImportingDatabases() { return {}; }
};
