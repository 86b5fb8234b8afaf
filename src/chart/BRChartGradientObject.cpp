/*
 * Paints a fixed two-colour gradient over the layer's bounds. The stored colour serves only to
 * trigger a redraw: setColor marks a real change in needsLayout_, and the next updateLayout turns
 * that mark into one setNeedsDisplay call.
 */
#include "BRChartGradientObject.h"

#include "Layer.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

BRChartGradientObject::BRChartGradientObject() {
  useDrawLayerMethod_ = true;
  // The gradient spans the full height, so a new size needs a new drawing.
  layer()->setNeedsDisplayOnBoundsChange(true);
  color_ = QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f);
}

void BRChartGradientObject::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  needsLayout_ = true;
}

void BRChartGradientObject::updateLayout() {
  // The flag starts out true, so the first call requests a display even if no colour was set.
  if (!needsLayout_) return;
  setNeedsDisplay();
  needsLayout_ = false;
}

void BRChartGradientObject::drawGradientFromPointToPointWithStartColorEndColorInContext(
    const QPointF& from, const QPointF& to, const QColor& start, const QColor& end,
    QPainter& context) {
  context.save();
  QLinearGradient gradient(from, to);
  gradient.setColorAt(0, start);
  gradient.setColorAt(1, end);
  gradient.setSpread(QGradient::PadSpread);
  context.fillRect(layer()->bounds(), gradient);
  context.restore();
}

void BRChartGradientObject::drawContentWithModeAndZoomFactorInContext(int, float,
                                                                      QPainter& context) {
  const QRectF b = layer()->bounds();
  // Runs from y to y + height with white at the start; y grows upwards here, which puts white at
  // the bottom.
  drawGradientFromPointToPointWithStartColorEndColorInContext(
      b.topLeft(), QPointF(b.x(), b.y() + b.height()), Qt::white, QColor(170, 170, 170), context);
}
