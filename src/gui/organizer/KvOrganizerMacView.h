#pragma once

#include "KvOrganizerElement.h"
#include "LayerHostWidget.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>

class KvMenu;
class KvOrganizerGuiCtrl;
class KvOrganizerTitleEditor;
class KvScrollView;
class QDrag;
class QMimeData;
class QTimer;

namespace kvp {
class ManagedObject;
}

// The organizer view: hosts the organizer's layer tree (its root is the main layer, y down),
// runs the animation clock, turns clicks into the controller's selection and folder
// operations, shows the rows' context menus and is the organizer's drag source and drop
// target: rows move within their tree, import files go to accounts and folders, entries from
// the transaction list move or transfer to another account. A click gives it the keyboard, so
// Return renames the selected account or folder in place, as a double click on its title does.
// The controller (not owned) owns this view. Main thread only.
//
// Dragged elements, entries and accounts are objects of the open database's context; each is
// checked to be alive before it is used.
class KvOrganizerMacView : public kvp::LayerHostWidget {
 public:
  // The private type of a dragged row; its data names the view that started the drag, so rows
  // are accepted only from this view of this process.
  static const QString kPrivateDragType;  // "application/x-kavaro-organizer-element"
  // An entry or split dragged from the transaction list: a keyed archive of a dictionary
  // {"EntryObjectID", "SouceAccountID"} of object URIs.
  static const QString kTransactionDragType;  // "application/x-kavaro-TransactionDraggingObject"
  // Entry archives beyond this size are refused unread.
  static constexpr qsizetype kMaxTransactionDragBytes = 16 * 1024;
  // A drag begins only once the button was held this long after the press.
  static constexpr double kDragStartDelay = 0.1;
  // Drag operations answered by the destination side.
  enum DragOperation : int {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationGeneric = 4,
    DragOperationMove = 16
  };
  // Import file categories; a category applies when every file's extension is one of its own.
  enum class FileCategory { None, CSV, MT940, OFX, QIF };

  explicit KvOrganizerMacView(KvOrganizerGuiCtrl* orgGuiCtrl, QWidget* parent = nullptr);
  ~KvOrganizerMacView() override;

  KvOrganizerGuiCtrl* orgGuiCtrl() const { return orgGuiCtrl_; }
  // The clock in seconds; a set time replaces the running clock (tests, gallery).
  double layerTime() const override;
  void setClockTime(std::optional<double> time);
  // Repaints and runs due completions on every frame while anything animates.
  void startTicker();
  void applyContentsScale(double scale) override;
  // Scrolls the enclosing scroll view (when there is one) so the rectangle (view coordinates)
  // shows.
  void scrollRectToVisible(const QRectF& rect, KvScrollView* scrollView);

  // ---- Context menus. The menu of an element; null for a card reader or anything else.
  std::unique_ptr<KvMenu> submenuForClickedElement(kvp::ManagedObject* element);
  std::unique_ptr<KvMenu> submenuForClickedElement(const KvOrganizerElement& element);
  // The menu commands; each does nothing unless the element is of its kind.
  void showAccountSettings(kvp::ManagedObject* element);
  void closeAccountSettings(kvp::ManagedObject* element);
  void showAccountFolderSettings(kvp::ManagedObject* element);
  void showElementSettings(kvp::ManagedObject* element);  // stocks, budgets and their folders
  void deleteElement(kvp::ManagedObject* element);
  void syncAccount(kvp::ManagedObject* element);
  void showOrderStocksForAccount(kvp::ManagedObject* element);
  void repairAccount(kvp::ManagedObject* element);
  static void copyToPasteboard(const QString& text);

  // ---- Titles renamed in place: accounts and account folders other than the root folder.
  bool canEditTitleOfElement(kvp::ManagedObject* element) const;
  // Lays a field over the element's title, with its text selected and the keyboard in it; the
  // accounts manager takes the new title when the field ends. NO for any other element.
  bool beginTitleEditingForElement(kvp::ManagedObject* element);
  // The field while an editing runs; null otherwise.
  KvOrganizerTitleEditor* titleEditor() const;
  // Where the element's title lies in this view; an empty rectangle without a row.
  QRectF titleFrameOfElement(kvp::ManagedObject* element) const;

  // ---- Drag source.
  bool canCreateDragImageFromObject(kvp::ManagedObject* element) const;
  QImage createDragImage(kvp::ManagedObject* element);
  // Runs a begun drag instead of QDrag::exec (tests, which cannot run the system's drag loop);
  // the drag ends when it returns.
  void setDragBeginHandler(std::function<void(QDrag& drag)> handler) {
    dragBeginHandler_ = std::move(handler);
  }
  bool dragStarted() const { return dragStarted_; }
  kvp::ManagedObject* draggingElement() const { return draggingElement_; }

  // ---- Drop target, in the terms of the organizer (points in main-layer coordinates).
  int draggingEntered(const QMimeData* data);
  int updateDraggingWithLocalPoint(const QPointF& point);
  void draggingExited();
  bool performDragOperation();
  void draggingEnded();
  // The answers of the entry-drop question; each takes the [entry, account] parameter.
  void dragDropMoveEntry(const QVariant& parameter);
  void dragDropCreateTransfer(const QVariant& parameter);
  kvp::ManagedObject* destinationObject() const { return destinationObject_; }
  bool isLastElement() const { return isLastElement_; }
  bool correctFileForDragDrop() const { return correctFileForDragDrop_; }
  bool isDraggingTransaction() const { return draggingTransaction_; }
  const QList<QUrl>& draggingFiles() const { return draggingFiles_; }
  kvp::ManagedObject* draggingEntry() const { return draggingEntry_; }
  kvp::ManagedObject* sourceAccount() const { return sourceAccount_; }

  // The whole title of the row at `point` when the row shows it shortened or not at all (a
  // narrow sidebar), for its tooltip; empty otherwise.
  QString shortenedTitleAtPoint(const QPointF& point) const;

  static bool pathExtensionInArray(const QString& extension, const QStringList& extensions);
  static bool objectsInArrayHaveAllowedPathExtensions(const QList<QUrl>& files,
                                                      const QStringList& extensions);
  static FileCategory categoryOfFiles(const QList<QUrl>& files);
  static bool isDraggingObjectOverAccountObject(const kvp::ManagedObject* element);
  static bool isDraggingObjectOverAccountOrFolderObject(const kvp::ManagedObject* element);
  // Element predicates of the drag.
  static bool isObjectAFolder(const kvp::ManagedObject* element);
  static bool objectIsInFolder(const kvp::ManagedObject* element);
  static kvp::ManagedObject* folderObjectForObject(const kvp::ManagedObject* element);
  static kvp::ManagedObject* upperObjectForObject(const kvp::ManagedObject* element);
  bool isPointInUpperHalfOfClickZoneForElement(const QPointF& point,
                                               kvp::ManagedObject* element) const;
  // Whether a row dropped at `point` goes before the element rather than after it or into it.
  // An account row parts at its middle. A folder row takes the row in over its whole body and
  // places it before itself only along a thin band at its top edge, so a folder shows where the
  // pointer is, also when the list's edge cuts off part of its row.
  bool isPointInInsertBeforeZoneForElement(const QPointF& point, kvp::ManagedObject* element) const;
  // That band's height in points: the gap above the row and this much of the row itself, at most
  // a quarter of the row.
  static constexpr double kFolderInsertBeforeBand = 6;
  bool isDraggingObjectInsertIntoObjectPossible(const kvp::ManagedObject* element) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void tick();
  void pressAt(QMouseEvent* event);
  void beginElementDrag();
  int updateElementDrag(const QPointF& point);
  int updateFileDrag(kvp::ManagedObject* hovered);
  int updateEntryDrag(kvp::ManagedObject* hovered);
  bool dropFiles();
  bool dropEntry();
  bool readEntryDrag(const QMimeData* data);
  void forgetEntryDrag();
  kvp::ManagedObject* objectForParameter(const QVariant& parameter, int index) const;

  KvOrganizerGuiCtrl* orgGuiCtrl_;                // not owned
  QPointer<KvOrganizerTitleEditor> titleEditor_;  // a child; deletes itself when ended
  std::optional<double> clockTime_;
  QTimer* ticker_;
  QString dragToken_;

  // Mouse.
  bool mouseInsideBounds_ = false;
  double lastMouseDownTimeStamp_ = 0;  // seconds
  double lastPressTime_ = -1;          // seconds, for the click count
  QPointF lastPressPoint_;             // of the previous press, for the click count
  int clickCount_ = 0;
  kvp::ManagedObject* possibleDragObject_ = nullptr;
  // The element under the last press, card readers included; compared with the element under
  // the release, never read.
  KvOrganizerElement pressedElement_;

  // Element drags.
  bool dragStarted_ = false;
  bool dragPrepared_ = false;
  QPointF dragPressPoint_;
  kvp::ManagedObject* draggingElement_ = nullptr;
  kvp::ManagedObject* destinationObject_ = nullptr;
  bool isOldUpperZone_ = false;
  bool isLastElement_ = false;
  std::function<void(QDrag& drag)> dragBeginHandler_;

  // Drops of files and entries.
  bool correctFileForDragDrop_ = false;
  bool draggingTransaction_ = false;
  QList<QUrl> draggingFiles_;
  kvp::ManagedObject* draggingEntry_ = nullptr;
  kvp::ManagedObject* sourceAccount_ = nullptr;
};
