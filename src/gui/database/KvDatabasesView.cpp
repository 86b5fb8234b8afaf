/*
 * Shows the databases as a scrollable grid of tiles and runs the commands on them. A rebuild
 * gathers entries from the database manager and the services into localData_ and cloudData_,
 * brings both tile lists to the same length and order, and then lays them out. Clicks come back
 * from the tiles, set selectedDBURL_ and open the quick menu, whose commands look the tile up
 * again by that identifier. Questions and name dialogs are answered later, so they carry the URL
 * or path with them instead of a tile.
 */
#include "KvDatabasesView.h"

#include "FontTable.h"

#include "KvDeferredRelease.h"

#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabasesViewServices.h"
#include "KvGradientView.h"
#include "KvLabel.h"
#include "KvNameTypeAhead.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvQuickSelectionMenu.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvQuickSelectionMenuView.h"

#include "Localization.h"
#include "NotificationCenter.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include "ViewInterface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGridMargin = 20;
constexpr double kTileHeight = 110;

bool tileFlag(const QVariantMap& dict, const char* key) { return dict.value(key).toBool(); }

// Views of the platform layer keep their frame (and re-place themselves from it); other widgets
// take the geometry.
void placeGridView(QWidget* view, const QRectF& frame) {
  if (auto* platformView = dynamic_cast<kvp::ViewInterface*>(view))
    platformView->setFrame(frame);
  else
    view->setGeometry(frame.toAlignedRect());
}

}  // namespace

const QString KvDatabasesView::kPrivateDragDatabaseViewType =
    QStringLiteral("application/x-kavaro-database-tile");

// loadGUI has to run before the first rebuild, because the rebuild ends in layoutSubviews, which
// places the headers and separators made there. services_ starts with the base object, so the
// rebuild can ask it without a null check.
KvDatabasesView::KvDatabasesView(const QRectF& frame, KvCDatabaseManager* manager, QWidget* parent)
    : KvScrollView(frame, parent),
      manager_(manager),
      services_(std::make_unique<KvDatabasesViewServices>()) {
  setObjectName(QStringLiteral("KvDatabasesView"));
  loadGUI();
  rebuildDatabaseArray();
  auto& center = kvp::NotificationCenter::defaultCenter();
  // What the notification carries is ignored: each one leads to a full rebuild, which reads every
  // flag afresh. A changed password matters here because isEncrypted is part of a tile's entry.
  for (const QString& name :
       {QStringLiteral("KvCOpenDatabaseManager_iCloudAvailabilityChangedNotificationName"),
        KvCOpenDatabaseManager::iCloudMetadataUpdatedNotification(),
        QStringLiteral("iCloudReplaceManagerFinishedSucessfullyNotification"),
        QStringLiteral("iCloudReplaceManagerStatusChanged"), QStringLiteral("db_password_changed")})
    observers_.push_back(center.addObserver(
        name, nullptr, [this](const auto&) { rebuildDatabaseArray(); }, this));
}

// Menu and alert can outlive this view's interest in them, so both lose their delegate before they
// are closed; otherwise their closing could call back into a view that is being destroyed.
KvDatabasesView::~KvDatabasesView() {
  for (const quint64 token : observers_)
    kvp::NotificationCenter::defaultCenter().removeObserver(token);
  closeQuickMenu();
  if (alert_) {
    alert_->setDelegate(nullptr);
    alert_->closeDialogWithoutResult();
  }
}

// A null manager is allowed: the grid then holds just the running conversions, the iCloud entries
// and the add tile.
void KvDatabasesView::setDatabaseManager(KvCDatabaseManager* manager) {
  manager_ = manager;
  rebuildDatabaseArray();
}

// Passing null puts the base services back, so services_ stays usable without a check.
void KvDatabasesView::setServices(std::unique_ptr<KvDatabasesViewServices> services) {
  services_ = services ? std::move(services) : std::make_unique<KvDatabasesViewServices>();
  rebuildDatabaseArray();
}

void KvDatabasesView::setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

// The injected presenter comes first, then the application's manager, and the log when there is
// neither. A null error is ignored, so callers may pass on a result unchecked. Questions to the
// user take this way too, not just failures.
void KvDatabasesView::presentError(const KvErrorPtr& error) const {
  if (!error) return;
  if (errorPresenter_)
    errorPresenter_(error);
  else if (KvCMainAppManager* app = KvCMainAppManager::defaultManager())
    app->presentError(error);
  else
    qWarning().noquote() << "Error:" << error->description();
}

// The strong focus policy lets the grid take the keyboard, which keyPressEvent needs for deleting
// the selected tile. The viewport covers the scroll area and receives drags itself, so it has to
// accept drops as well.
void KvDatabasesView::loadGUI() {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  const QFont headerFont =
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 18);
  const auto header = [&](const char* key) {
    auto* label = new KvLabel(QRectF(0, 0, 100, 22));
    label->setFont(headerFont);
    label->setText(kvp::tr(key));
    addSubviewScrollable(label);
    return label;
  };
  localLabel_ = header("_DB_MANAGER_ONLY_LOCAL_DATABASES");
  cloudLabel_ = header("_DB_MANAGER_ONLY_CLOUD_DATABASES");
  localSeparator_ = new KvGradientView(QRectF(0, 0, 100, 1));
  cloudSeparator_ = new KvGradientView(QRectF(0, 0, 100, 1));
  addSubviewScrollable(localSeparator_);
  addSubviewScrollable(cloudSeparator_);
  layoutSubviews();
}

// ---- Tiles

QVariantMap KvDatabasesView::localEntryForURL(const QUrl& url) {
  // Needs a non-null manager_; rebuildDatabaseArray calls it just inside that check. The keys are
  // the ones KvDatabaseView reads to choose its icon, border and second line, so a key renamed
  // here has to be renamed there.
  QVariantMap entry;
  entry["isLocalDB"] = true;
  entry["name"] =
      manager_->shownNameFromDatabaseFileName(QFileInfo(url.toLocalFile()).completeBaseName());
  entry["url"] = url;
  entry["isOpen"] = manager_->isDatabaseOpenAtURL(url);
  entry["isEncrypted"] = KvCDatabaseManager::isDatabaseEncryptedAtURL(url);
  entry["isWifiSyncd"] = services_->isDatabaseAtURLSyncedOverWiFi(url);
  const QUrl wifi = services_->urlForDatabaseInWiFiSync();
  // An empty answer counts as no running sync, even if the entry's own URL were empty too.
  entry["WiFiSyncRunning"] = !wifi.isEmpty() && wifi == url;
  // Without a date the key stays out, and the tile then leaves its second line empty instead of
  // showing an invalid date.
  if (const auto changed = manager_->lastModificationSystemDateForDatabaseAtURL(url))
    entry["modificationDate"] = *changed;
  return entry;
}

// Rebuilds both lists from nothing and then updates the tiles. The order counts: local entries are
// sorted, conversions go in front, matching iCloud entries are merged into local ones, and what is
// left of the iCloud list becomes the second section. The selection is kept as an identifier, so
// it survives the rebuild as long as some tile still carries it.
void KvDatabasesView::rebuildDatabaseArray() {
  localData_.clear();
  cloudData_.clear();
  if (manager_) {
    for (const QUrl& url : manager_->availableDatabases()) localData_.append(localEntryForURL(url));
    // Names compare by character code, so "Zoo" stands before "apple". Entries with equal names
    // keep the order in which the manager listed them.
    std::stable_sort(localData_.begin(), localData_.end(), [](const auto& a, const auto& b) {
      return a.value("name").toString() < b.value("name").toString();
    });
  }
  // Conversions in progress stand before the databases.
  QList<QVariantMap> conversions;
  for (const QVariantMap& info : services_->databaseInfosOfCurrentlyImportingDatabases()) {
    QVariantMap entry{{"isLocalDB", true}, {"isImportingDatabase", true}, {"isOpen", false}};
    // Absent keys are left out instead of being stored empty, because the tile asks whether
    // importProgress exists: without it, it shows no percentage line.
    for (const char* key : {"url", "name", "importProgress"})
      if (info.contains(key)) entry[key] = info.value(key);
    conversions.append(entry);
  }
  localData_ = conversions + localData_;
  // iCloud: an entry whose local database is marked and connected joins that tile.
  QList<QVariantMap> cloud = services_->availableDatabasesOniCloud();
  for (QVariantMap& entry : localData_) {
    // A conversion has no finished database to match with iCloud yet, so it passes unchanged.
    if (tileFlag(entry, "isImportingDatabase")) continue;
    const QUrl url = entry.value("url").toUrl();
    // An unmarked database is not merged; an iCloud entry that belongs to it stays in the second
    // section as a tile of its own.
    if (!services_->isDatabaseMarkedToSyncWithiCloud(url)) continue;
    entry["iCloudSyncMark"] = true;
    const QString ubiquity = services_->urlToUbiquityDatabaseFor(url).toLocalFile();
    bool found = false;
    // An empty ubiquity path skips the search, so it cannot match an iCloud entry that lacks a
    // path. The entry is then marked but not found, a state the tile takes into account for its
    // border colour.
    for (qsizetype i = 0; !ubiquity.isEmpty() && i < cloud.size(); ++i) {
      if (cloud[i].value("filePathOfiCloudDatabase").toString() != ubiquity) continue;
      for (const char* key : {"isiCloudDB", "filePathOfiCloudDatabase", "isUploading",
                              "uploadProgress", "isDownloading", "downloadProgress"})
        if (cloud[i].contains(key)) entry[key] = cloud[i].value(key);
      // Taking the entry out keeps the database from appearing a second time in the iCloud
      // section. The removal shifts the indexes behind i, which does no harm because the loop ends
      // right here.
      cloud.removeAt(i);
      found = true;
      break;
    }
    entry["iCloudConnectionFound"] = found;
    // The key is set just for connected databases. While it is true the tile is disabled and
    // ignores clicks, also when the update is a removal this view has asked for.
    if (found)
      entry["runningiCloudUpdate"] =
          services_->workingOniCloudChangesFor(url) || deletingCloud_.contains(ubiquity);
  }
  // Pending removals stay (dimmed) until the metadata drops them.
  QStringList stillListed;
  // Entries reaching this loop have no local partner. One whose removal was requested gets the
  // same flag as a running update, which blocks its clicks.
  for (QVariantMap& entry : cloud) {
    const QString path = entry.value("filePathOfiCloudDatabase").toString();
    if (deletingCloud_.contains(path)) {
      entry["runningiCloudUpdate"] = true;
      stillListed << path;
    }
    cloudData_.append(entry);
  }
  // A path awaiting removal may have been merged into a local tile above, so the local entries
  // have to be searched too before the list is pruned.
  for (const QVariantMap& entry : localData_)
    if (const QString path = entry.value("filePathOfiCloudDatabase").toString();
        deletingCloud_.contains(path))
      stillListed << path;
  // Forgets removals that iCloud has carried out. With a and b pending and just a still listed, b
  // is dropped, so a database that later appears under b's path is not dimmed.
  deletingCloud_.removeIf([&](const QString& path) { return !stillListed.contains(path); });
  // Appended after sorting, so the add tile stands last. It has no URL or path and therefore an
  // empty identifier, which keeps it from ever counting as selected.
  localData_.append(QVariantMap{{"name", kvp::tr("_DB_MANAGER_GUI_ADD_NEW_DB_2_LINES")},
                                {"isNewDatabaseCell", true}});
  // Tiles first, since the selection compares the identifiers in their dictionaries and the layout
  // needs their final number.
  syncTiles(localTiles_, localData_, false);
  syncTiles(cloudTiles_, cloudData_, true);
  updateSelectionState();
  layoutSubviews();
}

// Matches tiles to entries by position, not by identity: tile i shows data[i], and after a rebuild
// the same widget may show another database. Code that waits for something must therefore remember
// a URL or path, not a tile pointer.
void KvDatabasesView::syncTiles(QList<KvDatabaseView*>& tiles, const QList<QVariantMap>& data,
                                bool cloud) {
  while (tiles.size() < data.size()) {
    auto* tile = new KvDatabaseView(QRectF(0, 0, kCellWidth, kTileHeight));
    tile->setTarget(this);
    addSubviewScrollable(tile);
    tile->show();
    tiles.append(tile);
  }
  while (tiles.size() > data.size()) {
    // A tile may be the one whose click led here: it goes once its event is over.
    KvDatabaseView* tile = tiles.takeLast();
    // The tile may still have a single click waiting on its timer; with no target, that click is
    // dropped when it comes due.
    tile->setTarget(nullptr);
    tile->hide();
    tile->deleteLater();
  }
  const bool succeeded = services_->firstiCloudQuerySucceeded();
  for (qsizetype i = 0; i < data.size(); ++i) {
    QVariantMap dict = data[i];
    if (cloud) {
      // For "a.b.kv" the base name is "a.b", as just the last suffix goes. If the manager makes no
      // shown name of it, "a.b" itself is shown; if both are empty, the name from the services
      // stays.
      const QString base =
          QFileInfo(dict.value("filePathOfiCloudDatabase").toString()).completeBaseName();
      // A file named without an identifier shows its whole name.
      QString name = manager_ ? manager_->shownNameFromDatabaseFileName(base) : QString();
      if (name.isEmpty()) name = base;
      if (!name.isEmpty()) dict["name"] = name;
    }
    // Must come before setDataDict, which refreshes the tile at once and reads this flag to choose
    // the border of an open iCloud database.
    tiles[i]->setFirstiCloudQuerySucceeded(succeeded);
    tiles[i]->setDataDict(dict);
  }
}

void KvDatabasesView::keyPressEvent(QKeyEvent* event) {
  const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
  // The keypad modifier is let through so that the keypad's Delete works as well. With Shift,
  // Control or another modifier the key goes on to the scroll view.
  if (deleteKey && !(event->modifiers() & ~Qt::KeypadModifier) && selectedDatabaseView() &&
      !selectedDatabaseView()->isAddNewDatabaseCell()) {
    event->accept();
    deleteSelectedDatabase();
    return;
  }
  KvScrollView::keyPressEvent(event);
}

void KvDatabasesView::resizeEvent(QResizeEvent* event) {
  KvScrollView::resizeEvent(event);
  layoutSubviews();
}

void KvDatabasesView::layoutSubviews() {
  // A layout can be asked for before loadGUI has made the headers; there is nothing to place then.
  if (!localLabel_) return;
  const double w = width();
  const double m = kGridMargin;
  if (feedbackHost_) feedbackHost_->setGeometry(viewport()->rect());
  placeGridView(localLabel_, QRectF(m, m, w - 2 * m, 22));
  placeGridView(localSeparator_, QRectF(m, m + 22, w - 2 * m, 1));
  const double usable = w - 2 * m;
  // Divides by tile plus smallest gap and spreads the rest between the tiles. If tiles were 160
  // wide with a smallest gap of 10, a width of 760 would leave 720 usable: 720 / 170 gives 4
  // columns, and (720 - 640) / 3, rounded down, a gap of 26. Rounding down keeps the last tile
  // inside the right margin.
  const int columns = int(std::floor(usable / (kCellWidth + kMinCellDistance)));
  // Below two columns the smallest gap is used, which also avoids dividing by zero for a single
  // column.
  const double gap =
      columns >= 2 ? std::floor((usable - kCellWidth * columns) / (columns - 1)) : kMinCellDistance;
  // Places the tiles row by row from y downwards and returns where the next section may begin, one
  // margin below the last row.
  const auto place = [&](const QList<KvDatabaseView*>& tiles, double y) {
    double x = m;
    bool rowOpen = false;
    for (KvDatabaseView* tile : tiles) {
      placeGridView(tile, QRectF(x, y, kCellWidth, kTileHeight));
      rowOpen = true;
      x += gap + kCellWidth;
      // Looks ahead to the next tile: if it would cross the right margin, a new row begins. Even
      // in a very narrow view each row therefore gets at least one tile.
      if (x + kCellWidth > w - m) {
        x = m;
        y += kMinCellDistance + kTileHeight;
        rowOpen = false;
      }
    }
    // A last row that was filled exactly has moved y on already; adding its height again would
    // leave an empty row below it.
    if (rowOpen) y += kMinCellDistance + kTileHeight;
    return y + m;
  };
  // The tiles start at 63: margin 20, header 22, separator 1 and another margin 20.
  double y = place(localTiles_, 2 * m + 23);
  const bool cloud = !cloudTiles_.isEmpty();
  cloudLabel_->setVisible(cloud);
  cloudSeparator_->setVisible(cloud);
  if (cloud) {
    placeGridView(cloudLabel_, QRectF(m, y, w - 2 * m, 22));
    placeGridView(cloudSeparator_, QRectF(m, y + 22, w - 2 * m, 1));
    y = place(cloudTiles_, y + 23 + m);
  }
  setScrollableContentSize(QSizeF(w, y));
}

// The test for an empty selection is needed because the add tile's identifier is empty as well and
// would otherwise count as selected whenever nothing is.
void KvDatabasesView::updateSelectionState() {
  for (KvDatabaseView* tile : localTiles_ + cloudTiles_)
    tile->setIsSelected(!selectedDBURL_.isEmpty() && tile->databaseIdentifier() == selectedDBURL_);
}

// Use the result at once: after a rebuild the tile may show another database or be gone. Null
// means that nothing is selected or that the selected database is no longer listed.
KvDatabaseView* KvDatabasesView::selectedDatabaseView() const {
  if (selectedDBURL_.isEmpty()) return nullptr;
  for (KvDatabaseView* tile : localTiles_ + cloudTiles_)
    if (tile->databaseIdentifier() == selectedDBURL_) return tile;
  return nullptr;
}

// The point is compared with the tiles' geometry, so it has to be in the coordinates of their
// parent, not in those of a tile.
KvDatabaseView* KvDatabasesView::databaseViewAtPoint(const QPointF& point) const {
  for (KvDatabaseView* tile : localTiles_ + cloudTiles_)
    if (QRectF(tile->geometry()).contains(point)) return tile;
  return nullptr;
}

// Changes the one entry in place, which spares the full rebuild for each progress step. The new
// value makes the dictionary differ from the tile's, so the tile refreshes. An unknown URL changes
// nothing.
void KvDatabasesView::updateImportProgressToForImportURL(double progress, const QUrl& url) {
  if (url.isEmpty()) return;
  for (qsizetype i = 0; i < localData_.size(); ++i) {
    if (localData_[i].value("url").toUrl() != url) continue;
    localData_[i]["importProgress"] = progress;
    // Index i fits both lists just while they have the same length, which syncTiles establishes.
    if (localTiles_.size() == localData_.size()) localTiles_[i]->setDataDict(localData_[i]);
    return;
  }
}

// ---- Selection and quick menu

void KvDatabasesView::closeQuickMenu() {
  if (!quickMenu_) return;
  // Moving the menu out empties the member before close runs, so a nested call finds nothing left
  // to close, while the local pointer keeps the menu alive until it is done.
  const auto menu = std::move(quickMenu_);
  menu->setMenuDelegate(nullptr);
  menu->close();
}

void KvDatabasesView::clearSelection() {
  closeQuickMenu();
  selectedDBURL_.clear();
  updateSelectionState();
}

void KvDatabasesView::singleClickOnDBCell(KvDatabaseView& tile) {
  if (tile.isAddNewDatabaseCell()) {
    addNewDatabase(&tile);
    return;
  }
  const QString id = tile.databaseIdentifier();
  // A click on the tile that is already selected and has its menu takes both away again. Either
  // the open menu or the flag from the press is enough, and the flag counts for one click, so it
  // is reset right after.
  const bool barOfThisTile = id == selectedDBURL_ && (quickMenu_ || pressOnTileWithBar_);
  pressOnTileWithBar_ = false;
  if (id.isEmpty() || tileFlag(tile.dataDict(), "WiFiSyncRunning") || barOfThisTile) {
    clearSelection();
    return;
  }
  selectedDBURL_ = id;
  // The keys act on the chosen tile (Delete, Backspace).
  setFocus(Qt::MouseFocusReason);
  showQuickMenuFor(tile);
  updateSelectionState();
}

// Unlike the left click, this compares the identifier alone: a right click on the selected tile
// clears the selection even if its menu has closed already.
void KvDatabasesView::singleRightClickOnDBCell(KvDatabaseView& tile) {
  if (tile.isAddNewDatabaseCell()) return;
  const QString id = tile.databaseIdentifier();
  if (!tileFlag(tile.dataDict(), "WiFiSyncRunning") && id != selectedDBURL_) {
    selectedDBURL_ = id;
    showQuickMenuFor(tile);
  } else {
    closeQuickMenu();
    selectedDBURL_.clear();
  }
  updateSelectionState();
}

// The tile delivers its pending single click just before this call, so the database is selected
// and its menu open by now; clearSelection undoes both. For a tile that exists in iCloud only,
// nothing is opened and that menu stays.
void KvDatabasesView::doubleClickOnDBCell(KvDatabaseView& tile) {
  if (!tile.isLocalDatabase() || !manager_) return;
  const QUrl url = tile.dataDict().value("url").toUrl();
  if (!url.isEmpty() && manager_->openDatabaseAtURL(url)) updateSelectionState();
  clearSelection();
}

void KvDatabasesView::showQuickMenuFor(KvDatabaseView& tile) {
  if (tile.isAddNewDatabaseCell() || !tile.hasDataDict()) return;
  auto menu = KvQuickSelectionMenuCtrl::quickSelectionMenuForViewToPointAtAndFrameInView(
      &tile, QRectF(0, 0, tile.width(), tile.height()));
  // The commands get no tile. Each finds it through selectedDatabaseView when it runs, so
  // selectedDBURL_ has to name this tile by then; both click handlers set it before they call
  // here.
  const auto add = [&](const char* title, const char* name, void (KvDatabasesView::*command)()) {
    menu->addButtonWithTitleWithTargetAndSelector(
        kvp::tr(title), this, QString::fromLatin1(name),
        [this, command](const QVariant&) { (this->*command)(); });
  };
  if (tile.isLocalDatabase()) {
    if (tileFlag(tile.dataDict(), "isOpen"))
      add("_CLOSE", "closeSelectedDatabase:", &KvDatabasesView::closeSelectedDatabase);
    else
      add("_OPEN", "openSelectedDatabase:", &KvDatabasesView::openSelectedDatabase);
    add("_EDIT", "editSelectedDatabase:", &KvDatabasesView::editSelectedDatabase);
  } else {
    add("_DB_MANAGER_GUI_CONNECT_TO_CLOUD_DATABASE",
        "connectToiCloudDB:", &KvDatabasesView::connectToiCloudDB);
  }
  add("_DELETE", "deleteSelectedDatabase:", &KvDatabasesView::deleteSelectedDatabase);
  // The previous menu is closed without a report to this view and without touching the selection,
  // which already belongs to the new tile.
  closeQuickMenu();
  quickMenu_ = menu;
  menu->show();
  menu->setObservedScrollView(this);
  menu->setMenuDelegate(this);
}

void KvDatabasesView::menuDidClose(KvQuickSelectionMenuCtrl& menu) {
  // Compares identities, so a late report from an earlier menu does not drop the one that has
  // replaced it.
  if (quickMenu_.get() == &menu) quickMenu_.reset();
}

// ---- Commands

void KvDatabasesView::openSelectedDatabase() {
  if (KvDatabaseView* tile = selectedDatabaseView(); tile && tile->isLocalDatabase())
    openDatabaseAtURL(tile->dataDict().value("url").toUrl());
}

// Returns false, with selection and menu left as they are, when there is no manager, the URL is
// empty or the manager does not open the database.
bool KvDatabasesView::openDatabaseAtURL(const QUrl& url) {
  if (!manager_ || url.isEmpty() || !manager_->openDatabaseAtURL(url)) return false;
  clearSelection();
  return true;
}

void KvDatabasesView::closeSelectedDatabase() {
  KvDatabaseView* tile = selectedDatabaseView();
  if (!tile || !tile->isLocalDatabase() || !manager_) return;
  // Copied before anything else happens, since a rebuild caused by the closing could give the tile
  // another dictionary.
  const QUrl url = tile->dataDict().value("url").toUrl();
  clearSelection();
  manager_->closeDatabaseAtURL(url);
}

void KvDatabasesView::connectToiCloudDB() {
  KvDatabaseView* tile = selectedDatabaseView();
  if (!tile || tile->isAddNewDatabaseCell()) return;
  const QString path = tile->dataDict().value("filePathOfiCloudDatabase").toString();
  if (!path.isEmpty()) services_->importiCloudDatabaseAtiCloudURL(QUrl::fromLocalFile(path));
}

// The alert is moved out and loses its delegate first, so dismissing it is not taken for an answer
// in alertDidCloseWithResult.
void KvDatabasesView::dropAlert() {
  if (!alert_) return;
  const auto alert = std::move(alert_);
  alert->setDelegate(nullptr);
  alert->closeDialogWithoutResult();
}

// The context's reason picks the title here and comes back with the answer, where it picks the
// action. alert_ is overwritten, so the caller must have dropped the previous alert, or moved it
// out as alertDidCloseWithResult does.
void KvDatabasesView::showNameDialog(const QString& description, const QString& preset,
                                     const QString& placeholder, const QVariantMap& context,
                                     QWidget* window) {
  const QString title = context.value("reason") == QLatin1String("editDBName")
                            ? kvp::tr("_DB_MANAGER_GUI_EDIT_DB_NAME")
                            : kvp::tr("_DB_MANAGER_GUI_ENTER_NEW_DB");
  alert_ = std::make_shared<KvAlert>(title, description, true, this, context, 1, QList<bool>{false},
                                     preset, preset.isEmpty() ? -1 : 0, placeholder,
                                     placeholder.isEmpty() ? -1 : 0);
  alert_->showForWindow(window);
}

void KvDatabasesView::addNewDatabase(QWidget* sender) {
  clearSelection();
  dropAlert();
  // The name typed right after the command names the database, however late its field takes
  // the keys (its window is activated by the window manager some time after it shows).
  KvNameTypeAhead::holdKeysForComingField();
  showNameDialog(kvp::tr("_DB_MANAGER_GUI_ENTER_NEW_DB_NAME_INFO"), QString(),
                 kvp::tr("_DATABASE_NAME"), QVariantMap{{"reason", "addNewDB"}},
                 (sender ? sender : this)->window());
  KvNameTypeAhead::typeInto(alert_ && !alert_->textFields().isEmpty()
                                ? alert_->textFields().constFirst().data()
                                : nullptr);
}

void KvDatabasesView::editSelectedDatabase() {
  KvDatabaseView* tile = selectedDatabaseView();
  if (!tile || !tile->isLocalDatabase()) return;
  dropAlert();
  const QString name = tile->dataDict().value("name").toString();
  showNameDialog(kvp::tr("_DB_MANAGER_GUI_EDIT_DB_NAME_INFO").replace(QLatin1String("%@"), name),
                 name, QString(),
                 QVariantMap{{"reason", "editDBName"}, {"url", tile->dataDict().value("url")}},
                 tile->window());
}

// Asks before anything is deleted, with choices that depend on where the database lives. A local
// file and an iCloud path give three buttons, for local, iCloud and both; just one of them gives a
// single delete button. With neither, no question is shown and the selection is merely cleared.
void KvDatabasesView::deleteSelectedDatabase() {
  KvDatabaseView* tile = selectedDatabaseView();
  if (!tile) return;
  const QVariantMap& d = tile->dataDict();
  QString name = d.value("name").toString();
  if (name.isEmpty()) name = kvp::tr("_DB_WITHOUT_NAME");
  const QUrl url = d.value("url").toUrl();
  const QString cloudPath = d.value("filePathOfiCloudDatabase").toString();
  KvErrorPtr question;
  const auto fill = &kvp::filledInOrder;
  // The answers run on this view; a view gone by then answers nothing.
  QPointer<KvDatabasesView> self(this);
  // Wraps an answer so that it runs through the guarded pointer. The question may be held
  // elsewhere and answered after this view has gone, when a plain this would dangle.
  const auto onView = [self](auto&& body) {
    return [self, body](QObject*, const QVariant& parameter) {
      if (self) body(*self, parameter);
    };
  };
  const auto deleteLocal = onView([](KvDatabasesView& view, const QVariant& parameter) {
    view.deleteDatabaseWithoutQuestionAtURL(parameter.toUrl());
  });
  const auto deleteCloud = onView([](KvDatabasesView& view, const QVariant& parameter) {
    view.deleteCloudDatabaseWithoutQuestionAtPath(parameter.toMap());
  });
  const auto deleteBoth = onView([](KvDatabasesView& view, const QVariant& parameter) {
    view.deleteCloudAndLocalDatabaseWithoutQuestionWithDict(parameter.toMap());
  });
  const QString title = kvp::tr("_DB_MANAGER_GUI_DELETE_DB");
  if (!url.isEmpty() && !cloudPath.isEmpty()) {
    const QString onlyLocal = kvp::tr("_DB_MANAGER_GUI_DELETE_DB_ONLY_LOCAL"),
                  onlyCloud = kvp::tr("_DB_MANAGER_GUI_DELETE_DB_ONLY_CLOUD"),
                  everywhere = kvp::tr("_DB_MANAGER_GUI_DELETE_DB_EVERYWHERE");
    question = KvError::questionWithInfoText(
        title, fill(kvp::tr("_DB_MANAGER_GUI_DELETE_DB_LOCAL_AND_CLOUD_INFO"),
                    {name, onlyLocal, onlyCloud, everywhere}));
    // Carries the local URL as well, because the iCloud deletion uses it to remove the local
    // database's sync ID file.
    const QVariantMap both{{"fileURL", url}, {"cloudPath", cloudPath}};
    question->addButtonWithNameTargetActionParameterObject(onlyLocal, this, deleteLocal, url,
                                                           KvErrorButtonDefinition::Destructive);
    question->addButtonWithNameTargetActionParameterObject(onlyCloud, this, deleteCloud, both,
                                                           KvErrorButtonDefinition::Destructive);
    question->addButtonWithNameTargetActionParameterObject(everywhere, this, deleteBoth, both,
                                                           KvErrorButtonDefinition::Destructive);
  } else if (!url.isEmpty()) {
    question = KvError::questionWithInfoText(
        title, fill(kvp::tr("_DB_MANAGER_GUI_DELETE_DB_INFO"), {name}));
    question->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_DELETE"), this, deleteLocal, url, KvErrorButtonDefinition::Destructive);
  } else if (!cloudPath.isEmpty()) {
    question = KvError::questionWithInfoText(
        title, fill(kvp::tr("_DB_MANAGER_GUI_DELETE_DB_FROM_CLOUD_INFO"), {name}));
    question->addButtonWithNameTargetActionParameterObject(kvp::tr("_DELETE"), this, deleteCloud,
                                                           QVariantMap{{"cloudPath", cloudPath}},
                                                           KvErrorButtonDefinition::Destructive);
  }
  if (question) {
    question->addCancelButton();
    presentError(question);
  }
  // The selection can go at once, whether or not the question has been answered: the buttons carry
  // their own URL or path.
  clearSelection();
}

void KvDatabasesView::deleteDatabaseWithoutQuestionAtURL(const QUrl& url) {
  if (manager_ && !url.isEmpty()) manager_->deleteDatabaseAtURL(url);
}

void KvDatabasesView::deleteCloudDatabaseWithoutQuestionAtPath(const QVariantMap& dict) {
  if (const QString path = dict.value("cloudPath").toString(); !path.isEmpty()) {
    // A failed removal is shown and the path is not marked, so the tile stays usable. A successful
    // one is marked as pending until the services stop listing it.
    if (const KvErrorPtr error =
            services_->removeDatabaseAtCloudURLFromiCloud(QUrl::fromLocalFile(path)))
      presentError(error);
    else
      addDatabaseToDeletingFromCloudArray(path);
  }
  const QUrl file = dict.value("fileURL").toUrl();
  // Runs even if the iCloud removal failed. It is skipped for a question without a local URL, and
  // also when the database's folder no longer exists, as after a local deletion that came first.
  if (!file.isEmpty() && QFileInfo(file.toLocalFile()).isDir())
    KvCOpenDatabaseManager::deleteIcloudConnectionSyncIDsFileForDatabaseURL(file);
}

// The local database goes first, so the iCloud step that follows finds no folder whose sync ID
// file it would have to remove. If the local deletion did not succeed, that file is still dealt
// with.
void KvDatabasesView::deleteCloudAndLocalDatabaseWithoutQuestionWithDict(const QVariantMap& dict) {
  if (dict.contains("fileURL")) deleteDatabaseWithoutQuestionAtURL(dict.value("fileURL").toUrl());
  deleteCloudDatabaseWithoutQuestionAtPath(dict);
}

// The rebuild dims the tile at once. It also forgets the path again straight away if the services
// have already stopped listing it.
void KvDatabasesView::addDatabaseToDeletingFromCloudArray(const QString& path) {
  if (path.isEmpty() || deletingCloud_.contains(path)) return;
  deletingCloud_ << path;
  rebuildDatabaseArray();
}

void KvDatabasesView::alertDidCloseWithResult(KvAlert& alert, int32_t result,
                                              const QVariant& userInput,
                                              const QVariant& contextInfo) {
  // Just the current alert is heard; an answer from one that was replaced must not act on the new
  // one.
  if (&alert != alert_.get()) return;
  // The alert is still finishing its answer: it goes one turn later.
  KvDeferredRelease::afterThisTurn(std::move(alert_));
  // Only result 0 goes on to the actions. Moving alert_ out above has left the member free, so the
  // branches below can put up another dialog.
  if (result != 0 || contextInfo.typeId() != QMetaType::QVariantMap ||
      !userInput.canConvert<QString>())
    return;
  const QVariantMap context = contextInfo.toMap();
  // The input may come as a list with one text per field; the first counts, and an empty list
  // gives an empty name.
  const QString input = userInput.typeId() == QMetaType::QStringList
                            ? userInput.toStringList().value(0)
                            : userInput.toString();
  if (context.value("reason") == QLatin1String("addNewDB")) {
    if (input.isEmpty()) {
      alert_ = std::make_shared<KvAlert>(KvError::informationWithTitleDescription(
          kvp::tr("_DB_MANAGER_GUI_NO_DATABASE_NAME_ENTERED_TITLE"),
          kvp::tr("_DB_MANAGER_GUI_PLEASE_ENTER_A_DATABASE_NAME_DESC")));
      // As its delegate, this view hears the notice close and releases it through this same
      // method, where the missing map context ends the matter.
      alert_->setDelegate(this);
      alert_->showForWindow(window());
      return;
    }
    // An empty URL stands for failure, a missing manager included. The name is asked for again
    // with the same context, so the next answer takes this branch once more.
    const QUrl url =
        manager_
            ? manager_->createNewDatabaseWithName(KvCDatabaseManager::filteredDatabaseName(input))
            : QUrl();
    if (!url.isEmpty()) {
      // The tile appears first; the database's window follows.
      QTimer::singleShot(500, this, [this, url] { openDatabaseAtURL(url); });
      return;
    }
    // A sheet again: an alert without a window would block in a nested event loop.
    showNameDialog(kvp::tr("_DB_MANAGER_GUI_ENTER_NEW_DB_NAME_ERROR"), QString(), QString(),
                   context, window());
    return;
  }
  if (context.value("reason") == QLatin1String("editDBName")) {
    const QUrl url = context.value("url").toUrl();
    // An empty name leaves the database as it is, without a message.
    if (manager_ && !url.isEmpty() && !input.isEmpty()) {
      KvErrorPtr error;
      if (!manager_->renameDatabaseAtURLNewNameError(url, input, &error) && error)
        presentError(error);
    }
    updateSelectionState();
  }
}
