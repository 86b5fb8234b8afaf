/*
 * Fits a document into a rectangle by scaling the painter, then shifting it.
 */
#include "SVGViewPainter.h"

#include "SVGData.h"

#include <QtGui/QPainter>

#include <algorithm>

void SVGViewPainter::drawSVGDataInBounds(QPainter& context, const SVGData* svgData,
                                         const QRectF& bounds, bool useViewPortScale) {
  if (!svgData) return;
  const QRectF viewBox = svgData->viewBox();
  const bool hasArea = viewBox.width() > 0.0 && viewBox.height() > 0.0;
  context.save();
  double s = 1.0;
  if (useViewPortScale && hasArea) {
    s = std::min(bounds.width() / viewBox.width(), bounds.height() / viewBox.height());
    context.scale(s, s);
  }
  QPointF t = bounds.topLeft() - viewBox.topLeft();
  if (hasArea) {
    // The painter is already scaled, so the bounds' size is divided by s. Bounds of 200×100 and a
    // 50×50 box give s = 2 and add (25, 0).
    t += QPointF((bounds.width() / s - viewBox.width()) / 2.0,
                 (bounds.height() / s - viewBox.height()) / 2.0);
  }
  context.translate(t);
  svgData->drawInCGContext(context);
  context.restore();
}
