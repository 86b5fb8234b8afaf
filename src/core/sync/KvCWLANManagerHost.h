#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <memory>

class KvCWLANPeerObject;

// What the WLAN manager needs of the rest of the program: the device's figures, the databases
// and the user. Every call is made on the main thread (the manager sends it there); the
// implementation is the database manager's WLAN part.
class KvCWLANManagerHost {
 public:
  virtual ~KvCWLANManagerHost() = default;

  // ---- This device.
  virtual QString deviceName() = 0;
  virtual QString deviceModel() = 0;
  virtual QString currentDeviceUUID() = 0;
  virtual QString applicationNameString() = 0;
  virtual QString applicationVersionString() = 0;
  virtual quint64 physicalMemory() = 0;
  virtual quint64 processorCount() = 0;
  // -1 without battery information.
  virtual double currentBatteryState() = 0;

  // ---- Databases.
  // The other packages of the databases folder that carry the database ID or the sync
  // identifier of the package at `url`: copies a synchronisation could not tell from it.
  virtual QList<QUrl> databasesSharingIdentityWith(const QUrl& url) = 0;
  // Every package of the databases folder synchronised under `identifier`.
  virtual QList<QUrl> databasesSyncedWithIdentifier(const QString& identifier) = 0;
  // The one package synchronised under `identifier`; empty when there is none or several.
  virtual QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) = 0;
  virtual QString syncIdentifierForDatabaseAtURL(const QUrl& url) = 0;
  virtual bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) = 0;
  virtual QString presentationNameFromDatabaseFileName(const QString& fileName) = 0;
  virtual bool isDatabaseOpenAtURL(const QUrl& url) = 0;
  virtual void closeDatabaseAtURL(const QUrl& url) = 0;
  virtual void openDatabaseAtURL(const QUrl& url) = 0;
  virtual void closeAllOpenDatabases() = 0;
  virtual bool hasOpenDatabases() = 0;
  virtual void reloadDatabasesAfterWLANSync() = 0;
  // The data session's "PrepareForSync" arrived from `peer` (the database manager answers it).
  virtual void prepareForSyncWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) = 0;

  // ---- The user.
  virtual void presentError(const KvErrorPtr& error) = 0;
  // An alert about the database at `url`: over that database's window where it is open, else as
  // presentError.
  virtual void presentErrorForDatabaseAtURL(const KvErrorPtr& error, const QUrl& /*url*/) {
    presentError(error);
  }
  // The alert's identifier; empty when none is shown.
  virtual QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                           const QVariantMap& contextInfo) = 0;
  virtual void closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) = 0;
  virtual void removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) = 0;
};
