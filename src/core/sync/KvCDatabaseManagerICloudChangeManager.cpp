// When a local database must be brought up to date from its copy, and the runs that do it.
#include "KvCDatabaseManagerICloud.h"

#include "CloudFolderWatch.h"
#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseUpdateAndReplaceManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"

#include "Localization.h"
#include "NotificationCenter.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace {

// Does nothing for null, so results can be passed straight in. Without a main manager the error
// goes to the log instead of the user.
void present(const KvErrorPtr& error) {
  if (!error) return;
  if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
    main->presentError(error);
  else
    qWarning().noquote() << "Error:" << error->description();
}

// Opens a database again after a run with the password the run kept; the text made for the
// open is wiped after it. None kept: no password is given (asked for when one is needed).
void reopenWithPassword(KvCDatabaseManager* manager, const QUrl& url,
                        const kvp::SecureBuffer& password) {
  QString text = password.isEmpty() ? QString() : password.toString();
  manager->openDatabaseAtURLWithPassword(url, text);
  kvp::SecureBuffer::wipe(text);
}

// How far, in seconds, a modification date may lie in the future before
// shouldWeUpdateLocalDatabaseWithiCloudDatabase refuses to compare it: five minutes leave room for
// clocks that differ between devices.
constexpr qint64 kAheadLimitSeconds = 300;
constexpr qint64 kOldestCopySeconds = 157680000;  // five years of 365 days

}  // namespace

bool KvCDatabaseManagerICloud::areThereiCloudConflictsOfDatabaseAtURL(const QUrl& iCloudURL) {
  if (iCloudURL.isEmpty()) return false;
  // Asked by path, not from the watch's snapshot, so this also works before the first update of
  // the watch.
  return !kvp::CloudFolderWatch::conflictCopiesOfItem(iCloudURL.toLocalFile()).isEmpty();
}

bool KvCDatabaseManagerICloud::
    isiCloudDatabaseVersionCompatibleWithThisAppVersionForiCloudDatabaseURL(
        const QUrl& iCloudURL, QVariantMap* iCloudMetaDataDict) {
  const auto dict =
      KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(iCloudURL, nullptr);
  // A copy without readable metadata counts as compatible, and so does one that states no model
  // version. With a current model version of 5, a copy of version 5 or less passes and one of 6
  // does not.
  if (!dict) return true;
  // Filled before the version is judged, so the caller can name the app version that wrote an
  // incompatible copy.
  if (iCloudMetaDataDict) *iCloudMetaDataDict = *dict;
  const QVariant version = dict->value(QStringLiteral("databaseModelVersion"));
  return !version.isValid() ||
         version.toLongLong() <= KvCOpenDatabaseManager::currentModelVersion();
}

bool KvCDatabaseManagerICloud::
    isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
        const QUrl& url, QVariantMap* iCloudMetaDataDict) {
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  // A database without a connected copy counts as compatible, and the caller's map stays as it
  // was.
  if (iCloudURL.isEmpty()) return true;
  return isiCloudDatabaseVersionCompatibleWithThisAppVersionForiCloudDatabaseURL(
      iCloudURL, iCloudMetaDataDict);
}

// Only a completely downloaded copy is considered. Conflicts are looked at before dates, then the
// "lastModified" entries of both packages' external metadata decide.
bool KvCDatabaseManagerICloud::shouldWeUpdateLocalDatabaseWithiCloudDatabase(const QUrl& url) {
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  if (iCloudURL.isEmpty()) return false;
  if (!isiCloudDatabaseCompeletlyDownloaded(iCloudURL)) return false;
  // A conflict calls for a run whichever side is newer. The second test covers the whole folder,
  // so a doubled ID of another database also gives true here.
  if (areThereiCloudConflictsOfDatabaseAtURL(iCloudURL) ||
      isThereAMultibleDatabaseIDiCloudConflict())
    return true;
  const auto local =
      KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(url, nullptr);
  const auto cloud =
      KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(iCloudURL, nullptr);
  const QDateTime localDate =
      local ? local->value(QStringLiteral("lastModified")).toDateTime() : QDateTime();
  const QDateTime cloudDate =
      cloud ? cloud->value(QStringLiteral("lastModified")).toDateTime() : QDateTime();
  // Without a date the copy cannot be shown to be newer, so the local database stays. A dated copy
  // does win over a local database without a date.
  if (!cloudDate.isValid()) return false;
  if (!localDate.isValid()) return true;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Ages in seconds against one common `now`; a negative age is a date in the future.
  const double ageC = cloudDate.msecsTo(now) / 1000.0;
  const double ageL = localDate.msecsTo(now) / 1000.0;
  // Dates beyond the limits are taken as unreliable and cause no update: a copy dated 400 s ahead
  // has age -400, which is below -300. The lower bound on old dates applies to the copy only.
  if (ageC < -kAheadLimitSeconds || ageC > kOldestCopySeconds || ageL < -kAheadLimitSeconds)
    return false;
  // The older local state has the greater age: local changed 3600 s ago and copy 60 s ago gives
  // true. Equal dates give false, so a database in step is not updated again.
  return ageL > ageC;
}

// True means that an update was called for, not that it has happened: the run works on after the
// return, may have been put off, or may have ended in an error already shown.
bool KvCDatabaseManagerICloud::manageiCloudChangesForDatabase(const QUrl& url) {
  if (!shouldWeUpdateLocalDatabaseWithiCloudDatabase(url)) return false;
  present(updateLocalDatabaseWithiCloudVersionFor(url, QString(), false));
  return true;
}

// True tells the caller to open the database now. False means it should not: the URL is empty, a
// copy is present without being connected, or an update was just requested because the copy is to
// be taken first.
bool KvCDatabaseManagerICloud::checkForInstantOpenDatabase(const QUrl& url) {
  if (url.isEmpty()) return false;
  // While the cloud folder is unavailable or not yet read, nothing is known about copies, so
  // opening is not held up.
  if (!iCloudAvailable() || !firstQuerySucceeded_) return true;
  const bool connected = isDatabaseSyncedWithiCloud(url);
  const bool present = isDatabaseAvailableOniCloud(url);
  if (!connected && !present) return true;
  if (!connected) return false;
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  if (isiCloudDatabaseCompeletlyDownloaded(iCloudURL) &&
      shouldWeUpdateLocalDatabaseWithiCloudDatabase(url)) {
    ::present(updateLocalDatabaseWithiCloudVersionFor(url, QString(), false));
    return false;
  }
  return true;
}

bool KvCDatabaseManagerICloud::workingOniCloudChangesFor(const QUrl& url) {
  return runFor(url) != nullptr;
}

KvCDatabaseUpdateAndReplaceManager* KvCDatabaseManagerICloud::runFor(const QUrl& url) const {
  // Both sides are made canonical, so different spellings of one path find the same run. The
  // returned run stays owned by runs_.
  const QUrl canonical = KvCOpenDatabaseManager::canonicalDatabaseURL(url);
  for (const auto& run : runs_)
    if (KvCOpenDatabaseManager::canonicalDatabaseURL(run->databaseURLToUpdateOrReplace()) ==
        canonical)
      return run.get();
  return nullptr;
}

void KvCDatabaseManagerICloud::updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(
    const QUrl& url, const QString& password, bool forceOpen) {
  present(updateLocalDatabaseWithiCloudVersionFor(url, password, forceOpen));
}

KvCDatabaseUpdateAndReplaceManager* KvCDatabaseManagerICloud::startRun(const QUrl& url,
                                                                       const QUrl& iCloudURL,
                                                                       int mode, bool forceOpen,
                                                                       const QString& password) {
  auto run = std::make_unique<KvCDatabaseUpdateAndReplaceManager>(url, iCloudURL, mode, this);
  KvCDatabaseUpdateAndReplaceManager* raw = run.get();
  raw->setOldDBWasOpen(forceOpen);
  // Only the first value is tested: a negative one leaves the run all of its own delays, otherwise
  // all four are passed.
  if (runIntervals_[0] >= 0)
    raw->setIntervalsMs(runIntervals_[0], runIntervals_[1], runIntervals_[2], runIntervals_[3]);
  // The run must be in runs_ before start(): a run that ends within that call reports back, and
  // takeRun would not find it otherwise. The interface and the password are likewise set before
  // the start.
  runs_.push_back(std::move(run));
  if (const auto gui = manager_->databaseGuiCtrl())
    raw->setGuiCtrl(gui->iCloudUpdateAndReplaceManagerGui());
  if (!password.isEmpty()) raw->setPasswordOfOldDB(password);
  raw->start();
  return raw;
}

// Checks in this order: a run already at work, a copy too new for this app, a moment that does not
// allow a run, no connected copy. Null therefore does not prove that a run was started; it also
// comes back when the update was put off or the user has been told about a newer model.
KvErrorPtr KvCDatabaseManagerICloud::updateLocalDatabaseWithiCloudVersionFor(
    const QUrl& url, const QString& password, bool forceOpen) {
  if (workingOniCloudChangesFor(url)) return nullptr;
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  QVariantMap metadata;
  // `metadata` comes back filled from the check and supplies the app version for the message; when
  // the copy names none, the text without a version is used.
  if (!iCloudURL.isEmpty() &&
      !isiCloudDatabaseVersionCompatibleWithThisAppVersionForiCloudDatabaseURL(iCloudURL,
                                                                               &metadata)) {
    const QString name = KvCMainAppManager::applicationNameString();
    const QString version = metadata.value(QStringLiteral("lastWritingAppVersion")).toString();
    const QString description =
        version.isEmpty()
            ? kvp::tr("_ICLOUD_DB_HAS_NEWER_MODEL_DESC").arg(name, name)
            : kvp::tr("_ICLOUD_DB_HAS_NEWER_MODEL_DESC_WITH_VERSION").arg(name, name, version);
    present(KvError::errorWithTitleDescription(kvp::tr("_ICLOUD_DB_HAS_NEWER_MODEL").arg(name),
                                               description));
    return nullptr;
  }
  // A put-off update comes back through tryToExecuteDelayedCloudUpdates and then passes all the
  // checks again, as the copy may have changed meanwhile.
  if (!isCloudUpdateAllowedAtTheMomentFor(url)) {
    registerDelayedCloudUpdateForDatabase(url);
    return nullptr;
  }
  if (iCloudURL.isEmpty())
    return KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_FOUND"));
  startRun(url, iCloudURL, KvCDatabaseUpdateAndReplaceManager::Update, forceOpen, password);
  return nullptr;
}

bool KvCDatabaseManagerICloud::isCloudUpdateAllowedAtTheMomentFor(const QUrl& url) {
  if (url.isEmpty()) return true;
  // One run at a time for all databases, not one per database: a run on another package also
  // blocks this one.
  if (!runs_.empty()) return false;
  if (!manager_->isDatabaseOpenAtURL(url)) return true;
  KvCOpenDatabaseManager* handle = manager_->openDatabaseManagerForURL(url);
  if (!handle) return true;
  // An open database has the last word, since a run must not take it away while it cannot be
  // closed. A closed one, or one without a handle, is free.
  return handle->databaseCanBeClosedForLowPriorityOperation();
}

bool KvCDatabaseManagerICloud::registerDelayedCloudUpdateForDatabase(const QUrl& url) {
  // A set, so a database registered repeatedly waits only once. Only its URL is kept.
  delayed_.insert(url);
  // Starting a running timer restarts it, so the delay counts from the latest registration: with
  // 500 ms, registrations at 0 and 300 ms lead to one attempt at 800 ms.
  delayedTimer_->start(delayedIntervalMs_);
  return true;
}

void KvCDatabaseManagerICloud::tryToExecuteDelayedCloudUpdates() {
  if (delayed_.isEmpty()) return;
  // Copied, because the reference into the set ends with the removal. The URL is removed before
  // the attempt, since the attempt may register it again and a later removal would lose that.
  const QUrl url = *delayed_.cbegin();
  delayed_.remove(url);
  present(updateLocalDatabaseWithiCloudVersionFor(url, QString(), false));
}

KvErrorPtr KvCDatabaseManagerICloud::replaceLocalDatabaseWithiCloudVersionFor(const QUrl& url) {
  // A second request while a run works on this package has no effect and is not an error.
  if (workingOniCloudChangesFor(url)) return nullptr;
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  if (iCloudURL.isEmpty())
    return KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_FOUND"));
  startRun(url, iCloudURL, KvCDatabaseUpdateAndReplaceManager::Replace, false, QString());
  return nullptr;
}

KvErrorPtr KvCDatabaseManagerICloud::importiCloudDatabaseAtiCloudURL(const QUrl& iCloudURL) {
  if (iCloudURL.isEmpty())
    return KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_ICLOUD_DB_NOT_FOUND"));
  // A copy that is already connected replaces its own local database, so importing it does not
  // create a second local package for the same copy.
  for (const QUrl& local : manager_->availableDatabases())
    if (urlToUbiquityDatabaseFor(local).toLocalFile() == iCloudURL.toLocalFile())
      return replaceLocalDatabaseWithiCloudVersionFor(local);
  // The new package gets a fresh database ID and keeps the copy's readable name, filtered for use
  // as a file name. The URL names a package that the run has yet to create.
  const QString name = manager_->presentationNameFromDatabaseFileName(
      QFileInfo(iCloudURL.toLocalFile()).completeBaseName());
  const QUrl local = QUrl::fromLocalFile(
      manager_->databasesFolderURL().toLocalFile() + QLatin1Char('/') +
      KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName(
          KvCDatabaseManager::newDatabaseID(), KvCDatabaseManager::filteredDatabaseName(name)));
  startRun(local, iCloudURL, KvCDatabaseUpdateAndReplaceManager::Replace, false, QString());
  return nullptr;
}

// Hands the ownership to the caller, or null when the run is not in the list. The finish handlers
// rely on that to act just once per run.
std::unique_ptr<KvCDatabaseUpdateAndReplaceManager> KvCDatabaseManagerICloud::takeRun(
    KvCDatabaseUpdateAndReplaceManager* run) {
  for (auto it = runs_.begin(); it != runs_.end(); ++it)
    if (it->get() == run) {
      // Moved out before the erase, which then destroys an empty pointer and not the run.
      auto taken = std::move(*it);
      runs_.erase(it);
      return taken;
    }
  return nullptr;
}

void KvCDatabaseManagerICloud::replaceManagerFinishedSucessfully(
    KvCDatabaseUpdateAndReplaceManager* run) {
  auto taken = takeRun(run);
  if (!taken) return;
  // Everything needed later is read from the run before it is given up below.
  const bool wasOpen = taken->oldDBWasOpen();
  // A replace run leaves its result at a URL of its own, while an update run keeps the package
  // where it was.
  const QUrl open = taken->mode() == KvCDatabaseUpdateAndReplaceManager::Replace
                        ? taken->localNewDatabaseURL()
                        : taken->databaseURLToUpdateOrReplace();
  const kvp::SecureBuffer password = taken->passwordForNewDB();
  // The run is inside its own call: it goes on the next turn.
  taken.release()->deleteLater();
  manager_->reloadAvailableDatabases();
  if (wasOpen) {
    QPointer<KvCDatabaseManager> manager(manager_);
    // The reopening waits until this call has returned to the event loop. The URL and password are
    // captured by value because the run may be gone by then, and the manager is both context and
    // guarded pointer in case it is destroyed first.
    QTimer::singleShot(50, manager_, [manager, open, password] {
      if (manager) reopenWithPassword(manager, open, password);
    });
  }
  // By now the run has left runs_, so an observer that asks workingOniCloudChangesFor no longer
  // gets this run as an answer.
  kvp::NotificationCenter::defaultCenter().post(replaceManagerFinishedSucessfullyNotification());
  kvp::NotificationCenter::defaultCenter().post(replaceManagerStatusChangedNotification());
}

void KvCDatabaseManagerICloud::replaceManagerFinishedWithError(
    KvCDatabaseUpdateAndReplaceManager* run, const KvErrorPtr& error) {
  // A run that is no longer in the list changes nothing here, but its error is still presented at
  // the end.
  if (auto taken = takeRun(run)) {
    const bool wasOpen = taken->oldDBWasOpen();
    const QUrl url = taken->databaseURLToUpdateOrReplace();
    // After a failure the database is opened again in its old state, hence the old URL and the old
    // password, unlike after a success.
    const kvp::SecureBuffer password = taken->passwordOfOldDB();
    taken.release()->deleteLater();
    manager_->reloadAvailableDatabases();
    // The package may be missing, for instance when an import failed before creating it; then
    // there is nothing to reopen.
    if (wasOpen && QFileInfo::exists(url.toLocalFile())) {
      QPointer<KvCDatabaseManager> manager(manager_);
      QTimer::singleShot(100, manager_, [manager, url, password] {
        if (manager) reopenWithPassword(manager, url, password);
      });
    }
    kvp::NotificationCenter::defaultCenter().post(replaceManagerStatusChangedNotification());
  }
  // Shown last, after the list has been reloaded and the observers told, so a dialog does not hold
  // those steps up.
  present(error);
}
