#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <memory>
#include <mutex>

class KvError;
using KvErrorPtr = std::shared_ptr<KvError>;

// Writes the log texts of errors into log files in the logging folder, a new file each time
// logging is switched on. Starts switched off; while off, entries are dropped. Errors (type 32)
// are written at once, other entries by one delayed write 1 s after the first of them.
//
// Log files are named "kvin_error_log_<yyyy_MM_dd_HH_mm>_<n>", created owner-only and empty
// (an old file of the same name is truncated), and hold "\n\n<log text>" per entry in UTF-8.
// At creation, old log files are pruned so that the 49 newest remain.
//
// Thread-safety: entries may be handed over from any thread; one lock guards the queue and
// the file. The delayed write runs on the thread the logger lives in (its event loop).
class KvErrorLogger : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxLogFiles = 50;
  static const QString kLogFilePrefix;  // "kvin_error_log_"

  // initWithLogDestinantion: keeps the folder, becomes the shared logger, prunes old logs.
  explicit KvErrorLogger(const QString& folderPath, QObject* parent = nullptr);
  ~KvErrorLogger() override;

  // The logger made last, while it exists (not owned).
  static KvErrorLogger* sharedLogger();
  // Hands `error` to the shared logger when there is one (used by KvError).
  static void addErrorToSharedLogger(const KvErrorPtr& error);

  QString folderURL() const { return folderPath_; }
  QString currentLogFileName() const;
  bool enabled() const;
  void setEnabled(bool enabled);

  void addError(const KvErrorPtr& error);
  void saveToDisk();
  void saveToDiskAfterDelay();
  QString createNewFileName();
  // Full paths of the folder's entries, newest first by the time in their names; names without
  // a time come last; equal times are ordered by name, descending.
  QStringList errorLogFiles() const;
  void clearExistingLogs();

  // Entries waiting to be written (for tests and diagnostics).
  qsizetype queuedEntryCount() const;

 private:
  QString newFileNameLocked();
  void openLogFileLocked();
  void closeLogFileLocked();
  void saveToDiskLocked();
  void scheduleDelayedWrite();

  const QString folderPath_;
  mutable std::mutex mutex_;
  QString currentLogFileName_;
  std::unique_ptr<QList<KvErrorPtr>> errorArray_;
  bool enabled_ = false;
  quint64 session_log_id_ = 1;
  int fileDescriptor_ = -1;
  bool savingAfterDelay_ = false;
  QTimer writeToDiskTimer_;  // a child, so it follows the logger to another thread
};
