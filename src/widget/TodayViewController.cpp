/*
 * Keeps the decrypted account files in currentAccounts_ and shows one row for each usable record.
 * widgetPerformUpdate fills the cache if there is none, lets updateViews create, update and order
 * the rows, and then starts the height report and the online jobs with short delays. Later file
 * changes arrive through the watcher, which reads just the changed accounts again. updateViews
 * must run before updateHeight, because it sets heightForView_ and the row order that updateHeight
 * then applies. Results of online jobs come back through the delegate methods and reach the rows
 * by sync ID.
 */
#include "TodayViewController.h"

#include "KvWAccountRowView.h"
#include "KvWNoAccountsView.h"
#include "KvWidgetLauncher.h"
#include "KvWidgetOnlineManager.h"
#include "KvWidgetTexts.h"

#include "KvCDateFormatter.h"
#include "KvCWidgetAccountFiles.h"

#include "ForeignFileName.h"
#include "StandardPaths.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>

const QString TodayViewController::kElementsOrderKey =
    QStringLiteral("TodayExtensionElementsOrder");
const QString TodayViewController::kLastReadFromDiskKey =
    QStringLiteral("TodayExtensionLastReadFromDisk");

namespace {

using Files = KvCWidgetAccountFiles;
constexpr int kOnlineJobsDelayMs = 200;
constexpr int kHeightDelayMs = 100;
constexpr double kLeftInset = 0;
constexpr double kRightInset = 5;

// Accepts only a stored QDateTime. A text that Qt could convert to a date gives an invalid date
// here, and callers treat that as no date.
QDateTime dateOf(const QVariantMap& map, const QString& key) {
  const QVariant value = map.value(key);
  return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

QString groupDefaultsPath() {
  return QDir(kvp::StandardPaths::appGroupContainer(Files::kAppGroupIdentifier))
      .filePath(QStringLiteral("Library/Preferences/%1.conf").arg(Files::kAppGroupIdentifier));
}

QDateTime modificationDate(const QString& path) {
  return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

}  // namespace

// A null launcher is replaced by a default one, so launcher_ can be used without a check.
TodayViewController::TodayViewController(std::unique_ptr<KvWidgetLauncher> launcher,
                                         QWidget* parent)
    : sharedUserDefaults_(std::make_unique<kvp::UserDefaults>(groupDefaultsPath())),
      launcher_(launcher ? std::move(launcher) : std::make_unique<KvWidgetLauncher>()) {
  if (parent) setParent(parent);
  setFrame(QRectF(0, 0, kWidth, kMinimumHeight));
  setMouseTracking(false);
}

TodayViewController::~TodayViewController() {
  // The order matters: first no more file events, then no more delegate calls, and only then the
  // cancellation. Cancelled jobs report their end to the delegate, which would otherwise be this
  // half-destroyed object.
  stopWatchingGroupFolder();
  if (widgetOnlineManager_) {
    if (widgetOnlineManager_->delegate() == this) widgetOnlineManager_->setDelegate(nullptr);
    widgetOnlineManager_->cancelAllRunningJobs();
    widgetOnlineManager_.reset();
  }
}

void TodayViewController::awakeFromNib() {
  // The width stays 0 because only the height is requested. The size handler has to be set before
  // this call, or the first report is lost.
  preferredContentSize_ = QSizeF(0, kMinimumHeight);
  if (preferredContentSizeHandler_) preferredContentSizeHandler_(preferredContentSize_);
  startWatchingGroupFolder();
}

void TodayViewController::setPreferredContentSizeHandler(
    std::function<void(const QSizeF&)> handler) {
  preferredContentSizeHandler_ = std::move(handler);
}

void TodayViewController::setStatusTextHandler(std::function<void(const QString&)> handler) {
  statusTextHandler_ = std::move(handler);
}

void TodayViewController::setStatusText(const QString& text) {
  statusText_ = text;
  if (statusTextHandler_) statusTextHandler_(text);
}

// ---- Update cycle.

TodayViewController::UpdateResult TodayViewController::widgetPerformUpdate() {
  if (!accountsContentViews_) accountsContentViews_.emplace();
  sharedUserDefaults_->setObjectForKey(QDateTime::currentDateTimeUtc(), kLastReadFromDiskKey);
  // The folder is read in full only while there is no cache. An existing cache, even an empty one,
  // is kept current by the watcher instead.
  if (!currentAccounts_) updateCurrentAccountsWithContentOfGroupContainer();
  const bool updated = updateViews();
  // Jobs start 100 ms after the height report, so the rows are in place before progress appears in
  // them. Both timers have this object as context and do not fire once it is gone.
  QTimer::singleShot(kOnlineJobsDelayMs, this, [this] { startPendingOnlineJobs(); });
  QTimer::singleShot(kHeightDelayMs, this, [this] { updateHeight(); });
  return updated ? UpdateResult::NewData : UpdateResult::NoData;
}

// Reports the height to the owner and then sets the frame itself, so it also works without a
// handler. The rows are placed by a direct call, since their order can change while the size stays
// the same and no resize would follow.
void TodayViewController::updateHeight() {
  preferredContentSize_ = QSizeF(0, heightForView_);
  if (preferredContentSizeHandler_) preferredContentSizeHandler_(preferredContentSize_);
  setFrame(QRectF(frame().topLeft(), QSizeF(kWidth, heightForView_)));
  viewWillTransitionToSize(QSizeF(kWidth, heightForView_));
}

// ---- Files.

QString TodayViewController::groupContainerURL() { return Files::groupContainerURL(); }

QString TodayViewController::accountIdentifierFromFileAtPath(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const QString suffix = QLatin1Char('.') + Files::kFileExtension;
  // A name without the suffix comes back unchanged.
  const QString base = name.endsWith(suffix) ? name.chopped(suffix.size()) : name;
  return base;
}

QString TodayViewController::widgetFilePassword() {
  // Only a password that was found is kept. An empty one is looked up again at the next call, so a
  // password created later is still picked up.
  if (password_.isEmpty()) password_ = Files::existingWidgetFilePassword();
  return password_;
}

std::optional<QVariantMap> TodayViewController::loadAndDecryptFileAtPath(const QString& path) {
  return Files::loadAccountInformationAtPath(path, widgetFilePassword());
}

// Brings one cache entry in line with its file, and is the step that both watcher callbacks and
// the full read go through. A missing file removes record and date, a readable file replaces both,
// and an unreadable one changes the date alone.
void TodayViewController::updateCurrentAccountsWithAccountIdentifier(const QString& identifier) {
  if (identifier.isEmpty()) return;
  // Only names the application makes are account files: nothing else is read.
  const QString path =
      Files::isSafeIdentifier(identifier)
          ? kvp::ForeignFileName::joined(Files::accountsFolderPath(),
                                         identifier + QLatin1Char('.') + Files::kFileExtension)
          : QString();
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    if (currentAccounts_) currentAccounts_->remove(identifier);
    fileDates_.remove(identifier);
    return;
  }
  const std::optional<QVariantMap> record = loadAndDecryptFileAtPath(path);
  // Recorded even when the file could not be read: folderChanged then counts it as known and does
  // not try it again until its date changes.
  fileDates_.insert(identifier, modificationDate(path));
  if (!record) return;  // an unreadable file keeps what was cached before
  if (!currentAccounts_) currentAccounts_.emplace();
  currentAccounts_->insert(identifier, *record);
}

void TodayViewController::updateCurrentAccountsWithContentOfGroupContainer() {
  const QString folder = Files::accountsFolderPath();
  // Without the folder nothing is touched. If there was no cache before, there is still none, and
  // the next widgetPerformUpdate tries again.
  if (!QFileInfo(folder).isDir()) return;
  if (currentAccounts_) currentAccounts_->clear();
  fileDates_.clear();
  const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
  for (const QString& name : names) {
    const QString identifier = Files::syncIDForFileName(name);
    if (!identifier.isEmpty()) updateCurrentAccountsWithAccountIdentifier(identifier);
  }
}

void TodayViewController::updateCurrentAccountsByDeletingAccountWithIdentifier(
    const QString& identifier) {
  // Only the record goes. The date stays in fileDates_, so folderChanged sees an unchanged file as
  // known and does not bring the account back.
  if (currentAccounts_) currentAccounts_->remove(identifier);
}

std::optional<QVariantMap> TodayViewController::accountInformationForAccountIdentifier(
    const QString& identifier) {
  if (identifier.isEmpty()) return std::nullopt;
  // The cache answers first, and a miss reads that one file. A failed read is not remembered, so
  // the next request for the same identifier tries the file again.
  if (currentAccounts_ && currentAccounts_->contains(identifier))
    return currentAccounts_->value(identifier);
  updateCurrentAccountsWithAccountIdentifier(identifier);
  if (currentAccounts_ && currentAccounts_->contains(identifier))
    return currentAccounts_->value(identifier);
  return std::nullopt;
}

bool TodayViewController::fileAtPathNeedsUpdate(const QString& path) const {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (!info.exists()) return false;
  const QDateTime lastRead = sharedUserDefaults_->objectForKey(kLastReadFromDiskKey).toDateTime();
  // Without a stored read date an existing file counts as changed; a missing file was already
  // answered with false.
  return !lastRead.isValid() || info.lastModified() > lastRead;
}

QStringList TodayViewController::cachedAccountIdentifiers() const {
  // The keys of a QMap come in ascending order, so new rows are also created in the order of their
  // identifiers.
  return currentAccounts_ ? currentAccounts_->keys() : QStringList();
}

// ---- The watch.

void TodayViewController::startWatchingGroupFolder() {
  // A second call keeps the running watch.
  if (watcher_) return;
  const QString folder = groupContainerURL();
  if (folder.isEmpty()) return;
  watcher_ = std::make_unique<QFileSystemWatcher>();
  // The folder's watch reports files that come and go; changed contents are reported by the
  // watches on the single files, added below.
  watcher_->addPath(folder);
  QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this,
                   [this](const QString&) { folderChanged(); });
  QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, this,
                   [this](const QString& path) { fileChanged(path); });
  watchAccountFiles();
}

void TodayViewController::stopWatchingGroupFolder() { watcher_.reset(); }

// Can be called as often as needed, since paths already watched are skipped. QFileSystemWatcher
// drops a file once it is removed or renamed, so both callbacks call this to renew the watches.
void TodayViewController::watchAccountFiles() {
  if (!watcher_) return;
  const QDir folder(Files::accountsFolderPath());
  const QStringList watched = watcher_->files();
  for (const QString& name : folder.entryList(QDir::Files)) {
    if (Files::syncIDForFileName(name).isEmpty()) continue;
    const QString path = kvp::ForeignFileName::joined(folder.path(), name);
    if (!watched.contains(path)) watcher_->addPath(path);
  }
}

// Example: A and B are cached, and the folder now holds A with its old date and a new C. The
// listing marks C and the cache check marks B. C is then read, B is removed because its file is
// gone, and A is not read again.
void TodayViewController::folderChanged() {
  // The folder's event names no file: the listing is compared with the cache.
  const QDir folder(Files::accountsFolderPath());
  QStringList changed;
  QSet<QString> present;
  for (const QString& name : folder.entryList(QDir::Files)) {
    const QString identifier = Files::syncIDForFileName(name);
    if (identifier.isEmpty()) continue;
    present.insert(identifier);
    const QDateTime date = modificationDate(kvp::ForeignFileName::joined(folder.path(), name));
    const bool known = (currentAccounts_ && currentAccounts_->contains(identifier)) ||
                       fileDates_.contains(identifier);
    // Known by record or by date. The date alone is enough for a file that could not be read,
    // which would otherwise be tried at every event.
    if (!known || fileDates_.value(identifier) != date) changed << identifier;
  }
  // Accounts without a file go through the same update call, which finds nothing on disk and
  // removes them.
  for (const QString& identifier : cachedAccountIdentifiers())
    if (!present.contains(identifier)) changed << identifier;
  // Catches files that left a date but no record; the second test keeps an identifier from being
  // listed twice.
  for (const QString& identifier : fileDates_.keys())
    if (!present.contains(identifier) && !changed.contains(identifier)) changed << identifier;
  // Comes before the early return, because a replaced file can need a new watch even when no
  // record has to be read.
  watchAccountFiles();
  if (changed.isEmpty()) return;
  for (const QString& identifier : changed) updateCurrentAccountsWithAccountIdentifier(identifier);
  updateViews();
  updateHeight();
}

void TodayViewController::fileChanged(const QString& path) {
  const QString identifier = Files::syncIDForFileName(QFileInfo(path).fileName());
  // An atomic replacement drops the watch of the old file: the new one is watched again.
  watchAccountFiles();
  if (identifier.isEmpty()) return;
  // The folder's event may have read this version already: same date and a cached record mean
  // there is nothing to do. A deleted file fails the exists test and goes on to be removed.
  if (fileDates_.contains(identifier) && QFileInfo::exists(path) &&
      fileDates_.value(identifier) == modificationDate(path) && currentAccounts_ &&
      currentAccounts_->contains(identifier))
    return;
  updateCurrentAccountsWithAccountIdentifier(identifier);
  updateViews();
  updateHeight();
}

// ---- Rows.

void TodayViewController::dropRow(KvWAccountRowView* row) {
  // The row may be the sender of the call that removes it (its delete button).
  row->setDelegate(nullptr);
  // Hidden at once, because deleteLater destroys the row only when control is back in the event
  // loop.
  row->hide();
  row->deleteLater();
}

// 320 - 0 - 5 = 315 points.
double TodayViewController::availabelWidth() const { return kWidth - kLeftInset - kRightInset; }

QRectF TodayViewController::frameForElementAtRow(qsizetype row) const {
  return QRectF(0, double(row) * kRowHeight, availabelWidth(), kRowHeight);
}

// The list holds QPointers, so a row destroyed elsewhere reads as null and is left out.
QList<KvWAccountRowView*> TodayViewController::accountRows() const {
  QList<KvWAccountRowView*> rows;
  if (accountsContentViews_)
    for (const QPointer<KvWAccountRowView>& row : *accountsContentViews_)
      if (row) rows << row.data();
  return rows;
}

KvWAccountRowView* TodayViewController::accountRowViewForAccountIdentifier(
    const QString& identifier) const {
  for (KvWAccountRowView* row : accountRows())
    if (row->accountIdentifier() == identifier) return row;
  return nullptr;
}

// Matches the rows to the cache: existing rows are updated in place, new ones are created and
// those without an account are dropped. It settles order and height only; new rows get their
// vertical place when updateHeight runs.
bool TodayViewController::updateViews() {
  if (!accountsContentViews_) accountsContentViews_.emplace();
  const QStringList identifiers = cachedAccountIdentifiers();
  // With no accounts the placeholder is made anew each time, so its text follows the current state
  // of the keychain.
  if (identifiers.isEmpty()) {
    for (KvWAccountRowView* row : accountRows()) dropRow(row);
    accountsContentViews_->clear();
    if (currentAccounts_) currentAccounts_->clear();
    delete noAccountsView_;
    noAccountsView_ = new KvWNoAccountsView(QRectF(0, 0, availabelWidth(), kMinimumHeight),
                                            this);  // owned by this view
    noAccountsView_->setDelegate(this);
    if (!KvWidgetOnlineManager::keychainIsAvailable())
      noAccountsView_->setText(KvWidgetTexts::text("_TODAY_EXTENSION_NO_KEYCHAIN_TITLE"));
    noAccountsView_->show();
    heightForView_ = kMinimumHeight;
    saveAccountOrder();
    return true;
  }
  delete noAccountsView_;
  noAccountsView_ = nullptr;
  QList<KvWAccountRowView*> kept;
  QList<KvWAccountRowView*> added;
  // Taken before the loop, to tell rows that were already there from those the loop creates. A new
  // row joins accountsContentViews_ only further down.
  const QList<KvWAccountRowView*> before = accountRows();
  for (const QString& identifier : identifiers) {
    KvWAccountRowView* row = createOrUpdateViewWithIdentifier(identifier);
    // Null for an account whose record is empty; it gets no row.
    if (!row) continue;
    (before.contains(row) ? kept : added) << row;
  }
  heightForView_ = kRowHeight * double(identifiers.size());
  for (KvWAccountRowView* row : before)
    if (!kept.contains(row) && !added.contains(row)) dropRow(row);
  accountsContentViews_->clear();
  // The stored order is used only when no earlier row remains, as on the first fill. After that
  // the places on screen decide.
  if (!added.isEmpty() && kept.isEmpty()) {
    for (KvWAccountRowView* row : sortArrayByIdentifiersInArray(added, storedAccountOrder()))
      accountsContentViews_->append(row);
  } else {
    // The rows on screen keep their order; new rows come below.
    std::stable_sort(kept.begin(), kept.end(), [](KvWAccountRowView* a, KvWAccountRowView* b) {
      return a->frame().y() < b->frame().y();
    });
    for (KvWAccountRowView* row : kept) accountsContentViews_->append(row);
    for (KvWAccountRowView* row : added) accountsContentViews_->append(row);
  }
  saveAccountOrder();
  return true;
}

// Reads the identifiers from the end, because saveAccountOrder stores the bottom row first. With
// rows A, B, C, D and the stored list C, A, B the result is B, A, C, and then D, which the list
// does not name.
QList<KvWAccountRowView*> TodayViewController::sortArrayByIdentifiersInArray(
    const QList<KvWAccountRowView*>& rows, const QStringList& identifiers) {
  if (rows.isEmpty() || identifiers.isEmpty()) return rows;
  QList<KvWAccountRowView*> sorted;
  for (auto it = identifiers.crbegin(); it != identifiers.crend(); ++it) {
    // All rows are placed; what is left in the list belongs to accounts without a row.
    if (sorted.size() == rows.size()) break;
    for (KvWAccountRowView* row : rows)
      if (row->accountIdentifier() == *it && !sorted.contains(row)) {
        sorted << row;
        break;
      }
  }
  // Rows the list does not name follow in their given order, so none is lost.
  for (KvWAccountRowView* row : rows)
    if (!sorted.contains(row)) sorted << row;
  return sorted;
}

// Stores the identifiers from bottom to top: rows A, B, C are saved as C, B, A. A missing value
// and an empty list read the same, so the check for a stored value lets a first, empty order be
// written too.
void TodayViewController::saveAccountOrder() {
  QStringList order;
  const QList<KvWAccountRowView*> rows = accountRows();
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) order << (*it)->accountIdentifier();
  // Every update saves the order: the file is written only when the order changed.
  if (sharedUserDefaults_->hasStoredValueForKey(kElementsOrderKey) && storedAccountOrder() == order)
    return;
  sharedUserDefaults_->setObjectForKey(order, kElementsOrderKey);
  sharedUserDefaults_->synchronize();
}

QStringList TodayViewController::storedAccountOrder() const {
  QStringList order = sharedUserDefaults_->stringArrayForKey(kElementsOrderKey);
  order.removeAll(QString());
  return order;
}

// Compares numbers per day and returns how many the online file has beyond the application's file.
// No value means that there was nothing to compare, while 0 means compared and nothing new.
// Example: the application has 2 on day 1 and 3 on day 2; online has 5, 4 and 2 on days 1 to 3.
// Day 1 lies before the latest known day and is skipped, day 2 adds 4 - 3 = 1 and day 3 adds 2, so
// the result is 3.
std::optional<qint64>
TodayViewController::countOfNewTransactionsFromCurrentInformationAndOnlineManagerInformation(
    const std::optional<QVariantMap>& current, const std::optional<QVariantMap>& online) {
  if (!current && !online) return std::nullopt;
  const KvCDateFormatter* days = KvCDateFormatter::standardTodayExtensionFormatter();
  const QVariantMap onlineDays =
      online ? online->value(Files::kDayBalanceValues).toMap() : QVariantMap();
  if (!current) {
    if (onlineDays.isEmpty()) return std::nullopt;
    qint64 sum = 0;
    // With no record to compare with, all positive numbers count as new.
    for (const QVariant& value : onlineDays) sum += std::max<qint64>(0, value.toLongLong());
    return sum;
  }
  const QVariantMap currentDays = current->value(Files::kDayBalanceValues).toMap();
  if (currentDays.isEmpty()) return std::nullopt;
  QDateTime latest;
  for (auto it = currentDays.constBegin(); it != currentDays.constEnd(); ++it) {
    const QDateTime day = days->dateFromString(it.key());
    // Ends as the latest day in the application's file; keys that are not dates are passed over.
    if (day.isValid() && (!latest.isValid() || day > latest)) latest = day;
  }
  if (!latest.isValid() || onlineDays.isEmpty()) return std::nullopt;
  qint64 sum = 0;
  for (auto it = onlineDays.constBegin(); it != onlineDays.constEnd(); ++it) {
    const QDateTime day = days->dateFromString(it.key());
    if (!day.isValid() || day < latest) continue;
    const qint64 o = it.value().toLongLong();
    if (currentDays.contains(it.key()))
      sum += std::max<qint64>(0, o - currentDays.value(it.key()).toLongLong());
    else if (o > 0)
      sum += o;
  }
  return sum;
}

// Builds what a row shows: a copy of the cached record with the best known balance, its date and
// the number of new entries. The cached record itself is not changed, so each call decides afresh
// from the files' own values.
QVariantMap TodayViewController::rowInformationForIdentifier(const QString& identifier) {
  const std::optional<QVariantMap> information = accountInformationForAccountIdentifier(identifier);
  if (!information || information->isEmpty()) return QVariantMap();
  QVariant balance;
  QVariant date;
  qint64 changes = 0;
  const QVariantMap relation = information->value(Files::kOnlineRelation).toMap();
  if (!relation.isEmpty()) {
    const std::optional<QVariantMap> update =
        widgetOnlineManager()->widgetOnlineFileForAccountSyncID(identifier);
    const QDateTime rDate = dateOf(relation, Files::kLastImportDate);
    const QVariant rAmount = relation.value(Files::kOnlineAmount);
    // Without a fetch of the widget's own, the relation's amount is used, but only together with
    // its date.
    if (!update || update->isEmpty()) {
      if (rDate.isValid() && rAmount.isValid()) {
        balance = rAmount;
        date = rDate;
      }
    } else {
      const QDateTime uDate = dateOf(*update, Files::kLastImportDate);
      const QVariant uAmount = update->value(Files::kOnlineAmount);
      if (rDate.isValid() && uDate.isValid()) {
        // The widget's own fetch counts only when it is newer than the application's import.
        if (rDate < uDate && uAmount.isValid()) {
          balance = uAmount;
          date = uDate;
          changes = countOfNewTransactionsFromCurrentInformationAndOnlineManagerInformation(
                        information, update)
                        .value_or(0);
        }
      } else if (rDate.isValid()) {
        if (rAmount.isValid()) {
          balance = rAmount;
          date = rDate;
        }
      } else if (uDate.isValid() && uAmount.isValid()) {
        balance = uAmount;
        date = uDate;
      }
    }
  }
  // Balance and date are replaced as a pair, so an amount never appears with the date of another
  // source.
  if (!balance.isValid() || !date.isValid()) {
    balance = information->value(Files::kBalance);
    date = information->value(Files::kLastUpdate);
  }
  QVariantMap copy = *information;
  // Removed first, so that a value that turned out invalid leaves no key behind.
  copy.remove(Files::kBalance);
  copy.remove(Files::kLastUpdate);
  if (balance.isValid()) copy.insert(Files::kBalance, balance);
  if (date.isValid()) copy.insert(Files::kLastUpdate, date);
  // Written even when it is 0, which replaces a count from an earlier update.
  copy.insert(Files::kNumberOfChanges, changes);
  return copy;
}

// Returns the account's row with fresh contents, or null if there is nothing to show. A new row is
// not entered in accountsContentViews_ here; updateViews does that once the order is known.
KvWAccountRowView* TodayViewController::createOrUpdateViewWithIdentifier(
    const QString& identifier) {
  if (identifier.isEmpty()) return nullptr;
  const QVariantMap information = rowInformationForIdentifier(identifier);
  if (information.isEmpty()) return nullptr;
  KvWAccountRowView* row = accountRowViewForAccountIdentifier(identifier);
  if (!row) {
    row = new KvWAccountRowView(QRectF(0, 0, availabelWidth(), kRowHeight), identifier,
                                information.value(Files::kDatabase).toString(),
                                this);  // owned by this view
    row->setDelegate(this);
    // A row created during editing starts in the editing state, without an animation.
    row->setEditableAnimated(canEditRows_, false);
    row->show();
  }
  row->updateAccountInformationFromDictionary(information);
  row->setShowAccountBalance(information.value(Files::kShowsBalance).toBool());
  return row;
}

// Stacks the rows by their index in accountsContentViews_, whatever size is passed: the first at
// 0, the third at 2 × kRowHeight. Only y changes.
void TodayViewController::viewWillTransitionToSize(const QSizeF&) {
  const QList<KvWAccountRowView*> rows = accountRows();
  if (rows.isEmpty()) {
    if (noAccountsView_) noAccountsView_->setFrame(QRectF(0, 0, availabelWidth(), kMinimumHeight));
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QRectF frame = rows.at(i)->frame();
    rows.at(i)->setFrame(QRectF(frame.x(), double(i) * kRowHeight, frame.width(), frame.height()));
  }
}

void TodayViewController::resizeEvent(QResizeEvent* event) {
  kvp::View<QWidget>::resizeEvent(event);
}

// ---- Online refresh.

void TodayViewController::setWidgetOnlineManager(std::unique_ptr<KvWidgetOnlineManager> manager) {
  // The previous manager is destroyed here. After a null one, widgetOnlineManager() creates a
  // default manager at the next use.
  widgetOnlineManager_ = std::move(manager);
  if (widgetOnlineManager_) widgetOnlineManager_->setDelegate(this);
}

KvWidgetOnlineManager* TodayViewController::widgetOnlineManager() {
  if (!widgetOnlineManager_) {
    widgetOnlineManager_ = std::make_unique<KvWidgetOnlineManager>();
    // Set before the manager is handed out, so the first job already reports to this view.
    widgetOnlineManager_->setDelegate(this);
  }
  return widgetOnlineManager_.get();
}

// Starts a job for each cached account that has an online relation, without forcing it. The loop
// runs over a copy, so a change to the cache during a start cannot upset it; QMap shares its data,
// which makes the copy cheap.
void TodayViewController::startPendingOnlineJobs() {
  if (!currentAccounts_) return;
  const QMap<QString, QVariantMap> accounts = *currentAccounts_;
  for (const QVariantMap& account : accounts)
    if (account.contains(Files::kOnlineRelation))
      widgetOnlineManager()->startJobForAccountDictionaryForceStart(account, false);
}

void TodayViewController::updatedOnlineFileDictsForAccountSyncID(const QString& syncID) {
  if (syncID.isEmpty()) return;
  // Only an existing row is refreshed. Creating one here would leave it outside
  // accountsContentViews_, without a place or a share in the height.
  if (accountRowViewForAccountIdentifier(syncID)) createOrUpdateViewWithIdentifier(syncID);
}

// Like the two methods below, it ignores an empty ID and an account without a row, as a job can
// outlast its row.
void TodayViewController::startProgressForAccountSyncID(const QString& syncID) {
  if (KvWAccountRowView* row =
          syncID.isEmpty() ? nullptr : accountRowViewForAccountIdentifier(syncID))
    row->startProgress();
}

void TodayViewController::updateProgressForAccountSyncIDWithProgressValue(const QString& syncID,
                                                                          double value) {
  if (KvWAccountRowView* row =
          syncID.isEmpty() ? nullptr : accountRowViewForAccountIdentifier(syncID))
    row->updateProgressWithValue(value);
}

void TodayViewController::endProgressForAccountSyncIDWithEndValue(const QString& syncID,
                                                                  double value) {
  if (KvWAccountRowView* row =
          syncID.isEmpty() ? nullptr : accountRowViewForAccountIdentifier(syncID))
    row->endProgressWithValue(value);
}

// ---- Hand-off.

void TodayViewController::openKavaroAndShowAccountWithIdentifier(const QString& accountIdentifier) {
  // Only a cached account can be opened, because the call also needs the database named in its
  // record.
  if (accountIdentifier.isEmpty() || !currentAccounts_ ||
      !currentAccounts_->contains(accountIdentifier))
    return;
  const QString database =
      currentAccounts_->value(accountIdentifier).value(Files::kDatabase).toString();
  if (database.isEmpty()) return;
  // Each identifier is one path component, escaped as a URL path wants it.
  const QString url = Files::kWidgetCallPrefix +
                      QString::fromLatin1(QUrl::toPercentEncoding(database)) + QLatin1Char('/') +
                      QString::fromLatin1(QUrl::toPercentEncoding(accountIdentifier));
  // Database "a/b" and account "7" become "a%2Fb/7" after the prefix, so the only plain slash
  // there is the one between the two parts.
  launcher_->startKavaroWithArguments({url});
}

void TodayViewController::openKavaro() { launcher_->startKavaroWithArguments({}); }
