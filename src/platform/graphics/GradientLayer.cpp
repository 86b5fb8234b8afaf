/*
 * Paints a linear gradient over the layer after the base class has drawn, so the gradient covers
 * what the delegate painted.
 */
#include "GradientLayer.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace kvp {

GradientLayer::GradientLayer() = default;

void GradientLayer::fillGradient(QPainter& painter, const QRectF& area, const QSizeF& size) const {
  if (colors_.empty()) return;
  QLinearGradient gradient(QPointF(startPoint_.x() * size.width(), startPoint_.y() * size.height()),
                           QPointF(endPoint_.x() * size.width(), endPoint_.y() * size.height()));
  gradient.setSpread(QGradient::PadSpread);
  const size_t n = colors_.size();
  for (size_t i = 0; i < n; ++i) {
    // Three colours spread to 0, 0.5 and 1; a single colour sits at 0, which avoids dividing by
    // zero. Locations count only when there is one per colour.
    double at = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
    if (locations_.size() == n) at = locations_[i];
    gradient.setColorAt(std::clamp(at, 0.0, 1.0), colors_[i]);
  }
  painter.fillRect(area, gradient);
}

void GradientLayer::drawInContext(QPainter& painter) {
  Layer::drawInContext(painter);
  fillGradient(painter, bounds(), bounds().size());
}

}  // namespace kvp
