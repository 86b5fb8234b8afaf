/*
 * Paints a view in three layers: gradient, then the bordered and filled shape, then texture.
 */
#include "KvAdvancedView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

void KvAdvancedView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  drawBackgroundGradient(painter);
  if (backgroundColor()) {
    QPainterPath path;
    const QRectF b = bounds();
    if (cornerRadius_ > 0) {
      // The inset keeps the stroke's outer half inside the bounds; the fill, painted later, covers
      // its inner half where opaque.
      path.addRoundedRect(b.adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_),
                          cornerRadius_, cornerRadius_);
    } else {
      path.addRect(b);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (borderColor_ && borderWidth_ > 0) {
      painter.strokePath(path, QPen(borderColor_->systemColor(), borderWidth_));
    }
    painter.fillPath(path, backgroundColor()->systemColor());
    painter.restore();
  }
  drawBackgroundTexture(painter);
}
