/*
 * Queues errors in memory and appends their texts to a log file that is open while logging is on.
 * An entry of type Error flushes the queue at once, others wait for a single-shot timer. One
 * static mutex guards the pointer to the shared logger, and a mutex in each logger guards its
 * queue, file and flags. Where both are needed the static one is taken first. Methods ending in
 * Locked expect the caller to hold the logger's own mutex.
 */
#include "KvErrorLogger.h"
#include "DataFolder.h"

#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference so that callers can also replace the pointer; hold sharedMutex() while using
// it.
KvErrorLogger*& registeredLogger() {
  static KvErrorLogger* instance = nullptr;
  return instance;
}

const QString kTimeFormat = QStringLiteral("yyyy_MM_dd_HH_mm");
// Must match the length of kTimeFormat's output: 4 + 2 + 2 + 2 + 2 digits and 4 underscores.
constexpr int kTimeLength = 16;

// The time in a log file name, or an invalid time for other names.
QDateTime timeOfName(const QString& name) {
  if (!name.startsWith(KvErrorLogger::kLogFilePrefix)) return QDateTime();
  const QString base = QFileInfo(name).completeBaseName();
  const QString stamp = base.mid(KvErrorLogger::kLogFilePrefix.size(), kTimeLength);
  if (stamp.size() != kTimeLength) return QDateTime();
  return QDateTime::fromString(stamp, kTimeFormat);
}

// Goes on after short writes and interrupted calls. On false, errno still holds the reason, and
// part of the bytes may already be in the file.
bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

}  // namespace

const QString KvErrorLogger::kLogFilePrefix = QStringLiteral("kvin_error_log_");

KvErrorLogger::KvErrorLogger(const QString& folderPath, QObject* parent)
    : QObject(parent), folderPath_(folderPath), writeToDiskTimer_(this) {
  writeToDiskTimer_.setSingleShot(true);
  writeToDiskTimer_.setInterval(1000);
  connect(&writeToDiskTimer_, &QTimer::timeout, this, &KvErrorLogger::saveToDiskAfterDelay);
  {
    std::lock_guard lock(sharedMutex());
    registeredLogger() = this;
  }
  clearExistingLogs();
}

KvErrorLogger::~KvErrorLogger() {
  {
    std::lock_guard lock(sharedMutex());
    // A logger made later may have taken the place, and it must stay registered.
    if (registeredLogger() == this) registeredLogger() = nullptr;
  }
  std::lock_guard lock(mutex_);
  // The timer dies with the logger, so a write still waiting for it is done now, before the file
  // is closed.
  if (savingAfterDelay_) {
    writeToDiskTimer_.stop();
    saveToDiskLocked();
  }
  closeLogFileLocked();
}

KvErrorLogger* KvErrorLogger::sharedLogger() {
  std::lock_guard lock(sharedMutex());
  return registeredLogger();
}

void KvErrorLogger::addErrorToSharedLogger(const KvErrorPtr& error) {
  // Held while handing over, so the logger cannot be destroyed in between.
  std::lock_guard lock(sharedMutex());
  if (registeredLogger()) registeredLogger()->addError(error);
}

QString KvErrorLogger::currentLogFileName() const {
  std::lock_guard lock(mutex_);
  return currentLogFileName_;
}

bool KvErrorLogger::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void KvErrorLogger::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  // Switching on twice keeps the current file instead of starting another.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    if (!errorArray_) {
      errorArray_ = std::make_unique<QList<KvErrorPtr>>();
      errorArray_->reserve(1);
    }
    // The name has to be set before the file is opened, as the path is built from it.
    if (currentLogFileName_.isEmpty()) currentLogFileName_ = newFileNameLocked();
    if (fileDescriptor_ < 0) openLogFileLocked();
  } else {
    // Write first, then close: without a descriptor the queue would not be written. Clearing the
    // name makes the next switch-on choose a new one.
    saveToDiskLocked();
    closeLogFileLocked();
    errorArray_.reset();
    currentLogFileName_.clear();
  }
}

void KvErrorLogger::openLogFileLocked() {
  const QString path = QDir(folderPath_).filePath(currentLogFileName_);
  // Owner-only, and a fresh file: an old log of the same name is truncated, never overwritten
  // in place; a link in its place is not followed.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    qWarning().noquote()
        << QStringLiteral("Error: %1").arg(kvp::SystemError::fromErrno(errno, path).description());
    return;
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  fileDescriptor_ = fd;
}

void KvErrorLogger::closeLogFileLocked() {
  if (fileDescriptor_ >= 0) ::close(fileDescriptor_);
  // With -1 a second close does nothing and saveToDiskLocked() returns early.
  fileDescriptor_ = -1;
}

void KvErrorLogger::addError(const KvErrorPtr& error) {
  std::lock_guard lock(mutex_);
  if (!enabled_ || !error || !errorArray_) return;
  errorArray_->append(error);
  // The error is already queued, so earlier entries still waiting are written before it, in order.
  if (error->type() == KvError::Error) {
    saveToDiskLocked();
    return;
  }
  // Later entries join the pending write without restarting the timer: entries at 0 s and 0.9 s
  // are both written at about 1 s.
  if (!savingAfterDelay_) {
    savingAfterDelay_ = true;
    scheduleDelayedWrite();
  }
}

void KvErrorLogger::scheduleDelayedWrite() {
  if (QThread::currentThread() == thread()) {
    writeToDiskTimer_.start();
  } else {
    // Timers start on their own thread; the call is dropped if the logger is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { writeToDiskTimer_.start(); }, Qt::QueuedConnection);
  }
}

void KvErrorLogger::saveToDisk() {
  std::lock_guard lock(mutex_);
  saveToDiskLocked();
}

void KvErrorLogger::saveToDiskLocked() {
  // Reset even when nothing is written, or addError() would never schedule again.
  savingAfterDelay_ = false;
  if (fileDescriptor_ < 0 || !errorArray_ || errorArray_->isEmpty()) return;
  QByteArray text;
  // logDescription() runs under the mutex, so it must not log to this logger.
  for (const KvErrorPtr& entry : *errorArray_) text += "\n\n" + entry->logDescription().toUtf8();
  if (!writeAll(fileDescriptor_, text))
    qWarning().noquote()
        << QStringLiteral("Error: %1").arg(kvp::SystemError::fromErrno(errno).description());
  ::fdatasync(fileDescriptor_);
  // Emptied after a failed write too, so an entry is tried only once.
  errorArray_->clear();
}

void KvErrorLogger::saveToDiskAfterDelay() {
  std::lock_guard lock(mutex_);
  saveToDiskLocked();
  // Timers may be stopped only on their own thread, so call this on the logger's thread.
  writeToDiskTimer_.stop();
}

// Uses up a number although no file is created.
QString KvErrorLogger::createNewFileName() {
  std::lock_guard lock(mutex_);
  return newFileNameLocked();
}

QString KvErrorLogger::newFileNameLocked() {
  const QString time = QDateTime::currentDateTime().toString(kTimeFormat);
  // The number starts at 1 in each logger. The third name made on 5 March 2024 at 09:07 is
  // "kvin_error_log_2024_03_05_09_07_3".
  return QStringLiteral("%1%2_%3").arg(kLogFilePrefix, time).arg(session_log_id_++);
}

QStringList KvErrorLogger::errorLogFiles() const {
  // An empty path would make QDir list the current directory.
  if (folderPath_.isEmpty()) return {};
  const QDir dir(folderPath_);
  QStringList names =
      dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  struct Entry {
    QString name;
    QDateTime time;
  };
  std::vector<Entry> entries;
  entries.reserve(size_t(names.size()));
  for (const QString& name : names) entries.push_back({name, timeOfName(name)});
  // A total order: newest first, names without a time last, equal times by name descending.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.time.isValid() != b.time.isValid()) return a.time.isValid();
    if (a.time.isValid() && a.time != b.time) return a.time > b.time;
    return a.name > b.name;
  });
  QStringList paths;
  for (const Entry& entry : entries) paths.append(dir.filePath(entry.name));
  return paths;
}

void KvErrorLogger::clearExistingLogs() {
  // Only log files are counted and removed; anything else in the folder is left alone.
  QStringList logs;
  for (const QString& path : errorLogFiles()) {
    const QFileInfo info(path);
    if (info.fileName().startsWith(kLogFilePrefix) && info.isFile() && !info.isSymLink())
      logs.append(path);
  }
  // The list is newest first, so with 52 logs indexes 49 to 51 are removed. The 49 left make 50
  // with the next new file.
  for (qsizetype i = kMaxLogFiles - 1; i < logs.size(); ++i) kvp::DataFolder::removeFile(logs[i]);
}

qsizetype KvErrorLogger::queuedEntryCount() const {
  std::lock_guard lock(mutex_);
  return errorArray_ ? errorArray_->size() : 0;
}
