#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

// The cloud-folder part of the database manager: copies of database packages in a folder that
// a sync client keeps in step between devices. The database manager asks it every cloud
// question of KvCDatabaseManagerInterface when one is installed (see
// KvCDatabaseManager::installCloudFactory), and answers "not connected" otherwise.
//
// Main thread, except the questions KvCDatabaseManagerInterface names for the encryption thread.
class KvCDatabaseCloudInterface {
 public:
  virtual ~KvCDatabaseCloudInterface() = default;

  virtual bool iCloudAvailable() = 0;
  virtual bool firstiCloudQuerySucceeded() = 0;
  virtual bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) = 0;
  virtual bool isDatabaseSyncedWithiCloud(const QUrl& url) = 0;
  virtual bool isDatabaseAvailableOniCloud(const QUrl& url) = 0;
  virtual QUrl urlToUbiquityDatabaseFor(const QUrl& url) = 0;
  virtual bool isiCloudDatabaseDownloading(const QUrl& iCloudURL) = 0;
  virtual bool isiCloudDatabaseUploading(const QUrl& iCloudURL) = 0;
  virtual double iCloudDownloadProgressFor(const QUrl& iCloudURL) = 0;
  virtual double iCloudUploadProgressFor(const QUrl& iCloudURL) = 0;
  virtual bool
  isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
      const QUrl& url, QVariantMap* iCloudMetaDataDict) = 0;
  virtual KvErrorPtr updateFilesToiCloudForDatabase(const QList<QUrl>& files, const QUrl& url) = 0;
  virtual KvErrorPtr removeFilesFromiCloudForDatabase(const QList<QUrl>& files,
                                                      const QUrl& url) = 0;
  virtual KvErrorPtr moveDatabaseAtURLToiCloud(const QUrl& url) = 0;
  virtual KvErrorPtr removeDatabaseAtLocalURLFromiCloud(const QUrl& url) = 0;
  virtual bool removeiCloudDatabaseFromDevice(const QUrl& url) = 0;
  virtual bool shouldWeUpdateLocalDatabaseWithiCloudDatabase(const QUrl& url) = 0;
  virtual void updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(
      const QUrl& url, const QString& password, bool forceOpen) = 0;
  virtual QVariantMap iCloudMetadataFor(const QUrl& url) = 0;
  // Gives the copy at `iCloudURL` the readable name; null on success.
  virtual KvErrorPtr renameiCloudDatabaseAtiCloudURLToFilteredName(const QUrl& iCloudURL,
                                                                   const QString& name) = 0;
  // Whether an update or replace run works on the local package (it cannot be opened then).
  virtual bool workingOniCloudChangesFor(const QUrl& url) = 0;
};
