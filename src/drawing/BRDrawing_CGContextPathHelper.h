#pragma once

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

// Rounded-rectangle paths for the drawing library.
class BRDrawing_CGContextPathHelper {
 public:
  BRDrawing_CGContextPathHelper() = delete;
  // Replaces `path` (the context's current path) with a closed rounded rectangle in y-up
  // coordinates, starting at (minX + r, minY), four arcs of radius r joined by straight lines.
  // The radius is not limited to half the width or height.
  static void appendRoundRectPathInCGContextInRectWithCornerRadius(QPainterPath& path,
                                                                   const QRectF& rect,
                                                                   float radius);
};
