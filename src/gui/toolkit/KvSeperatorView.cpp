/*
 * Paints two adjoining lines at half the height and repaints whenever the frame changes.
 */
#include "KvSeperatorView.h"

#include <QtGui/QPainter>

#include <cmath>

void KvSeperatorView::setFrame(const QRectF& frame) {
  KvView::setFrame(frame);
  reDraw();
}

void KvSeperatorView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b = bounds();
  const double middle = std::floor(b.height() / 2);
  // The default is stored in the member, so later drawings reuse it until the setter clears it.
  if (!topColor_) topColor_ = KvColor::kavaroOrganizerBorderColor();
  if (!bottomColor_)
    bottomColor_ = KvColor::kavaroOrganizerBackgroundColor().highlightWithLevel(0.3);
  painter.fillRect(QRectF(0, middle, b.width(), 1), topColor_->systemColor());
  painter.fillRect(QRectF(0, middle + 1, b.width(), 1), bottomColor_->systemColor());
}
