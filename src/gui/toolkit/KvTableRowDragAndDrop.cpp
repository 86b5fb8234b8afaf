#include "KvTableRowDragAndDrop.h"

#include <QtCore/QMimeData>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>

#include "KvOsxTableView.h"

KvTableRowDragAndDrop::KvTableRowDragAndDrop(QString dragType, QByteArray marker)
    : dragType_(std::move(dragType)), marker_(std::move(marker)) {}

std::pair<int, KvTableRowDragAndDrop::DropOperation> KvTableRowDragAndDrop::dropTargetAtPoint(
    const QPointF& point) const {
  const KvOsxTableView* inner = rowDragTable();
  if (!inner) return {-1, DropAbove};
  const int row = inner->rowAtPoint(point);
  if (row < 0) return {rowDragRowCount(), DropAbove};
  const QRectF rect = inner->rectOfRow(row);
  const double quarter = rect.height() / 4;
  if (point.y() < rect.top() + quarter) return {row, DropAbove};
  if (point.y() > rect.bottom() - quarter) return {row + 1, DropAbove};
  return {row, DropOn};
}

void KvTableRowDragAndDrop::startDrag(int row) {
  KvOsxTableView* inner = rowDragTable();
  if (!inner) return;
  QList<int> indexes;
  for (int selected : inner->selectedRowIndexes()) indexes << selected;
  if (!indexes.contains(row)) indexes = {row};
  if (!writeRowsWithIndexes(indexes)) return;
  auto* drag = new QDrag(inner);  // owned by the table until it is deleted below
  auto* mime = new QMimeData();   // owned by the drag
  mime->setData(dragType_, marker_);
  drag->setMimeData(mime);
  // The picture under the pointer is the dragged row as it shows, held where it was taken.
  const QRect shown =
      inner->rectOfRow(row).translated(0, -inner->scrollOffset()).toAlignedRect() & inner->rect();
  if (!shown.isEmpty()) {
    drag->setPixmap(inner->grab(shown));
    const QPoint pointer = inner->mapFromGlobal(QCursor::pos());
    drag->setHotSpot(shown.contains(pointer) ? pointer - shown.topLeft()
                                             : QPoint(shown.width() / 2, shown.height() / 2));
  }
  const QPointer<KvTableRowDragAndDrop> guard(this);
  if (dragBeginHandler_) {
    handlerDrag_ = drag;
    dragBeginHandler_(*drag);
    if (guard) handlerDrag_ = nullptr;
    drag->deleteLater();
  } else {
    drag->exec(Qt::MoveAction);
  }
  if (guard) dragEnded();
}

// Qt's drag manager names the source of drags that run through QDrag::exec only; a drag run by
// the begin handler is this table's own.
const QObject* KvTableRowDragAndDrop::sourceOfDragEvent(const QDropEvent& event) const {
  if (const QObject* source = event.source()) return source;
  return handlerDrag_ ? handlerDrag_->source() : nullptr;
}

bool KvTableRowDragAndDrop::answerDragEvent(const KvOsxTableView& table, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const auto [row, operation] = dropTargetAtPoint(
          QPointF(drag->position().x(), drag->position().y() + table.scrollOffset()));
      const bool ownRows = drag->mimeData()->hasFormat(dragType_) &&
                           sourceOfDragEvent(*drag) == static_cast<const QObject*>(&table);
      if (ownRows && validateDrop(sourceOfDragEvent(*drag), row, operation)) {
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
      } else if (ownRows && event->type() == QEvent::DragEnter) {
        // A drag begins over its own rows, where it cannot drop; a refused entry would leave
        // the table deaf to every later move and to the drop, so the entry is taken with no
        // action and the moves decide.
        drag->setDropAction(Qt::IgnoreAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const auto [row, operation] = dropTargetAtPoint(
          QPointF(drop->position().x(), drop->position().y() + table.scrollOffset()));
      if (drop->mimeData()->hasFormat(dragType_) &&
          acceptDrop(sourceOfDragEvent(*drop), row, operation)) {
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      return false;
  }
}
