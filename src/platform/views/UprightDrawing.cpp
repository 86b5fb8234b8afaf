/*
 * Draws images and text the right way up by undoing a painter's y flip locally. Both drawing
 * methods save the painter, let enterUpright move the origin and flip y if needed, draw in the
 * rectangle it returns, and restore.
 */
#include "UprightDrawing.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace kvp {

namespace {

// Sets up a local y-down system whose origin is the rectangle's visual top left corner.
QRectF enterUpright(QPainter& painter, const QRectF& rect) {
  // The caller must have saved the painter, as the transform changes below. For a y-up rectangle
  // at y 10 with height 20, the origin moves to 30, and local y 5 lands on 25.
  if (!UprightDrawing::isYUp(painter)) return rect;
  painter.translate(rect.x(), rect.y() + rect.height());
  painter.scale(1, -1);
  return QRectF(0, 0, rect.width(), rect.height());
}

}  // namespace

bool UprightDrawing::isYUp(const QPainter& painter) { return painter.worldTransform().m22() < 0; }

void UprightDrawing::drawImage(QPainter& painter, const QRectF& rect, const QImage& image,
                               double opacity) {
  if (image.isNull() || rect.isEmpty()) return;
  painter.save();
  // Multiplies with the opacity already set: 0.5 on a painter at 0.5 draws at 0.25.
  painter.setOpacity(painter.opacity() * opacity);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF target = enterUpright(painter, rect);
  painter.drawImage(target, image);
  painter.restore();
}

void UprightDrawing::drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                              const QFont& font, const QColor& color) {
  if (text.isEmpty()) return;
  painter.save();
  const QRectF target = enterUpright(painter, rect);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(target, flags, text);
  painter.restore();
}

}  // namespace kvp
