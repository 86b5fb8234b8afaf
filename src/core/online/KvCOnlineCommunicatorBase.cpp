/*
 * Keeps one database's log switches and log limit in user defaults, manages the log files in two
 * folders, and runs the checks around starting an online job. saveLog turns the text into a
 * time-stamped file, encrypted when there is a password, and then calls clearExistingLogs, which
 * takes the newest-first list from logFiles and deletes the surplus through
 * deleteLogFileAtPathError. Order and pruning rest on the stamp in the file name, not on file
 * times. The folder URL has to be set before logs can be saved or listed.
 */
#include "KvCOnlineCommunicatorBase.h"
#include "DataFolder.h"

#include "KvCDatabasePackageFiles.h"
#include "KvCFileEncryptDecrypt.h"

#include "DateFormatter.h"
#include "Localization.h"
#include "SystemError.h"
#include "UserDefaults.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <algorithm>

namespace {

constexpr quint64 kDefaultMaxCountOfLogs = 10;

// The English texts stand in until the string table has them; a table text may use "%@".
QString communicatorText(const char* key, const char* english) {
  // The English text is read as UTF-8 because some of the texts hold typographic quotes.
  QString text = kvp::Localization::localizedString(
      QString::fromLatin1(key), QStringLiteral("KvCoreLocalizable"), QString::fromUtf8(english));
  // QString::arg fills "%1" but does not know "%@". If a table text has several "%@", all become
  // "%1" and receive the same value.
  text.replace(QStringLiteral("%@"), QStringLiteral("%1"));
  return text;
}

// Only the description takes the job name; the title is used as it stands.
KvErrorPtr startErrorWith(const char* titleKey, const char* titleEnglish, const char* descKey,
                          const char* descEnglish, const QString& jobName) {
  return KvError::errorWithTitleDescription(communicatorText(titleKey, titleEnglish),
                                            communicatorText(descKey, descEnglish).arg(jobName));
}

// The time stamp of a log name, when it has the fixed-width form; fixed width makes text order
// time order, down to the fraction digits that the date form would drop.
QString stampOfLogName(const QString& name, const QString& prefix) {
  // With the prefix "KvHBCIErrorLog_", the name "KvHBCIErrorLog_20240131_09_05_07_0420.log" gives
  // "20240131_09_05_07_0420". A name with another prefix or form gives an empty stamp, which
  // logFiles sorts to the end.
  static const QRegularExpression pattern(QStringLiteral("^\\d{8}_\\d{2}_\\d{2}_\\d{2}_\\d{4}$"));
  if (!name.startsWith(prefix)) return QString();
  QString stamp = name.mid(prefix.size());
  const qsizetype dot = stamp.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) stamp.truncate(dot);
  return pattern.match(stamp).hasMatch() ? stamp : QString();
}

// The failure goes to the logger in every case, but reaches the caller only below an error already
// in the slot. An empty slot stays empty, so a job that went well does not look failed because its
// log could not be written.
void recordFileFailure(const QString& description, const QString& path, KvErrorPtr* error) {
  QVariantMap info{{kvp::SystemError::LocalizedDescriptionKey, description},
                   {kvp::SystemError::FilePathErrorKey, path}};
  const KvErrorPtr failure = KvError::errorWithNSError(kvp::SystemError(
      kvp::SystemError::CocoaErrorDomain, kvp::SystemError::FileWriteUnknownError, info));
  KvError::addErrorToLogger(failure);
  if (error && *error) (*error)->addSubError(failure);
}

}  // namespace

KvCOnlineCommunicatorBase::KvCOnlineCommunicatorBase(const QString& contextKey, Names names)
    : contextKey_(contextKey), names_(std::move(names)) {
  // Without a context key there is no name to store the switches under, so both stay false and the
  // defaults are not touched.
  if (contextKey_.isEmpty()) return;
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString errorsKey = switchKey(names_.errorsSwitchPrefix);
  // The first use for a database stores the starting value: error logging on here, communication
  // logging off below. A value stored earlier is kept.
  if (!defaults.hasStoredValueForKey(errorsKey)) defaults.setBoolForKey(true, errorsKey);
  logErrors_ = defaults.boolForKey(errorsKey);
  const QString communicationKey = switchKey(names_.communicationSwitchPrefix);
  if (!defaults.hasStoredValueForKey(communicationKey))
    defaults.setBoolForKey(false, communicationKey);
  logCommunication_ = defaults.boolForKey(communicationKey);
}

// The empty result tells maxCountOfLogs that nothing can be stored; a bare prefix would be one key
// shared by all communicators without a context.
QString KvCOnlineCommunicatorBase::switchKey(const QString& prefix) const {
  return contextKey_.isEmpty() ? QString() : prefix + contextKey_;
}

// Without a context key the switch still changes, but only for the life of this object.
void KvCOnlineCommunicatorBase::setLogErrors(bool value) {
  logErrors_ = value;
  if (!contextKey_.isEmpty())
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(value,
                                                            switchKey(names_.errorsSwitchPrefix));
}

void KvCOnlineCommunicatorBase::setLogCommunication(bool value) {
  logCommunication_ = value;
  if (!contextKey_.isEmpty())
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        value, switchKey(names_.communicationSwitchPrefix));
}

QString KvCOnlineCommunicatorBase::maxLogsKey() const { return switchKey(names_.maxCountPrefix); }

quint64 KvCOnlineCommunicatorBase::maxCountOfLogs() const {
  const QString key = maxLogsKey();
  if (key.isEmpty()) return kDefaultMaxCountOfLogs;
  const auto& defaults = kvp::UserDefaults::standardUserDefaults();
  if (!defaults.hasStoredValueForKey(key)) return kDefaultMaxCountOfLogs;
  // A stored 0 or negative number counts as unset and gives 10; without this, a negative value
  // would become a huge unsigned count and pruning would stop.
  const long long stored = defaults.integerForKey(key);
  return stored > 0 ? quint64(stored) : kDefaultMaxCountOfLogs;
}

void KvCOnlineCommunicatorBase::setMaxCountOfLogs(quint64 count) {
  if (count == 0 || contextKey_.isEmpty()) return;
  // The new count must be stored before pruning, because clearExistingLogs reads it back through
  // maxCountOfLogs.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(qint64(count), maxLogsKey());
  clearExistingLogs();
}

// Callers take the empty path as "no folder set" and skip their work.
QString KvCOnlineCommunicatorBase::folderPath(const QString& name) const {
  if (folderURL_.isEmpty()) return QString();
  return QDir(folderURL_.toLocalFile()).filePath(name);
}

QString KvCOnlineCommunicatorBase::errorLogsFolderPath() const {
  return folderPath(names_.errorFolder);
}

QString KvCOnlineCommunicatorBase::communicationLogsFolderPath() const {
  return folderPath(names_.communicationFolder);
}

// The fixed locale and pattern keep the stamp at one width whatever the user's settings are.
// stampOfLogName recognises exactly this form, so the two must change together.
QString KvCOnlineCommunicatorBase::timeStampFor(const QDateTime& moment) {
  kvp::DateFormatter formatter;
  formatter.setLocale(QStringLiteral("de_DE"));
  // The computer's zone, not a zone the process may have chosen for itself.
  formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  formatter.setDateFormat(QStringLiteral("yyyyMMdd_HH_mm_ss_SSSS"));
  return formatter.stringFromDate(moment);
}

std::optional<QStringList> KvCOnlineCommunicatorBase::logFiles() const {
  struct Found {
    QString path;
    QString stamp;
  };
  QList<Found> found;
  const auto collect = [&found](const QString& folder, const QString& prefix) {
    // QDir takes an empty path as the current directory, so without this check unrelated files
    // would be listed and could push real logs out of the kept count.
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    // Every file in the folder is listed, whatever its name; one without a valid stamp counts
    // toward the limit too.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
      found.append({dir.filePath(name), stampOfLogName(name, prefix)});
  };
  // The error logs first: equal stamps keep that order.
  collect(errorLogsFolderPath(), names_.errorFilePrefix);
  collect(communicationLogsFolderPath(), names_.communicationFilePrefix);
  if (found.isEmpty()) return std::nullopt;
  // Stamped files come before unstamped ones, and among stamped ones the greater text is the
  // newer: "20240131_…" sorts before "20231231_…". Among equal stamps the stable sort keeps the
  // order of collection, by name within each folder.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.stamp.isEmpty() != b.stamp.isEmpty()) return b.stamp.isEmpty();
    return a.stamp > b.stamp;
  });
  QStringList paths;
  for (const Found& file : found) paths.append(file.path);
  return paths;
}

bool KvCOnlineCommunicatorBase::deleteLogFileAtPathError(const QString& path, KvErrorPtr* error) {
  if (path.isEmpty()) return false;
  // The path is made absolute and its ".." parts are resolved first, so the folder compared below
  // is the one the file is really named in.
  const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  // Not a link, not a folder: a regular file whose real folder is a log folder.
  if (info.isSymLink() || !info.isFile()) return false;
  const QString folder = info.dir().canonicalPath();
  bool inLogFolder = false;
  for (const QString& logFolder : {errorLogsFolderPath(), communicationLogsFolderPath()}) {
    // Canonical paths are compared so that a log folder reached through a link still matches. A
    // folder that does not exist has an empty canonical path and matches nothing; a file in a
    // subfolder has a different parent and is refused.
    const QString canonical = logFolder.isEmpty() ? QString() : QDir(logFolder).canonicalPath();
    if (!canonical.isEmpty() && canonical == folder) inLogFolder = true;
  }
  if (!inLogFolder) return false;
  if (kvp::DataFolder::removeFile(info.filePath())) return true;
  // errno has to be read right after the failed removal; another call in between could overwrite
  // the reason.
  putOnTop(error, KvError::errorWithNSError(kvp::SystemError::fromErrno(errno, info.filePath())));
  return false;
}

void KvCOnlineCommunicatorBase::clearExistingLogs() {
  const auto files = logFiles();
  if (!files) return;
  const quint64 keep = maxCountOfLogs();
  // The list is newest first, so deletion starts at the index equal to the count: with 13 files
  // and a count of 10, indexes 10, 11 and 12 go. With 4 files the start is 4 and nothing happens.
  // Taking the minimum before the cast keeps a very large count from turning negative. A file that
  // cannot be deleted is passed over, and the next prune tries it again.
  for (qsizetype i = qsizetype(std::min<quint64>(keep, quint64(files->size()))); i < files->size();
       ++i)
    deleteLogFileAtPathError(files->at(i), nullptr);
}

// The presence of a description, not its content, makes this an error log: an empty description
// still goes to the error folder. The two log switches are not checked here, so that decision lies
// with the caller.
void KvCOnlineCommunicatorBase::saveLog(const QString& log,
                                        const std::optional<QString>& errorLogDescription,
                                        KvErrorPtr* error) {
  const QString folder =
      errorLogDescription ? errorLogsFolderPath() : communicationLogsFolderPath();
  if (folder.isEmpty()) return;
  const QString prefix =
      errorLogDescription ? names_.errorFilePrefix : names_.communicationFilePrefix;
  const QString text =
      errorLogDescription ? QStringLiteral("%1\n\n\n%2").arg(*errorLogDescription, log) : log;

  QDir dir(folder);
  // A failed folder creation is recorded but does not end the method; the write below is still
  // tried and records its own failure.
  if (!dir.exists() && !KvCDatabasePackageFiles::makeFolder(folder, nullptr))
    recordFileFailure(QStringLiteral("The log folder could not be created."), folder, error);
  kvp::DataFolder::restrictToOwner(folder);

  // Two logs within one millisecond count on in the last fraction digit rather than overwrite
  // each other.
  QString stamp = timeStampFor(QDateTime::currentDateTime());
  QString path = dir.filePath(QStringLiteral("%1%2.log").arg(prefix, stamp));
  // If the stamp ends in 0420 and that file exists, 0421 is tried next, padded to four digits so
  // that the name keeps its fixed width. 9999 goes on to 0000 without touching the seconds. The
  // step limit ends the search even when every fraction is taken.
  for (int step = 1; QFileInfo::exists(path) && step < 10000; ++step) {
    const int fraction = (stamp.right(4).toInt() + 1) % 10000;
    stamp =
        stamp.left(stamp.size() - 4) + QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
    path = dir.filePath(QStringLiteral("%1%2.log").arg(prefix, stamp));
  }

  // A log holds whole dialogs (account numbers, payees, amounts): a protected database keeps it
  // encrypted like its other files.
  QByteArray bytes = text.toUtf8();
  // The password is asked for at each save, so a change applies from the next log on.
  const QString password = filePassword_ ? filePassword_() : QString();
  if (!password.isEmpty() && !bytes.isEmpty()) {
    bytes = KvCFileEncryptDecrypt().encryptDataWithPasswordError(bytes, password);
    // The input was not empty, so an empty result means that encryption failed. The log is then
    // given up rather than written in readable form.
    if (bytes.isEmpty()) {
      recordFileFailure(QStringLiteral("The log could not be encrypted."), path, error);
      clearExistingLogs();
      return;
    }
  }
  if (!kvp::DataFolder::writeFile(path, bytes))
    recordFileFailure(qt_error_string(errno), path, error);
  // Pruning comes after the write so that the new file counts: with 10 kept and 10 present, the
  // new log pushes out the oldest.
  clearExistingLogs();
}

QByteArray KvCOnlineCommunicatorBase::logFileContents(const QString& path,
                                                      const QString& password) {
  QFile file;
  // A file that cannot be opened and an empty file both give an empty result, so the caller cannot
  // tell them apart.
  if (!kvp::openReadOnly(file, path)) return QByteArray();
  const QByteArray stored = file.readAll();
  if (password.isEmpty() || stored.isEmpty()) return stored;
  KvErrorPtr failure;
  const QByteArray clear =
      KvCFileEncryptDecrypt().decryptDataWithPasswordError(stored, password, &failure);
  // The format has no header: a log that does not open was written before the password.
  return failure || clear.isEmpty() ? stored : clear;
}

// The older error is attached before the slot is overwritten; the other way round, the new error
// would become its own sub-error. A null error leaves the slot as it is.
void KvCOnlineCommunicatorBase::putOnTop(KvErrorPtr* slot, const KvErrorPtr& error) {
  if (!slot || !error) return;
  if (*slot) error->addSubError(*slot);
  *slot = error;
}

KvErrorPtr KvCOnlineCommunicatorBase::missingSettingsOrManagerError(const QString& jobName) {
  return startErrorWith("_HBCI_JOB_START_ERROR", "The job could not be started",
                        "_HBCI_JOB_MISSING_MANAGERORSETTINGS_DESC",
                        "The job \u201c%1\u201d could not be started: its access settings or the "
                        "window waiting for it are missing.",
                        jobName);
}

// Shares its title with missingSettingsOrManagerError; only the description tells the two apart.
KvErrorPtr KvCOnlineCommunicatorBase::noJobIDError(const QString& jobName) {
  return startErrorWith("_HBCI_JOB_START_ERROR", "The job could not be started",
                        "_HBCI_JOB_MISSING_JOBID_DESC",
                        "The banking library did not accept the job \u201c%1\u201d.", jobName);
}

KvErrorPtr KvCOnlineCommunicatorBase::missingPINError(const QString& jobName) {
  return startErrorWith("_HBCI_JOB_MISSING_PIN", "PIN missing", "_HBCI_JOB_MISSING_PIN_DESC",
                        "The job \u201c%1\u201d needs the PIN or password of the online access.",
                        jobName);
}

// The controller is called only when the settings and the secret are there. registerJob must be
// set whenever a job can start, while dropJob may be left empty. A returned ID does not mean that
// the slot is empty: with GoOn, a job with ID 7 and a controller error is registered, 7 is
// returned and the error stays in the slot.
std::optional<quint64> KvCOnlineCommunicatorBase::runStart(const StartRequest& request,
                                                           KvErrorPtr* error) {
  if (!request.complete) {
    if (error) putOnTop(error, missingSettingsOrManagerError(request.jobName));
    return std::nullopt;
  }
  if (!request.hasSecret) {
    if (error) putOnTop(error, missingPINError(request.jobName));
    return std::nullopt;
  }
  KvErrorPtr converted;
  const quint64 jobID = request.startAtController(&converted);
  // The error is looked at before the ID, because the controller can report one and still have
  // queued a job.
  if (converted) {
    putOnTop(error, converted);
    if (request.afterError == AfterControllerError::Stop) {
      if (jobID != 0 && request.dropJob) request.dropJob(jobID);
      return std::nullopt;
    }
    if (jobID != 0) {
      request.registerJob(jobID);
      return jobID;
    }
    // GoOn without an ID ends here. putOnTop has already filled the slot, so *error is not null,
    // and the result is nested as no-job-ID error, controller error, earlier error.
    if (error) {
      // The no-job-ID error carries the controller's error (and what the slot held before it).
      const KvErrorPtr noID = noJobIDError(request.jobName);
      noID->addSubError(*error);
      *error = noID;
    }
    return std::nullopt;
  }
  if (jobID != 0) {
    request.registerJob(jobID);
    return jobID;
  }
  // The controller gave neither an error nor an ID, so the no-job-ID error is the only reason the
  // caller gets.
  if (error) putOnTop(error, noJobIDError(request.jobName));
  return std::nullopt;
}
