/*
 * Runs the attachments of one entry: it keeps them as a sorted list, serves that list to the
 * table, and hands adding, renaming and deleting to the manager. Row numbers are indexes into
 * items_, which updateMediaItemsFromEntry refills; updateGui reads the entry first and then
 * adjusts the table, the buttons and the panel's size, because these depend on the row count.
 * Dialogs and questions answer later, when the rows may have changed, so the objects they were
 * opened for are looked up again before use. Exports and drags copy the stored files under names
 * made from the titles.
 */
#include "KvMediaObjectsGuiCtrl.h"
#include "DataFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>

#include <algorithm>

#include "FileDialogStartFolder.h"
#include "ForeignFileName.h"
#include "KvCDBasisEntry.h"
#include "KvCDMediaObject.h"
#include "KvCDateFormatter.h"
#include "KvCMediaObjectDraggingObject.h"
#include "KvCMediaObjectsManager.h"
#include "KvFileRevealer.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImagePicker.h"
#include "KvMediaObjectCell.h"
#include "KvMediaObjectsContentView.h"
#include "KvMediaObjectsSourceSelectionView.h"
#include "KvMediaObjectsTableRowView.h"
#include "KvOsxMediaObjectsCameraView.h"
#include "KvOsxTableView.h"
#include "KvQtCameraSource.h"
#include "KvPopover.h"
#include "KvTableView.h"
#include "KvTransactionListDrawing.h"
#include "KvWorkWindow.h"
#include "ManagedObjectContext.h"
#include "PreviewPanel.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

const QString kMediaCellIdentifier = QStringLiteral("MediaObjectCell");
const QString kMediaRowIdentifier = QStringLiteral("RowView");

QString mediaText(const char* key) { return KvTransactionListDrawing::core(key); }

// Where files were last added from and copies last saved to: the next dialog starts there.
const QString kAddFolderKey = QStringLiteral("lastMediaObjectsAddFolderPath");
const QString kExportFolderKey = QStringLiteral("lastMediaObjectsExportFolderPath");

// Ignores case in titles and falls back on the stored file name: "Bill" and "bill" tie, and the
// one stored as a.pdf then comes before b.pdf.
bool mediaLessThan(KvCDMediaObject* a, KvCDMediaObject* b) {
  const int byTitle = QString::compare(a->title(), b->title(), Qt::CaseInsensitive);
  if (byTitle != 0) return byTitle < 0;
  return a->file_name() < b->file_name();
}

// Replaces what would make the text a path or a broken name.
QString mediaPlainName(const QString& text) {
  // Separators and control characters become '_' first and blanks are trimmed last, so "a/b\c "
  // gives "a_b_c". A text of blanks alone comes back empty, which safeExportFileName has to
  // handle.
  QString name;
  name.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f)
      name += QLatin1Char('_');
    else
      name += c;
  }
  return name.trimmed();
}

// The longest start of `text` whose UTF-8 fits in `bytes`, never splitting a code point.
QString mediaCutToUtf8Bytes(const QString& text, int bytes) {
  // A surrogate pair is measured and taken as one step. With 2 bytes allowed, "aé" gives "a": 1
  // byte is used, and the 2 bytes of "é" would make 3.
  int used = 0;
  qsizetype end = 0;
  while (end < text.size()) {
    const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    const int size = int(text.mid(end, step).toUtf8().size());
    if (used + size > bytes) break;
    used += size;
    end += step;
  }
  return text.left(end);
}

}  // namespace

KvMediaObjectsGuiCtrl::KvMediaObjectsGuiCtrl(KvCMediaObjectsManager* manager) {
  setMediaObjectsManager(manager);
  // A drag's copies never outlive the program.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { dragDidEnd(); });
}

KvMediaObjectsGuiCtrl::~KvMediaObjectsGuiCtrl() {
  // The thumbnail request is withdrawn first because that needs manager_, which the next call
  // clears.
  if (manager_) {
    removeThumbnailDelegate();
    removeFromMediaObjectsManagerGuiCtrl();
  }
  closeQuickLookPreview();
  closeSourceSelectionPopover();
  if (panel_) {
    // Disconnected before it is closed, so that the closing dialog cannot call back into an object
    // being destroyed.
    panel_->disconnect(this);
    panel_->close();
  }
  removeContentView();
  dragDidEnd();
  // Deleted at once and not later: the error callback given to the camera view holds a bare
  // pointer to this object.
  closeCameraWindow(true);
}

KvMediaObjectsContentView* KvMediaObjectsGuiCtrl::contentView() const { return contentView_; }

void KvMediaObjectsGuiCtrl::setMediaObjectsManager(KvCMediaObjectsManager* manager) {
  manager_ = manager;
  if (manager_) manager_->guiCtrlDidAddManagerAsDelegate(this);
}

void KvMediaObjectsGuiCtrl::removeFromMediaObjectsManagerGuiCtrl() {
  // manager_ is cleared before the manager is called, so anything that call sets off here already
  // finds no manager.
  KvCMediaObjectsManager* manager = manager_;
  manager_ = nullptr;
  if (manager) manager->guiCtrlDidRemoveManagerAsDelegate(this);
}

void KvMediaObjectsGuiCtrl::removeThumbnailDelegate() {
  if (manager_) manager_->removeDelegateForThumbnailCreation(this);
}

void KvMediaObjectsGuiCtrl::mediaObjectsManagerWillBeReleased(KvCMediaObjectsManager* manager) {
  if (manager == manager_) manager_ = nullptr;
}

// ---- Hosts -----------------------------------------------------------------------------------

void KvMediaObjectsGuiCtrl::removeContentView() {
  if (!contentView_) return;
  // contentView_ is cleared first, so events raised by hiding and reparenting find no panel here.
  // Taking the controller from the view before hiding it also keeps its hideEvent from calling
  // back.
  KvMediaObjectsContentView* view = contentView_;
  contentView_ = nullptr;
  view->setGuiCtrl(nullptr);
  if (KvTableView* table = view->mediaObjectsTableView())
    table->osxTableView()->removeEventFilter(this);
  view->hide();
  view->setParent(nullptr);
  view->deleteLater();  // it may be handling the event that removes it
}

void KvMediaObjectsGuiCtrl::setCurrentEntry(KvCDBasisEntry* entry) {
  entry_ = entry;
  updateGui();
}

void KvMediaObjectsGuiCtrl::updateGui() {
  // Without an entry nothing is refreshed; numberOfRowsInTableView reports 0 by itself then.
  if (!entry_) return;
  updateMediaItemsFromEntry(entry_);
  checkForHidingOrShowingTableView();
  if (contentView_) contentView_->reloadData();
  guiView();
}

KvMediaObjectsContentView* KvMediaObjectsGuiCtrl::guiView() {
  if (!contentView_)
    initializeContentView();
  else
    updateContentViewSize();
  checkForHidingOrShowingTableView();
  return contentView_;
}

void KvMediaObjectsGuiCtrl::initializeContentView() {
  if (contentView_) return;
  // Starts without a parent. The height of 120 is replaced below, once the controller is set and
  // the row count gives the real one.
  contentView_ = new KvMediaObjectsContentView(QRectF(0, 0, kContentWidth, 120));
  contentView_->setGuiCtrl(this);
  contentView_->setDraggedTypes({KvDragDropFileView::fileNamesType()});
  KvOsxTableView* inner = contentView_->mediaObjectsTableView()->osxTableView();
  // The filter brings the mouse, key and drag events of the inner table to eventFilter. Qt sends
  // drag and drop events only to widgets that accept drops, hence the next line.
  inner->installEventFilter(this);
  inner->setAcceptDrops(true);
  contentView_->setFrame(QRectF(0, 0, kContentWidth, contentView_->neededHeightValue()));
  contentView_->reloadData();
}

void KvMediaObjectsGuiCtrl::updateContentViewSize() {
  if (!contentView_) return;
  const QPointF origin = contentView_->frame().topLeft();
  contentView_->setFrame(QRectF(origin, QSizeF(kContentWidth, contentView_->neededHeightValue())));
  contentView_->layoutSubviews();
}

void KvMediaObjectsGuiCtrl::updateMediaItemsFromEntry(KvCDBasisEntry* entry) {
  items_ = entry ? entry->media_objects() : QList<KvCDMediaObject*>();
  // A stable order: the set enumerates as it likes.
  std::stable_sort(items_.begin(), items_.end(), mediaLessThan);
  // Clears indexes that no longer name a row and disables the buttons that depend on a selection.
  if (items_.isEmpty() && contentView_) contentView_->removeSelection();
}

void KvMediaObjectsGuiCtrl::checkForHidingOrShowingTableView() {
  if (!contentView_) return;
  if (items_.isEmpty())
    contentView_->hideMediaTableView();
  else
    contentView_->showMediaTableView();
}

void KvMediaObjectsGuiCtrl::closeQuickLookPreview() {
  if (!kvp::PreviewPanel::sharedPreviewPanelExists()) return;
  kvp::PreviewPanel& panel = kvp::PreviewPanel::sharedPreviewPanel();
  // toggle() works both ways, so it is called on a visible panel only; on a hidden one it would
  // open the preview.
  if (panel.isVisible()) panel.toggle();
}

void KvMediaObjectsGuiCtrl::closeSourceSelectionPopover() {
  if (!sourcePopover_) return;
  // Without the delegate popoverDidClose is not called, which would otherwise take the popover out
  // of sourcePopover_ while it is being closed here.
  sourcePopover_->setDelegate(nullptr);
  sourcePopover_->close();
  sourcePopover_.reset();
}

// ---- Rows ------------------------------------------------------------------------------------

KvCDMediaObject* KvMediaObjectsGuiCtrl::mediaObjectForItemAtIndex(int row) const {
  // An index outside the list gives null, and callers use this as their range check.
  return row >= 0 && row < items_.size() ? items_.at(row) : nullptr;
}

std::set<int> KvMediaObjectsGuiCtrl::selectedRows() const {
  // The table's selection can outlast a list that has become shorter. Indexes past the end are
  // dropped here, so callers may use items_.at(row) directly: with 3 items, {1, 4} becomes {1}.
  std::set<int> rows = contentView_ ? contentView_->selectedRows() : std::set<int>();
  for (auto it = rows.begin(); it != rows.end();)
    it = *it < items_.size() ? std::next(it) : rows.erase(it);
  return rows;
}

QList<KvCDMediaObject*> KvMediaObjectsGuiCtrl::selectedItems() const {
  QList<KvCDMediaObject*> objects;
  for (int row : selectedRows()) objects << items_.at(row);
  return objects;
}

bool KvMediaObjectsGuiCtrl::fileForMediaObjectForItemAtIndexExists(int row) {
  KvCDMediaObject* object = mediaObjectForItemAtIndex(row);
  // True implies both a manager and a valid row, which is why callers go on to use manager_ and
  // items_.at(row) without further checks.
  return object && manager_ && manager_->fileForMediaObjectExists(object);
}

int KvMediaObjectsGuiCtrl::numberOfRowsInTableView(KvTableView&) {
  return entry_ ? int(items_.size()) : 0;
}

std::optional<double> KvMediaObjectsGuiCtrl::heightOfRow(KvTableView&, int) { return kRowHeight; }

QString KvMediaObjectsGuiCtrl::appropriateFileSizeStringFromFileSize(qint64 bytes) {
  // Decimal units with one digit after the point, written for the user's locale: 1234567 bytes
  // read "1.2 MB" in English.
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QWidget* KvMediaObjectsGuiCtrl::viewForRow(KvTableView& table, int row) {
  KvCDMediaObject* object = mediaObjectForItemAtIndex(row);
  if (!object) return nullptr;
  if (contentView_) contentView_->showMediaTableView();
  // Cells are reused, so the properties below are set again for this row; one left out would still
  // show the value of the previous row.
  auto* cell = dynamic_cast<KvMediaObjectCell*>(
      table.osxTableView()->makeViewWithIdentifier(kMediaCellIdentifier));
  if (!cell) {
    cell = new KvMediaObjectCell(QRectF(0, 0, kContentWidth, kRowHeight));
    cell->setObjectName(kMediaCellIdentifier);
    cell->setAccessibleName(kMediaCellIdentifier);
  }
  const bool exists = manager_ && manager_->fileForMediaObjectExists(object);
  cell->setExists(exists);
  cell->setTitle(object->title());
  cell->setDelegate(this);
  const QUrl url = manager_ ? manager_->fullPathURLForMediaObject(object) : QUrl();
  const QFileInfo info(url.toLocalFile());
  // A missing file counts as 0 bytes. The parts follow in the order size, file specifier, date;
  // without a manager the specifier is left out.
  QString attributes = appropriateFileSizeStringFromFileSize(info.exists() ? info.size() : 0);
  if (manager_)
    attributes += QStringLiteral(" | %1").arg(manager_->fileSpecifierForMediaObject(object));
  attributes += QStringLiteral(" | %1").arg(
      KvCDateFormatter::standardDateFormatter()->stringFromDate(object->last_modification_date()));
  cell->setFileAttributes(attributes);
  // While there is no thumbnail yet, the result is null and the fallback icon is shown. Once it is
  // made, thumbnailCreationDidFinishForMediaObject reloads the row and this method runs again with
  // the picture.
  const QImage thumbnail =
      manager_ && exists ? manager_->thumbnailForMediaObjectWithCreationEndingDelegate(object, this)
                         : QImage();
  if (!thumbnail.isNull()) {
    cell->setImage(thumbnail);
  } else if (std::shared_ptr<SVGData> shared =
                 SVGData::svgNamed(QStringLiteral("svg/") + object->cachedFallbackSVGName())) {
    // The copy keeps the black colour away from other users of the same named icon.
    std::shared_ptr<SVGData> svg = shared->copyWithZone();
    svg->setMainColor(QColor(Qt::black));
    cell->setSvgData(svg);
  } else {
    cell->setImage(QImage());
  }
  cell->setBackgroundStyle(table.osxTableView()->selectedRowIndexes().count(row) ? 1 : 0);
  return cell;
}

QWidget* KvMediaObjectsGuiCtrl::rowViewForRow(KvTableView& table, int) {
  if (KvTableRowView* reused = table.osxTableView()->makeRowViewWithIdentifier(kMediaRowIdentifier))
    return reused;
  auto* row = new KvMediaObjectsTableRowView();
  row->setObjectName(kMediaRowIdentifier);
  row->setFrame(QRectF(0, 0, 200, kRowHeight));
  return row;
}

void KvMediaObjectsGuiCtrl::tableViewSelectionDidChange() {
  if (contentView_) contentView_->selectionDidChange();
}

void KvMediaObjectsGuiCtrl::thumbnailCreationDidFinishForMediaObject(KvCDMediaObject* mediaObject) {
  if (!contentView_ || !contentView_->parentWidget()) return;
  // The address is compared and not followed; an attachment that is not in the current list gives
  // -1 and is ignored.
  const qsizetype row = items_.indexOf(mediaObject);
  if (row >= 0) contentView_->reloadDataForRow(int(row));
}

// Thumbnails still wanted are asked for again when viewForRow next builds a row.
void KvMediaObjectsGuiCtrl::contentViewWillBeRemoved() { removeThumbnailDelegate(); }

// ---- Adding ----------------------------------------------------------------------------------

void KvMediaObjectsGuiCtrl::addMediaItemsToEntry(const QVariantList& objects,
                                                 KvCDBasisEntry* entry) {
  // items_ is not changed here: the new attachments show up once the list is read from the entry
  // again.
  if (manager_ && entry && !objects.isEmpty())
    manager_->saveMediaObjectsFromObjectsForEntry(objects, entry);
}

QWidget* KvMediaObjectsGuiCtrl::panelParent() const {
  // The panel lives in a popover that closes as the dialog comes up and would take the dialog
  // with it: the dialog goes to the window the popover belongs to.
  QWidget* window = contentView_ ? KvWorkWindow::of(contentView_) : nullptr;
  return window ? window : KvWorkWindow::active();
}

void KvMediaObjectsGuiCtrl::addMediaToEntry(QWidget* sender) {
  // cameraCheck_, when set, answers in place of the device query. Without a camera there is
  // nothing to choose between, and the file dialog opens directly.
  const bool camera = cameraCheck_ ? cameraCheck_() : KvImagePicker::cameraDevicesAvailable();
  if (!camera) {
    showFileSelection();
    return;
  }
  if (sourcePopover_) {
    closeSourceSelectionPopover();
    return;
  }
  auto* view = new KvMediaObjectsSourceSelectionView(camera);
  view->setCameraButtonAction(this, [this] { showCamera(); });
  view->setFileButtonAction(this, [this] { showFileSelection(); });
  view->setFrame(QRectF(0, 0, view->neededWidth(), view->neededHeightValue()));
  sourceView_ = view;
  sourcePopover_ = std::make_unique<KvPopover>(view);  // owns the view
  sourcePopover_->setDelegate(this);
  sourcePopover_->showAtPositionOfViewWithArrowDirectionAnimated(
      sender ? QRectF(QPointF(), sender->size()) : QRectF(), sender, 3, true);
}

QStringList KvMediaObjectsGuiCtrl::fileNameFiltersForExtensions(const QStringList& extensions) {
  // kinds and patternsOfKind run in parallel, in the order in which the kinds first occur. If png
  // and jpg are one kind and pdf another, {png, jpg, pdf} gives three filters: first the joint one
  // with all three patterns, then "*.png *.jpg", then "*.pdf".
  QList<qint64> kinds;
  QList<QStringList> patternsOfKind;
  QStringList all;
  for (const QString& extension : extensions) {
    const QString pattern = QStringLiteral("*.") + extension;
    all << pattern;
    const qint64 kind = KvCMediaObjectsManager::mediaTypeForExtension(extension.toLower());
    qsizetype at = kinds.indexOf(kind);
    if (at < 0) {
      at = kinds.size();
      kinds << kind;
      patternsOfKind << QStringList();
    }
    patternsOfKind[at] << pattern;
  }
  if (all.isEmpty()) return {};
  const auto filter = [](const QString& name, const QStringList& patterns) {
    return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  };
  QStringList names;
  for (const qint64 kind : kinds)
    names << KvCMediaObjectsManager::localizedFileSpecifierForObjectType(kind);
  QStringList filters;
  // With a single kind the joint filter would match the same files as that kind's own, so it is
  // left out.
  if (kinds.size() > 1)
    filters << filter(mediaText("_MEDIA_FILE_KINDS_LIST").arg(names.join(QStringLiteral(", "))),
                      all);
  for (qsizetype i = 0; i < kinds.size(); ++i) filters << filter(names.at(i), patternsOfKind.at(i));
  return filters;
}

void KvMediaObjectsGuiCtrl::showFileSelection() {
  closeSourceSelectionPopover();
  // The add and export dialogs share panel_, so one of them being open keeps the other from
  // opening.
  if (panel_) return;
  auto* dialog = new QFileDialog(panelParent(), mediaText("_MEDIA_ADD_MEDIA_OBJECTS_TITLE"),
                                 kvp::fileDialogStartFolder(kAddFolderKey));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setLabelText(QFileDialog::Accept, mediaText("_ADD"));
  if (manager_) dialog->setNameFilters(fileNameFiltersForExtensions(manager_->allowedFileTypes()));
  panel_ = dialog;
  // open() returns at once and the choice arrives here. The files go to the entry that is current
  // at that moment. With this object as context, Qt drops the connection when the object goes.
  connect(dialog, &QFileDialog::accepted, this, [this, dialog] {
    const QList<QUrl> chosen = dialog->selectedUrls();
    QVariantList urls;
    for (const QUrl& url : chosen) urls << QVariant(url);
    // The folder the files were in, which a typed path may name rather than the one shown.
    if (!chosen.isEmpty() && chosen.first().isLocalFile())
      kvp::UserDefaults::standardUserDefaults().setObjectForKey(
          QFileInfo(chosen.first().toLocalFile()).absolutePath(), kAddFolderKey);
    addMediaItemsToEntry(urls, entry_);
  });
  dialog->open();
}

void KvMediaObjectsGuiCtrl::showCamera() {
  closeSourceSelectionPopover();
  closeCameraWindow(false);
  std::unique_ptr<KvCameraSource> source =
      cameraSourceFactory_ ? cameraSourceFactory_() : std::make_unique<KvQtCameraSource>();
  QWidget* host = panelParent();
  QWidget* main = host ? host->window() : nullptr;
  auto* window = new QDialog(main);  // deleted by closeCameraWindow or with its window
  window->setWindowTitle(mediaText("_IMAGE_TAKE_PICTURE_TITLE"));
  window->setWindowModality(Qt::WindowModal);
  window->resize(500, 500);
  cameraWindow_ = window;
  const auto presenter = [this](const QString& message) {
    presentError(
        KvError::errorWithTitleDescription(mediaText("_IMAGE_TAKE_PICTURE_TITLE"), message));
  };
  auto* view = new KvOsxMediaObjectsCameraView(QRectF(0, 0, 500, 500), std::move(source),
                                               QByteArray(), presenter, window);
  // Set before start(), so that whatever the view reports from then on has a receiver.
  view->setCamDelegate(this);
  view->start();
  view->show();
  camView_ = view;
  // A sheet needs the database's window; without one nothing is shown.
  if (main) window->open();
}

QDialog* KvMediaObjectsGuiCtrl::cameraWindow() const { return cameraWindow_; }

KvOsxMediaObjectsCameraView* KvMediaObjectsGuiCtrl::cameraView() const { return camView_; }

void KvMediaObjectsGuiCtrl::closeCameraWindow(bool now) {
  // The delegate goes first so that closing does not come back as a cancel, and both members are
  // cleared before the window is hidden. The destructor passes true; the other callers may be
  // inside an event of this very window.
  if (camView_) camView_->setCamDelegate(nullptr);
  camView_ = nullptr;
  if (!cameraWindow_) return;
  QDialog* window = cameraWindow_;
  cameraWindow_ = nullptr;
  window->hide();
  if (now) {
    std::unique_ptr<QDialog> gone(window);
  } else {
    window->deleteLater();  // its own button may be what led here
  }
}

void KvMediaObjectsGuiCtrl::cameraViewDidCancel(KvOsxMediaObjectsCameraView&) {
  closeCameraWindow(false);
}

void KvMediaObjectsGuiCtrl::cameraViewDidEndWithImage(KvOsxMediaObjectsCameraView&,
                                                      const QImage& image) {
  // A null image stores nothing; the window closes either way.
  if (manager_ && entry_ && !image.isNull())
    manager_->saveMediaObjectFromImageForEntry(image, entry_);
  closeCameraWindow(false);
}

bool KvMediaObjectsGuiCtrl::tableViewAcceptDrop(const QMimeData& data) {
  // Folders and remote addresses are left out: one file dropped together with one folder stores
  // the file and returns true, while a folder alone returns false. The result tells eventFilter
  // whether to accept the drop.
  QVariantList files;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
      files << QVariant(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath()));
  if (files.isEmpty() || !manager_ || !entry_) return false;
  manager_->saveMediaObjectsFromObjectsForEntry(files, entry_);
  return true;
}

QRectF KvMediaObjectsGuiCtrl::rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
    KvDragDropFileView&, const QVariantList&, const QPointF&, const QString&) {
  return contentView_ ? contentView_->bounds() : QRectF();
}

QVariantList KvMediaObjectsGuiCtrl::allowedObjectsForDraggingInArrayWithDraggingType(
    const QVariantList& objects, const QString&) {
  // One object that is not a URL rejects the entire drop. Otherwise each file is judged by itself,
  // first by its extension without regard to case and then by mediaTypeForFile, so a file without
  // a listed extension is still kept when its kind is not 0.
  if (objects.isEmpty() || !manager_) return {};
  for (const QVariant& object : objects)
    if (object.typeId() != QMetaType::QUrl) return {};
  const QStringList allowed = manager_->allowedFileTypes();
  const auto allowedExtension = [&](const QUrl& url) {
    const QString extension = QFileInfo(url.path()).suffix();
    return !extension.isEmpty() && allowed.contains(extension, Qt::CaseInsensitive);
  };
  QVariantList kept;
  for (const QVariant& object : objects) {
    const QUrl url = object.toUrl();
    if (allowedExtension(url) || KvCMediaObjectsManager::mediaTypeForFile(url.path()) != 0)
      kept << object;
  }
  return kept;
}

void KvMediaObjectsGuiCtrl::viewDraggingDidEndWithObjectsAtPositionWithDraggingType(
    KvDragDropFileView&, const QVariantList& objects, const QPointF&, const QString&) {
  addMediaItemsToEntry(objects, entry_);
}

void KvMediaObjectsGuiCtrl::popoverDidClose(KvPopover& popover) {
  if (&popover != sourcePopover_.get()) return;
  // sourcePopover_ is empty after the release below, so the next click on the add button can open
  // a new popover before the old one is deleted.
  popover.setDelegate(nullptr);
  // The popover is still calling out: let it go on the next turn.
  KvPopover* closing = sourcePopover_.release();
  QTimer::singleShot(0, this, [closing] { std::unique_ptr<KvPopover> gone(closing); });
}

// ---- Deleting and renaming -------------------------------------------------------------------

void KvMediaObjectsGuiCtrl::deleteMediaFromEntryInIndexSet(const std::set<int>& rows) {
  // This asks the question; the deletion follows in alertDidCloseWithResult. The objects travel as
  // plain addresses, which are compared there with the current items and not followed, as an
  // object may be gone by then.
  QVariantList objects;
  for (int row : rows)
    if (KvCDMediaObject* object = mediaObjectForItemAtIndex(row))
      objects << QVariant::fromValue(static_cast<void*>(object));
  if (objects.isEmpty()) return;
  const bool one = rows.size() == 1;
  const QString title =
      mediaText(one ? "_MEDIA_DELETE_MEDIA_OBJECT_TITLE" : "_MEDIA_DELETE_MEDIA_OBJECTS_TITLE");
  const QString description =
      mediaText(one ? "_MEDIA_DELETE_MEDIA_OBJECT_DESC" : "_MEDIA_DELETE_MEDIA_OBJECTS_DESC");
  if (questionPresenter_)
    questionPresenter_(title, description, objects);
  else {
    auto alert = std::make_shared<KvAlert>(title, description, true, this, objects);
    alert->setRoleOfButton(alert->okButton(), KvErrorButtonDefinition::Destructive);
    alert->show();
  }
}

void KvMediaObjectsGuiCtrl::alertDidCloseWithResult(KvAlert&, int32_t result, const QVariant&,
                                                    const QVariant& contextInfo) {
  // Result 0 is the one that goes on to delete; any other answer leaves the attachments alone.
  if (result != 0 || contextInfo.typeId() != QMetaType::QVariantList) return;
  // Only attachments still shown here: the list may have changed while the question was open.
  QList<KvCDMediaObject*> objects;
  for (const QVariant& value : contextInfo.toList())
    for (KvCDMediaObject* item : std::as_const(items_))
      if (static_cast<void*>(item) == value.value<void*>()) objects << item;
  if (!objects.isEmpty()) proceedWithMediaObjectDeletion(objects);
}

void KvMediaObjectsGuiCtrl::proceedWithMediaObjectDeletion(const QList<KvCDMediaObject*>& objects) {
  if (manager_ && entry_) manager_->deleteMediaObjectsForEntry(objects, entry_);
  // The selection holds row numbers, not objects. With row 1 of four deleted, the old row 2 would
  // become row 1 and be taken for the selected one.
  if (contentView_) contentView_->removeSelection();
}

void KvMediaObjectsGuiCtrl::mediaObjectCellViewDidChangeTitle(KvMediaObjectCell& cell,
                                                              const QString& text) {
  if (!contentView_ || !manager_) return;
  KvOsxTableView* inner = contentView_->mediaObjectsTableView()->osxTableView();
  // The row is found by comparing the table's views with the cell, as a reused cell may have
  // changed rows. If none matches, row stays -1 and mediaObjectForItemAtIndex gives null.
  int row = -1;
  for (int i = 0; i < items_.size() && row < 0; ++i)
    if (inner->viewAtRow(i) == &cell) row = i;
  KvCDMediaObject* object = mediaObjectForItemAtIndex(row);
  // An emptied field stores an empty title.
  if (object && object->title() != text)
    manager_->updateTitleForMediaObject(text.isNull() ? QStringLiteral("") : text, object);
}

// ---- Preview and file manager ----------------------------------------------------------------

void KvMediaObjectsGuiCtrl::showQuickLookForMediaAtIndexSet() {
  if (contentView_) contentView_->mediaObjectsTableView()->osxTableView()->quickLook();
}

// The three preview methods all go by the first selected row whose file exists, so that picture
// and title belong together: with rows 2 and 5 selected and the file of row 2 missing, all of them
// use row 5.
bool KvMediaObjectsGuiCtrl::acceptQuickLookPreviewForTableView(KvTableView&) {
  for (int row : selectedRows())
    if (fileForMediaObjectForItemAtIndexExists(row)) return true;
  return false;
}

QImage KvMediaObjectsGuiCtrl::quickLookImageForTableView(KvTableView&) {
  for (int row : selectedRows()) {
    if (!fileForMediaObjectForItemAtIndexExists(row)) continue;
    KvCDMediaObject* object = items_.at(row);
    const QString path = manager_->fullPathURLForMediaObject(object).toLocalFile();
    // An image is read from the stored file itself; one that cannot be read, and any other kind of
    // file, is represented by its thumbnail.
    if (KvCMediaObjectsManager::mediaTypeForFile(path) == KvCMediaObjectsManager::Image) {
      const QImage image = KvImagePicker::imageFromLocalFile(path);
      if (!image.isNull()) return image;
    }
    return manager_->thumbnailForMediaObject(object);
  }
  return QImage();
}

QString KvMediaObjectsGuiCtrl::quickLookTextForTableView(KvTableView&) {
  for (int row : selectedRows())
    if (fileForMediaObjectForItemAtIndexExists(row)) return items_.at(row)->title();
  return QString();
}

void KvMediaObjectsGuiCtrl::showFileInFinder() {
  QList<QUrl> urls;
  for (int row : selectedRows())
    if (fileForMediaObjectForItemAtIndexExists(row))
      urls << manager_->fullPathURLForMediaObject(items_.at(row));
  if (urls.isEmpty()) return;
  if (fileRevealer_)
    fileRevealer_(urls);
  else
    revealFilesInFileManager(urls);
}

void KvMediaObjectsGuiCtrl::revealFilesInFileManager(const QList<QUrl>& urls) {
  KvFileRevealer::revealFilesInFileManager(urls);
}

// ---- Export ----------------------------------------------------------------------------------

QString KvMediaObjectsGuiCtrl::safeExportFileName(const QString& title,
                                                  const QString& storedFileName) {
  // Joins the cleaned title with the extension of the stored file: "Rent/May" and "a1b2.pdf" give
  // "Rent_May.pdf". A title of ".." falls back on the stored name and gives "a1b2.pdf". The check
  // for existing files and the copying both call this, so they agree on the name.
  const QString stored = mediaPlainName(QFileInfo(storedFileName).fileName());
  const QString extension = mediaPlainName(QFileInfo(stored).suffix());
  QString base = mediaPlainName(title);
  QString suffix = extension.isEmpty() ? QString() : QStringLiteral(".") + extension;
  // A hidden or relative name would not be the file the user sees: take the stored name.
  if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) {
    base = QFileInfo(stored).completeBaseName();
    // A stored name such as ".pdf" has no base of its own and ends up as "attachment.pdf".
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base = QStringLiteral("attachment");
  }
  // The base alone is shortened, so the extension survives: ".pdf" takes 4 bytes and leaves
  // kMaxFileNameBytes - 4 for the title. An extension that would fill the limit by itself is
  // dropped, as nothing would be left for the base.
  const int suffixBytes = int(suffix.toUtf8().size());
  if (suffixBytes >= kMaxFileNameBytes) suffix.clear();
  // A title from a synchronised or merged database may begin with ':', which QDir::filePath takes
  // for a Qt resource path.
  return kvp::ForeignFileName::mapped(
      mediaCutToUtf8Bytes(base, kMaxFileNameBytes - int(suffix.toUtf8().size())) + suffix);
}

void KvMediaObjectsGuiCtrl::exportFiles() {
  const QList<KvCDMediaObject*> objects = selectedItems();
  if (objects.isEmpty() || panel_) return;
  auto* dialog = new QFileDialog(panelParent(), mediaText("_MEDIA_FILE_EXPORT_TITLE"),
                                 kvp::fileDialogStartFolder(kExportFolderKey));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setWindowModality(Qt::WindowModal);
  const bool one = objects.size() == 1;
  if (one) {
    KvCDMediaObject* object = objects.first();
    const QString extension = QFileInfo(object->file_name()).suffix();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!extension.isEmpty()) {
      dialog->setNameFilter(QStringLiteral("*.") + extension);
      dialog->setDefaultSuffix(extension);
    }
    dialog->selectFile(safeExportFileName(object->title(), object->file_name()));
  } else {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, mediaText("_SAVE"));
  }
  panel_ = dialog;
  // The popover holding the rows closes as the dialog comes up, and its selection with it: the
  // attachments chosen now are the ones exported.
  const QList<KvCDMediaObject*> chosenObjects = objects;
  connect(dialog, &QFileDialog::accepted, this, [this, dialog, one, chosenObjects] {
    const QList<QUrl> chosen = dialog->selectedUrls();
    // A folder dialog accepted without a selection means the folder it shows; a save dialog
    // without one gives an empty URL, which exportObjectsToURL reports as an error.
    const QUrl url = chosen.isEmpty() ? (one ? QUrl() : dialog->directoryUrl()) : chosen.first();
    if (url.isLocalFile())
      kvp::UserDefaults::standardUserDefaults().setObjectForKey(
          one ? QFileInfo(url.toLocalFile()).absolutePath() : url.toLocalFile(), kExportFolderKey);
    // Once the panel has gone.
    QTimer::singleShot(100, this, [this, url, chosenObjects] {
      // Checked at the last moment, after the dialog and the delay, since the database may have
      // closed during either.
      exportObjectsToURL(stillThere(chosenObjects), url);
    });
  });
  dialog->open();
}

QList<KvCDMediaObject*> KvMediaObjectsGuiCtrl::stillThere(
    const QList<KvCDMediaObject*>& objects) const {
  QList<KvCDMediaObject*> live;
  // Without an open database no object counts as live and the list comes back empty.
  KvCOpenDatabaseManager* database = manager_ ? manager_->openDatabaseManager() : nullptr;
  kvp::ManagedObjectContext* context = database ? database->managedObjectContext() : nullptr;
  if (!context) return live;
  // Looked up among the context's objects before any is touched: one gone meanwhile (its
  // database closed) is not read. Their IDs would not do: a save meanwhile gives new ones.
  const QSet<kvp::ManagedObject*> registered = context->registeredObjects();
  for (KvCDMediaObject* object : objects)
    if (registered.contains(object) && !object->isDeleted()) live << object;
  return live;
}

void KvMediaObjectsGuiCtrl::exportFilesToURL(const QUrl& url) {
  exportObjectsToURL(selectedItems(), url);
}

void KvMediaObjectsGuiCtrl::exportObjectsToURL(const QList<KvCDMediaObject*>& objects,
                                               const QUrl& url) {
  if (!manager_) return;
  if (objects.isEmpty() || !url.isValid() || !url.isLocalFile()) {
    presentError(KvError::errorWithTitleDescription(
        mediaText("_MEDIA_FILE_EXPORT_ERROR_TITLE"),
        objects.isEmpty() ? mediaText("_MEDIA_FILE_EXPORT_NOTHING_LEFT")
                          : mediaText("_MEDIA_FILE_EXPORT_NOT_A_FOLDER").arg(url.toString())));
    return;
  }
  const auto copyError = [](const QString& source, const QString& target, const QString& reason) {
    return KvError::errorWithTitleDescription(
        mediaText("_MEDIA_FILE_EXPORT_ERROR_TITLE"),
        QStringLiteral("%1 → %2: %3").arg(QFileInfo(source).fileName(), target, reason));
  };
  // Here url is the file to write. QFile::copy refuses a target that exists, so a file of that
  // name is removed first; a folder of that name stays, and the copy then fails and is reported.
  if (objects.size() == 1) {
    const QString source = manager_->fullPathURLForMediaObject(objects.first()).toLocalFile();
    const QString target = url.toLocalFile();
    if (QFileInfo(target).isFile()) QFile::remove(target);
    QFile file(source);
    if (!file.copy(target)) presentError(copyError(source, target, file.errorString()));
    return;
  }
  const QDir folder(url.toLocalFile());
  const QStringList existing =
      folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  // The names are checked before the first copy. If the second of three already exists, none has
  // been copied when the question is asked.
  for (KvCDMediaObject* object : objects)
    if (existing.contains(safeExportFileName(object->title(), object->file_name()))) {
      KvErrorPtr warning =
          KvError::warningWithTitleDescription(mediaText("_MEDIA_SOME_FILES_ALREADY_EXIST_TITLE"),
                                               mediaText("_MEDIA_SOME_FILES_ALREADY_EXIST_DESC"));
      // The folder travels as the button's parameter. The objects are looked up again at the
      // click, as the database can change while the question is open.
      warning->addButtonWithNameTargetActionParameterObject(
          mediaText("_REPLACE"), this,
          [this, objects](QObject*, const QVariant& parameter) {
            replaceObjectsInFolder(stillThere(objects), parameter.toUrl());
          },
          QVariant(url), KvErrorButtonDefinition::Destructive);
      warning->addCancelButton();
      presentError(warning);
      return;
    }
  // A failed copy does not stop the rest; the failures are chained and presented once at the end.
  KvErrorPtr first;
  for (KvCDMediaObject* object : objects) {
    const QString source = manager_->fullPathURLForMediaObject(object).toLocalFile();
    const QString name = safeExportFileName(object->title(), object->file_name());
    QFile file(source);
    if (!file.copy(folder.filePath(name)))
      KvError::chainError(&first, copyError(source, name, file.errorString()));
  }
  if (first) presentError(first);
}

void KvMediaObjectsGuiCtrl::alertFinishedWithResultReplaceItems(const QUrl& url) {
  replaceObjectsInFolder(selectedItems(), url);
}

void KvMediaObjectsGuiCtrl::replaceObjectsInFolder(const QList<KvCDMediaObject*>& objects,
                                                   const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile() || !manager_) return;
  const QDir folder(url.toLocalFile());
  KvErrorPtr first;
  for (KvCDMediaObject* object : objects) {
    const QString source = manager_->fullPathURLForMediaObject(object).toLocalFile();
    const QString name = safeExportFileName(object->title(), object->file_name());
    // If a folder holds the name, the copy below fails and joins the chained errors, while the
    // loop goes on with the other attachments.
    const QString target = folder.filePath(name);
    // Only files are replaced: a folder of that name stays.
    if (QFileInfo(target).isFile()) QFile::remove(target);
    QFile file(source);
    if (!file.copy(target))
      KvError::chainError(&first,
                          KvError::errorWithTitleDescription(
                              mediaText("_MEDIA_FILE_EXPORT_ERROR_TITLE"),
                              QStringLiteral("%1 → %2: %3")
                                  .arg(QFileInfo(source).fileName(), name, file.errorString())));
  }
  if (first) presentError(first);
}

void KvMediaObjectsGuiCtrl::presentError(const KvErrorPtr& error) const {
  if (!error) return;
  // The presenter that was set comes first, then the open database; with neither, the error goes
  // to the log.
  if (errorPresenter_)
    errorPresenter_(error);
  else if (KvCOpenDatabaseManager* database = manager_ ? manager_->openDatabaseManager() : nullptr)
    database->presentError(error);
  else
    KvError::addErrorToLogger(error);
}

// ---- Dragging rows out -----------------------------------------------------------------------

QString KvMediaObjectsGuiCtrl::dragFolder() const {
  return dragFolder_ ? dragFolder_->path() : QString();
}

// QTemporaryDir deletes its folder and the copies in it when it is destroyed. This runs after a
// drag, before a new one, in the destructor and when the program quits.
void KvMediaObjectsGuiCtrl::dragDidEnd() { dragFolder_.reset(); }

bool KvMediaObjectsGuiCtrl::writeRowsWithIndexesToMimeData(const std::set<int>& rows,
                                                           QMimeData& data) {
  // False means that no drag starts: no valid row, no manager, a single row whose file is missing,
  // or no temporary folder. Among several rows the ones without a file are passed over in the loop
  // below.
  std::set<int> valid;
  for (int row : rows)
    if (mediaObjectForItemAtIndex(row)) valid.insert(row);
  if (valid.empty() || !manager_) return false;
  if (valid.size() == 1 && !fileForMediaObjectForItemAtIndexExists(*valid.begin())) return false;
  dragDidEnd();
  // A private folder per drag: the copies carry the titles as names, never the stored files.
  dragFolder_ = std::make_unique<QTemporaryDir>(
      QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
          .filePath(QStringLiteral("kavaro-drag-XXXXXX")));
  if (!dragFolder_->isValid()) {
    dragFolder_.reset();
    return false;
  }
  QFile::setPermissions(dragFolder_->path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The two lists are filled independently: an object whose copy failed is missing from urls but
  // can still be in the archive.
  QList<QUrl> urls;
  QList<KvCMediaObjectDraggingObject> objects;
  for (int row : valid) {
    if (!fileForMediaObjectForItemAtIndexExists(row)) continue;
    KvCDMediaObject* object = items_.at(row);
    const QString target = QDir(dragFolder_->path())
                               .filePath(safeExportFileName(object->title(), object->file_name()));
    // The drag folder is a temporary folder of ours: the copy goes into it, never through a
    // link, and a link at the stored file is not copied.
    if (kvp::DataFolder::copyFile(manager_->fullPathURLForMediaObject(object).toLocalFile(),
                                  target))
      urls << QUrl::fromLocalFile(target);
    if (std::optional<KvCMediaObjectDraggingObject> dragged =
            KvCMediaObjectDraggingObject::draggingObjectFromMediaObject(object))
      objects << *dragged;
  }
  data.setUrls(urls);
  const QByteArray archive = KvCMediaObjectDraggingObject::archivedDataWithObjects(objects);
  if (!archive.isEmpty()) data.setData(KvDragDropFileView::mediaDraggingType(), archive);
  return true;
}

void KvMediaObjectsGuiCtrl::startDrag(int row) {
  if (!contentView_) return;
  KvOsxTableView* inner = contentView_->mediaObjectsTableView()->osxTableView();
  std::set<int> rows = inner->selectedRowIndexes();
  // With rows 1 and 2 selected, a drag begun on row 4 takes row 4 alone; one begun on row 2 takes
  // both.
  if (!rows.count(row)) rows = {row};
  auto data = std::make_unique<QMimeData>();
  if (!writeRowsWithIndexesToMimeData(rows, *data)) return;
  auto* drag = new QDrag(inner);  // Qt's drag machinery deletes it
  // The drag takes over the data; until here the unique_ptr frees it if there is nothing to drag.
  drag->setMimeData(data.release());
  // exec() returns when the drag is over, so the copies exist for its whole length and are removed
  // right after.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
  dragDidEnd();
}

// ---- Events of the table ---------------------------------------------------------------------

bool KvMediaObjectsGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (!contentView_ || watched != contentView_->mediaObjectsTableView()->osxTableView())
    return QObject::eventFilter(watched, event);
  auto* inner = static_cast<KvOsxTableView*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress: {
      if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // rowAtPoint gets the position within the scrolled content: a press at y = 20 with the
        // table scrolled by 50 asks for y = 70. The press point itself is kept in widget
        // coordinates, like those of the later moves.
        dragStart_.press(inner->rowAtPoint(QPointF(mouse->position().x(),
                                                   mouse->position().y() + inner->scrollOffset())),
                         mouse->position().toPoint());
      }
      // The table acts first; the buttons then follow its selection.
      QPointer<KvOsxTableView> guard(inner);
      // Calling event() directly bypasses this filter, so there is no recursion, and returning
      // true keeps Qt from delivering the event a second time. The guard covers a table that is
      // deleted while it handles the event.
      watched->event(event);
      if (guard) tableViewSelectionDidChange();
      return true;
    }
    case QEvent::MouseMove: {
      const int row = dragStart_.rowStartingDrag(*static_cast<QMouseEvent*>(event));
      if (row < 0) break;
      startDrag(row);
      return true;
    }
    case QEvent::MouseButtonRelease:
      dragStart_.release();
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      bool files = false;
      // One local file is enough to accept the hover. The drop looks closer: a folder passes here
      // but is refused by tableViewAcceptDrop.
      for (const QUrl& url : drag->mimeData()->urls()) files = files || url.isLocalFile();
      // Own rows dragged within the panel are not added again.
      if (files && drag->source() != inner) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->source() != inner && tableViewAcceptDrop(*drop->mimeData())) {
        // Copy is set explicitly so that the source does not take the drop for a move and remove
        // its files.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
