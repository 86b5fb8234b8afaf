#pragma once

#include "KvCMainAppManagerInterface.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class KvCDatabaseManager;
class KvCEntityManagerFactory;
class KvCMainGuiCtrlProtocol;
class KvCMainGuiPasswordCallerProtocol;
class KvCUserDialogManager;
class KvErrorLogger;
class QTimer;

// The process-wide singleton of the application core: it owns the database manager and the
// error logger, knows the application folders under the base folder "Kavaro" and this
// device's identifier, makes GMT the program's calendar zone, tells the application when the
// day changes ("KvDayDidChangeNotification", 2 s after local midnight) and is the only road
// from the core to the user: it forwards errors and questions to the main GUI controller, and
// without one logs errors and gives negative answers.
//
// At most one instance exists at a time (create() refuses a second). Main thread only.
class KvCMainAppManager : public QObject, public KvCMainAppManagerInterface {
  Q_OBJECT

 public:
  static const QString kDayDidChangeNotification;  // "KvDayDidChangeNotification"

  // The core start-up; null (logged) while another instance exists. `factory` makes the entity
  // managers of every database (null: the least behaviour).
  static std::unique_ptr<KvCMainAppManager> create(
      std::shared_ptr<KvCEntityManagerFactory> factory = nullptr);
  // create(), then the GUI hand-over: the temporary container folder is deleted, the main GUI
  // controller (not owned; it must outlive this object or be cleared) is kept, the database
  // manager gets its window controller, and the last database opens 0.01 s later.
  static std::unique_ptr<KvCMainAppManager> initWithMainGuiCtrl(
      KvCMainGuiCtrlProtocol* mainGuiCtrl,
      std::shared_ptr<KvCEntityManagerFactory> factory = nullptr);
  ~KvCMainAppManager() override;

  // The instance while it exists.
  static KvCMainAppManager* defaultManager();

  KvCMainGuiCtrlProtocol* mainGuiCtrl() const { return m_mainGuiCtrl; }
  KvCDatabaseManagerInterface* databaseManager() override;
  KvCDatabaseManager* theDatabaseManager() const { return m_databaseManager.get(); }
  KvCUserDialogManager* dialogManagerOfMainAppManager();
  KvErrorLogger* logger() const { return m_logger.get(); }

  // ---- Folders (names only, except the logging folder, which is made when missing).
  static QUrl basisFolderURL();
  // Makes the data folder, the settings folder and the settings file owner-only (at start).
  static void protectUserFiles();
  static QUrl mergeFolderURL();
  static QUrl cacheFolderURL();
  static QUrl backupFolderURL();
  static QUrl loggingFolderURL();
  // The identifier of this device (36 upper-case characters), loaded from or written to
  // "DeviceInfo/dev_info.data" once; null when the base folder is missing or the file unreadable.
  QString currentDeviceUUID();

  // ---- The application and the device.
  static QString applicationNameString();
  static QString applicationVersionString();    // null when unknown
  static qint64 applicationBuildNumberValue();  // -1 when unknown or not above 0
  QString applicationName() override { return applicationNameString(); }
  QString applicationShortVersion() override { return applicationVersionString(); }
  qint64 applicationBuildNumber() override { return applicationBuildNumberValue(); }
  QString deviceModel();
  QString deviceName();
  // The host name without its last dot-separated part.
  static QString deviceNameFromHostName(const QString& hostName);
  static int runningHardware() { return 1; }
  static quint64 availableMemoryInBytes();
  static quint64 availableNumberOfCores();

  // ---- Usage statistics: answered by the shared collector.
  bool collectingStatsAllowed() override;
  void addAverageStatisticValueForStatsKey(double value, const QString& key) override;

  // ---- Forwarding to the main GUI controller.
  void presentError(const KvErrorPtr& error) override;
  void presentModalError(const KvErrorPtr& error);
  void presentErrorWithFailureReason(const QString& reason);
  QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                   const QVariantMap& contextInfo);
  void closeWLANSyncAlertWithAlertIdentifier(const QString& identifier);
  void removeWLANSyncAlertWithAlertIdentifier(const QString& identifier);
  int askUserIfEntriesAreEqualEntryB(const QString& htmlA, const QString& htmlB);
  void askUserAsyncForPasswordSender(const QString& question,
                                     KvCMainGuiPasswordCallerProtocol* sender);
  QString dbPasswordQuestionFor(const QUrl& url) override;
  // The password of the database at `url`, with the keychain item "<process>: DB-PW" /
  // database ID; false without a main GUI controller.
  bool askUserForDatabasePasswordFor(
      const QUrl& url, KvErrorPtr* error,
      const std::function<void(const QString&, const QVariant&)>& result,
      const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo,
      KvCOpenDatabaseManager* manager) override;
  // With `databaseURL`, the question waits after too many wrong passwords for that database.
  bool askUserForPasswordWithLocalizedQuestion(
      const QString& question, KvErrorPtr* error,
      const std::function<void(const QString&, const QVariant&)>& result,
      const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo,
      const QUrl& databaseURL = QUrl());
  // One file-version conflict at a time; false when one is pending, for an empty URL or
  // without a GUI. `solved` runs once when the GUI reports the conflict solved.
  bool solveFileVersionConflictForURL(const QUrl& url, std::function<void()> solved);
  void fileVersionConflictSolved();
  // One conflict of several cloud packages with one database ID at a time (the sheet in its
  // database-ID mode); false when one is pending or without a GUI that shows it. `solved` runs
  // once when the GUI reports it settled.
  bool solveMultibleDatabasesIDConflictOniCloudConflict(std::function<void()> solved);
  void multiDBIDsConflictSolved();

  // ---- Day change.
  void updateDayChangeTimer();
  void postDayChangeNotification();
  // The application became active: posts the day change when the day moved on since it was
  // last confirmed.
  void checkForDateChangeAfterAppBecomesActive();
  // Milliseconds until the armed day-change timer fires; -1 when none.
  int dayChangeTimerRemainingTime() const;
  // A clock for tests (the platform's current date by default).
  void setCurrentDateForTesting(std::function<QDateTime()> now) { m_now = std::move(now); }
  // The current date: the platform's, or that of the clock set for tests.
  QDateTime now() const;

 private:
  explicit KvCMainAppManager(std::shared_ptr<KvCEntityManagerFactory> factory);

  KvCMainGuiCtrlProtocol* m_mainGuiCtrl = nullptr;  // not owned
  std::unique_ptr<KvErrorLogger> m_logger;
  std::unique_ptr<KvCDatabaseManager> m_databaseManager;
  std::unique_ptr<KvCUserDialogManager> m_mainDialogManager;
  std::function<void()> m_conflictSolved;
  std::function<void()> m_multiDBIDsConflictSolved;
  QString m_cachedDeviceUUID;
  QString m_deviceModel;
  QString m_deviceName;
  QTimer* m_dayChangeTimer = nullptr;  // child
  QDateTime m_lastDateForDayChangeDetection;
  std::function<QDateTime()> m_now;
};
