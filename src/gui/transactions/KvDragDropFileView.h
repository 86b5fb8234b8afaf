#pragma once

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include "KvView.h"

class KvDragDropFileViewDelegate;
class QMimeData;

// A view that takes files, URLs and archived objects dragged onto it, and files pasted with
// Ctrl+V. Its delegate decides what is taken, where a drop may land and what a drop does; the
// view marks the place with an indication rectangle (unless the delegate draws its own).
// Types: "text/uri-list" (local files and URLs) and the application's own archive types. A drop
// offers files as URLs only: there are no promised files on this system. Dropped and pasted
// files must be local regular files; archives larger than a bound are not read. Main thread
// only; the delegate is not owned and must clear itself before it goes.
class KvDragDropFileView : public KvView {
 public:
  static const QString& fileNamesType();  // "text/uri-list"
  // Attachments dragged from an attachments panel: an archive of their dragging objects.
  static const QString& mediaDraggingType();  // "application/x-kavaro-MediaDraggingObject"
  // The largest archive read from a drag (bytes).
  static constexpr qsizetype kMaxArchiveSize = 4 * 1024 * 1024;

  explicit KvDragDropFileView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvDragDropFileViewDelegate* dragDropFileDelegate() const { return delegate_; }
  void setDragDropFileDelegate(KvDragDropFileViewDelegate* delegate) { delegate_ = delegate; }
  const QStringList& draggedTypes() const { return draggedTypes_; }
  void setDraggedTypes(const QStringList& types);
  bool delegateDraws() const { return delegateDraws_; }
  void setDelegateDraws(bool on) { delegateDraws_ = on; }
  const QString& currentDraggingType() const { return currentType_; }
  const QVariantList& draggingObjects() const { return draggingObjects_; }
  bool canDragDropFileOnView() const { return canDrop_; }
  // The marked rectangle while one shows (null otherwise).
  const QRectF& indicationRect() const { return indication_; }
  bool isIndicationShown() const { return indicationShown_; }

  // The dragged objects of the first of draggedTypes the data offers (sets currentDraggingType);
  // none when it offers none or nothing can be read.
  QVariantList objectsFromMimeData(const QMimeData* data);
  // The steps of a drag, callable with test-made data: the answers are whether a copy is
  // offered (enter, move) and whether the drop was taken.
  bool draggingEntered(const QMimeData* data, const QPointF& position);
  bool draggingUpdated(const QMimeData* data, const QPointF& position);
  void draggingExited();
  bool performDragOperation(const QPointF& position);
  // Pastes the local regular files of the data (the clipboard's for Ctrl+V).
  void pasteFilesFromMimeData(const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showDraggingIndicationWithObjectInRect(bool objects, const QRectF& rect);
  void endDrag();

  KvDragDropFileViewDelegate* delegate_ = nullptr;
  QStringList draggedTypes_;
  bool delegateDraws_ = false;
  QString currentType_;
  QVariantList draggingObjects_;
  bool canDrop_ = false;
  bool dragging_ = false;
  bool indicationShown_ = false;
  QRectF indication_;
  QPointer<KvView> indicationView_;  // a child, shown over the drop place
};
