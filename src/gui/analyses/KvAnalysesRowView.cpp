/*
 * Draws a gradient as the selected row's background and keeps its list cells in the matching dark
 * or normal style. The style is set both when the selection changes and when a cell arrives, so
 * either may come first.
 */
#include "KvAnalysesRowView.h"

#include <QtCore/QChildEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include "KvAnalysesListCell.h"

KvAnalysesRowView::KvAnalysesRowView(QWidget* parent) : KvTableRowView(parent) {
  setObjectName(QStringLiteral("AnalysesRowView"));
}

void KvAnalysesRowView::setSelected(bool selected) {
  KvTableRowView::setSelected(selected);
  for (QObject* child : children())
    if (auto* cell = dynamic_cast<KvAnalysesListCell*>(child))
      cell->setBackgroundStyleDark(selected);
}

bool KvAnalysesRowView::addSubview(QWidget* view) {
  if (!dynamic_cast<KvAnalysesListCell*>(view)) return false;
  view->setParent(this);
  // Needed because a widget is hidden when its parent changes.
  view->show();
  return true;
}

void KvAnalysesRowView::childEvent(QChildEvent* event) {
  KvTableRowView::childEvent(event);
  // The type can be tested only at this stage: when a child is merely added, its constructor may
  // still be running and the cast would not find the cell.
  if (event->type() != QEvent::ChildPolished) return;
  // A foreign view the table might place here is kept out of sight.
  if (auto* cell = dynamic_cast<KvAnalysesListCell*>(event->child()))
    cell->setBackgroundStyleDark(isSelected());
  else if (auto* widget = qobject_cast<QWidget*>(event->child()))
    widget->hide();
}

void KvAnalysesRowView::drawSelectionInRect(QPainter& painter, const QRectF&) {
  const QRectF b = bounds();
  const KvColor top = KvColor::colorWithName(QStringLiteral("kavaroAnalysesSelectionColor"));
  const KvColor bottom =
      KvColor::colorWithName(QStringLiteral("kavaroAnalysesSelectionShadowColor"));
  painter.save();
  painter.setClipRect(b);
  QLinearGradient gradient(QPointF(0, b.top()), QPointF(0, b.bottom()));
  gradient.setColorAt(0, top.systemColor());
  gradient.setColorAt(1, bottom.systemColor());
  painter.fillRect(b, gradient);
  painter.setPen(QPen(bottom.shadowWithLevel(0.1).systemColor(), 1));
  // Half a point inside the edge, a line of width 1 fills exactly the last row of points: in a
  // height of 44 it lies at 43.5 and covers 43 to 44.
  painter.drawLine(QPointF(b.left(), b.bottom() - 0.5), QPointF(b.right(), b.bottom() - 0.5));
  painter.setPen(QPen(top.shadowWithLevel(0.1).systemColor(), 1));
  painter.drawLine(QPointF(b.left(), b.top() + 0.5), QPointF(b.right(), b.top() + 0.5));
  painter.restore();
}
