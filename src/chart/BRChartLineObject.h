#pragma once

#include "BRChartBaseObject.h"

#include <QtCore/QPointF>
#include <QtGui/QTransform>

// A straight segment from a start point to an end point in the chart layer's coordinates, shown
// as a thin layer (its colour is the layer's background) of the segment's length, rotated about
// the segment's midpoint. Setting the frame has no effect.
class BRChartLineObject : public BRChartBaseObject {
 public:
  BRChartLineObject();
  QPointF startPoint() const { return startPoint_; }
  void setStartPoint(const QPointF& p) { startPoint_ = p; }
  QPointF endPoint() const { return endPoint_; }
  void setEndPoint(const QPointF& p) { endPoint_ = p; }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  void setFrame(const QRectF&) override {}
  void updateLayout() override;
  // Animates "bounds" and "transform" from segment A–B to C–D, and "opacity" from 0 when fading.
  void addExplicitAnimationFromAndToAndWithOpacityIn(const QPointF& a, const QPointF& b,
                                                     const QPointF& c, const QPointF& d, bool fade);
  void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context) override;
  void drawForPrintingInContext(QPainter& context) override;

  // The layer transform of a segment.
  static QTransform transformForSegment(const QPointF& from, const QPointF& to);

 private:
  QPointF startPoint_;
  QPointF endPoint_;
  double lineWidth_ = 1.0;
};
