#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFile;
class KavaroOFXController;
class KvCHBCICommunicator;
class KvCOFXCommunicator;
class KvHBCIOnlineAccountSettings;
class KvHBCIResultObject;
class KvHBCI_HKKAZ_JobValues;
class KvOFXJobGetBalanceAndTransactions;
class KvOFXResult;
class KvOFXUserSettings;
class KvWidgetOnlineManagerDelegateProtocol;

// Where and when the widget's online manager works.
struct KvWidgetOnlineManagerEnvironment {
  // The widget's own documents folder; empty: its application-data folder.
  QString documentsFolder;
  // The OFX controller the jobs run on (not owned; must outlive the manager); null: the
  // process-wide controller.
  KavaroOFXController* ofxController = nullptr;
  // The clock of the hourly limit and of the stored dates; empty: the system clock.
  std::function<QDateTime()> now;
};

// Refreshes the widget's accounts online without the application: the balance and the recent
// statement of each account whose file carries its online connection, through the application's
// FinTS and OFX communicators under the widget's own context keys ("KavaroWidget2014",
// "KavaroWidget2014ofx") and cache folders ("HBCI", "OFX" of the widget's documents folder).
// The outcome goes into an encrypted update file per account ("UpdateFiles/<sync ID>"); the
// application's database and account files are never written.
//
// Rules: an account is refreshed at most once an hour, counted from its last try (else its last
// import); one job runs per bank login (FinTS: user ID and server URL; OFX: also FID and ORG),
// the others wait; FinTS only for PIN/TAN accesses with a stored PIN; no PIN is ever asked, no
// TAN answered and no unverified server accepted. A login the bank refuses loses its stored PIN
// and its waiting jobs.
//
// Update files are encrypted under a key of 25 random characters kept in the keychain ("Kavaro:
// Widget" / "WidgetUpdateFilePassword"), made on first write; without a keychain store nothing
// is refreshed and nothing written. Main thread only: the communicators report on it.
class KvWidgetOnlineManager {
 public:
  using Environment = KvWidgetOnlineManagerEnvironment;

  static const QString kHBCIContextKey;     // "KavaroWidget2014"
  static const QString kOFXContextKey;      // "KavaroWidget2014ofx"
  static const QString kUpdateFilesFolder;  // "UpdateFiles"
  static const QString kPasswordAccount;    // "WidgetUpdateFilePassword"
  static constexpr qint64 kRefreshIntervalSeconds = 3600;
  static constexpr qint64 kStartDateOffsetSeconds = 172800;

  explicit KvWidgetOnlineManager(Environment environment = {});
  // Cancels every job without reports and unregisters the context keys it registered.
  ~KvWidgetOnlineManager();
  KvWidgetOnlineManager(const KvWidgetOnlineManager&) = delete;
  KvWidgetOnlineManager& operator=(const KvWidgetOnlineManager&) = delete;

  // Not owned; may be null.
  void setDelegate(KvWidgetOnlineManagerDelegateProtocol* delegate) { delegate_ = delegate; }
  KvWidgetOnlineManagerDelegateProtocol* delegate() const { return delegate_; }

  // Starts or queues the refresh of an account record (keys of KvCWidgetAccountFiles); true when
  // a job started or waits. Any unmet condition ends the request silently (false).
  bool startJobForAccountDictionaryForceStart(const QVariantMap& account, bool forceStart);

  // The account's update file, read from disk when the account is first asked for and from
  // memory after that; none when it is missing, unreadable or of another account.
  std::optional<QVariantMap> widgetOnlineFileForAccountSyncID(const QString& syncID);
  // Keeps `content` in memory and writes it; false when the write failed (the content stays in
  // memory and the delegate is told either way) or without identifier or content.
  bool saveWidgetOnlineFileForAccountSyncIDAndContentDict(const QString& syncID,
                                                          const QVariantMap& content);
  // Forgets and deletes the account's update file; false when the file stays.
  bool deleteWidgetOnlineFileForAccountSyncID(const QString& syncID);
  // Drops the waiting jobs and cancels the running ones; OFX jobs that were running get their
  // try date written.
  void cancelAllRunningJobs();

  QString updateFilesFolderPath() const;
  QString updateFilePathForSyncID(const QString& syncID) const;
  // True when the keychain can keep the update-file key (and thus when anything is refreshed).
  static bool keychainIsAvailable();
  // The update-file key; made and stored when `create` and none exists; empty without a store.
  static QString updateFilePassword(bool create);

  qsizetype runningJobCount() const;
  qsizetype waitingJobCount() const;

 private:
  class Relay;
  friend class Relay;
  struct Running {
    std::shared_ptr<KvHBCIOnlineAccountSettings> hbciSettings;
    std::shared_ptr<KvOFXUserSettings> ofxSettings;
    QString syncID;
  };
  struct Waiting {
    std::shared_ptr<KvHBCIOnlineAccountSettings> hbciSettings;
    std::shared_ptr<KvHBCI_HKKAZ_JobValues> jobValues;
    std::shared_ptr<KvOFXUserSettings> ofxSettings;
    std::shared_ptr<KvOFXJobGetBalanceAndTransactions> ofxJob;
    QString syncID;
  };
  enum class Busy { Free = 0, Running = 1, LoginBusy = 2 };

  QDateTime now() const;
  // The decrypted update file of `syncID`; none when it is unreadable or of another account.
  static std::optional<QVariantMap> readUpdateFile(QFile& file, const QString& password,
                                                   const QString& syncID);
  bool startHBCIRequest(const QVariantMap& account, const QVariantMap& relation,
                        const QVariantMap& provider, const QString& syncID);
  bool startOFXRequest(const QVariantMap& relation, const QVariantMap& provider,
                       const QString& syncID);
  Busy busyState(const KvHBCIOnlineAccountSettings* settings, const QString& syncID,
                 bool checkWaitingQueue) const;
  Busy busyState(const KvOFXUserSettings* settings, const QString& syncID,
                 bool checkWaitingQueue) const;
  std::optional<quint64> startBalanceAndTransactions(
      const std::shared_ptr<KvHBCIOnlineAccountSettings>& settings,
      const std::shared_ptr<KvHBCI_HKKAZ_JobValues>& jobValues, const QString& syncID);
  std::optional<quint64> startOFXBalanceAndTransactions(
      const std::shared_ptr<KvOFXUserSettings>& settings,
      const std::shared_ptr<KvOFXJobGetBalanceAndTransactions>& job, const QString& syncID);
  void checkToStartJobsFromQueue();
  KvCHBCICommunicator* hbciCommunicator();
  KvCOFXCommunicator* ofxCommunicator();

  // The communicators' reports.
  void hbciJobFinished(quint64 jobID, const std::shared_ptr<KvHBCIResultObject>& result);
  void hbciJobFailed(quint64 jobID, bool refusedLogin, bool canceled);
  void ofxJobFinished(quint64 jobID, const std::shared_ptr<KvOFXResult>& result);
  void ofxJobFailed(quint64 jobID, bool refusedLogin);
  void progress(bool ofx, quint64 jobID, float value);
  void writeTryDate(const QString& syncID);
  void saveSuccess(const QString& syncID, const QVariantMap& content);

  Environment environment_;
  KvWidgetOnlineManagerDelegateProtocol* delegate_ = nullptr;  // not owned
  std::shared_ptr<Relay> relay_;
  std::unique_ptr<KvCHBCICommunicator> hbci_;
  std::unique_ptr<KvCOFXCommunicator> ofx_;
  bool hbciKeyRegistered_ = false;
  bool ofxKeyRegistered_ = false;
  std::vector<Waiting> waitingJobsQueue_;
  std::vector<Waiting> waitingOFXJobsQueue_;
  std::map<quint64, Running> runningJobsDict_;
  std::map<quint64, Running> runningOFXJobsDict_;
  // Update-file contents by sync identifier, each read on first need; nothing for a file that
  // is missing or unreadable.
  std::map<QString, std::optional<QVariantMap>> updatedFileDictsCache_;
};
