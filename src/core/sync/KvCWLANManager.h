#pragma once

#include "KvCWLANManagerInterface.h"
#include "KvCWLANSessionDelegate.h"
#include "KvError.h"
#include "NearbySettings.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class KvCDatabaseMergeEngineInterface;
class KvCWLANManagerHost;
class KvCWLANPeerObject;
class KvCWLANSessionManager;
class KvCWLANSessionObject;
class KvCWiFiSyncManager;
class KvDatabaseMergeGuiCtrlProtocol;
class QSemaphore;
class QThread;
namespace kvp {
class NearbyDirectory;
class NearbyIdentity;
class NearbyServiceAdvertiser;
class NearbyServiceBrowser;
class NearbySession;
}  // namespace kvp

// The program's part in WLAN synchronisation: it announces this device and finds the others of
// the service type, opens, accepts and closes the sessions with them, runs the handshake before
// a synchronisation (clock, permission, closing the database, the merge-server election), keeps
// one sync manager per device in a data session and routes the session's messages and files to
// it, and tells the settings windows of devices and states.
//
// Threads: the manager lives on a WLAN thread of its own (made and ended by it) where all
// network work, the handshake and the sync managers run. Work for the main thread (windows,
// alerts, databases) goes there by queued calls through the host; closing a database waits for
// it. The KvCWLANManagerInterface calls come from the main thread; they read under the manager's
// lock or atomics, or post to the WLAN thread, and never wait for it.
class KvCWLANManager : public QObject,
                       public KvCWLANManagerInterface,
                       public KvCWLANSessionDelegate {
  Q_OBJECT

 public:
  // What the manager is built with. `directory` makes the discovery back end on the WLAN thread;
  // `trust` stands for the paired devices (not owned; used on the WLAN thread; outlives the
  // manager).
  struct Setup {
    std::function<std::unique_ptr<kvp::NearbyDirectory>()> directory;
    kvp::NearbyTrust* trust = nullptr;
    std::shared_ptr<const kvp::NearbyIdentity> identity;
    kvp::NearbySettings settings;
    // Listen for sessions on every interface (DNS-SD) or on 127.0.0.1 only (loopback directory).
    bool listenOnAllInterfaces = false;
    // The negotiation is reset when no session is up after this long.
    int inviteCancelMs = 20000;
    // The delay before a database is opened again after a synchronisation.
    int reopenDelayMs = 300;
    // Added to this device's clock in the handshake (tests of the clock check).
    qint64 clockOffsetSeconds = 0;
    // Where a package received whole is put; empty: "Kavaro4" beside the temporary sync folder.
    QString databasesFolder;
    // What a sync run needs beyond the sessions; each is called on the main thread. Without a
    // merge-engine maker a run ends as cancelled once the peer has prepared.
    struct SyncHooks {
      // A merge engine over the two packages; null when none can be made.
      std::function<std::shared_ptr<KvCDatabaseMergeEngineInterface>(const QUrl&, const QUrl&)>
          newDatabaseMergeManager;
      // This device's merge window; null (or unset) without a window.
      std::function<std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol>()>
          createNewMergeDatabaseGuiCtrl;
      // Asks the user for the password of the database at `databaseURL` (null: another
      // device's); exactly one of the two answers runs later. Unset: the question is cancelled.
      std::function<void(const QString& question, const QUrl& databaseURL,
                         std::function<void(const QString&)> answer, std::function<void()> cancel)>
          askUserForPasswordWithLocalizedQuestion;
    };
    SyncHooks syncHooks;
  };

  // Error types of WLAN synchronisation.
  enum SyncErrorType : unsigned {
    kDatabasesNotClosed = 1,
    kNotAllowed = 2,
    kSuccessful = 3,
    kCancelled = 4,
    kPeerBusy = 5,
    kTimedOut = 6,
    kConnectionLost = 7,
    kIdentityShared = 8,
  };

  static QString serviceType() { return QStringLiteral("_kavaro4-sync._tcp"); }
  static const QString kDevicesAlwaysAllowedKey;  // "DevicesWiFiSyncAlwaysAllowed"

  // Made on the main thread; `host` is not owned and outlives the manager. The switch is applied
  // once the WLAN thread runs.
  KvCWLANManager(KvCWLANManagerHost* host, Setup setup);
  ~KvCWLANManager() override;

  // ---- KvCWLANManagerInterface (main thread).
  std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> availableWLANServices() override;
  bool canSynchronize() override;
  bool hasLocalNetwork() override { return true; }
  bool isPeerPaired(const KvCWLANPeerObject& peer) override;
  void addGuiController(KvCWLANDeviceServiceGuiProtocol* controller) override;
  void removeGuiController(KvCWLANDeviceServiceGuiProtocol* controller) override;
  // Starts with the package at `url`; false, with the reason, when there is none or other
  // packages carry its identity (the user settles that first).
  bool startSyncWithPeerObjectWithDatabaseAtURL(const std::shared_ptr<KvCWLANPeerObject>& peer,
                                                const QUrl& url, KvErrorPtr* error) override;
  // The user's message that `url` and the packages `copies` carry one identity (main thread).
  KvErrorPtr sharedIdentityError(const QUrl& url, const QList<QUrl>& copies);
  // Starts a synchronisation as initiating device (posted to the WLAN thread).
  void startConnectingToPeerObjectToSyncDatabaseAtURL(
      const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url);
  // The switch changed (main thread; read from the user defaults there).
  void wifiSyncEnabledChanged(bool enabled);
  // The database a synchronisation holds now; empty when none (any thread).
  QUrl databaseURLToSynchronize() const;
  bool localDeviceIsMergeServer() const { return m_localDeviceIsMergeServer; }
  bool isBrowsing() const { return m_browsingStarted; }
  bool isAdvertising() const { return m_advertisingStarted; }
  // The name this device announces under.
  QString serviceName() const;
  // The six values of the announcement.
  QMap<QString, QString> deviceInfoDictionary() const;
  // The device name and hardware model in the announcement.
  QString announcedDeviceName() const;
  QString announcedDeviceModel() const;

  // ---- Texts and versions.
  static QString modelFamilyForModel(const QString& model);
  static QString serviceNameForDeviceNameModel(const QString& deviceName, const QString& model);
  static unsigned long long databaseModelVersionNumber() { return 3; }
  static unsigned long long wifiSyncVersionNumber() { return 5; }
  static KvErrorPtr errorFromSyncErrorTypeWithPeerObject(
      unsigned type, const std::shared_ptr<KvCWLANPeerObject>& peer);
  // The election (true: this device merges).
  static bool shouldLocalDeviceActAsMergeServerWithRemoteSystemInformation(
      const QVariantMap& local, const std::optional<QVariantMap>& remote);
  // Always-allowed devices (user default); the entry is honoured only for the certificate it was
  // stored with.
  static bool isPeerWithIdentifierAlwaysAllowedToSync(const QVariantMap& request,
                                                      const QByteArray& certificateFingerprint);
  static void savePeerForAlwaysAllowingSyncWithIdentifier(const QVariantMap& info,
                                                          const QByteArray& certificateFingerprint);

  // ---- WLAN thread: for the sync managers and the database manager's end reports.
  void sendDataSessionDataToPeerObject(const QByteArray& data,
                                       const std::shared_ptr<KvCWLANPeerObject>& peer);
  void sendDataSessionResourceAtURLToPeerObject(const QUrl& url,
                                                const std::shared_ptr<KvCWLANPeerObject>& peer);
  void prepareForSyncWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void unloadWiFiSyncManagerForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  // Closes the run's data session and opens the run's database again where it was open. The
  // run's `endAlert` (when given) shows after that reopening, over the database's window where
  // it opened; without a reopening it shows at once.
  void disconnectDataSessionForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer,
                                          const KvErrorPtr& endAlert = nullptr);
  // The end of a run as the database manager reports it: sync manager gone, data session closed,
  // and with `alert` the cancelled message naming the database.
  void syncCanceledWithPeerObjectDatabaseNameShowAlert(
      const std::shared_ptr<KvCWLANPeerObject>& peer, const QString& databaseName, bool alert);
  // The same for a run that was not cancelled; the alert says whether it succeeded, and a failed
  // one why when `failureText` is known.
  void syncFinishedWithPeerObjectSuccessDatabaseNameShowAlert(
      const std::shared_ptr<KvCWLANPeerObject>& peer, bool success, const QString& databaseName,
      bool alert, const QString& failureText = QString());
  // The message at the end of a run: an information naming the database when it was
  // synchronised or cancelled, an error when it failed (with `failureText` below the message).
  static KvErrorPtr syncEndAlert(bool cancelled, bool success, const QString& databaseName,
                                 const QString& failureText = QString());
  KvCWiFiSyncManager* syncManagerForRemotePeerObject(
      const std::shared_ptr<KvCWLANPeerObject>& peer);
  QThread* wlanThread() const { return m_thread.get(); }
  // Where the data session keeps received resources (inside the temporary sync folder).
  QString receivedResourceFolder() const { return m_setup.settings.resourceFolder; }
  // Where a package received whole is put (empty: beside the temporary sync folder).
  QString databasesFolder() const { return m_setup.databasesFolder; }
  const Setup::SyncHooks& syncHooks() const { return m_setup.syncHooks; }
  // Not owned; its calls belong on the main thread.
  KvCWLANManagerHost* host() const { return m_host; }
  // Runs `work` on the WLAN thread (tests, the sync managers' callers).
  void runOnWLANThread(std::function<void()> work);
  // The long waits of the WLAN thread: it speaks to the peers, whose sessions end after a time
  // of silence, so while it waits their heartbeats are still answered (and its own sent).
  // Runs `work` on the main thread and waits (skipped once the manager is being destroyed).
  void onMainThreadAndWait(const std::function<void()>& work);
  // Runs `work` (file work that may take long) on a thread of its own and waits for it.
  void runOffThreadAndWait(const std::function<void()>& work);

  // ---- The alerts (their buttons act on `target`'s thread).
  // "Waiting for the other device" with "Cancel".
  static KvErrorPtr waitingAlert(QObject* target, std::function<void()> cancel);
  // "Allow the synchronisation?" naming the device and the database, with "Allow" (choice 0),
  // "Always allow" (1) and "Cancel" (2).
  static KvErrorPtr allowQuestion(const QString& deviceName, const QString& databaseName,
                                  QObject* target, std::function<void(int)> choice);

  // ---- The alerts' buttons (main thread; they post to the WLAN thread).
  void acceptSync(const std::shared_ptr<KvCWLANPeerObject>& peer, bool always);
  void cancelSync(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void abortSync(const std::shared_ptr<KvCWLANPeerObject>& peer);

 signals:
  // For observers on the main thread (tests, the peer program): the list or a state changed.
  void devicesChanged();
  void synchronisationStateChanged();
  // A sync run ended (any thread): a KvCWiFiSyncManager::Outcome and the database's file name.
  void syncRunEnded(int outcome, const QString& databaseName);

 private:
  // ---- Set-up (WLAN thread).
  void startOnThread();
  void stopOnThread();
  std::shared_ptr<KvCWLANPeerObject> localPeerObject();
  std::unique_ptr<kvp::NearbySession> makeSession();
  void loadBrowser();
  void unloadBrowser();
  void startBrowsing();
  void stopBrowsing();
  void loadAdvertiser();
  void unloadAdvertiser();
  void startAdvertising();
  void stopAdvertising();
  void restartBrowsingAndAdvertising();
  void applySwitch(bool enabled);
  void resetFoundDevices();

  // ---- Peers.
  std::shared_ptr<KvCWLANPeerObject> peerObjectForPeerIDWithCreation(const QString& identity,
                                                                     bool create);
  void removePeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void foundPeer(const QString& identity, const QMap<QString, QString>& info);
  void lostPeer(const QString& identity);

  // ---- GUI and alerts.
  void guiCtrlNeedToUpdate();
  void guiCtrlNeedToUpdateSynchronisationState();
  void updateGuiForSynchronizeableState();
  void presentError(const KvErrorPtr& error);
  void presentErrorTypeWithPeerObject(unsigned type,
                                      const std::shared_ptr<KvCWLANPeerObject>& peer);
  void presentWLANSyncInfoOnMainThread(const KvErrorPtr& error,
                                       const std::shared_ptr<KvCWLANPeerObject>& peer);
  void closeWLANAlertForPeer(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void removeWLANAlertForPeer(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void showAlertWhileWaitingForPeerObjectToAccept(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void showAlertForAskingToSyncWithPeerForDatabaseName(
      const std::shared_ptr<KvCWLANPeerObject>& peer, const QString& databaseName);

  // ---- Main thread.
  void onMainThread(std::function<void()> work);
  // Waits on the WLAN thread until `done` is released; the sessions' peers keep hearing from
  // this device meanwhile. False when the manager began to end first (and `mayLeave`).
  bool waitKeepingSessionsAlive(QSemaphore& done, bool mayLeave);

  // ---- Session control.
  bool canConnectToPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void startConnectingOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url);
  bool invitePeerObjectToPreDataSession(const std::shared_ptr<KvCWLANPeerObject>& peer);
  bool invitePeerObjectToDataSession(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void closeSessionWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void closeDataSessionWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void didReceiveInvitation(const QString& identity, const QByteArray& context,
                            const std::function<void(bool, kvp::NearbySession*)>& handler);
  KvCWiFiSyncManager* newSyncManagerForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void removeSyncManagerForPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void openDatabaseAtURL(const QUrl& url, const KvErrorPtr& alertAfter = nullptr);
  bool closeDatabaseAtURLWaitUntilDone(const QUrl& url);
  bool closeDatabaseWithSyncIdentifierWasOpen(const QString& identifier, bool* wasOpen);
  void updateDatabaseGuiCtrls();
  void startInviteCancelTimer();
  void releaseInviteCancelTimer();
  void cancelAndResetInvite();
  void setDatabaseURLToSynchronize(const QUrl& url);
  void endHandshake(const std::shared_ptr<KvCWLANPeerObject>& peer);

  // ---- KvCWLANSessionDelegate.
  void sessionObjectDidReceiveDataFromPeer(KvCWLANSessionObject* session, const QByteArray& data,
                                           const std::shared_ptr<KvCWLANPeerObject>& peer) override;
  void sessionObjectDidStartReceivingResourceWithNameFromPeerWithProgress(
      KvCWLANSessionObject* session, const QString& name,
      const std::shared_ptr<KvCWLANPeerObject>& peer, qint64 size) override;
  void sessionObjectDidFinishReceivingResourceWithNameFromPeerAtURLWithError(
      KvCWLANSessionObject* session, const QString& name,
      const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url,
      const QString& error) override;
  void sessionObjectDidFinishSendingResourceWithNameWithError(KvCWLANSessionObject* session,
                                                              const QString& name,
                                                              const QString& error) override;
  void sessionObjectDidChangeSessionMode(KvCWLANSessionObject* session) override;
  void sessionDidConnect(KvCWLANSessionObject* session) override;
  void sessionDidSendInvitation(KvCWLANSessionObject* session) override;
  void sessionDidDisconnect(KvCWLANSessionObject* session) override;

  // ---- Handshake.
  void sendPreData(KvCWLANSessionObject* session, const QVariantMap& message);
  void sendPreDataToPeer(const std::shared_ptr<KvCWLANPeerObject>& peer, bool serverSession,
                         const QVariantMap& message);
  void handlePreDataSessionMessage(const QVariantMap& message, KvCWLANSessionObject* session,
                                   const std::shared_ptr<KvCWLANPeerObject>& peer);
  void handleRequest(const QString& name, const QVariantMap& message, KvCWLANSessionObject* session,
                     const std::shared_ptr<KvCWLANPeerObject>& peer);
  void handleResponse(const QString& name, const QVariantMap& message,
                      KvCWLANSessionObject* session,
                      const std::shared_ptr<KvCWLANPeerObject>& peer);
  void handleDataSessionMessage(const QByteArray& data, KvCWLANSessionObject* session,
                                const std::shared_ptr<KvCWLANPeerObject>& peer);
  QVariantMap localSystemInformation();
  QString certificateFingerprintOf(const std::shared_ptr<KvCWLANPeerObject>& peer) const;
  void acceptSyncOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer, bool always);
  void cancelSyncOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer);
  void abortSyncOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer);
  QDateTime now() const;

  KvCWLANManagerHost* m_host;
  Setup m_setup;
  std::unique_ptr<QThread> m_thread;
  // A helper living on the main thread: queued work for it runs there.
  std::unique_ptr<QObject> m_mainContext;
  std::atomic<bool> m_shuttingDown{false};

  // WLAN thread.
  bool m_stopped = false;
  std::unique_ptr<kvp::NearbyDirectory> m_directory;
  std::unique_ptr<KvCWLANSessionManager> m_sessionManager;
  std::unique_ptr<kvp::NearbyServiceAdvertiser> m_advertiser;
  std::unique_ptr<kvp::NearbyServiceBrowser> m_browser;
  std::atomic<bool> m_browsingStarted{false};
  std::atomic<bool> m_advertisingStarted{false};
  std::shared_ptr<KvCWLANPeerObject> m_localPeerObject;
  QString m_serviceName;
  QMap<QString, QString> m_deviceInfo;
  mutable QMutex m_lock;  // found peers, database URL, alert removal
  QHash<QString, std::shared_ptr<KvCWLANPeerObject>> m_foundPeersDict;
  QList<QString> m_foundOrder;
  QHash<QString, std::shared_ptr<KvCWLANPeerObject>> m_peersInDataSession;
  QHash<QString, std::shared_ptr<KvCWiFiSyncManager>> m_managersForSync;
  QHash<QString, QString> m_wlanAlerts;
  QUrl m_databaseURLToSynchronize;
  std::atomic<bool> m_localDeviceIsMergeServer{false};
  bool m_userCanceledRequestForSync = false;
  bool m_receivedSyncInvite = false;
  bool m_databaseWasOpen = false;
  std::shared_ptr<KvCWLANPeerObject> m_peerWaitingToSyncWith;
  bool m_isWaitingForAcceptingInvite = false;
  std::atomic<bool> m_isAwaitingSyncStart{false};
  std::atomic<bool> m_isInSyncMode{false};
  std::unique_ptr<QTimer> m_inviteCancelTimer;
  QString m_requestInvitePeerID;

  // Main thread.
  QSet<KvCWLANDeviceServiceGuiProtocol*> m_guiCtrls;
};
