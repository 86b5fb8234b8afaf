#include "KvInfoBackgroundLayer.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "KvColor.h"

KvInfoBackgroundLayer::KvInfoBackgroundLayer() {
  setMasksToBounds(true);
  setNeedsDisplayOnBoundsChange(true);
  // Drawn again only for a new size or theme: a scrolling message repaints the panel each frame.
  setCachesContents(true);
}

void KvInfoBackgroundLayer::drawInContext(QPainter& painter) {
  kvp::Layer::drawInContext(painter);
  const QRectF b = bounds();
  // y up: the 2 free points are at the bottom.
  const QRectF panel(b.x(), b.y() + 2, b.width(), b.height() - 2);
  QPainterPath path;
  path.addRoundedRect(panel, 5, 5);
  QLinearGradient gradient(QPointF(0, panel.bottom()), QPointF(0, panel.top()));  // top to bottom
  gradient.setColorAt(
      0, KvColor::colorWithName(QStringLiteral("kavaroInfoViewBackgroundColor1")).systemColor());
  gradient.setColorAt(
      0.5, KvColor::colorWithName(QStringLiteral("kavaroInfoViewBackgroundColor2")).systemColor());
  gradient.setColorAt(
      1, KvColor::colorWithName(QStringLiteral("kavaroInfoViewBackgroundColor3")).systemColor());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(path, gradient);
  painter.restore();
}

void KvInfoBackgroundLayer::layoutSublayers() {
  kvp::Layer::layoutSublayers();
  const QRectF inner = bounds().adjusted(2, 2, -2, -2);
  for (const auto& sublayer : sublayers()) sublayer->setFrame(inner);
}
