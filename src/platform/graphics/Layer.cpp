#include "Layer.h"

#include "BasicAnimation.h"
#include "LayerDelegate.h"
#include "Transaction.h"

#include <algorithm>

namespace kvp {

Layer::Layer() = default;

Layer::~Layer() {
  for (const auto& sub : sublayers_)
    if (sub->superlayer_ == this) sub->superlayer_ = nullptr;
}

void Layer::compactSublayers() const {
  if (!removedSublayers_) return;
  removedSublayers_ = false;
  sublayers_.erase(std::remove_if(sublayers_.begin(), sublayers_.end(),
                                  [this](const std::shared_ptr<Layer>& l) { return l->superlayer_ != this; }),
                   sublayers_.end());
}

const std::vector<std::shared_ptr<Layer>>& Layer::sublayers() const {
  compactSublayers();
  return sublayers_;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
  if (!layer || layer.get() == this) return;
  if (layer->superlayer_ == this) return;
  std::shared_ptr<Layer> keep = layer;
  keep->removeFromSuperlayer();
  compactSublayers();  // a stale entry of this layer must go before it is added again
  keep->superlayer_ = this;
  sublayers_.push_back(keep);
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (!parent) return;
  superlayer_ = nullptr;
  parent->removedSublayers_ = true;
}

void Layer::setBounds(const QRectF& bounds) {
  if (bounds == bounds_) return;
  const AnimationValue old = bounds_;
  bounds_ = bounds;
  if (needsDisplayOnBoundsChange_) needsDisplay_ = true;
  needsLayout_ = true;
  propertyChanged(QStringLiteral("bounds"), old);
}

void Layer::setPosition(const QPointF& position) {
  if (position == position_) return;
  const AnimationValue old = position_;
  position_ = position;
  propertyChanged(QStringLiteral("position"), old);
}

void Layer::setAnchorPoint(const QPointF& anchor) { anchorPoint_ = anchor; }

void Layer::setTransform(const QTransform& transform) {
  if (transform == transform_) return;
  const AnimationValue old = transform_;
  transform_ = transform;
  propertyChanged(QStringLiteral("transform"), old);
}

QRectF Layer::frame() const {
  const QRectF local(-anchorPoint_.x() * bounds_.width(), -anchorPoint_.y() * bounds_.height(),
                     bounds_.width(), bounds_.height());
  if (transform_.isIdentity()) return local.translated(position_);
  return transform_.mapRect(local).translated(position_);
}

void Layer::setFrame(const QRectF& frame) {
  setBounds(QRectF(bounds_.topLeft(), frame.size()));
  setPosition(QPointF(frame.x() + anchorPoint_.x() * frame.width(),
                      frame.y() + anchorPoint_.y() * frame.height()));
}

void Layer::setZPosition(double z) { zPosition_ = z; }

void Layer::setBackgroundColor(const QColor& color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  propertyChanged(QStringLiteral("backgroundColor"), AnimationValue());
}

void Layer::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  const AnimationValue old = opacity_;
  opacity_ = opacity;
  propertyChanged(QStringLiteral("opacity"), old);
}

void Layer::setHidden(bool hidden) { hidden_ = hidden; }
void Layer::setMasksToBounds(bool masks) { masksToBounds_ = masks; }

void Layer::setMask(const std::shared_ptr<Layer>& mask) {
  if (mask_) mask_->superlayer_ = nullptr;
  mask_ = mask;
  if (mask_) {
    mask_->removeFromSuperlayer();
    mask_->superlayer_ = nullptr;
  }
}

void Layer::setContentsScale(double scale) {
  if (scale == contentsScale_) return;
  contentsScale_ = scale;
  needsDisplay_ = true;
}

void Layer::drawInContext(QPainter& painter) {
  needsDisplay_ = false;
  if (delegate_) delegate_->drawLayerInContext(*this, painter);
}

void Layer::layoutIfNeeded() {
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSublayers();
  }
  // Layout may change the tree: walk a copy.
  const auto subs = sublayers();
  for (const auto& sub : subs) sub->layoutIfNeeded();
}

void Layer::layoutSublayers() {
  if (delegate_) delegate_->layoutSublayersOfLayer(*this);
}

std::unique_ptr<Animation> Layer::actionForKey(const QString&) const { return nullptr; }

void Layer::propertyChanged(const QString& key, const AnimationValue& oldValue) {
  if (Transaction::disableActions()) return;
  std::unique_ptr<Animation> action = actionForKey(key);
  if (!action && delegate_) action = delegate_->actionForLayerForKey(*this, key);
  if (!action) return;
  const AnimationValue now = modelValue(key);
  if (std::holds_alternative<std::monostate>(now)) return;  // not an animatable property
  if (action->keyPath.isEmpty()) action->keyPath = key;
  if (auto* basic = dynamic_cast<BasicAnimation*>(action.get())) {
    if (std::holds_alternative<std::monostate>(basic->fromValue)) basic->fromValue = oldValue;
  }
  addAnimation(std::move(action), key);
}

void Layer::addAnimation(std::unique_ptr<Animation> animation, const QString& key) {
  if (!animation) return;
  if (!key.isEmpty()) removeAnimation(key);
  animations_.emplace_back(key, std::move(animation));
}

void Layer::removeAnimation(const QString& key) {
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                   [&key](const auto& a) { return a.first == key; }),
                    animations_.end());
}

void Layer::removeAllAnimations() { animations_.clear(); }

const Animation* Layer::animationForKey(const QString& key) const {
  for (const auto& a : animations_)
    if (a.first == key) return a.second.get();
  return nullptr;
}

std::vector<const Animation*> Layer::animations() const {
  std::vector<const Animation*> out;
  for (const auto& a : animations_) out.push_back(a.second.get());
  return out;
}

void Layer::pruneAnimations(double time) {
  for (auto& a : animations_)
    if (!a.second->hasBegun()) a.second->beginTime = time;
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                   [time](const auto& a) { return a.second->isFinishedAt(time); }),
                    animations_.end());
}

AnimationValue Layer::presentationValue(const QString& key, double time) {
  pruneAnimations(time);
  AnimationValue value = modelValue(key);
  for (const auto& a : animations_)
    if (a.second->keyPath == key) value = a.second->valueAtTime(time, value);
  return value;
}

bool Layer::hasRunningAnimations(double time) const {
  for (const auto& a : animations_)
    if (!a.second->isFinishedAt(time)) return true;
  if (mask_ && mask_->hasRunningAnimations(time)) return true;
  for (const auto& sub : sublayers())
    if (sub->hasRunningAnimations(time)) return true;
  return false;
}

AnimationValue Layer::modelValue(const QString& key) const {
  if (key == QLatin1String("position")) return position_;
  if (key == QLatin1String("bounds")) return bounds_;
  if (key == QLatin1String("transform")) return transform_;
  if (key == QLatin1String("opacity")) return opacity_;
  return AnimationValue();
}

}  // namespace kvp
