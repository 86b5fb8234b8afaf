/*
 * Fills a row's background and its selection from colours chosen at paint time. The setters store
 * their value and ask for a repaint; both drawing methods ignore the dirty rectangle and cover the
 * whole bounds.
 */
#include "KvOsxStdSelectionRowView.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

KvOsxStdSelectionRowView::KvOsxStdSelectionRowView(QWidget* parent) : KvTableRowView(parent) {}

void KvOsxStdSelectionRowView::setMode(int mode) {
  if (mode == mode_) return;
  mode_ = mode;
  update();
}

void KvOsxStdSelectionRowView::setKavaroBackgroundColor(const std::optional<KvColor>& color) {
  kavaroBackgroundColor_ = color;
  update();
}

void KvOsxStdSelectionRowView::drawBackgroundInRect(QPainter& painter, const QRectF& /*dirty*/) {
  // The colour set here wins over the row view's own; with neither set nothing is filled.
  const std::optional<KvColor> color =
      kavaroBackgroundColor_ ? kavaroBackgroundColor_ : backgroundColor();
  if (color) painter.fillRect(bounds(), color->systemColor());
}

void KvOsxStdSelectionRowView::drawSelectionInRect(QPainter& painter, const QRectF& /*dirty*/) {
  // Any mode other than 1 falls back to the organizer colours.
  const KvColor selection = mode_ == 1 ? KvColor::kavaroContactSelectionColor()
                                       : KvColor::kavaroOrganizerSelectionColor();
  const KvColor shadow = mode_ == 1 ? KvColor::kavaroContactSelectionShadowColor()
                                    : KvColor::kavaroOrganizerSelectionShadowColor();
  const QRectF b = bounds();
  // The painter belongs to the caller, so the clip and render hint changed below must be undone by
  // the restore at the end.
  painter.save();
  painter.setClipRect(b);
  QLinearGradient gradient(QPointF(0, b.y()), QPointF(0, b.y() + b.height()));
  gradient.setColorAt(0, selection.systemColor());
  gradient.setColorAt(1, shadow.systemColor());
  painter.fillRect(b, gradient);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Drawn after the gradient, which would otherwise cover it; in a row 24 pt high from y 0 this
  // line fills 23 to 24.
  painter.fillRect(QRectF(b.x(), b.y() + b.height() - 1, b.width(), 1),
                   shadow.shadowWithLevel(0.1).systemColor());
  painter.fillRect(QRectF(b.x(), b.y(), b.width(), 1),
                   selection.shadowWithLevel(0.1).systemColor());
  painter.restore();
}
