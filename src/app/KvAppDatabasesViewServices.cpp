#include "KvAppDatabasesViewServices.h"

#include "KvCDatabaseManager.h"

QList<QVariantMap> KvAppDatabasesViewServices::databaseInfosOfCurrentlyImportingDatabases() {
  QList<QVariantMap> tiles;
  if (!manager_) return tiles;
  for (const QVariantMap& info : manager_->databaseInfosOfCurrentlyImportingDatabases()) {
    // The grid finds a conversion's tile by the old file, the URL its progress comes with.
    QVariantMap tile;
    if (info.contains(QStringLiteral("originalURL")))
      tile.insert(QStringLiteral("url"), info.value(QStringLiteral("originalURL")));
    if (info.contains(QStringLiteral("finalName")))
      tile.insert(QStringLiteral("name"), info.value(QStringLiteral("finalName")));
    tile.insert(QStringLiteral("importProgress"), info.value(QStringLiteral("progress")));
    tiles.append(tile);
  }
  return tiles;
}

QUrl KvAppDatabasesViewServices::urlForDatabaseInWiFiSync() {
  return manager_ ? manager_->URLForDatabaseInWiFiSync() : QUrl();
}

bool KvAppDatabasesViewServices::isDatabaseAtURLSyncedOverWiFi(const QUrl& url) {
  return manager_ && manager_->isDatabaseAtURLSyncedOverWiFi(url);
}
