#pragma once

#include <QtCore/QRectF>

class QPainter;
class SVGData;

// The drawing of an SVG view, apart from the widget so it can be run on any paint device:
// the document scaled to fit `bounds` (when `useViewPortScale` and the view box has an area),
// keeping its aspect, and centred.
class SVGViewPainter {
 public:
  // Draws nothing without a document. Without a view box the document is drawn at scale 1,
  // moved by the bounds' origin only. Leaves the painter's state as it found it.
  static void drawSVGDataInBounds(QPainter& context, const SVGData* svgData, const QRectF& bounds,
                                  bool useViewPortScale);
};
