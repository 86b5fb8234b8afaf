// The grid's drag and drop: files onto a local tile, a tile onto another (merge).
#include "KvDatabasesView.h"

#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvQuickSelectionMenu.h"
#include "KvQuickSelectionMenuCtrl.h"
#include "KvQuickSelectionMenuView.h"

#include "Layer.h"
#include "LayerHostWidget.h"
#include "Localization.h"
#include "ShapeLayer.h"
#include "Transaction.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainterPath>

namespace {

// Takes only the part after the last dot, in lower case, so "Bank.2024.CSV" gives "csv". The path
// is read as text, and one without a dot gives an empty string.
QString suffixOfDroppedPath(const QString& path) {
  return path.isEmpty() ? QString() : QFileInfo(path).suffix().toLower();
}

// The suffixes passed in must be lower case and without the dot, since the comparison is exact. A
// name without a suffix matches nothing.
bool hasDroppedSuffix(const QString& path, std::initializer_list<const char*> suffixes) {
  const QString suffix = suffixOfDroppedPath(path);
  if (suffix.isEmpty()) return false;
  for (const char* s : suffixes)
    if (suffix == QLatin1String(s)) return true;
  return false;
}

// This list is the four kinds' suffixes below joined with "kvo3cat". A suffix added to one of
// those tests must be added here too, or the drag is refused before sortDroppedFiles sees the
// file.
bool isAcceptedDropPath(const QString& path) {
  return hasDroppedSuffix(
      path, {"csv", "tab", "ofx", "qbo", "sgml", "qif", "kvo3cat", "mt940", "940", "sta"});
}

// The press times of tiles count in seconds, as the drag delay does.
double secondsOfEvent(const QMouseEvent& event) { return double(event.timestamp()) / 1000.0; }

}  // namespace

// This test and the three after it go by the name alone and never read the content. Their suffix
// sets don't overlap, so a file matches at most one.
bool KvDatabasesView::isCSVFileAtFilePath(const QString& path) {
  return hasDroppedSuffix(path, {"csv", "tab"});
}

bool KvDatabasesView::isOFXFileAtFilePath(const QString& path) {
  return hasDroppedSuffix(path, {"ofx", "qbo", "sgml"});
}

bool KvDatabasesView::isQIFFileAtFilePath(const QString& path) {
  return hasDroppedSuffix(path, {"qif"});
}

bool KvDatabasesView::isMT940FileAtFilePath(const QString& path) {
  return hasDroppedSuffix(path, {"mt940", "sta", "940"});
}

// All or nothing: a .csv dragged together with a .pdf or a web link gives an empty list, and the
// .csv is refused as well.
QList<QUrl> KvDatabasesView::allowedObjectsForDragging(const QMimeData& data) {
  if (!data.hasUrls()) return {};
  const QList<QUrl> urls = data.urls();
  for (const QUrl& url : urls)
    if (!url.isLocalFile() || !isAcceptedDropPath(url.toLocalFile())) return {};
  return urls;
}

QRectF KvDatabasesView::rectForAllowedDragAndDrop(const QList<QUrl>& files,
                                                  const QPointF& viewPoint) {
  if (files.isEmpty()) {
    if (lastViewDraggedOver_) lastViewDraggedOver_->setDrawSelectionBorder(false);
    lastViewDraggedOver_ = nullptr;
    return QRectF();
  }
  // Tiles are placed in document coordinates, so the scroll offset is added: with the grid
  // scrolled down by 300, the visible point (10, 20) is (10, 320) in the document. The returned
  // rectangle goes the other way.
  const QPointF contentPoint = viewPoint + documentVisibleRect().topLeft();
  KvDatabaseView* tile = databaseViewAtPoint(contentPoint);
  if (lastViewDraggedOver_ && lastViewDraggedOver_ != tile)
    lastViewDraggedOver_->setDrawSelectionBorder(false);
  // A conversion tile takes no files: they would wait for the old database being converted.
  if (tile && (!tile->isLocalDatabase() || tile->isAddNewDatabaseCell() ||
               tile->dataDict().value("isImportingDatabase").toBool()))
    tile = nullptr;
  // Remembered as the drop target for draggingDidEndWithObjects, and null over a tile that takes
  // no files. As a QPointer it also turns null if the tile is destroyed during the drag.
  lastViewDraggedOver_ = tile;
  if (!tile) return QRectF();
  tile->setDrawSelectionBorder(true);
  return QRectF(tile->geometry()).translated(-documentVisibleRect().topLeft());
}

// Each list is indexed by the kind's enum value, so the array must have one slot per kind; the
// assertion stops the build when a kind is added.
std::array<QVariantList, 5> KvDatabasesView::sortDroppedFiles(const QList<QUrl>& files) {
  static_assert(KvCImportQueue::kKindCount == 5);
  std::array<QVariantList, 5> lists;
  for (const QUrl& file : files) {
    const QString path = file.toLocalFile();
    if (isCSVFileAtFilePath(path))
      lists[KvCImportQueue::CSV] << file;
    else if (isOFXFileAtFilePath(path))
      lists[KvCImportQueue::OFX] << file;
    else if (isQIFFileAtFilePath(path))
      lists[KvCImportQueue::QIF] << file;
    else if (isMT940FileAtFilePath(path))
      lists[KvCImportQueue::MT940] << file;
    else if (KvCOpenDatabaseManager::isCategoryFile(file))
      lists[KvCImportQueue::CategoryFile] << file;
  }
  return lists;
}

// Works on the tile that rectForAllowedDragAndDrop highlighted last, so that call must come first;
// without a target the files are dropped silently. An open database gets them in its import queues
// at once, a closed one is opened with the files waiting.
void KvDatabasesView::draggingDidEndWithObjects(const QList<QUrl>& files) {
  KvDatabaseView* target = lastViewDraggedOver_;
  if (!target) return;
  const QUrl url = target->dataDict().value("url").toUrl();
  if (manager_ && !url.isEmpty() && manager_->isDatabaseOpenAtURL(url)) {
    if (KvCOpenDatabaseManager* database = manager_->openDatabaseManagerForURL(url)) {
      // Every kind is queued before the first is processed. The processing order differs from the
      // queueing order: category files go before MT940. Processing is also requested for kinds
      // that received no file in this drop.
      const auto lists = sortDroppedFiles(files);
      for (const auto kind : {KvCImportQueue::CSV, KvCImportQueue::OFX, KvCImportQueue::QIF,
                              KvCImportQueue::MT940, KvCImportQueue::CategoryFile})
        if (!lists[kind].isEmpty()) database->addImportFilesToQueue(kind, lists[kind]);
      for (const auto kind : {KvCImportQueue::CSV, KvCImportQueue::OFX, KvCImportQueue::QIF,
                              KvCImportQueue::CategoryFile, KvCImportQueue::MT940})
        database->processImportQueue(kind);
    }
  } else if (manager_ && !url.isEmpty()) {
    // Each file is paired with its database's URL and handed over before the opening is scheduled,
    // so the files are already waiting when the database opens.
    QVariantList waiting;
    for (const QUrl& file : files) waiting << QVariantMap{{"DatabaseURL", url}, {"FileURL", file}};
    manager_->addTemporaryFilesForImport(waiting);
    // The URL is copied because the tile may be gone when the timer fires. Passing this view as
    // context cancels the call if the view is destroyed, and the manager is checked again because
    // it can be replaced meanwhile.
    QTimer::singleShot(50, this, [this, url] {
      if (manager_) manager_->openDatabaseAtURL(url);
    });
  }
  target->setDrawSelectionBorder(false);
  lastViewDraggedOver_ = nullptr;
}

// ---- Qt's drag events: files from outside, tiles from this grid.

void KvDatabasesView::dragEnterEvent(QDragEnterEvent* event) {
  // The private type is looked for first, so a tile drag never reaches the file rules.
  if (event->mimeData()->hasFormat(kPrivateDragDatabaseViewType)) {
    // Tiles come only from this grid (another process's drag has no source here).
    if (draggingObject_ && event->source() && isAncestorOf(qobject_cast<QWidget*>(event->source())))
      event->acceptProposedAction();
    else
      event->ignore();
    return;
  }
  if (!allowedObjectsForDragging(*event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void KvDatabasesView::dragMoveEvent(QDragMoveEvent* event) {
  const QPointF point = event->position();
  if (event->mimeData()->hasFormat(kPrivateDragDatabaseViewType)) {
    if (updateDraggingWithLocalPoint(point + documentVisibleRect().topLeft()))
      event->acceptProposedAction();
    else
      event->ignore();
    return;
  }
  // With an unacceptable file the list is empty, which makes the next call clear the highlight and
  // return an empty rectangle, so the move is refused.
  const QList<QUrl> files = allowedObjectsForDragging(*event->mimeData());
  if (!rectForAllowedDragAndDrop(files, point).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void KvDatabasesView::dragLeaveEvent(QDragLeaveEvent* event) {
  // A leave event doesn't tell what was dragged, so both kinds of feedback are reset. The negative
  // point lies outside the document and clears the merge destination; draggingObject_ stays, so
  // the tile can be dragged back in.
  rectForAllowedDragAndDrop({}, QPointF());
  updateDraggingWithLocalPoint(QPointF(-1, -1));
  event->accept();
}

void KvDatabasesView::dropEvent(QDropEvent* event) {
  if (event->mimeData()->hasFormat(kPrivateDragDatabaseViewType)) {
    if (performTileDrop())
      event->acceptProposedAction();
    else
      event->ignore();
    return;
  }
  const QList<QUrl> files = allowedObjectsForDragging(*event->mimeData());
  // The target is worked out again at the drop position, so the files go to the tile under the
  // cursor now, not to that of the last move.
  if (files.isEmpty() || rectForAllowedDragAndDrop(files, event->position()).isEmpty()) {
    // A drop isn't followed by a leave event, so the highlight has to be removed here.
    rectForAllowedDragAndDrop({}, QPointF());
    event->ignore();
    return;
  }
  draggingDidEndWithObjects(files);
  event->acceptProposedAction();
}

// ---- Tile dragging

KvDatabaseView* KvDatabasesView::draggingObjectAtLocalPoint(const QPointF& contentPoint) const {
  // Only local tiles are searched, so an iCloud tile can be neither dragged nor merged into.
  // updateDraggingWithLocalPoint uses the same test for the destination.
  for (KvDatabaseView* tile : localTiles_)
    if (QRectF(tile->geometry()).contains(contentPoint))
      return tile->isAddNewDatabaseCell() || tile->dataDict().value("WiFiSyncRunning").toBool()
                 ? nullptr
                 : tile;
  return nullptr;
}

void KvDatabasesView::tileMousePressed(KvDatabaseView& tile, QMouseEvent& event) {
  pressOnTileWithBar_ =
      quickMenu_ && !selectedDBURL_.isEmpty() && tile.databaseIdentifier() == selectedDBURL_;
  startedDrag_ = false;
  mouseDownStartTime_ = secondsOfEvent(event);
  // The event's position is relative to the tile; adding the tile's corner gives document
  // coordinates. The result is null for a tile that can't be dragged, and later moves then do
  // nothing.
  draggingObject_ = draggingObjectAtLocalPoint(tile.geometry().topLeft() + event.position());
}

void KvDatabasesView::tileMouseDragged(KvDatabaseView& /*tile*/, QMouseEvent& event) {
  if (!draggingObject_) return;
  startedDrag_ = true;
  // Moves in the first 0.1 s after the press don't start a drag, so a slightly shaky click stays a
  // click: after a press at 12.00 s, a move at 12.05 s is ignored and one at 12.15 s starts it.
  if (secondsOfEvent(event) - mouseDownStartTime_ <= 0.1) return;
  startTileDrag(*draggingObject_);
}

void KvDatabasesView::tileMouseReleased(KvDatabaseView& /*tile*/, QMouseEvent& /*event*/) {
  draggingObject_ = nullptr;
  startedDrag_ = false;
}

void KvDatabasesView::startTileDrag(KvDatabaseView& tile) {
  auto* drag = new QDrag(&tile);  // owned by Qt's drag machinery once started
  auto* data = new QMimeData;
  // The drop code tests only for the presence of this type; which tile is moving comes from
  // draggingObject_.
  data->setData(kPrivateDragDatabaseViewType, tile.databaseIdentifier().toUtf8());
  drag->setMimeData(data);
  drag->setPixmap(tile.grab());
  // The cursor's place within the tile becomes the hot spot, so the picture stays where it was
  // grabbed.
  drag->setHotSpot(tile.mapFromGlobal(QCursor::pos()));
  // Moves inside the program only: nothing is offered to other programs.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
  // exec returns only when the drag is over, so performTileDrop has already read both tiles.
  // Clearing them here also covers a cancelled drag.
  tileDraggingEnded();
}

bool KvDatabasesView::updateDraggingWithLocalPoint(const QPointF& contentPoint) {
  KvDatabaseView* destination = nullptr;
  if (draggingObject_)
    if (KvDatabaseView* tile = draggingObjectAtLocalPoint(contentPoint);
        tile && tile != draggingObject_)
      destination = tile;
  // Null over empty space, over the dragged tile itself or when no tile is being dragged; the
  // frame is then hidden and a drop does nothing.
  destinationObject_ = destination;
  showDraggingFeedbackForView(destination);
  return destination != nullptr;
}

bool KvDatabasesView::performTileDrop() {
  if (!destinationObject_ || !draggingObject_) return false;
  showMergeQuickMenuWithSourceViewTargetView(*draggingObject_, *destinationObject_);
  return true;
}

void KvDatabasesView::tileDraggingEnded() {
  draggingObject_ = nullptr;
  destinationObject_ = nullptr;
  startedDrag_ = false;
  showDraggingFeedbackForView(nullptr);
}

kvp::Layer* KvDatabasesView::draggingFeedbackLayer() const { return feedbackLayer_.get(); }

void KvDatabasesView::showDraggingFeedbackForView(KvDatabaseView* tile) {
  if (!feedbackLayer_) {
    // The overlay is built on the first real destination; a request to hide it before that has
    // nothing to do.
    if (!tile) return;
    feedbackHost_ = new kvp::LayerHostWidget(viewport());
    feedbackHost_->setAttribute(Qt::WA_TransparentForMouseEvents);
    feedbackHost_->setGeometry(viewport()->rect());
    auto root = std::make_shared<kvp::Layer>();
    // A grey rounded frame: the layer draws its own rounded rectangle.
    auto shape = std::make_shared<kvp::ShapeLayer>();
    const kvp::Transaction noActions(true);
    shape->setFillColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f));
    shape->setStrokeColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.4f));
    shape->setLineWidth(1);
    shape->setZPosition(5);
    feedbackLayer_ = shape;
    root->addSublayer(feedbackLayer_);
    feedbackHost_->setRootLayer(root);
    feedbackHost_->show();
  }
  const kvp::Transaction noActions(true);
  feedbackHost_->raise();
  if (!tile) {
    feedbackLayer_->setHidden(true);
    return;
  }
  // The host's root counts y upwards from its bottom edge.
  const QRectF frame = QRectF(tile->geometry()).translated(-documentVisibleRect().topLeft());
  // Flips y for the host: in a host 400 high, a tile from y 50 to 200 gets the frame origin 400 -
  // 200 = 200 and keeps its height of 150.
  feedbackLayer_->setFrame(
      QRectF(frame.x(), feedbackHost_->height() - frame.bottom(), frame.width(), frame.height()));
  QPainterPath outline;
  // The path is in the layer's own coordinates. The inset of 0.5 keeps the stroke of width 1
  // inside the frame: at 160 wide it runs from 0.5 to 159.5 and paints 0 to 160.
  outline.addRoundedRect(QRectF(0.5, 0.5, frame.width() - 1, frame.height() - 1), 4, 4);
  static_cast<kvp::ShapeLayer*>(feedbackLayer_.get())->setPath(outline);
  feedbackLayer_->setHidden(false);
}

void KvDatabasesView::showMergeQuickMenuWithSourceViewTargetView(KvDatabaseView& source,
                                                                 KvDatabaseView& target) {
  if (!source.hasDataDict() || !target.hasDataDict()) return;
  auto menu = KvQuickSelectionMenuCtrl::quickSelectionMenuForViewToPointAtAndFrameInView(
      &target, QRectF(0, 0, target.width(), target.height()));
  // The menu outlives the drag, whose tile pointers are cleared as it ends, so the choice carries
  // copies of the identifiers instead of tiles.
  const QString targetID = target.databaseIdentifier(), sourceID = source.databaseIdentifier();
  menu->addButtonWithTitleWithTargetAndSelector(
      kvp::tr("_MERGE"), this, QStringLiteral("mergeDatabases:"),
      [this, targetID, sourceID](const QVariant&) { mergeDatabases(targetID, sourceID); });
  if (quickMenu_) {
    // The old menu is taken out of the member and loses its delegate before closing, so its
    // closing can't call menuDidClose while the new menu is taking its place.
    const auto previous = std::move(quickMenu_);
    previous->setMenuDelegate(nullptr);
    previous->close();
  }
  quickMenu_ = menu;
  menu->show();
  menu->setObservedScrollView(this);
  menu->setMenuDelegate(this);
}

void KvDatabasesView::mergeDatabases(const QString& targetID, const QString& sourceID) {
  if (!manager_ || targetID.isEmpty() || sourceID.isEmpty()) return;
  KvErrorPtr error;
  // Identifiers serve as local file paths here. An error is shown only when the merge fails and
  // supplies one.
  if (!manager_->mergeDatabaseAWithDatabaseBError(QUrl::fromLocalFile(targetID),
                                                  QUrl::fromLocalFile(sourceID), &error) &&
      error)
    presentError(error);
}
