#pragma once

#include <QtCore/QRectF>

class QFont;
class QColor;
class QImage;
class QPainter;
class QString;

namespace kvp {

// Draws images and text upright whatever the painter's y direction: in an unflipped view's
// (y-up) painter a rectangle's visual top is its maximum y. Stateless.
class UprightDrawing {
 public:
  UprightDrawing() = delete;

  // Whether the painter's current transform points y upwards.
  static bool isYUp(const QPainter& painter);
  // Draws the whole image into the rectangle, upright, at the opacity.
  static void drawImage(QPainter& painter, const QRectF& rect, const QImage& image,
                        double opacity = 1.0);
  // Draws the text into the rectangle with Qt's alignment and wrapping flags, upright.
  static void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                       const QFont& font, const QColor& color);
};

}  // namespace kvp
