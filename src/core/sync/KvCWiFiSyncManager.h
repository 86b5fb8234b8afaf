#pragma once

#include "KvCWLANPeerSyncDelegate.h"
#include "KvDatabaseMergeDelegateProtocol.h"

#include <QtCore/QByteArray>
#include <QtCore/QMutex>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KvCDatabaseMergeEngineInterface;
class KvCDatabasePackageLock;
class KvCWLANMergeBridgeObject;
class KvDatabaseMergeGuiCtrlProtocol;

// The synchronisation of one database with one device in the data session: the files it moves
// (a sending queue with one file in flight and an announcement before each batch, an awaiting
// queue that places announced files into the temporary database package, single files asked
// for by name, the completion file) and the end of the run, reported exactly once.
//
// Session events arrive on the WLAN thread; the merge engine calls in on the main thread. The
// queues are therefore guarded by one recursive lock (sending the next file takes it again while
// it is held). Names from the peer reach file paths: each must be one plain path component, every
// formed path stays inside its package, and symbolic links are neither followed nor sent.
class KvCWiFiSyncManager : public KvCWLANPeerSyncDelegate,
                           public KvDatabaseMergeDelegateProtocol,
                           public std::enable_shared_from_this<KvCWiFiSyncManager> {
 public:
  enum Role : unsigned { kRoleUnknown = 0, kRoleResponding = 1, kRoleInitiating = 2 };
  enum SyncType : unsigned { kSyncUndecided = 0, kSyncInitial = 1, kSyncMerge = 2 };
  enum class Outcome { Cancelled, Succeeded, Failed };

  // How the manager reaches the peer and the rest of the program. The WLAN manager's adapter is
  // made by the constructor that takes the manager; tests join two managers in-process.
  class Transport {
   public:
    virtual ~Transport() = default;
    virtual void sendData(const QByteArray& data) = 0;
    // The session names the resource by the file name.
    virtual void sendResourceAtURL(const QUrl& url) = 0;
    // Stops the arrival of the resource now coming in (when the session can).
    virtual void cancelIncomingResource() {}
    // The end of the run: the manager is dropped and the data session closed afterwards.
    virtual void reportOutcome(Outcome outcome, const QString& databaseName, bool showAlert) = 0;
    // The same with what went wrong, for the failed outcome's alert (empty when nothing is known).
    virtual void reportOutcomeWithFailureText(Outcome outcome, const QString& databaseName,
                                              bool showAlert, const QString& failureText) {
      (void)failureText;
      reportOutcome(outcome, databaseName, showAlert);
    }
    // "TempSync" in the application's base folder.
    virtual QString tempSyncFolderPath() const = 0;
    // The folder of this device's databases; empty: "Kavaro4" beside the temporary sync folder.
    virtual QString databasesFolderPath() const { return {}; }
    virtual QString localDeviceName() const = 0;
    virtual QString localDeviceModel() const = 0;
    // Runs `work` on the main thread without waiting (tests: at once).
    virtual void onMainThread(std::function<void()> work) = 0;
    // Runs `work` on the main thread after `ms` milliseconds.
    virtual void onMainThreadAfter(int ms, std::function<void()> work) {
      (void)ms;
      onMainThread(std::move(work));
    }
    // The local package synchronised under `identifier`; empty when none.
    virtual QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) = 0;
    // The handshake's election.
    virtual bool localDeviceIsMergeServer() const = 0;
    // False while the merge window and the merge delegate are not joined to the run: the run
    // then ends as cancelled once the peer has prepared.
    virtual bool carriesWholeRun() const { return true; }
    // Runs `work` on the main thread and waits until it ran.
    virtual void onMainThreadAndWait(const std::function<void()>& work) { work(); }
    // Runs file work that may take long and waits for it; the session stays alive meanwhile.
    virtual void runLongWork(const std::function<void()>& work) { work(); }
    // A new merge window of this device (the main GUI controller makes it); null without GUI.
    virtual std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() {
      return nullptr;
    }
    // A merge engine over the two packages; null when none can be made.
    virtual std::shared_ptr<KvCDatabaseMergeEngineInterface> newDatabaseMergeManager(
        const QUrl& a, const QUrl& b) {
      (void)a;
      (void)b;
      return nullptr;
    }
    // Asks the user for the password of the database at `databaseURL` (null: another device's)
    // (main thread); exactly one of the two runs later.
    virtual void askUserForPasswordWithLocalizedQuestion(
        const QString& question, const QUrl& databaseURL,
        const std::function<void(const QString&)>& answer, const std::function<void()>& cancel) {
      (void)question;
      (void)databaseURL;
      (void)answer;
      cancel();
    }
    // Tests: taking over the file named so fails.
    virtual bool failsToTakeOver(const QString& fileName) const {
      (void)fileName;
      return false;
    }
    // Tests: a resource of this name begins to arrive in a merge run (its bytes are still on the
    // way).
    virtual void resourceBeginsToArrive(const QString& name) const { (void)name; }
  };

  // Resource information dictionary keys.
  static const QString kFileTypeKey;   // "f_type"
  static const QString kCryptTypeKey;  // "c_type"
  static const QString kFileNamesKey;  // "f_names"
  static const QString kFileURLsKey;   // "f_urls"
  // Awaiting entry keys.
  static const QString kAwaitingFileTypeKey;   // "AwaitingFileType"
  static const QString kAwaitingCryptTypeKey;  // "AwaitingCryptType"
  static const QString kAwaitingFileNamesKey;  // "AwaitingFileNames"
  static const QString kNewFilesFolderName;    // "NewFiles"
  static const QString kEndingFileName;        // "endingfile.data"
  static const QString kEncryptedFolderName;   // "Encrypted"
  // Where the merge server keeps the placed copy of the peer's sync metadata file.
  static const QString kRemoteSyncMetadataFileURLKey;  // "remoteSyncMetadataFileURL"
  // Device information keys.
  static const QString kDatabaseADeviceNameKey;
  static const QString kDatabaseADeviceTypeKey;
  static const QString kDatabaseBDeviceNameKey;
  static const QString kDatabaseBDeviceTypeKey;

  KvCWiFiSyncManager(std::shared_ptr<KvCWLANPeerObject> peer, KvCWLANManager* manager);
  KvCWiFiSyncManager(std::shared_ptr<KvCWLANPeerObject> peer, std::unique_ptr<Transport> transport);
  ~KvCWiFiSyncManager() override;

  // The WLAN-sync protocol version this program speaks.
  static constexpr unsigned long long currentWiFiSyncVersion() { return 5; }

  // ---- State.
  const std::shared_ptr<KvCWLANPeerObject>& peerObject() const { return m_peer; }
  // Not empty: this is the initiating device.
  void setLocalDatabaseURL(const QUrl& url);
  QUrl localDatabaseURL() const;
  QUrl tempDatabaseURL() const;
  unsigned syncRole() const { return m_syncRole; }
  unsigned syncType() const { return m_currentSyncType; }
  bool isMergeServer() const { return m_isMergeServer; }
  void setSyncTypeForTesting(unsigned type) { m_currentSyncType = type; }
  void setMergeServerForTesting(bool server) { m_isMergeServer = server; }
  void setRemoteDevice(const QString& model, const QString& name);
  bool receivedFinishedPreparing() const { return m_receivedFinishedPreparing; }
  bool receivedEndingFile() const { return m_receivedEndingFile; }
  bool hasFinished() const;
  // Nothing unless both devices' names and models are known; A is the merge server's database.
  std::optional<QVariantMap> extraDevicesInformation() const;
  void setMergeManager(std::shared_ptr<KvCDatabaseMergeEngineInterface> manager);

  // ---- Names from the peer.
  // One plain path component: not empty, no "/", no NUL, not "." or "..".
  static bool isSafePathComponent(const QString& name);
  // "subDirectories" entries: "/"-separated, each part a plain component (empty parts skipped).
  static bool isSafeRelativePath(const QString& path);

  // ---- Package locations (empty for an empty package).
  static QUrl storeFileURLForDatabaseAtURL(const QUrl& package);
  static QUrl keyFileURLForDatabaseAtURL(const QUrl& package, bool createEncryptedFolder = false);
  static QUrl syncMetadataFileURLForDatabaseAtURL(const QUrl& package);
  // Types 6 to 9: the encrypted folder for crypt type 1, else the plain one.
  static QUrl resourceFolderURLForDatabaseAtURL(const QUrl& package, quint64 fileType,
                                                quint64 cryptType, bool create);
  // Where "GetResource" finds a file: empty when the name is no plain component, the type is
  // unknown, nothing is there, the place is a symbolic link or lies outside the package.
  static QUrl URLForResourceWithNameFileTypeCryptTypeDatabaseAtURL(const QString& name,
                                                                   quint64 fileType,
                                                                   quint64 cryptType,
                                                                   const QUrl& package);
  // Moves the received file into its place; the place, or empty when nothing moved.
  static QUrl moveResourceItemAtURLToDatabaseAtURL(const QUrl& source, const QUrl& package,
                                                   quint64 fileType, quint64 cryptType,
                                                   const QString& fileName);

  // ---- Folders.
  QUrl URLForTempSyncFolder();
  QUrl urlForTempNewFilesFolder();
  bool createTempDatabaseDirectoryForDatabaseFileName(const QString& fileName);
  bool cleanDatabaseInTempSyncFolder();
  bool cleanNewFilesFolderInTempSyncFolder();
  bool cleanUpSyncFiles();

  // ---- Resource lists.
  static std::optional<QVariantMap> resourcesInformationDictionaryForFileTypeCryptTypeLocations(
      quint64 fileType, quint64 cryptType, const QList<QUrl>& locations);
  // Direct children (hidden entries and symbolic links left out), in name order.
  static std::optional<QStringList> contentsForDirectoryAtURL(const QUrl& folder);
  // The full list of a package: images and media (encrypted with the key file, else plain), the
  // banking caches, the sync metadata file; empty when the package is no folder.
  static QList<QVariantMap> arrayWithResourcesInfoDictionariesForDatabaseAtURL(const QUrl& package);

  // ---- Sending.
  void addResourceInformationToSendingQueue(const std::optional<QVariantMap>& info);
  void addResourcesInformationToSendingQueue(const QList<QVariantMap>& infos);
  void sendNextResourceFromQueue();
  void removeAllFilesInQueue();
  bool isSendingResource() const;
  int sendingQueueCount() const;
  void setInformWhenSendingQueueEmpty(bool inform) { m_informWhenSendingQueueEmpty = inform; }
  bool notifyPeerAboutSendingResourceFilesForTypeCryptTypeNames(quint64 fileType, quint64 cryptType,
                                                                const QStringList& names);
  void createWiFiCommunicationCompletedSyncFileAndTransmitToPeer();

  // ---- Receiving.
  void addResourceInformationToAwaitingQueue(quint64 fileType, quint64 cryptType,
                                             const std::optional<QStringList>& names);
  bool awaitingResourceFileTypeCryptTypeForName(const QString& name, quint64* fileType,
                                                quint64* cryptType) const;
  int awaitingQueueCount() const;
  QUrl updateResourceAwaitingInformationQueueWithResourceFileNameResourceURL(const QString& name,
                                                                             const QUrl& url);

  // ---- Single files.
  bool requestResourceFromPeerWithNameFileTypeCryptType(const QString& name, quint64 fileType,
                                                        quint64 cryptType);
  // Once per name while it is awaited.
  void requestRemoteResourceWithNameResourceTypeSecureType(const QString& name, quint64 fileType,
                                                           quint64 cryptType);
  bool isRequestedFileName(const QString& name) const;

  // ---- Folders of a package (for "CreateSubDirectories").
  // Every folder of the package (hidden ones and symbolic links skipped) as "/relative/path".
  static std::optional<QStringList> subDirectoriesForDatabaseAtURL(const QUrl& package);
  // A new package for an initial sync, with a database ID of its own.
  bool createBaseDirectoryWithName(const QString& name);
  bool createSubdirectoriesInBaseDirectory(const std::optional<QStringList>& paths);
  // The sync metadata of the local database (made when missing); takes its sync identifier.
  QVariantMap loadSyncMetadataFile();
  QString remoteDatabaseID() const { return m_remoteDatabaseID; }
  QString lanSyncIdentifier() const { return m_lanSyncIdentifier; }

  // ---- Merge window of this device.
  // Made once through the transport.
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> databaseMergeGui();
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> existingDatabaseMergeGui() const;
  // The bridge, made when missing with this manager as its current sync manager.
  std::shared_ptr<KvCWLANMergeBridgeObject> mergeBridgeObject();
  std::shared_ptr<KvCWLANMergeBridgeObject> existingMergeBridgeObject() const;
  void closeMergeGui();
  void didCloseMergeGui() { m_mergeGuiDidClose = true; }
  bool mergeGuiDidClose() const { return m_mergeGuiDidClose; }
  void scheduleDidCloseMergeGui();
  // The user cancels in the initiating device's merge window.
  void cancelMergeSync();
  void cancelInitialSync();
  void sendMessageToRemote(const KvCWLANMessageObject& message);

  // ---- The merge delegate (main thread).
  void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine* manager) override;
  void mergeCanceledforMergeManager(Engine* manager) override;
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& storeURL,
                                                                     Engine* manager) override;
  void passwordForDatabaseNameForMergeManager(const QString& question, Engine* manager) override;
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl& databaseURL,
                                                      Engine* manager) override;
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl& keyFileURL,
                                                               const QUrl& databaseURL,
                                                               Engine* manager) override;
  void contentsOfFolderOfKindForDatabaseURLForMergeManager(ResourceKind kind,
                                                           const QUrl& databaseURL,
                                                           Engine* manager) override;
  void saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(ResourceKind kind,
                                                                const QUrl& folderURL,
                                                                const QUrl& databaseURL,
                                                                Engine* manager) override;
  void localFileURLOfKindForImageNameForDatabaseURLForMergeManager(ResourceKind kind,
                                                                   const QString& name,
                                                                   const QUrl& databaseURL,
                                                                   Engine* manager) override;
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> mergeGuiCtrl() override;
  // `databaseURL`: the database asked about on this device; null for the other device's question.
  void presentDatabasePasswordQuestion(const QString& question, const QUrl& databaseURL);
  // The typed password is wiped once handed on.
  void dbPasswordAnswer(QString password);
  void dbPasswordCancel();
  // Names of the resource contents (the peer's lists) of a package.
  static QVariantMap dictionaryWithContentForResourcesForDatabaseAtURL(const QUrl& package);
  const QVariantMap& cachedObjectsDictionary() const { return m_cachedObjectsDictionary; }
  QVariantMap remoteCachedObjectsDictionary() const;
  // The device that is not the merge server takes over the merged files as one unit.
  bool updateLocalDatabaseWithNewFilesAndResourcesAndFinishSync();
  // The merge server: a merge engine over the local package and the peer's copy.
  void startMerge();

  // ---- The end.
  // Reports the outcome (by the two flags) once; later calls do nothing.
  void finish();
  void setSyncCompleted(bool completed) { m_syncCompleted = completed; }
  void setSyncCanceled(bool canceled) { m_syncCanceled = canceled; }

  // The responding device: answers "PrepareForSync".
  void respondToPeerFinishedPreparingForSync();

  // ---- KvCWLANPeerSyncDelegate (WLAN thread).
  void wlanManagerDidCloseSession(KvCWLANManager* manager) override;
  void wlanManagerDidConnectToSession(KvCWLANManager* manager) override;
  void wlanManagerDidReceiveMessageFromPeerObject(
      KvCWLANManager* manager, const std::shared_ptr<KvCWLANMessageObject>& message,
      const std::shared_ptr<KvCWLANPeerObject>& peer) override;
  void wlanManagerDidFinishSendingResourceFileWithNameError(KvCWLANManager* manager,
                                                            const QString& name,
                                                            const QString& error) override;
  void wlanManagerDidStartReceivingResourceWithNameFromPeerObjectProgress(
      KvCWLANManager* manager, const QString& name, const std::shared_ptr<KvCWLANPeerObject>& peer,
      qint64 size) override;
  void wlanManagerDidFinishReceivingResourceAtURLWithResourceNameFromPeer(
      KvCWLANManager* manager, const QUrl& url, const QString& name,
      const std::shared_ptr<KvCWLANPeerObject>& peer) override;

 private:
  void answerGetResource(const KvCWLANMessageObject& message);
  void handleGetResourceResponse(const KvCWLANMessageObject& message);
  void handlePrepareForFinishingSync(const KvCWLANMessageObject& message);
  void sendingQueueEmptyNotification();
  void informMergeManagerAboutReceivingResourceFileAtURL(const QUrl& url, const QString& name);
  QString readableDatabaseName() const;
  void dispatchByState(const KvCWLANMessageObject& message);
  void sendCheckForSyncedIdentifier();
  void answerCheckForSyncedIdentifier(const KvCWLANMessageObject& message);
  void takeCheckAnswer(const KvCWLANMessageObject& message);
  void sendSubDirectories(const KvCWLANMessageObject& answer);
  void startSendingPackage();
  // Ends the run as failed where it cannot go on, saying why in the log.
  void failRun(const QString& reason);
  void finishSync();
  void moveReceivedPackageIntoDatabasesFolder();
  void scheduleFinish(int ms);
  bool isDatabaseA(const QUrl& url) const;
  void endMergeWithFinishType(quint64 type, const KvErrorPtr& error);
  // Keeps the first failure's text for the outcome.
  void rememberFailure(const KvErrorPtr& error);
  QList<QUrl> moveMergedFolderIntoNewFiles(const QUrl& folder);

  std::shared_ptr<KvCWLANPeerObject> m_peer;
  std::unique_ptr<Transport> m_transport;
  mutable QRecursiveMutex m_lock;

  // Guarded by m_lock.
  bool m_isSendingResource = false;
  QList<QVariantMap> m_resourcesToSendQueue;
  QList<QUrl> m_currentlySendingResourcesQueue;
  QList<QVariantMap> m_resourcesAwaitingQueue;
  QStringList m_mergeCtrlRequestedFileNames;
  QUrl m_localDatabaseURL;
  QUrl m_tempDatabaseURL;
  // Held while the run keeps its package in the temporary folder: a start of the program finds
  // it held and leaves it, and removes a package nobody holds (a run that ended with its process).
  std::unique_ptr<KvCDatabasePackageLock> m_tempPackageLock;
  QUrl m_tempNewFilesFolderURL;
  bool m_finished = false;

  QString m_lanSyncIdentifier;
  QVariantMap m_syncMetadataFile;
  QString m_databaseIDToSync;
  QString m_remoteDatabaseID;
  // A file announced for the package of an initial sync that could not be placed.
  bool m_placementFailed = false;
  QString m_databaseNameForSync;
  QString m_localDeviceModel;
  QString m_localDeviceName;
  QString m_remoteDeviceModel;
  QString m_remoteDeviceName;
  std::shared_ptr<KvCDatabaseMergeEngineInterface> m_mergeManager;
  QVariantMap m_cachedObjectsDictionary;
  QVariantMap m_remoteCachedObjectsDictionary;  // guarded by m_lock
  std::shared_ptr<KvCWLANMergeBridgeObject> m_mergeBridgingObject;
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> m_databaseMergeGui;
  bool m_mergeGuiDidClose = false;
  // Dropped by a cancellation: the delayed close of an initial sync then does nothing.
  quint64 m_delayedClosingGeneration = 0;
  unsigned m_syncRole = kRoleUnknown;
  unsigned m_currentSyncType = kSyncUndecided;
  bool m_isMergeServer = false;
  bool m_syncCompleted = false;
  bool m_syncCanceled = false;
  // Why the merge failed (its error's text, from this device's engine or the peer's), for A's
  // alert; guarded by m_lock.
  QString m_failureText;
  bool m_informWhenSendingQueueEmpty = false;
  bool m_cleanupNewFilesFolderAfterSendingAllFiles = false;
  bool m_receivedEndingFile = false;
  bool m_receivedFinishedPreparing = false;
};
