/*
 * Paints a square outline with a soft glow around it, in one colour whose change asks for a
 * redraw.
 */
#include "KvQRScanOverlayRectLayer.h"

#include <QtGui/QPainter>

KvQRScanOverlayRectLayer::KvQRScanOverlayRectLayer() : drawingColor_(KvColor::redColor()) {
  setNeedsDisplayOnBoundsChange(true);
}

void KvQRScanOverlayRectLayer::setDrawingColor(const KvColor& color) {
  drawingColor_ = color;
  setNeedsDisplay();
}

void KvQRScanOverlayRectLayer::drawInContext(QPainter& painter) {
  // The inset of 5 is half the widest glow stroke (10), so before its one-point shift that stroke
  // just reaches the bounds.
  const QRectF square = bounds().adjusted(5, 5, -5, -5);
  if (square.width() <= 0 || square.height() <= 0) return;
  const QColor colour = drawingColor_.systemColor();
  painter.save();
  painter.setBrush(Qt::NoBrush);
  // The glow: wider, fainter strokes of the same colour, offset by one point.
  for (int width = 10; width > 2; width -= 2) {
    QColor glow = colour;
    // The strokes overlap, so these four faint layers (widths 10, 8, 6, 4) add up towards the
    // line.
    glow.setAlphaF(colour.alphaF() * 0.12);
    painter.setPen(QPen(glow, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(square.translated(1, 1));
  }
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.drawRect(square);
  painter.restore();
}
