#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariantList>
#include <QtWidgets/QFileDialog>

#include <functional>
#include <memory>
#include <set>

#include "KvAlert.h"
#include "KvCMediaObjectThumbnailCreationDelegate.h"
#include "KvCMediaObjectsGuiCtrlProtocol.h"
#include "KvRowDragStart.h"
#include "KvDragDropFileViewDelegate.h"
#include "KvError.h"
#include "KvMediaObjectsSourceSelectionView.h"
#include "KvOsxMediaObjectsCameraViewDelegate.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvPopoverDelegate.h"

class KvCDBasisEntry;
class KvCDMediaObject;
class KvCMediaObjectsManager;
class KvCameraSource;
class KvMediaObjectCell;
class KvOsxMediaObjectsCameraView;
class KvMediaObjectsContentView;
class KvPopover;
class KvTableView;

class QDialog;
class QMimeData;
class QTemporaryDir;

// The attachments of one entry or split, shown in the panel its host puts into a popover: one
// row per attachment (sorted by title, then stored file name), adding by file panel, drop and
// camera chooser, deleting after a question, renaming in place, the preview panel, revealing
// the stored files in the file manager, exporting copies and dragging rows out. Storage always
// goes through the attachments manager; the rows change only when the host calls updateGui or
// setCurrentEntry. Exported and dragged-out copies are named from the titles made safe file
// names, so a title never leads out of the chosen folder. Main thread only; the manager and
// the entry are not owned (the manager tells the controller before it goes).
class KvMediaObjectsGuiCtrl : public QObject,
                              public KvTableViewDataSource,
                              public KvOsxTableViewDelegateProtocol,
                              public KvDragDropFileViewDelegate,
                              public KvCMediaObjectThumbnailCreationDelegate,
                              public KvCMediaObjectsGuiCtrlProtocol,
                              public KvPopoverDelegate,
                              public KvAlertProtocol,
                              public KvOsxMediaObjectsCameraViewDelegate {
 public:
  static constexpr double kRowHeight = 40;
  static constexpr double kContentWidth = 350;
  // The longest exported file name, in bytes of UTF-8.
  static constexpr int kMaxFileNameBytes = 255;

  using ErrorPresenter = std::function<void(const KvErrorPtr&)>;
  // A question with OK and Cancel whose answer comes back to alertDidCloseWithResult.
  using QuestionPresenter = std::function<void(const QString& title, const QString& description,
                                               const QVariant& context)>;
  using FileRevealer = std::function<void(const QList<QUrl>&)>;
  using CameraCheck = std::function<bool()>;
  using CameraSourceFactory = std::function<std::unique_ptr<KvCameraSource>()>;

  explicit KvMediaObjectsGuiCtrl(KvCMediaObjectsManager* manager);
  ~KvMediaObjectsGuiCtrl() override;
  KvMediaObjectsGuiCtrl(const KvMediaObjectsGuiCtrl&) = delete;
  KvMediaObjectsGuiCtrl& operator=(const KvMediaObjectsGuiCtrl&) = delete;

  // ---- For the hosts, in their calling order ----
  KvCMediaObjectsManager* mediaObjectsManager() const { return manager_; }
  // Registers with the manager (a previous one is not told).
  void setMediaObjectsManager(KvCMediaObjectsManager* manager);
  void removeContentView();
  KvCDBasisEntry* currentEntry() const { return entry_; }
  void setCurrentEntry(KvCDBasisEntry* entry);
  void updateGui();
  // Built on first use, else sized again; the host wraps it in a popover.
  KvMediaObjectsContentView* guiView();
  KvMediaObjectsContentView* contentView() const;
  void setPopoverOfContentView(KvPopover* popover) { hostPopover_ = popover; }
  KvPopover* popoverOfContentView() const { return hostPopover_; }
  int mediaObjectsCountForCurrentEntry() const { return entry_ ? int(items_.size()) : 0; }
  void closeQuickLookPreview();
  void closeSourceSelectionPopover();
  void removeFromMediaObjectsManagerGuiCtrl();
  void removeThumbnailDelegate();

  // ---- The panel's buttons and cells ----
  void addMediaToEntry(QWidget* sender);
  void showFileSelection();
  void showCamera();
  void deleteMediaFromEntryInIndexSet(const std::set<int>& rows);
  void showQuickLookForMediaAtIndexSet();
  void showFileInFinder();
  void exportFiles();
  void mediaObjectCellViewDidChangeTitle(KvMediaObjectCell& cell, const QString& text);
  bool fileForMediaObjectForItemAtIndexExists(int row);
  void contentViewWillBeRemoved();

  // ---- Further operations ----
  const QList<KvCDMediaObject*>& items() const { return items_; }
  KvCDMediaObject* mediaObjectForItemAtIndex(int row) const;
  void addMediaItemsToEntry(const QVariantList& objects, KvCDBasisEntry* entry);
  static QString appropriateFileSizeStringFromFileSize(qint64 bytes);
  // The file dialog's filters for `extensions`: all of them together, then one per kind of
  // file, each named after the kinds it lets through.
  static QStringList fileNameFiltersForExtensions(const QStringList& extensions);
  // The attachment's title as one safe file name with its stored file's extension: separators,
  // NUL and control characters replaced, ".", ".." and leading dots refused (then the stored
  // file name is taken), at most kMaxFileNameBytes of UTF-8, never splitting a character.
  static QString safeExportFileName(const QString& title, const QString& storedFileName);
  // Writes the selected attachments (one: to the file `url`; more: into the folder `url`), or
  // says why not.
  void exportFilesToURL(const QUrl& url);
  void exportObjectsToURL(const QList<KvCDMediaObject*>& objects, const QUrl& url);
  void alertFinishedWithResultReplaceItems(const QUrl& folder);
  void proceedWithMediaObjectDeletion(const QList<KvCDMediaObject*>& objects);
  // The open file panel, save panel or folder panel while one is shown (window-modal).
  QFileDialog* currentPanel() const { return panel_; }
  KvPopover* sourceSelectionPopover() const { return sourcePopover_.get(); }
  KvMediaObjectsSourceSelectionView* sourceSelectionView() const { return sourceView_; }

  // ---- Dragging rows out ----
  // Fills the data with the copies of the dragged rows' existing files, made in a new private
  // folder (text/uri-list), and their dragging objects; false when nothing may be dragged.
  bool writeRowsWithIndexesToMimeData(const std::set<int>& rows, QMimeData& data);
  // The folder of the running drag's copies (empty without one); removed by dragDidEnd, by the
  // next drag, on quitting and by destruction.
  QString dragFolder() const;
  void dragDidEnd();

  // ---- Seams (tests and the application) ----
  void setErrorPresenter(ErrorPresenter presenter) { errorPresenter_ = std::move(presenter); }
  void setQuestionPresenter(QuestionPresenter presenter) {
    questionPresenter_ = std::move(presenter);
  }
  void setFileRevealer(FileRevealer revealer) { fileRevealer_ = std::move(revealer); }
  void setCameraCheck(CameraCheck check) { cameraCheck_ = std::move(check); }
  // The cameras the camera sheet uses (the desktop's when none is set).
  void setCameraSourceFactory(CameraSourceFactory factory) {
    cameraSourceFactory_ = std::move(factory);
  }
  // The camera sheet while it is open (it is shown only over a window).
  QDialog* cameraWindow() const;
  KvOsxMediaObjectsCameraView* cameraView() const;
  // Reveals the files in the desktop's file manager (its D-Bus interface, else the folder).
  static void revealFilesInFileManager(const QList<QUrl>& urls);

  // ---- Table ----
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  void tableViewSelectionDidChange();
  bool acceptQuickLookPreviewForTableView(KvTableView& table) override;
  QImage quickLookImageForTableView(KvTableView& table) override;
  QString quickLookTextForTableView(KvTableView& table) override;
  // The files dropped on the rows area: all local regular files, no type filter.
  bool tableViewAcceptDrop(const QMimeData& data);

  // ---- Drop view ----
  QRectF rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
      KvDragDropFileView& view, const QVariantList& objects, const QPointF& position,
      const QString& type) override;
  QVariantList allowedObjectsForDraggingInArrayWithDraggingType(const QVariantList& objects,
                                                                const QString& type) override;
  void viewDraggingDidEndWithObjectsAtPositionWithDraggingType(KvDragDropFileView& view,
                                                               const QVariantList& objects,
                                                               const QPointF& position,
                                                               const QString& type) override;

  // ---- Callbacks ----
  void thumbnailCreationDidFinishForMediaObject(KvCDMediaObject* mediaObject) override;
  void mediaObjectsManagerWillBeReleased(KvCMediaObjectsManager* manager) override;
  void popoverDidClose(KvPopover& popover) override;
  void alertDidCloseWithResult(KvAlert& alert, int32_t result, const QVariant& userInput,
                               const QVariant& contextInfo) override;
  void cameraViewDidCancel(KvOsxMediaObjectsCameraView& view) override;
  void cameraViewDidEndWithImage(KvOsxMediaObjectsCameraView& view, const QImage& image) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initializeContentView();
  void updateContentViewSize();
  void updateMediaItemsFromEntry(KvCDBasisEntry* entry);
  void checkForHidingOrShowingTableView();
  QList<KvCDMediaObject*> selectedItems() const;
  // Those of the attachments still in the database (not deleted, their database still open).
  QList<KvCDMediaObject*> stillThere(const QList<KvCDMediaObject*>& objects) const;
  void replaceObjectsInFolder(const QList<KvCDMediaObject*>& objects, const QUrl& folder);
  std::set<int> selectedRows() const;
  void presentError(const KvErrorPtr& error) const;
  void startDrag(int row);
  QWidget* panelParent() const;
  // Closes the camera sheet; `now` deletes it at once (not from inside its own buttons).
  void closeCameraWindow(bool now);

  KvCMediaObjectsManager* manager_ = nullptr;  // not owned
  KvCDBasisEntry* entry_ = nullptr;            // not owned
  QList<KvCDMediaObject*> items_;
  QPointer<KvMediaObjectsContentView> contentView_;  // deleted by the controller
  QPointer<KvMediaObjectsSourceSelectionView> sourceView_;
  std::unique_ptr<KvPopover> sourcePopover_;
  KvPopover* hostPopover_ = nullptr;  // the host's; not used here
  QPointer<QFileDialog> panel_;
  std::unique_ptr<QTemporaryDir> dragFolder_;
  KvRowDragStart dragStart_;
  ErrorPresenter errorPresenter_;
  QuestionPresenter questionPresenter_;
  FileRevealer fileRevealer_;
  CameraCheck cameraCheck_;
  CameraSourceFactory cameraSourceFactory_;
  QPointer<QDialog> cameraWindow_;
  QPointer<KvOsxMediaObjectsCameraView> camView_;
};
