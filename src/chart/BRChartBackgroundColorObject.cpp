/*
 * Keeps one colour in a member and in the layer's background: the layer shows it on screen, while
 * print modes fill the bounds from the member.
 */
#include "BRChartBackgroundColorObject.h"

#include "Layer.h"

#include <QtGui/QPainter>

BRChartBackgroundColorObject::BRChartBackgroundColorObject() {
  useDrawLayerMethod_ = true;
  backgroundColor_ = QColor::fromRgbF(1, 1, 1, 0.75f);
  layer()->setBackgroundColor(backgroundColor_);
}

void BRChartBackgroundColorObject::setBackgroundColor(const QColor& color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  layer()->setBackgroundColor(color);
  setNeedsDisplay();
}

void BRChartBackgroundColorObject::drawContentWithModeAndZoomFactorInContext(int mode, float,
                                                                             QPainter& context) {
  // Mode 0 paints nothing, since filling here too would lay a translucent colour over itself.
  if (mode == 0) return;
  if (backgroundColor_.isValid()) context.fillRect(layer()->bounds(), backgroundColor_);
}

void BRChartBackgroundColorObject::drawForPDFOrPrintingInContext(QPainter& context) {
  if (backgroundColor_.isValid()) drawForPrintingInContext(context);
}
