/*
 * Keeps a path as an animatable property and paints it with the layer's style. renderPath takes
 * the path as an argument, so a caller can paint an animated in-between value instead of the
 * stored one.
 */
#include "ShapeLayer.h"

#include <QtGui/QPainter>

namespace kvp {

ShapeLayer::ShapeLayer() = default;

void ShapeLayer::setPath(const QPainterPath& path) {
  // Copied before the assignment, since propertyChanged runs from the old value to the model value
  // already in place.
  const AnimationValue old = path_;
  path_ = path;
  propertyChanged(QStringLiteral("path"), old);
}

AnimationValue ShapeLayer::modelValue(const QString& key) const {
  if (key == QLatin1String("path")) return path_;
  return Layer::modelValue(key);
}

void ShapeLayer::renderPath(QPainter& painter, const QPainterPath& path) const {
  if (path.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (fillColor_.isValid() && fillColor_.alpha() > 0) {
    QPainterPath filled = path;
    filled.setFillRule(Qt::WindingFill);
    painter.fillPath(filled, fillColor_);
  }
  if (strokeColor_.isValid() && lineWidth_ > 0) {
    QPen pen(strokeColor_, lineWidth_, Qt::SolidLine, lineCap_, lineJoin_);
    if (!dashPattern_.empty()) {
      // Qt counts dashes in line widths.
      QList<qreal> dashes;
      for (double d : dashPattern_) dashes << d / lineWidth_;
      // A pen's pattern needs an even count, so an odd one is repeated: lengths 6, 3, 1 at width 2
      // become 3, 1.5, 0.5, 3, 1.5, 0.5.
      if (dashes.size() % 2) dashes << dashes;
      pen.setDashPattern(dashes);
      pen.setDashOffset(dashPhase_ / lineWidth_);
    }
    painter.strokePath(path, pen);
  }
  painter.restore();
}

void ShapeLayer::drawInContext(QPainter& painter) {
  Layer::drawInContext(painter);
  renderPath(painter, path_);
}

}  // namespace kvp
