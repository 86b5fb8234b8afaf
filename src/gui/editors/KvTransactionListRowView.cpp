#include "KvTransactionListRowView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "KvAutocompletionViewTableCell.h"
#include "KvTransactionListCellProtocol.h"

KvTransactionListRowView::KvTransactionListRowView(QWidget* parent)
    : KvTransactionListRowView(QRectF(), parent) {}

KvTransactionListRowView::KvTransactionListRowView(const QRectF& frame, QWidget* parent)
    : KvTableRowView(parent), kvBackgroundColor_(KvColor::kavaroTransactionListBackgroundColor()) {
  if (!frame.isNull()) applyFrame(frame);
}

void KvTransactionListRowView::setKvBackgroundColor(const KvColor& color) {
  kvBackgroundColor_ = color;
  setBackgroundColor(color);
  update();
}

void KvTransactionListRowView::setSelected(bool selected) {
  const bool changed = selected != isSelected();
  KvTableRowView::setSelected(selected);
  // Cells change rows when reused: every call passes the style on, not only changes.
  passStyleToCells();
  if (changed) update();
}

void KvTransactionListRowView::passStyleToCells() {
  const int style = interiorBackgroundStyle();
  for (QObject* child : children()) {
    if (auto* cell = dynamic_cast<KvAutocompletionViewTableCell*>(child))
      cell->setBackgroundStyle(style);
    else if (auto* listCell = dynamic_cast<KvTransactionListCellProtocol*>(child);
             listCell && listCell->backgroundStyle() != style)
      listCell->setBackgroundStyle(style);
  }
}

void KvTransactionListRowView::drawBackgroundInRect(QPainter& painter, const QRectF& dirty) {
  painter.fillRect(dirty, kvBackgroundColor_.systemColor());
}

void KvTransactionListRowView::drawSelectionInRect(QPainter& painter, const QRectF& dirty) {
  painter.fillRect(dirty, KvColor::kavaroOrganizerSelectionShadowColor().systemColor());
}

QImage KvTransactionListRowView::dragImageForCell() {
  const qreal ratio = devicePixelRatioF();
  QImage image((QSizeF(width(), height()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  const bool wasSelected = isSelected();
  setSelected(true);
  {
    QPainter painter(&image);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), 5, 5);
    painter.setClipPath(clip);
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  setSelected(wasSelected);
  return image;
}
