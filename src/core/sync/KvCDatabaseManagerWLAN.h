#pragma once

#include "KvCDatabaseManagerWLANInterface.h"
#include "KvCFileSetReplacement.h"
#include "KvCWLANManager.h"
#include "KvCWLANManagerHost.h"
#include "NearbySettings.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KvCDatabaseManager;
class KvCWLANPairingStore;
namespace kvp {
class NearbyDirectory;
}

// The database manager's WLAN part: the switch, the temporary transfer folder, and each
// package's sync metadata file "syncMetadata.kvmetadata" — 16 bytes of the database's sync
// identifier (a UUID in the order of its text) followed by the keyed archive of a dictionary
// {"sync_dbs": [IDs], "sync_relations": [{"sync_db_ids": [A, B], "sync_date": date}]}.
//
// The static operations touch only the files and values they are given and may run on any
// thread; the others belong to the database manager's (main) thread.
class KvCDatabaseManagerWLAN : public KvCDatabaseManagerWLANInterface, public KvCWLANManagerHost {
 public:
  // How the WLAN manager is set up: where devices are found (a loopback directory file, else
  // DNS-SD), the name this device shows (the host name when empty), and the sessions' times.
  struct Configuration {
    QString loopbackDirectoryFile;
    QString deviceName;
    std::function<void(kvp::NearbySettings&)> adjustSettings;
    int inviteCancelMs = 20000;
    qint64 clockOffsetSeconds = 0;
    // False: no WLAN manager at all (programs and tests without networking).
    bool withWLANManager = true;
  };
  // The configuration of WLAN parts made afterwards (main thread, at start-up).
  static void setConfiguration(const Configuration& configuration);
  static Configuration configuration();
  // What a run needs of the program beyond the sessions (the merge engine, this device's merge
  // window, the password question), for WLAN parts made afterwards. The application installs
  // them at start-up; without them a run ends as cancelled once the peer has prepared.
  static void setSyncHooks(const KvCWLANManager::Setup::SyncHooks& hooks);

  // Not owned; it owns this part and outlives it.
  explicit KvCDatabaseManagerWLAN(KvCDatabaseManager& databaseManager);
  ~KvCDatabaseManagerWLAN() override;
  KvCDatabaseManagerWLAN(const KvCDatabaseManagerWLAN&) = delete;
  KvCDatabaseManagerWLAN& operator=(const KvCDatabaseManagerWLAN&) = delete;

  static const QString kSyncDbsKey;          // "sync_dbs"
  static const QString kSyncRelationsKey;    // "sync_relations"
  static const QString kSyncDbIdsKey;        // "sync_db_ids"
  static const QString kSyncDateKey;         // "sync_date"
  static const QString kTempSyncFolderName;  // "TempSync"

  // ---- KvCDatabaseManagerWLANInterface.
  KvCWLANManagerInterface* wlanManager() override;
  bool isDatabaseAtURLSyncedOverWiFi(const QUrl& url) override;
  bool deleteSyncMetadataFileForDatabaseAtURL(const QUrl& url) override;
  QUrl URLForDatabaseInWiFiSync() override;
  bool mayOpenDatabaseAtURL(const QUrl& url, KvErrorPtr* error) override;
  bool startSyncWithPeerObjectWithDatabaseAtURL(const std::shared_ptr<KvCWLANPeerObject>& peer,
                                                const QUrl& url, KvErrorPtr* error) override;
  void cleanWiFiFiles() override;

  // ---- The switch.
  // The user's choice under "WiFiSyncActiveKey"; off when nothing is stored (nothing is written:
  // a device announces itself on the network only when its user asked for it).
  static bool hasWLANSyncEnabled();
  // Always true: the desktop does not watch its link.
  static bool hasWLANConnectivity() { return true; }

  // ---- The temporary transfer folder ("TempSync" in the application's base folder).
  QString tempSyncFolderPath() const;
  // Removes it when no synchronisation holds a database; failures are ignored.
  void cleanWiFiSyncFolder();
  // A take-over whose old files did not go back, at the last start or in a synchronisation
  // since (its journal is kept), or whose journal is damaged: its package (every package when
  // the journal does not name one) stays closed, and the temporary folder that holds the old
  // files stays, until they go back.
  KvCFileSetReplacement::Interrupted unrestoredTakeOver() const;

  // ---- Sync identifiers.
  // The canonical text (upper case, 8-4-4-4-12) of the first 16 bytes; a new random identifier
  // when `data` is shorter.
  static QString createIdentifierForSyncFromData(const QByteArray& data);
  // Hexadecimal text to bytes, "-" ignored; a pair that is no hexadecimal number counts by its
  // leading digit (or 0). Nothing for empty or odd-length text.
  static std::optional<QByteArray> bytesFromHexString(const QString& text);
  // The 16 bytes of a UUID text (any letter case); nothing when the text is not a UUID.
  static std::optional<QByteArray> identifierBytesFromText(const QString& identifier);

  // ---- The file.
  static QUrl syncMetadataFileURLForDatabaseAtURL(const QUrl& databaseURL);
  // Null for an empty URL or a package without (or with a too short) file.
  static QString syncIdentifierOfDatabaseAtURL(const QUrl& databaseURL);
  // Whether the file's identifier is `identifier`; identifiers compare by their 16 bytes, so the
  // letter case of the text does not matter. False for a missing file or a text that is no UUID.
  static bool syncMetadataFileAtURLHasSyncIdentifier(const QUrl& fileURL,
                                                     const QString& identifier);
  // Writes the identifier and the dictionary over the old file in one step (the old file stays
  // when writing fails). The file's URL, or empty when an argument is missing, the identifier is
  // no UUID, the dictionary cannot be archived or writing failed.
  static QUrl saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(const QVariantMap& dictionary,
                                                                 const QString& identifier,
                                                                 const QUrl& databaseURL);
  // The dictionary of the file (and its identifier in `identifier` when asked); nothing when it
  // cannot be read, is shorter than 16 bytes or its archive does not decode within bounds.
  static std::optional<QVariantMap> loadSyncMetadataFileAtURLWithLoadingSyncIdentifier(
      const QUrl& fileURL, bool loadIdentifier, QString* identifier);
  // The package's dictionary, made (empty, with a new identifier) when the package has none.
  static std::optional<QVariantMap> createSyncMetadataFileForDatabaseAtURL(const QUrl& databaseURL,
                                                                           QString* identifier);

  // ---- The dictionary.
  static void addDatabaseIDToSyncMetadataFile(const QString& databaseID, QVariantMap& dictionary);
  void addDatabaseIDFromDatabaseURLToSyncMetadataFile(const QUrl& databaseURL,
                                                      QVariantMap& dictionary);
  // {"sync_db_ids": [a, b], "sync_date": now}; nothing when an ID is empty.
  static std::optional<QVariantMap>
  createNewSyncRelationInfoWithCurrentDateBetweenDatabaseWithIDForADatabaseWithIDForB(
      const QString& a, const QString& b);
  // Replaces the first relation of the two IDs (either order) by a new one of now, appended.
  static bool
  updateSyncRelationBetweenDatabaseWithIDForADatabaseWithIDForBForSyncMetadataDictionary(
      const QString& a, const QString& b, QVariantMap& dictionary);
  // The date of the first relation holding both IDs (either order); null when none.
  static QDateTime lastSyncDateBetweenDatabaseWithIDAndDatabaseWithIDInSyncMetadataFile(
      const QString& a, const QString& b, const QVariantMap& dictionary);
  // The union of "sync_dbs" and, per pair of relations with equal ID lists, the later one.
  static QVariantMap mergeSyncMetadataFileWithSyncMetadataFile(const QVariantMap& first,
                                                               const QVariantMap& second);

  // ---- Finding packages (main thread).
  // The sync metadata file of the listed database `databaseID` when it has one; empty otherwise.
  QUrl databaseWithDatabaseIDHasBeenSynced(const QString& databaseID);
  // Every item directly in the databases folder of `databases` whose own sync metadata file
  // carries `identifier`, in the order of the folder's listing.
  static QList<QUrl> databasesSyncedWithIdentifierIn(KvCDatabaseManager& databases,
                                                     const QString& identifier);
  // The other listed packages of `databases` with the database ID or the sync identifier of the
  // package at `url` (a copy made in a file manager carries both).
  static QList<QUrl> databasesSharingIdentityWithIn(KvCDatabaseManager& databases, const QUrl& url);
  QList<QUrl> databasesSyncedWithIdentifier(const QString& identifier) override;
  QList<QUrl> databasesSharingIdentityWith(const QUrl& url) override;
  // The one package in the databases folder whose file carries `identifier`; empty when none
  // or several do (a synchronisation never picks one of them).
  QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) override;
  QUrl URLForExistingSyncedDatabaseWithSyncIdentifier(const QString& identifier) {
    return databaseURLForDatabaseSyncedWithIdentifier(identifier);
  }

  // Null until WLAN synchronisation is used (switched on, or its manager asked for).
  KvCWLANManager* theWLANManager() const { return m_manager.get(); }
  KvCWLANPairingStore* pairingStore() const { return m_pairingStore.get(); }

  // ---- KvCWLANManagerHost (main thread).
  QString deviceName() override;
  QString deviceModel() override;
  QString currentDeviceUUID() override;
  QString applicationNameString() override;
  QString applicationVersionString() override;
  quint64 physicalMemory() override;
  quint64 processorCount() override;
  double currentBatteryState() override;
  QString syncIdentifierForDatabaseAtURL(const QUrl& url) override;
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl& url) override;
  QString presentationNameFromDatabaseFileName(const QString& fileName) override;
  bool isDatabaseOpenAtURL(const QUrl& url) override;
  void closeDatabaseAtURL(const QUrl& url) override;
  void openDatabaseAtURL(const QUrl& url) override;
  void closeAllOpenDatabases() override;
  bool hasOpenDatabases() override;
  void reloadDatabasesAfterWLANSync() override;
  void prepareForSyncWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) override;
  void presentError(const KvErrorPtr& error) override;
  void presentErrorForDatabaseAtURL(const KvErrorPtr& error, const QUrl& url) override;
  QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                   const QVariantMap& contextInfo) override;
  void closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) override;
  void removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) override;

 private:
  // Where a take-over keeps the old files and its journal, and the folder of the packages it
  // may touch.
  QString asideFolderPath() const;
  QString packagesFolderPath() const;
  // Reads (or makes) this device's identity in the keychain and starts the WLAN manager; false
  // when there is none.
  bool makeManager();

  KvCDatabaseManager& m_databaseManager;
  Configuration m_configuration;
  std::unique_ptr<KvCWLANPairingStore> m_pairingStore;
  std::unique_ptr<KvCWLANManager> m_manager;
  quint64 m_switchObserver = 0;
  bool m_managerAttempted = false;
};
