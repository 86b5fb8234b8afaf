#pragma once

#include "KvError.h"

#include <QtCore/QLatin1StringView>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

class KvCWLANManagerInterface;

// What an open database needs of the database manager: the names of packages, the end of a
// close, and the package's iCloud and WLAN state. The database manager implements it; the
// defaults describe a system without iCloud and WLAN synchronisation (every database is
// "not connected", nothing is uploaded) and parse package names of the form "<ID> - <name>".
//
// Main thread, except the iCloud queries the encryption thread makes (`isDatabaseSyncedWithiCloud`,
// `updateFilesToiCloudForDatabase`, `removeFilesFromiCloudForDatabase`,
// `isiCloudDatabaseVersionCompatible…`): implementations make those safe to call from it.
class KvCDatabaseManagerInterface {
 public:
  virtual ~KvCDatabaseManagerInterface() = default;

  // What separates the database ID from the readable name in a package folder name.
  static constexpr QLatin1StringView kFileNameSeparator{" - "};

  // The database ID / readable name of a package folder name without its extension.
  virtual QString databaseIDFromDatabaseFileName(const QString& fileName);
  virtual QString databaseNameFromDatabaseFileName(const QString& fileName);
  // Every known package whose name carries the database ID, in the list's order.
  virtual QList<QUrl> databasesWithDatabaseID(const QString& /*databaseID*/) { return {}; }
  // The package of the database with that ID among the known databases; empty when none is, and
  // empty with sharedIdentityError in `error` when several are: a copy of a package keeps its ID,
  // so an ID alone cannot tell which of them is meant, and none is picked.
  QUrl databaseURLForDatabaseID(const QString& databaseID, KvErrorPtr* error = nullptr);
  // The package of the database with that ID that lies at `path` (the package the user opened);
  // when none of them lies there (an empty path, a package renamed or moved since), as
  // databaseURLForDatabaseID.
  QUrl databaseURLForDatabaseIDAtPath(const QString& databaseID, const QString& path,
                                      KvErrorPtr* error = nullptr);
  // The refusal to pick one of `packages` (two or more that carry one identity): `description`
  // with its two "%@" filled with the first package's name and the others' names. Every look-up
  // by identity that finds several packages words its refusal through it.
  static KvErrorPtr sharedIdentityError(const QList<QUrl>& packages, const QString& title,
                                        const QString& description);

  // Removes the handle of `url` from the list of open databases after tearing its stack down.
  virtual void closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(const QUrl& url, bool save,
                                                                    bool sync) = 0;
  // Whether a running merge reads the database (as its first or second database).
  virtual bool workingOnDatabaseMergeFor(const QUrl& /*url*/) const { return false; }

  // Wrong passwords. Every password question of a database (its open, the password change, a
  // merge, a WLAN synchronisation) counts in one place: the seconds before the next password
  // of the database at `url` may be tried (0: now), and a password tried for it (a wrong one
  // counts, a right one ends the count). The defaults count nothing.
  virtual int secondsBeforeNextPasswordTry(const QUrl& /*url*/) { return 0; }
  virtual void passwordTriedForDatabase(const QUrl& /*url*/, bool /*wrong*/) {}
  // The reason a password that comes `seconds` too early is refused without being tried.
  static KvErrorPtr passwordWaitError(int seconds);

  // WLAN.
  // The WLAN synchronisation; none where there is none. Not owned by the caller.
  virtual KvCWLANManagerInterface* wlanManager() { return nullptr; }
  virtual bool isDatabaseAtURLSyncedOverWiFi(const QUrl& /*url*/) { return false; }
  virtual bool deleteSyncMetadataFileForDatabaseAtURL(const QUrl& /*url*/) { return false; }
  // iCloud.
  // Whether the cloud folder can be used, and whether its first look-up has answered.
  virtual bool iCloudAvailable() { return false; }
  static QString cloudFolderPathKey() { return QStringLiteral("KvCloudFolderPath"); }
  static QString cloudFolderPathChangedNotification() {
    return QStringLiteral("KvCloudFolderPathChanged");
  }
  virtual bool firstiCloudQuerySucceeded() { return false; }
  virtual bool isDatabaseMarkedToSyncWithiCloud(const QUrl& /*url*/) { return false; }
  virtual bool isDatabaseSyncedWithiCloud(const QUrl& /*url*/) { return false; }
  virtual bool isDatabaseAvailableOniCloud(const QUrl& /*url*/) { return false; }
  virtual QUrl urlToUbiquityDatabaseFor(const QUrl& /*url*/) { return QUrl(); }
  virtual bool isiCloudDatabaseDownloading(const QUrl& /*iCloudURL*/) { return false; }
  virtual bool isiCloudDatabaseUploading(const QUrl& /*iCloudURL*/) { return false; }
  virtual double iCloudDownloadProgressFor(const QUrl& /*iCloudURL*/) { return 0; }
  virtual double iCloudUploadProgressFor(const QUrl& /*iCloudURL*/) { return 0; }
  // True when the iCloud copy may be replaced by this application; its external metadata
  // goes to `iCloudMetaDataDict`.
  virtual bool
  isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
      const QUrl& /*url*/, QVariantMap* /*iCloudMetaDataDict*/) {
    return true;
  }
  virtual KvErrorPtr updateFilesToiCloudForDatabase(const QList<QUrl>& /*files*/,
                                                    const QUrl& /*url*/) {
    return nullptr;
  }
  virtual KvErrorPtr removeFilesFromiCloudForDatabase(const QList<QUrl>& /*files*/,
                                                      const QUrl& /*url*/) {
    return nullptr;
  }
  virtual KvErrorPtr moveDatabaseAtURLToiCloud(const QUrl& /*url*/) { return nullptr; }
  virtual KvErrorPtr removeDatabaseAtLocalURLFromiCloud(const QUrl& /*url*/) { return nullptr; }
  virtual bool removeiCloudDatabaseFromDevice(const QUrl& /*url*/) { return false; }
  virtual bool shouldWeUpdateLocalDatabaseWithiCloudDatabase(const QUrl& /*url*/) { return false; }
  virtual void updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(
      const QUrl& /*url*/, const QString& /*password*/, bool /*forceOpen*/) {}
  // The attributes of the iCloud metadata item of the database; empty when there is none.
  virtual QVariantMap iCloudMetadataFor(const QUrl& /*url*/) { return {}; }
};
