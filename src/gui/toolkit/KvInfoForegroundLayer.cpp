#include "KvInfoForegroundLayer.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "KvColor.h"

KvInfoForegroundLayer::KvInfoForegroundLayer() {
  setMasksToBounds(true);
  setNeedsDisplayOnBoundsChange(true);
  // Drawn again only for a new size or theme: a scrolling message repaints the panel each frame.
  setCachesContents(true);
}

void KvInfoForegroundLayer::drawInContext(QPainter& painter) {
  kvp::Layer::drawInContext(painter);
  const QRectF b = bounds();
  const QRectF outer(b.x(), b.y() + 2, b.width(), b.height() - 2);
  const QRectF inner = outer.adjusted(1, 1, -1, -1);
  QPainterPath outerPath;
  outerPath.addRoundedRect(outer, 5, 5);
  QPainterPath innerPath;
  innerPath.addRoundedRect(inner, 5, 5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);

  // Inner shadow: the frame around the inner shape, blurred by 2 and offset by 1 point, seen only
  // inside the shape, where it darkens the top edge. The blur is a few strokes of falling strength.
  painter.save();
  painter.setClipPath(innerPath);
  QColor shadow =
      KvColor::colorWithName(QStringLiteral("kavaroInfoViewBackgroundShadowColor")).systemColor();
  const double alpha = shadow.alphaF();
  painter.setBrush(Qt::NoBrush);
  for (int step = 0; step < 3; ++step) {
    shadow.setAlphaF(alpha * (3 - step) / 4.0);
    painter.setPen(QPen(shadow, 1.0 + step));
    painter.drawPath(innerPath.translated(0, -(1 + 0.5 * step)));
  }
  painter.restore();

  // Border ring between the outer and the inner shape.
  QLinearGradient gradient(QPointF(0, b.y() + 2), QPointF(0, b.y() + b.height()));
  gradient.setColorAt(
      0, KvColor::colorWithName(QStringLiteral("kavaroInfoViewBorderColor2")).systemColor());
  gradient.setColorAt(
      1, KvColor::colorWithName(QStringLiteral("kavaroInfoViewBorderColor1")).systemColor());
  painter.fillPath(outerPath.subtracted(innerPath), gradient);
  painter.restore();
}
