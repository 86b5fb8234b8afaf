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

// What of the painter can show anything: a rectangle in the painter's logical space as it was
// when rendering began (`fromWorld` maps the painter's world space back into it).
struct VisibleArea {
  bool limited = false;
  QRectF rect;
  QTransform fromWorld;
};

VisibleArea visibleAreaOf(const QPainter& painter, const QRectF& exposed) {
  VisibleArea area;
  bool invertible = false;
  area.fromWorld = painter.worldTransform().inverted(&invertible);
  if (!invertible) return area;
  const auto narrow = [&area](const QRectF& rect) {
    area.rect = area.limited ? area.rect.intersected(rect) : rect;
    area.limited = true;
  };
  if (exposed.isValid()) narrow(exposed);
  if (painter.hasClipping()) narrow(painter.clipBoundingRect());
  // Only devices whose size is their whole picture: a printer or a recording may reach further.
  if (const QPaintDevice* device = painter.device()) {
    const int type = device->devType();
    if (type == QInternal::Image || type == QInternal::Pixmap || type == QInternal::Widget) {
      // A widget counts in points, images and pixmaps in pixels.
      const double ratio = type == QInternal::Widget || device->devicePixelRatio() <= 0
                               ? 1.0
                               : device->devicePixelRatio();
      const QSizeF size(device->width() / ratio, device->height() / ratio);
      narrow(area.fromWorld.mapRect(QRectF(QPointF(0, 0), size)));
    }
  }
  return area;
}

// Where a layer and its sublayers may paint, in its own space: its content stays inside its
// bounds (as a cached content image does), a shape's path may reach beyond them by its stroke,
// sublayers reach anywhere unless the layer masks to its bounds, and a mask only takes away.
// Hidden and transparent layers paint nothing. Asks the same presented values painting does.
QRectF paintedReach(Layer& layer, const QRectF& bounds, double time) {
  QRectF reach = bounds;
  if (auto* shape = dynamic_cast<ShapeLayer*>(&layer)) {
    const QPainterPath path =
        valueOr(shape->presentationValue(QStringLiteral("path"), time), shape->path());
    if (!path.isEmpty()) {
      // A miter join (Qt's limit is two half widths) reaches furthest.
      const double pad = std::max(0.0, shape->lineWidth()) * 1.5 + 1;
      reach |= path.controlPointRect().adjusted(-pad, -pad, pad, pad);
    }
  }
  QRectF subs;
  for (Layer* sub : layer.sublayersInDrawingOrder()) {
    if (sub->isHidden()) continue;
    if (valueOr(sub->presentationValue(QStringLiteral("opacity"), time), sub->opacity()) <= 0)
      continue;
    QRectF subBounds;
    const QTransform t = placement(*sub, time, &subBounds);
    subs |= t.mapRect(paintedReach(*sub, subBounds, time));
  }
  if (layer.masksToBounds()) subs &= bounds;
  reach |= subs;
  if (layer.mask()) reach &= maskPath(*layer.mask(), time).controlPointRect();
  return reach;
}

// True when nothing a layer paints can land in the visible area. Its bounds are tried first, so
// that the sublayers of a layer in view are not walked twice.
bool paintsOutside(const QPainter& painter, Layer& layer, const QTransform& placed,
                   const QRectF& bounds, double time, const VisibleArea& area) {
  if (!area.limited) return false;
  const QTransform toArea = placed * painter.worldTransform() * area.fromWorld;
  if (!toArea.isAffine()) return false;
  // Antialiased edges spill over by a pixel.
  const QRectF margin = area.rect.adjusted(-2, -2, 2, 2);
  const auto outside = [&](const QRectF& rect) {
    const QRectF mapped = toArea.mapRect(rect);
    return !mapped.adjusted(-0.5, -0.5, 0.5, 0.5).intersects(margin);
  };
  return outside(bounds) && outside(paintedReach(layer, bounds, time));
}

void paintLayer(QPainter& painter, Layer& layer, double time, const VisibleArea& area) {
  if (layer.isHidden()) return;
  const double opacity =
      valueOr(layer.presentationValue(QStringLiteral("opacity"), time), layer.opacity());
  if (opacity <= 0) return;
  QRectF bounds;
  const QTransform t = placement(layer, time, &bounds);
  if (paintsOutside(painter, layer, t, bounds, time, area)) return;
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
  for (Layer* sub : layer.sublayersInDrawingOrder()) paintLayer(painter, *sub, time, area);
  painter.restore();
}

}  // namespace

void LayerRenderer::render(QPainter& painter, Layer& root, double height, double time,
                           const QRectF& exposed) {
  root.layoutIfNeeded();
  const VisibleArea area = visibleAreaOf(painter, exposed);
  painter.save();
  painter.translate(0, height);
  painter.scale(1, -1);
  paintLayer(painter, root, time, area);
  painter.restore();
}

void LayerRenderer::renderLayer(QPainter& painter, Layer& layer, double time) {
  paintLayer(painter, layer, time, visibleAreaOf(painter, QRectF()));
}

}  // namespace kvp
