/*
 * Answers the database grid by passing its questions to the database manager or to the manager's
 * cloud part, and reshapes running conversions into the maps the grid shows as tiles. It keeps no
 * state besides the manager pointer, so each answer is asked anew. Without a manager or a cloud
 * part, the queries give an empty list, an empty URL or false.
 */
#include "KvAppDatabasesViewServices.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCMainAppManager.h"

QList<QVariantMap> KvAppDatabasesViewServices::databaseInfosOfCurrentlyImportingDatabases() {
  QList<QVariantMap> tiles;
  if (!manager_) return tiles;
  for (const QVariantMap& info : manager_->databaseInfosOfCurrentlyImportingDatabases()) {
    // The grid finds a conversion's tile by the old file, the URL its progress comes with.
    QVariantMap tile;
    // `url` and `name` are copied only when the manager gave them, so a tile may lack either;
    // `importProgress` is set in every tile, as an invalid QVariant when `progress` is missing.
    if (info.contains(QStringLiteral("originalURL")))
      tile.insert(QStringLiteral("url"), info.value(QStringLiteral("originalURL")));
    if (info.contains(QStringLiteral("finalName")))
      tile.insert(QStringLiteral("name"), info.value(QStringLiteral("finalName")));
    tile.insert(QStringLiteral("importProgress"), info.value(QStringLiteral("progress")));
    tiles.append(tile);
  }
  return tiles;
}

// The cast gives null both when the manager has no cloud part and when that part is of another
// class, so one null check is enough for the callers.
KvCDatabaseManagerICloud* KvAppDatabasesViewServices::cloud() const {
  return manager_ ? dynamic_cast<KvCDatabaseManagerICloud*>(manager_->cloud()) : nullptr;
}

QList<QVariantMap> KvAppDatabasesViewServices::availableDatabasesOniCloud() {
  KvCDatabaseManagerICloud* part = cloud();
  return part ? part->availableDatabasesOniCloud() : QList<QVariantMap>();
}

bool KvAppDatabasesViewServices::firstiCloudQuerySucceeded() {
  KvCDatabaseManagerICloud* part = cloud();
  return part && part->firstiCloudQuerySucceeded();
}

bool KvAppDatabasesViewServices::isDatabaseMarkedToSyncWithiCloud(const QUrl& url) {
  KvCDatabaseManagerICloud* part = cloud();
  return part && part->isDatabaseMarkedToSyncWithiCloud(url);
}

QUrl KvAppDatabasesViewServices::urlToUbiquityDatabaseFor(const QUrl& url) {
  KvCDatabaseManagerICloud* part = cloud();
  return part ? part->urlToUbiquityDatabaseFor(url) : QUrl();
}

bool KvAppDatabasesViewServices::workingOniCloudChangesFor(const QUrl& url) {
  KvCDatabaseManagerICloud* part = cloud();
  return part && part->workingOniCloudChangesFor(url);
}

KvErrorPtr KvAppDatabasesViewServices::removeDatabaseAtCloudURLFromiCloud(const QUrl& url) {
  KvCDatabaseManagerICloud* part = cloud();
  return part ? part->removeDatabaseAtCloudURLFromiCloud(url)
              : KvDatabasesViewServices::removeDatabaseAtCloudURLFromiCloud(url);
}

void KvAppDatabasesViewServices::importiCloudDatabaseAtiCloudURL(const QUrl& url) {
  KvCDatabaseManagerICloud* part = cloud();
  if (!part) return;
  // The method returns nothing, so a failure is presented by the default main manager, if there is
  // one.
  if (KvErrorPtr error = part->importiCloudDatabaseAtiCloudURL(url))
    if (KvCMainAppManager* main = KvCMainAppManager::defaultManager()) main->presentError(error);
}

QUrl KvAppDatabasesViewServices::urlForDatabaseInWiFiSync() {
  return manager_ ? manager_->URLForDatabaseInWiFiSync() : QUrl();
}

bool KvAppDatabasesViewServices::isDatabaseAtURLSyncedOverWiFi(const QUrl& url) {
  return manager_ && manager_->isDatabaseAtURLSyncedOverWiFi(url);
}
