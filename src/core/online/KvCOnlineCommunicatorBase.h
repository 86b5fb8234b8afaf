#pragma once

#include "KvError.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

// What the HBCI and OFX communicators share: the per-database log switches and count of kept
// logs (user defaults named by a prefix and the database's context key), the two log folders
// and their files, and the steps of starting a job. The two differ only by the names they give.
// Main thread only.
//
// Log folders and files are owner-only; with a file password (a password-protected database) a
// log is written encrypted in the program's file encryption format. Only a regular file directly
// in one of the two log folders is ever deleted.
class KvCOnlineCommunicatorBase {
 public:
  struct Names {
    QString errorFolder;                // "HBCI Error Logs"
    QString communicationFolder;        // "HBCI Logs"
    QString errorFilePrefix;            // "KvHBCIErrorLog_"
    QString communicationFilePrefix;    // "KvHBCICommunicationLog_"
    QString errorsSwitchPrefix;         // "logHBCIErrors_"
    QString communicationSwitchPrefix;  // "logHBCICommunication_"
    QString maxCountPrefix;             // "maxCountHBCILogFiles_"
  };

  virtual ~KvCOnlineCommunicatorBase() = default;
  KvCOnlineCommunicatorBase(const KvCOnlineCommunicatorBase&) = delete;
  KvCOnlineCommunicatorBase& operator=(const KvCOnlineCommunicatorBase&) = delete;

  const QString& contextKey() const { return contextKey_; }

  // The folder that holds both log folders; without one nothing is listed or written.
  const QUrl& folderURL() const { return folderURL_; }
  void setFolderURL(const QUrl& url) { folderURL_ = url; }
  // The password logs are encrypted with, asked at each write (empty: written as they are).
  void setFilePassword(std::function<QString()> password) { filePassword_ = std::move(password); }
  // The contents of a log file: decrypted with `password` when it opens with it, else as stored
  // (a log written while the database had no password). Empty when it cannot be read. Any thread.
  static QByteArray logFileContents(const QString& path, const QString& password);
  // Full paths; empty without a folder.
  QString errorLogsFolderPath() const;
  QString communicationLogsFolderPath() const;

  // The count of kept logs: the stored count, else 10. Setting ignores 0 and works only with a
  // context key; it prunes at once.
  quint64 maxCountOfLogs() const;
  void setMaxCountOfLogs(quint64 count);
  // Empty without a context key.
  QString maxLogsKey() const;

  // Paths of the log files of both folders, newest first by the time stamp in their names
  // (files without one last); none when there is no file.
  std::optional<QStringList> logFiles() const;
  // Deletes `path` only when it is a regular file whose real folder is one of the two log
  // folders; any other path is left alone without error. A failed deletion puts its error into
  // `error` with the error held before as its sub-error.
  bool deleteLogFileAtPathError(const QString& path, KvErrorPtr* error);
  // Keeps the newest maxCountOfLogs() files of both folders together and deletes the rest.
  void clearExistingLogs();
  // Writes `log` as a communication log, or, with `errorLogDescription`, as an error log
  // ("<description>\n\n\n<log>"), then prunes. A failure is logged and added to `*error` as a
  // sub-error when that holds one; the job goes on either way.
  void saveLog(const QString& log, const std::optional<QString>& errorLogDescription,
               KvErrorPtr* error);

  // "yyyyMMdd_HH_mm_ss_SSSS" of `moment` in the computer's time zone.
  static QString timeStampFor(const QDateTime& moment);

  // The three start errors; the description names the job.
  static KvErrorPtr missingSettingsOrManagerError(const QString& jobName);
  static KvErrorPtr noJobIDError(const QString& jobName);
  static KvErrorPtr missingPINError(const QString& jobName);

 protected:
  KvCOnlineCommunicatorBase(const QString& contextKey, Names names);

  bool logErrors() const { return logErrors_; }
  void setLogErrors(bool value);
  bool logCommunication() const { return logCommunication_; }
  void setLogCommunication(bool value);

  enum class AfterControllerError { Stop, GoOn };
  struct StartRequest {
    bool complete = false;   // settings, target and controller present
    bool hasSecret = false;  // PIN or password given, or not needed
    QString jobName;
    AfterControllerError afterError = AfterControllerError::Stop;
    // Starts the job at the controller: its ID (0 when none) and the converted controller
    // error, if any.
    std::function<quint64(KvErrorPtr* converted)> startAtController;
    std::function<void(quint64 jobID)> registerJob;
    // Cancels a job the controller queued although it reported an error and the start gives
    // up: nobody would hear its end.
    std::function<void(quint64 jobID)> dropJob;
  };
  // The start steps both communicators share: the job ID, or none with `error` filled.
  static std::optional<quint64> runStart(const StartRequest& request, KvErrorPtr* error);
  // `error` becomes the slot's value, the error held before its sub-error.
  static void putOnTop(KvErrorPtr* slot, const KvErrorPtr& error);

 private:
  QString folderPath(const QString& name) const;
  QString switchKey(const QString& prefix) const;

  QString contextKey_;
  Names names_;
  QUrl folderURL_;
  std::function<QString()> filePassword_;
  bool logErrors_ = false;
  bool logCommunication_ = false;
};
