#include "LayerRenderer.h"

#include "Layer.h"
#include "ShapeLayer.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace kvp {

namespace {

template <typename T>
T valueOr(const AnimationValue& value, const T& fallback) {
  if (const T* v = std::get_if<T>(&value)) return *v;
  return fallback;
}

// The transform from a layer's bounds space into its superlayer's space.
QTransform placement(Layer& layer, double time, QRectF* boundsOut) {
  const QRectF bounds =
      valueOr(layer.presentationValue(QStringLiteral("bounds"), time), layer.bounds());
  const QPointF position =
      valueOr(layer.presentationValue(QStringLiteral("position"), time), layer.position());
  const QTransform transform =
      valueOr(layer.presentationValue(QStringLiteral("transform"), time), layer.transform());
  const QPointF anchor = layer.anchorPoint();
  QTransform t;
  t.translate(-anchor.x() * bounds.width() - bounds.x(),
              -anchor.y() * bounds.height() - bounds.y());
  t = t * transform;
  t = t * QTransform::fromTranslate(position.x(), position.y());
  if (layer.isGeometryFlipped()) t = QTransform(1, 0, 0, -1, 0, bounds.top() + bounds.bottom()) * t;
  if (boundsOut) *boundsOut = bounds;
  return t;
}

QPainterPath maskPath(Layer& mask, double time) {
  QRectF bounds;
  const QTransform t = placement(mask, time, &bounds);
  QPainterPath path;
  if (auto* shape = dynamic_cast<ShapeLayer*>(&mask)) {
    path = valueOr(shape->presentationValue(QStringLiteral("path"), time), shape->path());
    path.setFillRule(Qt::WindingFill);
  } else {
    path.addRect(bounds);
  }
  return t.map(path);
}

}  // namespace

void LayerRenderer::render(QPainter& painter, Layer& root, double height, double time) {
  root.layoutIfNeeded();
  painter.save();
  painter.translate(0, height);
  painter.scale(1, -1);
  renderLayer(painter, root, time);
  painter.restore();
}

void LayerRenderer::renderLayer(QPainter& painter, Layer& layer, double time) {
  if (layer.isHidden()) return;
  const double opacity =
      valueOr(layer.presentationValue(QStringLiteral("opacity"), time), layer.opacity());
  if (opacity <= 0) return;
  QRectF bounds;
  const QTransform t = placement(layer, time, &bounds);
  painter.save();
  painter.setTransform(t, true);
  painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
  if (layer.mask()) painter.setClipPath(maskPath(*layer.mask(), time), Qt::IntersectClip);
  const QColor background = layer.backgroundColor();
  if (background.isValid() && background.alpha() > 0) painter.fillRect(bounds, background);
  if (auto* shape = dynamic_cast<ShapeLayer*>(&layer)) {
    const QPainterPath path =
        valueOr(shape->presentationValue(QStringLiteral("path"), time), shape->path());
    painter.save();
    layer.Layer::drawInContext(painter);
    painter.restore();
    shape->renderPath(painter, path);
  } else {
    painter.save();
    layer.drawContents(painter);
    painter.restore();
  }
  if (layer.masksToBounds()) painter.setClipRect(bounds, Qt::IntersectClip);
  for (Layer* sub : layer.sublayersInDrawingOrder()) renderLayer(painter, *sub, time);
  painter.restore();
}

}  // namespace kvp
