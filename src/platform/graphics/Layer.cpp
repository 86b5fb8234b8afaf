/*
 * Keeps a tree of layers with their geometry, cached contents and animations. A parent shares
 * ownership of its sublayers, while superlayer_ is a plain pointer back; removal clears that
 * pointer and compactSublayers drops the list entry later. Setters of animatable properties store
 * the new value and then call propertyChanged, which may turn an action into an animation.
 * setNeedsDisplay and setNeedsLayout raise a flag and climb to the root's callback, and drawing
 * and layout lower the flags. presentationValue lays the animations over the model value.
 */
#include "Layer.h"

#include "BasicAnimation.h"
#include "LayerDelegate.h"
#include "Transaction.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace kvp {

Layer::Layer() = default;

Layer::~Layer() {
  // Sublayers are shared and may outlive this layer, so their back pointers are cleared. The test
  // skips stale entries that already belong to another parent.
  for (const auto& sub : sublayers_)
    if (sub->superlayer_ == this) sub->superlayer_ = nullptr;
}

// Drops entries whose superlayer_ no longer points here. Code that reads sublayers_ as the list of
// children must call this first, as sublayers() does.
void Layer::compactSublayers() const {
  if (!removedSublayers_) return;
  removedSublayers_ = false;
  sublayers_.erase(
      std::remove_if(sublayers_.begin(), sublayers_.end(),
                     [this](const std::shared_ptr<Layer>& l) { return l->superlayer_ != this; }),
      sublayers_.end());
}

const std::vector<std::shared_ptr<Layer>>& Layer::sublayers() const {
  compactSublayers();
  return sublayers_;
}

std::vector<Layer*> Layer::sublayersInDrawingOrder() const {
  std::vector<Layer*> subs;
  for (const auto& sub : sublayers()) subs.push_back(sub.get());
  // The stable sort keeps insertion order among equal z positions, so a later sibling stays on
  // top.
  std::stable_sort(subs.begin(), subs.end(),
                   [](const Layer* a, const Layer* b) { return a->zPosition() < b->zPosition(); });
  return subs;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
  if (!layer || layer.get() == this) return;
  if (layer->superlayer_ == this) {
    // Added again: it moves above its siblings, as a layer taken out and added would.
    compactSublayers();
    const auto at = std::find(sublayers_.begin(), sublayers_.end(), layer);
    if (at == sublayers_.end() || at + 1 == sublayers_.end()) return;
    // The argument may refer to an element of sublayers_ itself, which the erase would overwrite
    // or destroy; the copy keeps the layer alive.
    std::shared_ptr<Layer> keep = *at;
    sublayers_.erase(at);
    sublayers_.push_back(std::move(keep));
    return;
  }
  std::shared_ptr<Layer> keep = layer;
  keep->removeFromSuperlayer();
  compactSublayers();  // a stale entry of this layer must go before it is added again
  keep->superlayer_ = this;
  sublayers_.push_back(keep);
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_;
  if (!parent) return;
  // The parent's list still holds the shared pointer until it is compacted, so removal does not
  // disturb a loop running over that list.
  superlayer_ = nullptr;
  parent->removedSublayers_ = true;
}

void Layer::setBounds(const QRectF& bounds) {
  if (bounds == bounds_) return;
  const AnimationValue old = bounds_;
  // The new value must be in place before propertyChanged runs, because that reads it back through
  // modelValue and gets the old one only from its argument.
  bounds_ = bounds;
  if (needsDisplayOnBoundsChange_) needsDisplay_ = true;
  needsLayout_ = true;
  notifyRoot();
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
  // With anchor (0.5, 0.5), bounds 100 × 40 and position (200, 100), the frame is (150, 80, 100,
  // 40). Under a rotation it is the box enclosing the rotated bounds.
  const QRectF local(-anchorPoint_.x() * bounds_.width(), -anchorPoint_.y() * bounds_.height(),
                     bounds_.width(), bounds_.height());
  if (transform_.isIdentity()) return local.translated(position_);
  return transform_.mapRect(local).translated(position_);
}

void Layer::setFrame(const QRectF& frame) {
  // Size goes to the bounds, whose origin stays, and the position is placed at the anchor within
  // the frame. transform_ takes no part in this.
  setBounds(QRectF(bounds_.topLeft(), frame.size()));
  setPosition(QPointF(frame.x() + anchorPoint_.x() * frame.width(),
                      frame.y() + anchorPoint_.y() * frame.height()));
}

void Layer::setZPosition(double z) { zPosition_ = z; }

void Layer::setBackgroundColor(const QColor& color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  // AnimationValue has no colour kind and modelValue has no entry for this key, so propertyChanged
  // drops any action it receives.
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
    // A layer that was a sublayer elsewhere leaves that tree, so it does not also appear among the
    // sublayers there. As a mask it has no superlayer.
    mask_->removeFromSuperlayer();
    mask_->superlayer_ = nullptr;
  }
}

void Layer::setContentsScale(double scale) {
  if (scale == contentsScale_) return;
  contentsScale_ = scale;
  setNeedsDisplay();
}

void Layer::setNeedsDisplay() {
  needsDisplay_ = true;
  notifyRoot();
}

void Layer::setNeedsLayout() {
  needsLayout_ = true;
  notifyRoot();
}

void Layer::setCachesContents(bool caches) {
  cachesContents_ = caches;
  needsDisplay_ = true;
}

void Layer::drawContents(QPainter& painter) {
  if (!cachesContents_) {
    drawInContext(painter);
    return;
  }
  const double scale = contentsScale_ > 0 ? contentsScale_ : 1.0;
  // Rounding up keeps partly covered edge pixels: a width of 10.3 at scale 2 needs 20.6 and gets
  // 21 pixels.
  const QSize pixels(int(std::ceil(bounds_.width() * scale)),
                     int(std::ceil(bounds_.height() * scale)));
  if (pixels.isEmpty()) {
    contentsCache_.reset();
    needsDisplay_ = false;
    return;
  }
  // drawInContext lowers needsDisplay_, so the next call reuses the image until the flag is raised
  // or the pixel size changes.
  if (!contentsCache_ || needsDisplay_ || contentsCache_->size() != pixels) {
    contentsCache_ = std::make_unique<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
    contentsCache_->fill(Qt::transparent);
    QPainter cache(contentsCache_.get());
    cache.setRenderHints(painter.renderHints());
    // The same y-up space the painter of an uncached layer has.
    cache.translate(0, pixels.height());
    cache.scale(scale, -scale);
    cache.translate(-bounds_.x(), -bounds_.y());
    drawInContext(cache);
  }
  // The target is sized from the whole pixels, not from the bounds, so one image pixel stays
  // exactly 1 / scale units. For 21 pixels at scale 2 that is 10.5 units.
  const QRectF target(bounds_.topLeft(), QSizeF(pixels.width() / scale, pixels.height() / scale));
  painter.save();
  // Images draw top row first, which would be upside down in y-up space. Mapping y to top + bottom
  // - y mirrors the target onto itself and turns the rows upright.
  painter.translate(0, target.top() + target.bottom());
  painter.scale(1, -1);
  painter.drawImage(target, *contentsCache_);
  painter.restore();
}

// Only the root's callback is called, so a change in a detached subtree reaches that subtree's own
// root.
void Layer::notifyRoot() const {
  const Layer* root = this;
  while (root->superlayer_) root = root->superlayer_;
  if (root->needsDisplayCallback_) root->needsDisplayCallback_();
}

void Layer::setGeometryFlipped(bool flipped) {
  if (flipped == geometryFlipped_) return;
  geometryFlipped_ = flipped;
  setNeedsDisplay();
}

// Qt applies the leftmost factor first: flip within the bounds, move the anchor point to the
// origin, apply transform_, then move to the position. With bounds (10, 0, 100, 40), anchor (0.5,
// 0.5) and position (200, 100), the point (60, 20) goes to (0, 0) and then (200, 100).
QTransform Layer::transformToSuperlayer() const {
  QTransform t;
  if (geometryFlipped_) t = QTransform(1, 0, 0, -1, 0, bounds_.top() + bounds_.bottom());
  t = t * QTransform::fromTranslate(-anchorPoint_.x() * bounds_.width() - bounds_.x(),
                                    -anchorPoint_.y() * bounds_.height() - bounds_.y());
  t = t * transform_;
  return t * QTransform::fromTranslate(position_.x(), position_.y());
}

namespace {

// The mapping from a layer's coordinates into the space its root is placed in.
QTransform toRootSpace(const Layer* layer) {
  QTransform t;
  for (const Layer* l = layer; l; l = l->superlayer()) t = t * l->transformToSuperlayer();
  return t;
}

}  // namespace

// Converts by way of the root's outer space, so both layers need the same root for a meaningful
// result. A null layer stands for that outer space.
QPointF Layer::convertPointFromLayer(const QPointF& point, const Layer* layer) const {
  const QPointF inRoot = layer ? toRootSpace(layer).map(point) : point;
  return toRootSpace(this).inverted().map(inRoot);
}

QPointF Layer::convertPointToLayer(const QPointF& point, const Layer* layer) const {
  const QPointF inRoot = toRootSpace(this).map(point);
  return layer ? toRootSpace(layer).inverted().map(inRoot) : inRoot;
}

// The right and bottom edges are excluded, so two layers that share an edge do not both claim a
// point on it.
bool Layer::containsPoint(const QPointF& point) const {
  return point.x() >= bounds_.left() && point.x() < bounds_.right() && point.y() >= bounds_.top() &&
         point.y() < bounds_.bottom();
}

// Takes the point in the superlayer's coordinates, which is why sublayers receive local. Unless
// masksToBounds_ is set, a sublayer can be hit outside this layer's bounds.
Layer* Layer::hitTest(const QPointF& point) {
  if (hidden_ || opacity_ <= 0) return nullptr;
  bool invertible = false;
  const QTransform toLocal = transformToSuperlayer().inverted(&invertible);
  if (!invertible) return nullptr;
  const QPointF local = toLocal.map(point);
  const bool inside = containsPoint(local);
  if (masksToBounds_ && !inside) return nullptr;
  const std::vector<Layer*> subs = sublayersInDrawingOrder();
  // Reverse drawing order asks the topmost sublayer first.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (Layer* hit = (*it)->hitTest(local)) return hit;
  return inside ? this : nullptr;
}

void Layer::drawInContext(QPainter& painter) {
  // Lowered before the delegate draws, so a setNeedsDisplay made during drawing is kept for the
  // next pass.
  needsDisplay_ = false;
  if (delegate_) delegate_->drawLayerInContext(*this, painter);
}

void Layer::layoutIfNeeded() {
  if (needsLayout_) {
    // Lowered first, so a layout request made by layoutSublayers itself survives until the next
    // call.
    needsLayout_ = false;
    layoutSublayers();
  }
  // Layout may change the tree: walk a copy.
  const auto subs = sublayers();
  // The copy shares ownership, so a sublayer removed during the walk stays alive and is still laid
  // out.
  for (const auto& sub : subs) sub->layoutIfNeeded();
}

void Layer::layoutSublayers() {
  if (delegate_) delegate_->layoutSublayersOfLayer(*this);
}

std::unique_ptr<Animation> Layer::actionForKey(const QString&) const { return nullptr; }

void Layer::propertyChanged(const QString& key, const AnimationValue& oldValue) {
  if (Transaction::disableActions()) return;
  std::unique_ptr<Animation> action = actionForKey(key);
  // The layer's own actionForKey comes first; the delegate is asked only when that gives nothing.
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
  // A key holds one animation at a time, whereas animations added with an empty key pile up side
  // by side.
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
  // Start times are set before the finished ones are erased, so an animation of zero duration
  // begins and goes within one call.
  for (auto& a : animations_)
    if (!a.second->hasBegun()) a.second->beginTime = time;
  animations_.erase(std::remove_if(animations_.begin(), animations_.end(),
                                   [time](const auto& a) { return a.second->isFinishedAt(time); }),
                    animations_.end());
}

AnimationValue Layer::presentationValue(const QString& key, double time) {
  pruneAnimations(time);
  AnimationValue value = modelValue(key);
  // Animations of the same key path stack in the order added: each gets the previous result as its
  // model, so an unset end continues from there.
  for (const auto& a : animations_)
    if (a.second->keyPath == key) value = a.second->valueAtTime(time, value);
  return value;
}

bool Layer::hasRunningAnimations(double time) const {
  // An animation that has not begun counts as running, since isFinishedAt is false without a start
  // time.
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
