/*
 * Keeps the dark-background flag of its category cells equal to the row's selection: setSelected
 * passes it to the cells already present, and childEvent gives it to one that arrives later. Other
 * widgets are refused by addSubview, or hidden if they become children by another way. The
 * selection itself is painted over the whole row, whatever part needs redrawing.
 */
#include "KvCategoryRowView.h"

#include <QtCore/QChildEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include "KvCategoryCellView.h"

KvCategoryRowView::KvCategoryRowView(QWidget* parent) : KvTableRowView(parent) {
  setObjectName(QStringLiteral("CategoryRowView"));
}

void KvCategoryRowView::setSelected(bool selected) {
  KvTableRowView::setSelected(selected);
  for (QObject* child : children())
    if (auto* cell = dynamic_cast<KvCategoryCellView*>(child))
      cell->setBackgroundStyleDark(selected);
}

bool KvCategoryRowView::addSubview(QWidget* view) {
  if (!dynamic_cast<KvCategoryCellView*>(view)) return false;
  view->setParent(this);
  // Qt hides a widget when its parent is set, so it has to be shown again.
  view->show();
  return true;
}

void KvCategoryRowView::childEvent(QChildEvent* event) {
  KvTableRowView::childEvent(event);
  // ChildPolished is awaited because at ChildAdded a child may still be under construction, and
  // the cast to the cell type would then fail.
  if (event->type() != QEvent::ChildPolished) return;
  // A foreign view (another control's editor, a reused plain cell) is kept out of sight.
  if (auto* widget = dynamic_cast<QWidget*>(event->child());
      widget && !dynamic_cast<KvCategoryCellView*>(widget))
    widget->hide();
  else if (auto* cell = dynamic_cast<KvCategoryCellView*>(event->child()))
    cell->setBackgroundStyleDark(isSelected());
}

void KvCategoryRowView::drawSelectionInRect(QPainter& painter, const QRectF&) {
  const QRectF b = bounds();
  const KvColor c1 = KvColor::colorWithName(QStringLiteral("kavaroCategorySelectionColor"));
  const KvColor c2 = KvColor::colorWithName(QStringLiteral("kavaroCategorySelectionShadowColor"));
  painter.save();
  painter.setClipRect(b);
  QLinearGradient gradient(QPointF(0, b.y()), QPointF(0, b.y() + b.height()));
  gradient.setColorAt(0, c1.systemColor());
  gradient.setColorAt(1, c2.systemColor());
  painter.fillRect(b, gradient);
  painter.setPen(QPen(c2.shadowWithLevel(0.1).systemColor(), 1));
  // Half a unit inside the edge, a pen of width 1 covers exactly the last line: in a row 20 high
  // it is centred on 19.5 and fills 19 to 20.
  painter.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5),
                   QPointF(b.right(), b.y() + b.height() - 0.5));
  painter.setPen(QPen(c1.shadowWithLevel(0.1).systemColor(), 1));
  painter.drawLine(QPointF(b.x(), b.y() + 0.5), QPointF(b.right(), b.y() + 0.5));
  painter.restore();
}
