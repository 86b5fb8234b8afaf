/*
 * Draws an SVG picture centred in a layer, with an optional radial glow behind it. The setters
 * store a value and mark the layer for redrawing; drawInContext then takes its rectangle from
 * imageRect and fits the picture's view box into it.
 */
#include "KvCalendarImageLayer.h"

#include "KvSVGDocument.h"

#include <QtGui/QPainter>

#include <cmath>

KvCalendarImageLayer::KvCalendarImageLayer() {
  setCachesContents(true);
  setNeedsDisplayOnBoundsChange(true);
}

void KvCalendarImageLayer::setImage(std::shared_ptr<const KvSVGDocument> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void KvCalendarImageLayer::setImageSize(const QSizeF& size) {
  if (size == imageSize_) return;
  imageSize_ = size;
  setNeedsDisplay();
}

void KvCalendarImageLayer::setBlurShadowRadius(float radius) {
  if (radius == blurShadowRadius_) return;
  blurShadowRadius_ = radius;
  if (needsDisplayForKey(QStringLiteral("blurShadowRadius"))) setNeedsDisplay();
}

bool KvCalendarImageLayer::needsDisplayForKey(const QString& key) {
  return key == QLatin1String("blurShadowRadius");
}

// The offsets are rounded to whole units: a 12 wide picture in 35 wide bounds gives 17.5 - 6 =
// 11.5, so it starts at 12.
QRectF KvCalendarImageLayer::imageRect() const {
  const QRectF b = bounds();
  return QRectF(b.x() + std::round(b.width() / 2 - imageSize_.width() / 2),
                b.y() + std::round(b.height() / 2 - imageSize_.height() / 2), imageSize_.width(),
                imageSize_.height());
}

void KvCalendarImageLayer::drawInContext(QPainter& painter) {
  KvResponderLayer::drawInContext(painter);
  if (!image_) return;
  const QRectF box = image_->viewBox();
  // An empty view box would make the scale below divide by zero.
  if (box.width() <= 0 || box.height() <= 0) return;
  painter.save();
  const QRectF rect = imageRect();
  // The picture keeps its proportions inside the rectangle (the arrows are taller than wide).
  const double scale = std::min(rect.width() / box.width(), rect.height() / box.height());
  // A 10 × 10 view box in a 12 × 20 rectangle gets the scale 1.2, is drawn 12 × 12 and starts 4
  // below the rectangle's top.
  const QSizeF drawn(box.width() * scale, box.height() * scale);
  const QPointF origin(rect.x() + (rect.width() - drawn.width()) / 2,
                       rect.y() + (rect.height() - drawn.height()) / 2);
  if (blurShadowRadius_ != 0) {
    // The glow: a soft disc of the calendar's highlight blue behind the picture.
    QRadialGradient glow(rect.center(),
                         std::max(rect.width(), rect.height()) / 2 + double(blurShadowRadius_));
    glow.setColorAt(0, QColor::fromRgbF(0.6667f, 0.6667f, 1.0f, 1.0f));
    glow.setColorAt(1, QColor::fromRgbF(0.6667f, 0.6667f, 1.0f, 0.0f));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(rect.center(), rect.width() / 2 + double(blurShadowRadius_),
                        rect.height() / 2 + double(blurShadowRadius_));
  }
  // The painter applies these to a point in reverse order: the view box's corner goes to zero,
  // then the picture is scaled, then moved to its place.
  painter.translate(origin);
  painter.scale(scale, scale);
  painter.translate(-box.x(), -box.y());
  image_->drawInCGContext(painter);
  painter.restore();
}
