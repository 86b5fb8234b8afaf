/*
 * Fills and outlines a rounded rectangle whose two colours both follow one accepting flag.
 * Changing the flag requests a repaint, and the drawing asks the colour methods afresh, so fill
 * and border cannot disagree.
 */
#include "KvOrganizerDropHighlightLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "KvColor.h"

KvOrganizerDropHighlightLayer::KvOrganizerDropHighlightLayer() {
  setNeedsDisplayOnBoundsChange(true);
}

void KvOrganizerDropHighlightLayer::setAccepting(bool accepting) {
  if (accepting == accepting_) return;
  accepting_ = accepting;
  setNeedsDisplay();
}

QColor KvOrganizerDropHighlightLayer::fillColor() const {
  return accepting_ ? KvColor(0.3, 1.0, 0.3, 0.3).systemColor()
                    : KvColor(1.0, 0.3, 0.3, 0.3).systemColor();
}

QColor KvOrganizerDropHighlightLayer::borderColor() const {
  return accepting_ ? KvColor::greenColor().systemColor() : KvColor::redColor().systemColor();
}

void KvOrganizerDropHighlightLayer::drawInContext(QPainter& painter) {
  const QRectF b = bounds();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The border lies inside the bounds, as a layer's border does.
  const double half = kBorderWidth / 2;
  // A pen is centred on its path. Moving the path in by 1, half the width of 2, puts the stroke's
  // outer edge on the bounds, and the radius drops from 5 to 4 so the corners stay concentric with
  // the fill.
  const QRectF inner = b.adjusted(half, half, -half, -half);
  QPainterPath shape;
  shape.addRoundedRect(b, kCornerRadius, kCornerRadius);
  painter.fillPath(shape, fillColor());
  QPen pen(borderColor());
  pen.setWidthF(kBorderWidth);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(inner, kCornerRadius - half, kCornerRadius - half);
  painter.restore();
  Layer::drawInContext(painter);
}
