#pragma once

#include "BreloraStatsAvgCounter.h"
#include "BreloraStatsNumber.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <variant>

class BreloraStatsDelegateProtocol;
class BreloraStatsSendingManager;
class QObject;

// The opt-in usage statistics, collected by runs. A run lasts from the start (or the moment the
// user allows collecting) to the end of the program (or the moment the user denies it) and is
// written as one small comma-separated file "<unique>.stat.csv" in the statistics folder; the
// sending manager later packs finished files and uploads them to the configured statistics
// address. Nothing is collected, written or sent unless a statistics address is configured and
// the user allowed collecting; denying deletes every statistics file and archive and sends
// nothing.
//
// At most one instance exists (the shared one). Before it exists and after it is gone,
// sharedStats() answers an inert stand-in on which every operation does nothing, so callers
// never check. Main thread only.
class BreloraStats {
 public:
  // Where the statistics live and what time it is; empty members take the real ones
  // ("Stats" in the application-support folder, "stats_config.plist" in the application's
  // configuration folder, the system clock). Tests give their own.
  struct Environment {
    QString statsFolder;
    QString configFilePath;
    std::function<QDateTime()> now;
  };

  // A named value of a run.
  using Value = std::variant<BreloraStatsNumber, BreloraStatsAvgCounter, QString, QDateTime>;

  // The shared instance, or null when one exists already or `delegate` is null. `delegate` is
  // not owned and must outlive the object. Automatic opt-in questions are not offered here:
  // the choice is made in the preferences (`useAutomaticUserQuests` is only kept).
  static std::unique_ptr<BreloraStats> initWithDelegateUseAutomaticUserQuests(
      BreloraStatsDelegateProtocol* delegate, bool useAutomaticUserQuests,
      Environment environment = Environment());
  ~BreloraStats();
  BreloraStats(const BreloraStats&) = delete;
  BreloraStats& operator=(const BreloraStats&) = delete;

  // The shared instance, or the inert stand-in.
  static BreloraStats& sharedStats();
  static bool hasSharedStats();

  BreloraStatsDelegateProtocol* delegate() const { return m_delegate; }
  void setDelegate(BreloraStatsDelegateProtocol* delegate) { m_delegate = delegate; }
  bool useAutomaticUserQuests() const { return m_useAutomaticUserQuests; }

  // Whether statistics can be collected at all: a statistics address is configured.
  bool isAvailable() const;
  // The user's choice, in effect only while available.
  bool collectingStatsAllowed() const;
  // Records and applies the choice; does nothing while unavailable. Posts
  // collectingStatsAllowedChangedNotification() after a change.
  void setCollectingStatsAllowed(bool allowed);
  static QString collectingStatsAllowedChangedNotification();

  // ---- Named values: each does nothing unless collecting is allowed, a run is open and the
  // key is not empty. A later plain value replaces an earlier one of the same key.
  void incrementCounterForStatsKey(const QString& key);
  void addAverageStatisticValueForStatsKey(double value, const QString& key);
  void setBoolValueForStatsKey(bool value, const QString& key);
  void setDoubleValueForStatsKey(double value, const QString& key);
  void setIntegerValueForStatsKey(qint64 value, const QString& key);
  void setUnsignedIntegerValueForStatsKey(quint64 value, const QString& key);
  void setStringForStatsKey(const QString& value, const QString& key);
  void setDateForStatsKey(const QDateTime& value, const QString& key);

  // The count of a counter in the open run (its unsigned field); 0 when absent.
  qint64 counterForStatsKey(const QString& key) const;
  // Every counter (unsigned number) of the open run.
  QHash<QString, quint64> counters() const;
  // Drops the open run's named values (tests).
  void resetCounters();

  // ---- Runs.
  void startSessionStats(bool first);
  void endSessionStats();
  // Ends the run at the end of the program (after the databases closed).
  void appWillTerminate();
  // Writes the current statistics file; false when there is none or the write failed.
  bool saveStatsState();
  // The statistics file text of the open run (empty outside a run).
  QString statsFileText() const;

  // ---- Files and sending.
  QString configFilePath() const { return m_configFilePath; }
  QVariantMap configDict() const { return m_configDict; }
  bool loadStatsConfigFile();
  bool saveStatsConfigFile();
  // The statistics folder (made 0700 when missing); empty when it cannot be made.
  QString createStatsFolderURL();
  QString statsFolderPath() const { return m_statsFolder; }
  QString sessionStatsFilePath() const { return m_sessionStatsFile; }
  void removeAllStatFiles();
  QStringList allStatFilePathsExceptCurrent() const;
  void checkForSendingStatFiles();
  // Sends `paths` (empty: every finished statistics file).
  void sendStatFiles(const QStringList& paths);
  // A sending pass ended: records "sent".
  void updateLastSendDateToNow();
  BreloraStatsSendingManager* sendingManager() const { return m_sendingManager.get(); }
  // Seconds until an automatic question would be due (negative once due).
  double timeToWaitForQuest() const;

  // ---- Facts and formatting.
  static QString platformCode();
  static QString appVersionString();
  static QString csvStringFromString(const QString& text);
  static QString csvStringFromDate(const QDateTime& date);
  static QString csvStringFromStatsNumber(const BreloraStatsNumber* number);
  // The "hash" line's value: the first 8 bytes of SHA-256 of the UTF-8 text, big-endian. The
  // platform's own string hash is seeded per process, so it would not be stable.
  static quint64 statsTextHash(const QString& text);

 private:
  struct RunRecord;
  BreloraStats(BreloraStatsDelegateProtocol* delegate, bool automatic, Environment environment);
  BreloraStats();  // the inert stand-in
  QDateTime now() const;
  bool collectingNow() const;
  void setValue(const QString& key, Value value);

  bool m_inert = false;
  BreloraStatsDelegateProtocol* m_delegate = nullptr;  // not owned
  QString m_statsFolder;
  QString m_sessionStatsFile;
  bool m_useAutomaticUserQuests = false;
  bool m_collectingStatsAllowed = false;
  bool m_hasConfig = false;
  QVariantMap m_configDict;
  std::unique_ptr<RunRecord> m_statsDict;
  std::unique_ptr<BreloraStatsSendingManager> m_sendingManager;
  std::unique_ptr<QObject> m_context;  // for the calls it schedules
  QString m_configFilePath;
  std::function<QDateTime()> m_now;
};
