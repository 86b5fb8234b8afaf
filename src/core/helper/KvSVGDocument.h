#pragma once

#include <QtCore/QRectF>

class QPainter;

// A parsed SVG picture as the core sees it. The SVG subsystem implements it; the core only
// asks for the picture's size and lets it draw itself.
class KvSVGDocument {
 public:
  virtual ~KvSVGDocument() = default;

  // The view box of the root group (the picture's intrinsic size); the zero rectangle when the
  // document has none.
  virtual QRectF viewBox() const = 0;
  // Draws the picture in SVG user coordinates (y pointing down, origin at the top left of the
  // view box) through the painter's current transformation; nothing without a root group.
  virtual void drawInCGContext(QPainter& context) const = 0;
};
