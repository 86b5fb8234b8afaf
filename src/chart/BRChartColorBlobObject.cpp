/*
 * Paints a legend's colour mark in two stages. The setters only flag a real change, and
 * updateLayout turns that flag into one repaint request, so several changes before it cost a
 * single redraw.
 */
#include "BRChartColorBlobObject.h"

#include "Layer.h"

#include <QtGui/QPainter>

BRChartColorBlobObject::BRChartColorBlobObject() {
  useDrawLayerMethod_ = true;
  layer()->setNeedsDisplayOnBoundsChange(true);
}

void BRChartColorBlobObject::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  needsLayout_ = true;
}

void BRChartColorBlobObject::setZoomfactor(double zoom) {
  if (zoom == zoomfactor_) return;
  zoomfactor_ = zoom;
  needsLayout_ = true;
}

void BRChartColorBlobObject::updateLayout() {
  if (!needsLayout_) return;
  setNeedsDisplay();
  needsLayout_ = false;
}

void BRChartColorBlobObject::drawContentWithModeAndZoomFactorInContext(int, float zoom,
                                                                       QPainter& context) {
  if (!color_.isValid()) return;
  const QRectF b = layer()->bounds();
  context.save();
  context.setRenderHint(QPainter::Antialiasing, true);
  context.setPen(QPen(color_, 4 * zoom, Qt::SolidLine, Qt::RoundCap));
  // The inset is half the pen width, so the round caps end at the bounds: at zoom 1 and width 20
  // the line runs 2 to 18.
  context.drawLine(QPointF(b.x() + 2 * zoom, b.y() + b.height() / 2),
                   QPointF(b.x() + b.width() - 2 * zoom, b.y() + b.height() / 2));
  context.restore();
}
