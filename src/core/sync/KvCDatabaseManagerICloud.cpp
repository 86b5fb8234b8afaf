/*
 * Decides whether the cloud folder can be used, watches its folder of database copies and answers
 * questions about them from the watch's latest snapshot. A changed folder path leads to
 * checkIfICloudIsAvailable, which restarts the watch and posts a notification when the result
 * differs. Each update of the watch leads, after a short delay, to adopting names from the folder
 * and then to a notification. Copies are matched to databases by the ID in the file name, not by
 * path, so a renamed copy is still found.
 */
#include "KvCDatabaseManagerICloud.h"

#include "CloudFolderWatch.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseUpdateAndReplaceManager.h"
#include "KvCOpenDatabaseManager.h"

#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>
#include <QtCore/QTimer>

#include <unistd.h>

QString KvCDatabaseManagerICloud::availabilityChangedNotification() {
  return QStringLiteral("KvCOpenDatabaseManager_iCloudAvailabilityChangedNotificationName");
}
QString KvCDatabaseManagerICloud::replaceManagerStatusChangedNotification() {
  return QStringLiteral("iCloudReplaceManagerStatusChanged");
}
QString KvCDatabaseManagerICloud::replaceManagerFinishedSucessfullyNotification() {
  return QStringLiteral("iCloudReplaceManagerFinishedSucessfullyNotification");
}
QString KvCDatabaseManagerICloud::documentsFolderName() { return QStringLiteral("Documents"); }

KvCDatabaseManagerICloud::KvCDatabaseManagerICloud(KvCDatabaseManager* manager)
    : manager_(manager), watch_(std::make_unique<kvp::CloudFolderWatch>()) {
  watch_->setRequiredPackageFiles(
      {KvCOpenDatabaseManager::kStoreFileName, KvCOpenDatabaseManager::kExternalMetadataFileName});
  // The watch's signal, the timer and the observer are all set up before the check that ends the
  // constructor, because that check may start the watch and post a notification at once.
  connect(watch_.get(), &kvp::CloudFolderWatch::updated, this,
          &KvCDatabaseManagerICloud::iCloudQueryDidUpdate);
  delayedTimer_ = new QTimer(this);
  // Fires once per start, so waiting updates are tried only after one has been registered.
  delayedTimer_->setSingleShot(true);
  connect(delayedTimer_, &QTimer::timeout, this,
          &KvCDatabaseManagerICloud::tryToExecuteDelayedCloudUpdates);
  observer_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCDatabaseManagerInterface::cloudFolderPathChangedNotification(), nullptr,
      [this](const kvp::Notification&) { checkIfICloudIsAvailable(); }, this);
  checkIfICloudIsAvailable();
}

KvCDatabaseManagerICloud::~KvCDatabaseManagerICloud() {
  // The observer goes first, as its callback uses this object. The runs are cleared here, while
  // the members they may reach through their back pointer still exist.
  kvp::NotificationCenter::defaultCenter().removeObserver(observer_);
  stopWatchingiCloud();
  // Runs still working report to nobody; their timers die with them.
  runs_.clear();
}

// ---- Availability.

void KvCDatabaseManagerICloud::checkIfICloudIsAvailable() {
  // A stat of one folder: done here rather than on a thread of its own.
  const QString path = kvp::UserDefaults::standardUserDefaults().stringForKey(
      KvCDatabaseManagerInterface::cloudFolderPathKey());
  const QFileInfo info(path);
  // Write and search permission are both needed to create and reach entries in the folder; a
  // readable folder alone does not count as available.
  const bool found = !path.isEmpty() && info.isDir() &&
                     ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
  // The canonical path makes two spellings of one folder, such as one through a link, compare
  // equal, so switching between them does not restart the watch.
  const QString container = found ? info.canonicalFilePath() : QString();
  bool changed = false;
  {
    // The lock ends with this block, before the notification: iCloudAvailable() takes the same
    // mutex, which is not recursive, and would block forever.
    QMutexLocker lock(&propertyLock_);
    // A move from one usable folder to another counts as a change too, although the availability
    // stays true.
    changed = available_ != found || container_ != container;
    available_ = found;
    container_ = container;
  }
  if (changed) notifyDelegatesAboutAvailibiltyChange();
}

void KvCDatabaseManagerICloud::notifyDelegatesAboutAvailibiltyChange() {
  // Stopped first even when the cloud stays available: startWatchingiCloud returns early while a
  // watch is running and would keep the old folder.
  stopWatchingiCloud();
  if (iCloudAvailable()) startWatchingiCloud();
  kvp::NotificationCenter::defaultCenter().post(availabilityChangedNotification(), manager_);
}

bool KvCDatabaseManagerICloud::iCloudAvailable() {
  QMutexLocker lock(&propertyLock_);
  return available_;
}

QString KvCDatabaseManagerICloud::urlToUbiquityContainer() const {
  QMutexLocker lock(&propertyLock_);
  return container_;
}

void KvCDatabaseManagerICloud::startWatchingiCloud() {
  if (watch_->isWatching() || !iCloudAvailable()) return;
  const QString documents = urlToDatabasesFolderInUbiquityContainer();
  if (documents.isEmpty()) return;
  watch_->setFolder(documents);
  watch_->start();
}

void KvCDatabaseManagerICloud::stopWatchingiCloud() { watch_->stop(); }

void KvCDatabaseManagerICloud::iCloudQueryDidUpdate() {
  // Set at once, not after the delay, so questions about the copies are answered from the first
  // update on.
  firstQuerySucceeded_ = true;
  // Deferred a little, as the folder's other observers expect.
  QTimer::singleShot(100, this, [this] {
    // Names are adopted before the notification, so its observers find the local databases already
    // renamed. With `this` as context the call is dropped if the manager is destroyed within the
    // 100 ms.
    checkForRenamediCloudDatabases();
    kvp::NotificationCenter::defaultCenter().post(
        KvCOpenDatabaseManager::iCloudMetadataUpdatedNotification());
  });
}

std::shared_ptr<const kvp::CloudSnapshot> KvCDatabaseManagerICloud::metaDataItemsForiCloudPaths()
    const {
  return watch_->snapshot();
}

// The pointers lead into `snapshot`, so the caller must hold the snapshot for as long as it uses
// them. An empty ID gives no items; otherwise files without an ID would all match each other.
QList<const kvp::CloudItem*> KvCDatabaseManagerICloud::itemsForDatabaseID(
    const kvp::CloudSnapshot& snapshot, const QString& databaseID) const {
  QList<const kvp::CloudItem*> items;
  if (databaseID.isEmpty()) return items;
  for (auto it = snapshot.items.cbegin(); it != snapshot.items.cend(); ++it)
    if (manager_->databaseIDFromDatabaseFileName(QFileInfo(it.key()).fileName()) == databaseID)
      items.append(&it.value());
  return items;
}

// With several copies of one ID this is the first in the snapshot's order; null when there is
// none.
const kvp::CloudItem* KvCDatabaseManagerICloud::firstItemFor(const kvp::CloudSnapshot& snapshot,
                                                             const QUrl& url) const {
  const auto items = itemsForDatabaseID(
      snapshot, manager_->databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName()));
  return items.isEmpty() ? nullptr : items.first();
}

bool KvCDatabaseManagerICloud::isiCloudDatabaseCompeletlyDownloaded(const QUrl& iCloudURL) {
  const auto snapshot = watch_->snapshot();
  if (!firstQuerySucceeded_ || !snapshot || snapshot->items.isEmpty()) return false;
  const QString id =
      manager_->databaseIDFromDatabaseFileName(QFileInfo(iCloudURL.toLocalFile()).fileName());
  // One current copy with the ID is enough, even if another copy with the same ID is still
  // incomplete.
  for (const kvp::CloudItem* item : itemsForDatabaseID(*snapshot, id))
    if (item->current) return true;
  return false;
}

bool KvCDatabaseManagerICloud::isiCloudDatabaseDownloading(const QUrl& iCloudURL) {
  const auto snapshot = watch_->snapshot();
  if (!firstQuerySucceeded_ || !snapshot) return false;
  const kvp::CloudItem* item = firstItemFor(*snapshot, iCloudURL);
  // False also when no copy is known, so false does not mean that the download is complete.
  return item && !item->current;
}

bool KvCDatabaseManagerICloud::isiCloudDatabaseUploading(const QUrl&) {
  // The sync client does not tell when it sends; copies count as sent at once.
  return false;
}

double KvCDatabaseManagerICloud::iCloudDownloadProgressFor(const QUrl&) { return -1; }

double KvCDatabaseManagerICloud::iCloudUploadProgressFor(const QUrl&) { return -1; }

QVariantMap KvCDatabaseManagerICloud::metadataOfItem(const kvp::CloudItem& item) {
  return {{QStringLiteral("path"), item.path},
          {QStringLiteral("fileSize"), item.size},
          {QStringLiteral("contentChangeDate"), item.contentChangeDate},
          {QStringLiteral("isDownloaded"), item.current}};
}

// An empty map stands for every case without an answer: no first update yet, no connected copy, or
// a copy the snapshot does not hold.
QVariantMap KvCDatabaseManagerICloud::iCloudMetadataFor(const QUrl& url) {
  const auto snapshot = watch_->snapshot();
  if (!firstQuerySucceeded_ || !snapshot) return {};
  const QUrl iCloudURL = urlToUbiquityDatabaseFor(url);
  if (iCloudURL.isEmpty()) return {};
  const kvp::CloudItem* item = firstItemFor(*snapshot, iCloudURL);
  return item ? metadataOfItem(*item) : QVariantMap();
}

// Looks at the whole folder, not at one database: two packages with one ID make it true for every
// caller. Items without an ID are passed over, so two of them are no conflict.
bool KvCDatabaseManagerICloud::isThereAMultibleDatabaseIDiCloudConflict() {
  const auto snapshot = watch_->snapshot();
  if (!snapshot) return false;
  QSet<QString> ids;
  for (auto it = snapshot->items.cbegin(); it != snapshot->items.cend(); ++it) {
    const QString id = manager_->databaseIDFromDatabaseFileName(QFileInfo(it.key()).fileName());
    if (id.isEmpty()) continue;
    if (ids.contains(id)) return true;
    ids.insert(id);
  }
  return false;
}

// Works only from the folder towards the local databases: a connected database whose readable name
// differs from its copy's takes the copy's name.
void KvCDatabaseManagerICloud::checkForRenamediCloudDatabases() {
  const auto snapshot = watch_->snapshot();
  if (!snapshot || snapshot->items.isEmpty()) return;
  // Several copies with one identity are a conflict the user has not settled yet: which name is
  // right is unknown, and following whichever copy is found first renamed the local database.
  QHash<QString, int> copiesOfID;
  for (auto it = snapshot->items.cbegin(); it != snapshot->items.cend(); ++it)
    ++copiesOfID[manager_->databaseIDFromDatabaseFileName(QFileInfo(it.key()).fileName())];
  QHash<QString, QString>& renaming = manager_->iCloudRenamingDict();
  // Collected here and carried out after the loop, so no rename happens while the list of
  // databases is being walked.
  QList<QPair<QString, QUrl>> renames;
  for (const QUrl& local : manager_->availableDatabases()) {
    const QUrl iCloudURL = urlToUbiquityDatabaseFor(local);
    if (iCloudURL.isEmpty()) continue;
    if (copiesOfID.value(manager_->databaseIDFromDatabaseFileName(
            QFileInfo(iCloudURL.toLocalFile()).fileName())) > 1)
      continue;
    const QString localName = manager_->presentationNameFromDatabaseFileName(
        QFileInfo(local.toLocalFile()).completeBaseName());
    const QString iCloudName = manager_->presentationNameFromDatabaseFileName(
        QFileInfo(iCloudURL.toLocalFile()).completeBaseName());
    const QString id =
        manager_->databaseIDFromDatabaseFileName(QFileInfo(local.toLocalFile()).fileName());
    // The entry holds the copy's name from before a rename made here. With local "B", copy "A" and
    // entry "A" the database is left alone. Once the copy shows "B" the entry is dropped and the
    // names agree; if it shows "C", the entry is dropped and the database becomes "C".
    const auto own = renaming.constFind(id);
    if (own != renaming.cend()) {
      // The copy does not show this device's own rename yet.
      if (*own == iCloudName) continue;
      renaming.remove(id);
    }
    if (!localName.isEmpty() && !iCloudName.isEmpty() && localName != iCloudName)
      renames.append({iCloudName, local});
  }
  // No error pointer is passed, so a failed rename is not reported here; as long as the names
  // differ, the next update of the folder tries it again.
  for (const auto& [name, local] : renames)
    manager_->renameDatabaseAtURLNewNameErrorUpdateCloudNameUpdateGui(local, name, nullptr, false,
                                                                      false);
}
