/*
 * Lets the user settle a conflict by picking the one version or package to keep. It works in one
 * of two modes fixed by the constructor: versions of a single file, held in allConflicts_, or
 * several packages with the same database ID, held in multiDB_. show() builds the window and
 * starts a timer, the table reads its rows from the list of the current mode, and the button leads
 * to chooseSelectedElement(). Success ends in performAction(), which runs the owner's callback;
 * failures are presented and the lists brought up to date for another try.
 */
#include "KvFileVersionConflictSheet.h"

#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabasePackageFiles.h"
#include "KvCDateFormatter.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvDatabaseConflictCell.h"
#include "KvFileVersionCell.h"
#include "KvLabel.h"
#include "KvOsxStandardWindow.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvView.h"

#include "KeyedArchiver.h"
#include "Localization.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace {
constexpr double kWidth = 400;
constexpr double kHeight = 300;
// Used both for heightOfRow() and for the frame of a new cell, so the two stay equal.
constexpr double kRowHeight = 44;
}  // namespace

KvFileVersionConflictSheet::KvFileVersionConflictSheet(
    const QUrl& conflictedURL, std::shared_ptr<KvCFileVersionsInterface> versions,
    KvCDatabaseManager* dbManager)
    : conflictedURL_(conflictedURL), versions_(std::move(versions)), dbManager_(dbManager) {
  reloadVersions();
}

KvFileVersionConflictSheet::KvFileVersionConflictSheet(
    KvCDatabaseManager* dbManager, const QList<QVariantMap>& metadataItems,
    std::shared_ptr<KvCFileVersionsInterface> versions)
    : versions_(std::move(versions)), dbManager_(dbManager), isMultiDatabaseIDsConflict_(true) {
  if (!dbManager_) return;
  // A QHash has no dependable order, so `order` records the IDs as they first appear. For IDs B,
  // A, A, B it holds B, A, and group B is the one shown.
  QList<QString> order;
  QHash<QString, QList<QVariantMap>> groups;
  for (const QVariantMap& item : metadataItems) {
    const QString id = dbManager_->databaseIDFromDatabaseFileName(
        QFileInfo(item.value(QStringLiteral("path")).toString()).fileName());
    // Files without an ID are skipped; otherwise they would all meet under the empty ID and look
    // like one conflict.
    if (id.isEmpty()) continue;
    if (!groups.contains(id)) order.append(id);
    groups[id].append(item);
  }
  // Only the first group with several packages; others wait for a later run.
  for (const QString& id : std::as_const(order)) {
    if (groups[id].size() < 2) continue;
    for (const QVariantMap& item : groups[id]) {
      MultiDBConflictObject object;
      object.file_path = item.value(QStringLiteral("path")).toString();
      object.metadata_item = item;
      if (versions_) {
        const auto current =
            versions_->currentVersionOfItemAtURL(QUrl::fromLocalFile(object.file_path));
        // Without a current version file_version stays unset, and the row then shows no computer
        // name.
        if (!current.url.isEmpty()) object.file_version = current;
      }
      multiDB_.append(object);
    }
    break;
  }
}

KvFileVersionConflictSheet::~KvFileVersionConflictSheet() { close(); }

// Rebuilds the list from the file's present state, clearing it first so that a repeated call adds
// no duplicates. The current version, if there is one, comes first: with two unresolved versions
// the table has three rows and row 0 is the current one. In the package mode conflictedURL_ is
// empty and the list stays empty.
void KvFileVersionConflictSheet::reloadVersions() {
  allConflicts_.clear();
  currentVersion_.reset();
  if (!versions_ || conflictedURL_.isEmpty()) return;
  const auto current = versions_->currentVersionOfItemAtURL(conflictedURL_);
  if (!current.url.isEmpty()) {
    currentVersion_ = current;
    allConflicts_.append(current);
  }
  allConflicts_ += versions_->unresolvedConflictVersionsOfItemAtURL(conflictedURL_);
}

// Null before show() and after close().
QWidget* KvFileVersionConflictSheet::window() const { return window_.get(); }

bool KvFileVersionConflictSheet::autoCheckTimerRunning() const {
  return autoResolvedCheckTimer_ && autoResolvedCheckTimer_->isActive();
}

void KvFileVersionConflictSheet::show() {
  // A second call while the window exists changes nothing; after close() a new window is built.
  if (window_) return;
  window_ = std::make_unique<KvOsxStandardWindow>();
  // With CustomizeWindowHint only the hints named here apply, so the window has a title but no
  // close button.
  window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Blocks input to the application's other windows, yet show() returns at once; the result comes
  // through the callback.
  window_->setWindowModality(Qt::ApplicationModal);
  window_->setObjectName(QStringLiteral("KvFileVersionConflictSheet"));
  window_->setWindowTitle(kvp::tr("_CONFLICT"));
  window_->setFixedSize(int(kWidth), int(kHeight));
  mainView_ = new KvView(QRectF(0, 0, kWidth, kHeight), window_.get());
  mainView_->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
  descriptionLabel_ = new KvLabel(QRectF(8, 0, kWidth - 16, 100), mainView_);
  descriptionLabel_->setText(kvp::tr("_CONFLICT_DETECTED_DESC"));
  descriptionLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  descriptionLabel_->setLineBreakMode(0);
  tableView_ = new KvTableView(QRectF(0, 100, kWidth, 140), mainView_);
  tableView_->setDataSource(this);
  tableView_->setScrollerBackgroundColor(KvColor::kavaroBackgroundColor());
  finishedButton_ = new KvButton(QRectF(280, 256, 100, 24), mainView_);
  finishedButton_->setObjectName(QStringLiteral("doneButton"));
  finishedButton_->setControlType(0);
  finishedButton_->setText(kvp::tr("_DONE"));
  finishedButton_->setActionForTarget(QStringLiteral("chooseSelectedElement:"), this,
                                      [this](const QVariant&) { chooseSelectedElement(); });
  // Needs the data source set above, since the rows are asked from this object.
  tableView_->reloadData();
  layoutSubviews();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window_->move(screen->availableGeometry().center() - QPoint(int(kWidth) / 2, int(kHeight) / 2));
  window_->show();
  window_->raise();
  window_->activateWindow();
  startAutoCheckTimer();
}

// The timer is stopped before the window is looked at, so it ends even when no window exists. The
// destructor relies on this too, and a repeated call finds nothing left to do.
void KvFileVersionConflictSheet::close() {
  invalidateAutoCheckTimer();
  if (!window_) return;
  window_->close();
  window_.reset();
}

// Places everything from the size of mainView_. At 400 x 300 the button lies at (280, 256), 20
// from the right and bottom edges, and the table is 300 - 164 = 136 high, ending at 236, 20 above
// the button.
void KvFileVersionConflictSheet::layoutSubviews() {
  if (!mainView_) return;
  const double w = mainView_->bounds().width();
  const double h = mainView_->bounds().height();
  finishedButton_->setFrame(QRectF(w - 120, h - 44, 100, 24));
  descriptionLabel_->setFrame(QRectF(8, 0, w - 16, 100));
  tableView_->setFrame(QRectF(0, 100, w, h - 164));
}

// Row numbers index the list of the current mode directly, so a change to that list has to be
// followed by reloadData().
int KvFileVersionConflictSheet::numberOfRowsInTableView(KvTableView&) {
  return int(isMultiDatabaseIDsConflict_ ? multiDB_.size() : allConflicts_.size());
}

std::optional<double> KvFileVersionConflictSheet::heightOfRow(KvTableView&, int) {
  return kRowHeight;
}

// Reuses a cell the table offers under the identifier and creates one only when there is none of
// the right type. A reused cell still holds another row's content, so its data is set each time.
QWidget* KvFileVersionConflictSheet::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= numberOfRowsInTableView(table)) return nullptr;
  if (isMultiDatabaseIDsConflict_) {
    auto* cell = dynamic_cast<KvDatabaseConflictCell*>(
        table.osxTableView()->makeViewWithIdentifier(QStringLiteral("KvDatabaseConflictCell")));
    if (!cell) cell = new KvDatabaseConflictCell(QRectF(0, 0, kWidth, kRowHeight));
    cell->setModificationDateString(modificationDateStringForRow(row));
    cell->setDeviceName(deviceNameForRow(row));
    return cell;
  }
  auto* cell = dynamic_cast<KvFileVersionCell*>(
      table.osxTableView()->makeViewWithIdentifier(QStringLiteral("KvFileVersionCell")));
  if (!cell) cell = new KvFileVersionCell(QRectF(0, 0, kWidth, kRowHeight));
  if (dbManager_) {
    KvCDatabaseManager* manager = dbManager_;
    // Set before the version, because the cell calls it while writing its texts. The lambda holds
    // the bare manager pointer, so the manager has to outlive the cells.
    cell->setNameOfVersion([manager](const QString& name) {
      return manager->presentationNameFromDatabaseFileName(name);
    });
  }
  cell->setFileVersionObj(allConflicts_.at(row));
  return cell;
}

// The limits are exclusive and the value is rounded to a whole number: 1024 gives "(1024 Bytes)",
// 2048 gives "(2 KB)" and 5242880 gives "(5 MB)". With `afterDate` a space comes first to part it
// from the date.
QString KvFileVersionConflictSheet::sizeText(double bytes, bool afterDate) {
  double value = bytes;
  QString unit = QStringLiteral("Bytes");
  if (bytes > 1048576) {
    value = bytes / 1048576;
    unit = QStringLiteral("MB");
  } else if (bytes > 1024) {
    value = bytes / 1024;
    unit = QStringLiteral("KB");
  }
  return QString::asprintf(afterDate ? " (%.0f %s)" : "(%.0f %s)", value, qPrintable(unit));
}

QString KvFileVersionConflictSheet::modificationDateStringForRow(int row) const {
  if (row < 0 || row >= multiDB_.size()) return QString();
  const QVariantMap& item = multiDB_.at(row).metadata_item;
  QString text;
  const QDateTime date = item.value(QStringLiteral("contentChangeDate")).toDateTime();
  if (date.isValid()) {
    KvCDateFormatter formatter;
    formatter.setDateStyle(kvp::DateFormatter::Style::Short);
    formatter.setTimeStyle(kvp::DateFormatter::Style::Short);
    formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    text = formatter.stringFromDate(date);
  }
  // Tests for the key and not the value, so an empty file shows "(0 Bytes)" while an unknown size
  // shows nothing.
  if (item.contains(QStringLiteral("fileSize")))
    text += sizeText(item.value(QStringLiteral("fileSize")).toDouble(), !text.isEmpty());
  return text;
}

// Joins package name and computer as in "Home - iMac", leaving out the dash when either is
// missing.
QString KvFileVersionConflictSheet::deviceNameForRow(int row) const {
  if (row < 0 || row >= multiDB_.size()) return QString();
  const MultiDBConflictObject& object = multiDB_.at(row);
  const QString computer = object.file_version ? object.file_version->computerName : QString();
  const QString name = dbManager_ ? dbManager_->presentationNameFromDatabaseFileName(
                                        QFileInfo(object.file_path).completeBaseName())
                                  : QString();
  // Without the saving computer's name the row still names the package.
  if (name.isEmpty()) return computer;
  return computer.isEmpty() ? name : name + QStringLiteral(" - ") + computer;
}

// Tries the injected handler first, then the application's main manager, and logs the error when
// neither exists. Null is ignored, so callers need not test for it.
void KvFileVersionConflictSheet::present(const KvErrorPtr& error) {
  if (!error) return;
  if (present_)
    present_(error);
  else if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
    main->presentError(error);
  else
    qWarning().noquote() << "Error:" << error->description();
}

// Carries out the choice for the selected row; without a selection nothing happens. The callback
// runs only when every step that reports an error has succeeded.
void KvFileVersionConflictSheet::chooseSelectedElement() {
  if (!tableView_) return;
  const int row = tableView_->osxTableView()->selectedRow();
  if (row < 0) return;
  if (isMultiDatabaseIDsConflict_) {
    if (row >= multiDB_.size()) return;
    const MultiDBConflictObject kept = multiDB_.at(row);
    QList<MultiDBConflictObject> left{kept};
    KvErrorPtr errors;
    // Each package but the chosen one is set aside, and a failure does not stop the loop. If row 1
    // of three is chosen and only row 2 fails, `left` holds rows 1 and 2, and these stay in the
    // table. multiDB_ is replaced after the loop, which still indexes it.
    for (int i = 0; i < multiDB_.size(); ++i) {
      if (i == row) continue;
      const MultiDBConflictObject& other = multiDB_.at(i);
      KvErrorPtr error =
          versions_ ? versions_->setAsideItemAtURL(QUrl::fromLocalFile(other.file_path))
                    : KvError::errorWithTitleDescription(kvp::tr("_ERROR"), other.file_path);
      if (error) {
        KvError::chainError(&errors, error);
        left.append(other);  // kept, still listed
      }
    }
    if (errors) {
      multiDB_ = left;
      tableView_->reloadData();
      present(errors);
      return;
    }
    performAction();
    return;
  }
  if (row >= allConflicts_.size() || !versions_) return;
  const KvCFileVersionsInterface::Version chosen = allConflicts_.at(row);
  // Choosing the current version leaves the file's content alone; only the other versions are
  // marked resolved.
  const bool replaced = !chosen.isCurrent;
  if (replaced) {
    if (KvErrorPtr error = versions_->replaceItemAtURLWithVersion(conflictedURL_, chosen)) {
      // Nothing is marked or removed: every version stays for another try.
      present(error);
      return;
    }
  }
  KvErrorPtr errors;
  // Asks for the unresolved versions again instead of using allConflicts_, so the loop sees the
  // state after the replacement. The errors are collected and the loop goes on, so one failure
  // does not keep the rest from being marked.
  for (const auto& version : versions_->unresolvedConflictVersionsOfItemAtURL(conflictedURL_))
    if (version.url != chosen.url)
      KvError::chainError(&errors, versions_->markVersionResolved(conflictedURL_, version));
  // Replacing changed the content, so an existing metadata file gets a new "lastModified" in UTC;
  // its other entries are written back as read. A missing file is not created. A failure here is
  // only logged and does not hold up the choice, since the replacement is already done.
  if (replaced) {
    const QUrl metadataURL =
        KvCOpenDatabaseManager::databaseExternalMetadataFileURLForDatabaseURL(conflictedURL_);
    if (QFileInfo::exists(metadataURL.toLocalFile())) {
      auto dict = KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(conflictedURL_,
                                                                                     nullptr);
      if (dict) {
        dict->insert(QStringLiteral("lastModified"), QDateTime::currentDateTimeUtc());
        const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(*dict);
        if (data.isEmpty() ||
            !KvCDatabasePackageFiles::writeFileAtomically(metadataURL.toLocalFile(), data, nullptr))
          qWarning().noquote() << "Excetion while loading metadata file to update:"
                               << metadataURL.toLocalFile();
      } else {
        qWarning().noquote() << "Excetion while loading metadata file to update:"
                             << metadataURL.toLocalFile();
      }
    }
  }
  // A replacement made above is not undone. The list is read again, so the table shows only what
  // is still open.
  if (errors) {
    reloadVersions();
    if (tableView_) tableView_->reloadData();
    present(errors);
    return;
  }
  performAction();
}

// Calls a copy, because the callback may replace action_ or destroy this sheet while it runs. The
// window is not closed here; that is left to the callback.
void KvFileVersionConflictSheet::performAction() {
  if (auto action = action_) action();
}

void KvFileVersionConflictSheet::startAutoCheckTimer() {
  // Ends an earlier timer first, so that there is at most one.
  invalidateAutoCheckTimer();
  autoResolvedCheckTimer_ = new QTimer(this);
  autoResolvedCheckTimer_->setInterval(1000);
  connect(autoResolvedCheckTimer_, &QTimer::timeout, this,
          &KvFileVersionConflictSheet::checkIfConfictIsSolvedByOtherDevice);
  autoResolvedCheckTimer_->start();
}

void KvFileVersionConflictSheet::invalidateAutoCheckTimer() {
  if (!autoResolvedCheckTimer_) return;
  autoResolvedCheckTimer_->stop();
  // deleteLater() and not delete, since this can run inside the timer's own timeout when the
  // callback closes the sheet. Clearing the pointer lets a later start create a new timer.
  autoResolvedCheckTimer_->deleteLater();
  autoResolvedCheckTimer_ = nullptr;
}

// Runs once a second and reports success when no unresolved version is left, for instance after
// another device settled the conflict. In the package mode allConflicts_ is empty, so the check
// does nothing there. The timer is not stopped here, so the callback is expected to close the
// sheet; otherwise it is called again at the next tick.
void KvFileVersionConflictSheet::checkIfConfictIsSolvedByOtherDevice() {
  if (allConflicts_.isEmpty() || !versions_) return;
  if (versions_->unresolvedConflictVersionsOfItemAtURL(conflictedURL_).isEmpty()) performAction();
}

// The table and the other views are built by show(), so callers have to show the sheet before
// using them.
KvTableView* KvFileVersionConflictSheet::tableView() const { return tableView_; }

KvButton* KvFileVersionConflictSheet::finishedButton() const { return finishedButton_; }

KvLabel* KvFileVersionConflictSheet::descriptionLabel() const { return descriptionLabel_; }

KvView* KvFileVersionConflictSheet::mainView() const { return mainView_; }
