/*
 * Each selection method hands its message to the same method one layer up and maps the point by
 * one level, so an override on the way ends the climb unless it calls the base.
 */
#include "KvResponderLayer.h"

namespace {

// Null both at the top of the tree and below a plain layer.
KvResponderLayer* responderSuperlayer(const kvp::Layer& layer) {
  return dynamic_cast<KvResponderLayer*>(layer.superlayer());
}

}  // namespace

KvResponderLayer::KvResponderLayer() = default;

void KvResponderLayer::selectionDownAtPoint(const QPointF& point) {
  if (KvResponderLayer* up = responderSuperlayer(*this))
    up->selectionDownAtPoint(transformToSuperlayer().map(point));
}

void KvResponderLayer::selectionDraggedToPoint(const QPointF& point) {
  if (KvResponderLayer* up = responderSuperlayer(*this))
    up->selectionDraggedToPoint(transformToSuperlayer().map(point));
}

void KvResponderLayer::selectionUpAtPoint(const QPointF& point) {
  if (KvResponderLayer* up = responderSuperlayer(*this))
    up->selectionUpAtPoint(transformToSuperlayer().map(point));
}

void KvResponderLayer::setContentsScale(double scale) {
  kvp::Layer::setContentsScale(scale);
  for (const auto& sub : sublayers()) sub->setContentsScale(scale);
}

void KvResponderLayer::addSublayer(const std::shared_ptr<kvp::Layer>& layer) {
  // The layer takes this layer's scale before it joins the tree.
  if (layer) layer->setContentsScale(contentsScale());
  kvp::Layer::addSublayer(layer);
}
