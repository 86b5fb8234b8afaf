/*
 * Turns drag, drop and paste events into questions to a delegate and marks the place of a possible
 * drop with a translucent child view. Enter and move decode the data, let the delegate filter the
 * objects and ask it for a rectangle; an empty answer at either step refuses. The accepted
 * objects, their type and the drop flag are kept between events, and the drop works from them
 * without reading the data again. Leaving the view and dropping, taken or refused, end in the same
 * reset.
 */
#include "KvDragDropFileView.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include <limits>

#include "KeyedUnarchiver.h"
#include "KvCMediaObjectDraggingObject.h"
#include "KvDragDropFileViewDelegate.h"

namespace {

// The far position handed to a delegate that draws its own indication, so that it removes it.
const QPointF kFarPosition(9.223372036854776e18, 9.223372036854776e18);

// Serves pasting only. A drag lets URLs that are not local pass, while here they are skipped.
QVariantList dropViewLocalFiles(const QMimeData* data) {
  QVariantList files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    // Only regular files: no folders, devices or sockets.
    if (info.exists() && info.isFile())
      files << QVariant(QUrl::fromLocalFile(info.absoluteFilePath()));
  }
  return files;
}

}  // namespace

const QString& KvDragDropFileView::fileNamesType() {
  static const QString type = QStringLiteral("text/uri-list");
  return type;
}

const QString& KvDragDropFileView::mediaDraggingType() {
  static const QString type = QStringLiteral("application/x-kavaro-MediaDraggingObject");
  return type;
}

KvDragDropFileView::KvDragDropFileView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  // Key presses reach a widget only while it has the focus, so without this a click on the view
  // would not prepare it for Ctrl+V.
  setFocusPolicy(Qt::ClickFocus);
}

void KvDragDropFileView::setDraggedTypes(const QStringList& types) {
  draggedTypes_ = types;
  // Qt delivers drag events only to widgets that accept drops, so an empty list switches dragging
  // off altogether.
  setAcceptDrops(!types.isEmpty());
}

// The order of draggedTypes_ is the priority: with the media type listed before text/uri-list,
// data offering both is read as media. Unless the data is null, currentType_ is replaced even when
// nothing can be read, and the callers hand it to the delegate afterwards.
QVariantList KvDragDropFileView::objectsFromMimeData(const QMimeData* data) {
  if (!data) return {};
  QString type;
  for (const QString& candidate : draggedTypes_)
    if (data->hasFormat(candidate)) {
      type = candidate;
      break;
    }
  currentType_ = type;
  if (type.isEmpty()) return {};
  if (type == fileNamesType()) {
    QVariantList urls;
    // URLs that are not local are passed on unchecked, for the delegate to judge; a local one must
    // name an existing regular file.
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        if (!info.exists() || !info.isFile()) continue;
      }
      urls << QVariant(url);
    }
    return urls;
  }
  const QByteArray archive = data->data(type);
  // The bound is checked before decoding, so a larger archive costs no unarchiving. One of exactly
  // 4194304 bytes is still read.
  if (archive.isEmpty() || archive.size() > kMaxArchiveSize) return {};
  if (type == mediaDraggingType()) {
    // Only the dragging objects' own classes are decoded.
    QVariantList objects;
    if (const auto dragged = KvCMediaObjectDraggingObject::objectsFromArchivedData(archive))
      for (const KvCMediaObjectDraggingObject& object : *dragged)
        objects << QVariant::fromValue(object);
    return objects;
  }
  // The application's own types hold archived dictionaries and lists of plain values only.
  const QVariant root = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(
      {QStringLiteral("NSArray"), QStringLiteral("NSDictionary"), QStringLiteral("NSString"),
       QStringLiteral("NSNumber"), QStringLiteral("NSData"), QStringLiteral("NSDate")},
      archive);
  if (!root.isValid()) return {};
  // A list is spread into its items, while another root, such as a single dictionary, becomes a
  // list of one.
  if (root.typeId() == QMetaType::QVariantList) return root.toList();
  return {root};
}

// Decides and remembers but draws nothing: the indication first appears with an accepted move.
bool KvDragDropFileView::draggingEntered(const QMimeData* data, const QPointF& position) {
  canDrop_ = false;
  dragging_ = true;
  const QVariantList objects = objectsFromMimeData(data);
  if (!delegate_ || objects.isEmpty()) return false;
  const QVariantList allowed =
      delegate_->allowedObjectsForDraggingInArrayWithDraggingType(objects, currentType_);
  if (allowed.isEmpty()) return false;
  const QRectF rect =
      delegate_->rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
          *this, allowed, position, currentType_);
  if (rect.isEmpty()) return false;
  draggingObjects_ = allowed;
  canDrop_ = true;
  return true;
}

// Decodes and filters anew on each move, because the delegate's answer may change with the
// position.
bool KvDragDropFileView::draggingUpdated(const QMimeData* data, const QPointF& position) {
  const QVariantList objects = objectsFromMimeData(data);
  const QVariantList allowed =
      delegate_ && !objects.isEmpty()
          ? delegate_->allowedObjectsForDraggingInArrayWithDraggingType(objects, currentType_)
          : QVariantList();
  const QRectF rect =
      allowed.isEmpty()
          ? QRectF()
          : delegate_->rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
                *this, allowed, position, currentType_);
  // A refused position does not end the drag. It drops the kept objects, so the next allowed
  // position starts with what the delegate accepts there.
  if (rect.isEmpty()) {
    draggingObjects_.clear();
    canDrop_ = false;
    showDraggingIndicationWithObjectInRect(false, QRectF());
    return false;
  }
  // The objects accepted where the pointer first reached an allowed place stay the drag's.
  if (draggingObjects_.isEmpty()) draggingObjects_ = allowed;
  canDrop_ = true;
  showDraggingIndicationWithObjectInRect(true, rect);
  return true;
}

void KvDragDropFileView::endDrag() {
  // This has to come before the type is cleared, since the delegate receives it along with the far
  // position.
  if (delegateDraws_ && delegate_)
    delegate_->rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
        *this, {}, kFarPosition, currentType_);
  indicationShown_ = false;
  indication_ = QRectF();
  if (indicationView_) indicationView_->hide();
  canDrop_ = false;
  dragging_ = false;
  currentType_.clear();
  draggingObjects_.clear();
  update();
}

void KvDragDropFileView::draggingExited() { endDrag(); }

bool KvDragDropFileView::performDragOperation(const QPointF& position) {
  // A drop needs an earlier accepted enter or move, which is what fills the objects and sets the
  // flag.
  if (draggingObjects_.isEmpty() || !canDrop_ || !delegate_) {
    endDrag();
    return false;
  }
  const QRectF rect =
      delegate_->rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
          *this, draggingObjects_, position, currentType_);
  // The drop may come where no move was seen: it lands only where the delegate still takes it.
  if (rect.isEmpty() || !rect.contains(position)) {
    endDrag();
    return false;
  }
  showDraggingIndicationWithObjectInRect(true, rect);
  // The kept objects and type are passed by reference, so the reset that clears them must wait
  // until the delegate has returned.
  delegate_->viewDraggingDidEndWithObjectsAtPositionWithDraggingType(*this, draggingObjects_,
                                                                     position, currentType_);
  endDrag();
  return true;
}

// The marking view is made on first use and then reused, hidden or moved. When the delegate draws,
// neither a view nor the indication state is touched here.
void KvDragDropFileView::showDraggingIndicationWithObjectInRect(bool objects, const QRectF& rect) {
  if (delegateDraws_) return;
  indicationShown_ = objects && !rect.isEmpty();
  indication_ = indicationShown_ ? rect : QRectF();
  if (!indicationView_) {
    indicationView_ = new KvView(QRectF(), this);
    indicationView_->setBackgroundColor(KvColor::colorWithRedGreenBlueAlpha(0.3, 1.0, 0.3, 0.3));
    // Mouse events go through the marking to whatever lies under it.
    indicationView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (indicationShown_) {
    indicationView_->setFrame(indication_);
    // Raised each time, because children added since the last showing would otherwise cover it.
    indicationView_->raise();
    indicationView_->show();
  } else {
    indicationView_->hide();
  }
}

// Files are judged one at a time, so a refused extension leaves out that file and the rest are
// still pasted.
void KvDragDropFileView::pasteFilesFromMimeData(const QMimeData* data) {
  if (!delegate_ || !data) return;
  for (const QVariant& file : dropViewLocalFiles(data)) {
    const QString path = file.toUrl().toLocalFile();
    if (delegate_->isAllowedFileExtensionForPasteWithPath(path))
      delegate_->viewPasteDidEndWithFilePath(*this, path);
  }
}

void KvDragDropFileView::dragEnterEvent(QDragEnterEvent* event) {
  if (draggingEntered(event->mimeData(), event->position())) {
    // The answer is a copy even if the source proposes a move, which gives the source no reason to
    // remove its originals.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void KvDragDropFileView::dragMoveEvent(QDragMoveEvent* event) {
  if (draggingUpdated(event->mimeData(), event->position())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void KvDragDropFileView::dragLeaveEvent(QDragLeaveEvent*) { draggingExited(); }

void KvDragDropFileView::dropEvent(QDropEvent* event) {
  if (performDragOperation(event->position())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void KvDragDropFileView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste) && delegate_)
    pasteFilesFromMimeData(QGuiApplication::clipboard()->mimeData());
  else if (event->matches(QKeySequence::Copy) && delegate_)
    delegate_->isCopyAllowed();  // no delegate here copies anything
  // The key also goes to the base class after a paste or copy; handling it above does not use it
  // up.
  KvView::keyPressEvent(event);
}
