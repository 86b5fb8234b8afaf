// Backups of a run: the old package or the exchanged files set aside in the backup folder,
// put back on failure and cancel, and pruned after a successful run.
#include "KvCDatabaseUpdateAndReplaceManager.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCUpdateAndReplaceGuiCtrlProtocol.h"

#include "Localization.h"
#include "SystemError.h"
#include "DataFolder.h"
#include "OpenedFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cerrno>

namespace {

KvErrorPtr literalError(const QString& description) {
  return KvError::errorWithTitleDescription(kvp::tr("_ERROR"), description);
}

// Reads errno at the moment of the call, so nothing that may change it should run between the
// failed step and this. With errno at 0 the error carries EIO, since code 0 would describe a
// success.
KvErrorPtr errnoError(const QString& path) {
  return KvError::errorWithNSError(kvp::SystemError::fromErrno(errno ? errno : EIO, path));
}

// QFileInfo::exists follows links and reports false for a link whose target is gone. The second
// test counts such a link as present, because it still occupies the name.
bool exists(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// A link there goes as the link it is.
bool removeItem(const QString& path) { return kvp::OpenedFolder::removeTreeAtPath(path); }

constexpr qint64 kCompleteBackupKeepSeconds = 1209600;  // 14 days

}  // namespace

QString KvCDatabaseUpdateAndReplaceManager::backupFolderPath() {
  return KvCMainAppManager::backupFolderURL().toLocalFile();
}

QString KvCDatabaseUpdateAndReplaceManager::backupStampForDate(const QDateTime& date) const {
  // Local time of the system; four digits of fractions of a second.
  const QDateTime local = date.toTimeZone(QTimeZone::systemTimeZone());
  // Milliseconds times ten fill the four digits: 7 ms becomes "0070" and 123 ms "1230". The whole
  // stamp, such as "20240305_14_07_09_0070", has 22 characters, the length dateForBackupFileName
  // cuts out again.
  return local.toString(QStringLiteral("yyyyMMdd_HH_mm_ss_")) +
         QStringLiteral("%1").arg(local.time().msec() * 10, 4, 10, QLatin1Char('0'));
}

// Builds names like "Base#20240305_14_07_09_0070_full.ext" from "Base.ext". The '#', the stamp and
// the ending are read back by dateForBackupFileName and isCompleteBackupFileName, so a change of
// the format has to be made in all three.
QUrl KvCDatabaseUpdateAndReplaceManager::createNewBackupURLForFullDatabaseBackup(const QUrl& url,
                                                                                 bool full) const {
  if (url.isEmpty()) return QUrl();
  const QFileInfo info(url.toLocalFile());
  const QString name = info.completeBaseName() + QLatin1Char('#') +
                       backupStampForDate(QDateTime::currentDateTime()) +
                       (full ? QStringLiteral("_full") : QStringLiteral("_parts")) +
                       QLatin1Char('.') + info.suffix();
  return QUrl::fromLocalFile(backupFolderPath() + QLatin1Char('/') + name);
}

bool KvCDatabaseUpdateAndReplaceManager::isCompleteBackupFileName(const QString& name) {
  if (name.size() <= 4) return false;
  return QFileInfo(name).completeBaseName().endsWith(QLatin1String("_full"));
}

// Gives an invalid date for a name that does not follow the backup pattern; cleanBackups takes
// that as a reason to keep the entry.
QDateTime KvCDatabaseUpdateAndReplaceManager::dateForBackupFileName(const QString& name) const {
  const QStringList parts = QFileInfo(name).completeBaseName().split(QLatin1Char('#'));
  // Exactly one '#' is accepted, so a base name with a '#' of its own yields no date. More than 21
  // characters after it guarantee a full stamp for left(22), which leaves off the "_full" or
  // "_parts" ending.
  if (parts.size() != 2 || parts[1].size() <= 21) return QDateTime();
  static const QRegularExpression stamp(
      QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})_(\d{2})_(\d{2})_(\d{2})_(\d{4})$)"));
  const QRegularExpressionMatch match = stamp.match(parts[1].left(22));
  if (!match.hasMatch()) return QDateTime();
  const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  // Dividing by ten undoes the scaling of the stamp: "0070" is 7 ms again.
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                   match.captured(7).toInt() / 10);
  // The pattern checks digits only; a month 13 or an hour 25 passes it and is turned away here.
  if (!day.isValid() || !time.isValid()) return QDateTime();
  return QDateTime(day, time, QTimeZone::systemTimeZone());
}

bool KvCDatabaseUpdateAndReplaceManager::backupOldDatabase(KvErrorPtr* error) {
  if (guiCtrl_) {
    guiCtrl_->showGui();
    guiCtrl_->showStatusString(kvp::tr("_ICLOUD_HINT_BACKUP_OLD_DB"));
    guiCtrl_->showIndeterminateProgress();
  }
  const QString local = databaseURLToUpdateOrReplace_.toLocalFile();
  // With no package in place there is nothing to set aside, which counts as success.
  if (!exists(local)) return true;
  const QUrl backup = createNewBackupURLForFullDatabaseBackup(databaseURLToUpdateOrReplace_, true);
  if (backup.isEmpty()) {
    KvError::chainError(error, literalError(QStringLiteral("No backupPath available")));
    return false;
  }
  const QString path = backup.toLocalFile();
  if (exists(path) && !removeItem(path)) {
    KvError::chainError(error, errnoError(path));
    return false;
  }
  if (!kvp::DataFolder::made(backupFolderPath()))
    KvError::chainError(error, errnoError(backupFolderPath()));
  QString failure;
  if (!KvCDatabaseManagerICloud::moveItem(local, path, &failure)) {
    KvError::chainError(error, errnoError(failure.isEmpty() ? local : failure));
    return false;
  }
  // Set only once the move has succeeded, because restoreBackupedDatabase takes a URL here as a
  // package to move back.
  backupURLOfOldDatabase_ = backup;
  return true;
}

bool KvCDatabaseUpdateAndReplaceManager::restoreBackupedDatabase(KvErrorPtr* error) {
  // An empty URL also means that the backup is already back, since success clears it; a second
  // call then does nothing. backupFiles keeps its "_parts" folder in the same member, but that
  // holds only the exchanged files and is put back by restoreFiles.
  if (backupURLOfOldDatabase_.isEmpty() || databaseURLToUpdateOrReplace_.isEmpty()) return true;
  const QString backup = backupURLOfOldDatabase_.toLocalFile();
  const QString local = databaseURLToUpdateOrReplace_.toLocalFile();
  QString failure;
  errno = 0;
  // A place taken meanwhile is never overwritten: the backup then stays where it is.
  if (!exists(local) && KvCDatabaseManagerICloud::moveItem(backup, local, &failure)) {
    backupURLOfOldDatabase_.clear();
    return true;
  }
  // When the place is taken, no move is tried and errno can still be 0 from the reset above; the
  // error then says that the file exists.
  if (!errno) errno = EEXIST;
  KvErrorPtr restore = literalError(kvp::tr("_RESTORE_OF_OLD_DATABASE_FAILED"));
  restore->addSubError(errnoError(failure.isEmpty() ? local : failure));
  KvError::chainError(error, restore);
  return false;
}

bool KvCDatabaseUpdateAndReplaceManager::removeFilesImportedFromiCloud(KvErrorPtr* error) {
  if (localNewDatabaseURL_.isEmpty()) return true;
  const QString path = localNewDatabaseURL_.toLocalFile();
  if (!exists(path)) return true;
  if (removeItem(path)) return true;
  KvError::chainError(error, errnoError(path));
  return false;
}

bool KvCDatabaseUpdateAndReplaceManager::deleteDatabaseIfEmpty(KvErrorPtr* error) {
  if (databaseURLToUpdateOrReplace_.isEmpty()) return true;
  const QString path = databaseURLToUpdateOrReplace_.toLocalFile();
  if (!exists(path)) return true;
  // The store file decides what counts as empty: a package without it is removed along with
  // whatever else it holds.
  if (QFileInfo::exists(
          KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(databaseURLToUpdateOrReplace_)
              .toLocalFile()))
    return true;
  if (removeItem(path)) return true;
  KvError::chainError(error, errnoError(path));
  return false;
}

QString KvCDatabaseUpdateAndReplaceManager::backupFilePathFor(const QString& filePath,
                                                              const QString& originalDatabasePath,
                                                              const QString& backupDatabasePath) {
  // The mapping between local and iCloud package serves here with the backup folder in the cloud's
  // role. backupFiles and restoreFiles both go through it, so a file is looked for exactly where
  // it was put.
  return KvCDatabaseManagerICloud::iCloudFilePathFor(filePath, originalDatabasePath,
                                                     backupDatabasePath);
}

KvErrorPtr KvCDatabaseUpdateAndReplaceManager::backupFiles(const QStringList& paths) {
  if (paths.isEmpty()) return nullptr;
  // Assigned before the first move, so that after a failure halfway restoreFiles can still find
  // the files already moved.
  backupURLOfOldDatabase_ =
      createNewBackupURLForFullDatabaseBackup(databaseURLToUpdateOrReplace_, false);
  const QString backup = backupURLOfOldDatabase_.toLocalFile();
  if (!kvp::DataFolder::made(backup)) return errnoError(backup);
  const QString local = databaseURLToUpdateOrReplace_.toLocalFile();
  for (const QString& path : paths) {
    if (!exists(path)) continue;
    const QString target = backupFilePathFor(path, local, backup);
    if (target.isEmpty()) continue;
    kvp::DataFolder::made(QFileInfo(target).absolutePath());
    QString failure;
    // Cleared for each file, so that the test after a failed move sees only an error of that move
    // and not an older one.
    errno = 0;
    if (!KvCDatabaseManagerICloud::moveItem(path, target, &failure)) {
      if (errno) return errnoError(failure.isEmpty() ? path : failure);
      return literalError(QStringLiteral("backup file error"));
    }
  }
  return nullptr;
}

KvErrorPtr KvCDatabaseUpdateAndReplaceManager::restoreFiles(const QStringList& paths) {
  if (paths.isEmpty()) return nullptr;
  if (backupURLOfOldDatabase_.isEmpty())
    return literalError(
        QStringLiteral("restore of backup files failed because there is no backup"));
  const QString backup = backupURLOfOldDatabase_.toLocalFile();
  if (!kvp::DataFolder::made(backup)) return errnoError(backup);
  const QString local = databaseURLToUpdateOrReplace_.toLocalFile();
  KvErrorPtr errors;
  // Goes on after a failure and collects the errors, so that one stuck file does not keep the
  // others from coming back. backupFiles, in contrast, stops at its first error.
  for (const QString& path : paths) {
    const QString source = backupFilePathFor(path, local, backup);
    // A path without a backup copy is left untouched. The check comes before the removal below, so
    // a current file is deleted only when an old one is there to replace it.
    if (source.isEmpty() || !exists(source)) continue;
    errno = 0;
    if (exists(path) && !removeItem(path)) {
      KvError::chainError(&errors, errnoError(path));
      continue;
    }
    kvp::DataFolder::made(QFileInfo(path).absolutePath());
    QString failure;
    if (!KvCDatabaseManagerICloud::moveItem(source, path, &failure))
      KvError::chainError(&errors, errnoError(failure.isEmpty() ? source : failure));
  }
  return errors;
}

KvErrorPtr KvCDatabaseUpdateAndReplaceManager::deleteFiles(const QStringList& paths) {
  KvErrorPtr errors;
  for (const QString& path : paths) {
    if (!exists(path)) continue;
    errno = 0;
    if (!removeItem(path)) KvError::chainError(&errors, errnoError(path));
  }
  return errors;
}

void KvCDatabaseUpdateAndReplaceManager::cleanBackups() {
  const QString folder = backupFolderPath();
  if (folder.isEmpty() || !cloud_) return;
  const QDir dir(folder);
  if (!dir.exists()) return;
  QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
  // For the same base name, sorting by name puts older stamps first, so an entry is usually
  // compared with older ones; the loop handles both orders.
  std::sort(names.begin(), names.end());
  KvCDatabaseManager* manager = cloud_->databaseManager();
  const QDateTime now = QDateTime::currentDateTime();
  QHash<QString, QStringList> retained;
  QSet<QString> doomed;
  for (const QString& name : std::as_const(names)) {
    const QString id = manager->databaseIDFromDatabaseFileName(name);
    if (id.isEmpty()) continue;
    QStringList& list = retained[id];
    const QDateTime date = dateForBackupFileName(name);
    // Kept for good: undated entries are neither removed nor compared with others.
    if (!date.isValid()) {
      list.append(name);
      continue;
    }
    const bool complete = isCompleteBackupFileName(name);
    const qint64 age = date.secsTo(now);
    bool dropped = false;
    for (const QString& other : std::as_const(list)) {
      const QDateTime otherDate = dateForBackupFileName(other);
      if (!otherDate.isValid()) continue;
      const bool otherComplete = isCompleteBackupFileName(other);
      // Of the partial backups of one database only the newest stays, whatever its age. Partial
      // and complete backups are never weighed against each other.
      if (!complete && !otherComplete) {
        if (otherDate > date) {
          doomed.insert(name);
          dropped = true;
          break;
        }
        doomed.insert(other);
      } else if (complete && otherComplete) {
        // A complete backup goes only if it is past the limit and another complete one at least as
        // new exists. With backups 20, 16 and 3 days old, the first two go; a single one of 40
        // days stays.
        if (otherDate < date) {
          if (otherDate.secsTo(now) > kCompleteBackupKeepSeconds) doomed.insert(other);
        } else if (age > kCompleteBackupKeepSeconds) {
          doomed.insert(name);
          dropped = true;
          break;
        }
      }
    }
    if (!dropped) list.append(name);
  }
  // Deletion waits until all names are compared; the set holds a name once even if several newer
  // backups marked it.
  for (const QString& name : std::as_const(doomed)) {
    const QString path = dir.filePath(name);
    if (exists(path)) removeItem(path);
  }
}
