/*
 * Table row that paints no background of its own and passes each selection change on to its cells.
 */
#include "KvMediaObjectsTableRowView.h"

#include "KvMediaObjectCell.h"

KvMediaObjectsTableRowView::KvMediaObjectsTableRowView(QWidget* parent) : KvTableRowView(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void KvMediaObjectsTableRowView::setSelected(bool selected) {
  KvTableRowView::setSelected(selected);
  // Only direct children are searched; cells nested deeper hear nothing.
  for (QObject* child : children())
    if (auto* cell = dynamic_cast<KvMediaObjectCell*>(child)) cell->setBackgroundStyle(selected);
}

void KvMediaObjectsTableRowView::drawBackgroundInRect(QPainter&, const QRectF&) {}
