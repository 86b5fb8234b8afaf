/*
 * Paints a contact row's selection as a gradient with two edge lines and passes the selection
 * state on to the contact cells among its children. The base class keeps the state; the cells take
 * their background style from it.
 */
#include "KvContactTableRowView.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include "KvColor.h"
#include "KvContactCellView.h"

KvContactTableRowView::KvContactTableRowView(QWidget* parent) : KvTableRowView(parent) {
  setObjectName(QStringLiteral("rowView"));
}

void KvContactTableRowView::setSelected(bool selected) {
  // The base call comes first, because interiorBackgroundStyle reads the state it sets.
  KvTableRowView::setSelected(selected);
  // The views declare no meta-object of their own: a qobject_cast could not tell them apart.
  for (QObject* child : children())
    if (auto* cell = dynamic_cast<KvContactCellView*>(child))
      cell->setBackgroundStyle(interiorBackgroundStyle());
}

// Empty on purpose of the override: the base class's background drawing is replaced by nothing.
void KvContactTableRowView::drawBackgroundInRect(QPainter& /*painter*/, const QRectF& /*dirty*/) {}

void KvContactTableRowView::drawSelectionInRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF r = bounds();
  const KvColor top = KvColor::kavaroContactSelectionColor();
  const KvColor bottom = KvColor::kavaroContactSelectionShadowColor();
  painter.save();
  painter.setClipRect(r);
  QLinearGradient gradient(QPointF(0, r.y()), QPointF(0, r.y() + r.height()));
  gradient.setColorAt(0, top.systemColor());
  gradient.setColorAt(1, bottom.systemColor());
  painter.fillRect(r, gradient);
  painter.restore();
  painter.setPen(QPen(bottom.shadowWithLevel(0.1).systemColor(), 1));
  // The half point centres the line on a pixel row: at height 40 it covers 39 to 40.
  painter.drawLine(QPointF(r.x(), r.y() + r.height() - 0.5),
                   QPointF(r.x() + r.width(), r.y() + r.height() - 0.5));
  painter.setPen(QPen(top.shadowWithLevel(0.1).systemColor(), 1));
  painter.drawLine(QPointF(r.x(), r.y() + 0.5), QPointF(r.x() + r.width(), r.y() + 0.5));
}
