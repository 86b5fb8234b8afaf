#pragma once

#include "Animation.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QTransform>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QImage;
class QPainter;

namespace kvp {

class LayerDelegate;

// A node of the layer tree the GUI shows: geometry in its superlayer's coordinates with y growing
// upwards (bounds, position of the anchor point, a 2-D transform about the anchor), z order,
// background colour, opacity, hidden, masks-to-bounds, a mask layer clipping by its shape, a
// contents scale, display and layout requests and a non-owning delegate for drawing, actions and
// layout. LayerRenderer paints a tree into any QPainter.
//
// Superlayers own their sublayers (shared, as the objects that create layers keep them too); a
// layer knows its superlayer without owning it. Property changes ask for an action: the layer's
// own actionForKey, then the delegate's, else none; no action while a Transaction with disabled
// actions is open. Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer();
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // ---- Tree --------------------------------------------------------------------------------
  virtual void addSublayer(
      const std::shared_ptr<Layer>& layer);  // moves it from its old superlayer
  void removeFromSuperlayer();
  Layer* superlayer() const { return superlayer_; }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const;
  // The sublayers back to front: by z position, equal ones in the order they were added.
  std::vector<Layer*> sublayersInDrawingOrder() const;

  // ---- Geometry (y up) ---------------------------------------------------------------------
  QRectF bounds() const { return bounds_; }
  void setBounds(const QRectF& bounds);
  QPointF position() const { return position_; }
  void setPosition(const QPointF& position);
  QPointF anchorPoint() const { return anchorPoint_; }  // unit coordinates, (0.5, 0.5) at first
  void setAnchorPoint(const QPointF& anchor);
  QTransform transform() const { return transform_; }
  void setTransform(const QTransform& transform);
  // The rectangle the layer covers in its superlayer's coordinates (transform included).
  QRectF frame() const;
  // Sets bounds size and position so the untransformed layer covers `frame`.
  void setFrame(const QRectF& frame);
  double zPosition() const { return zPosition_; }
  void setZPosition(double z);
  // A flipped layer counts y downwards inside its bounds: its content and its sublayers'
  // geometry are placed from the top edge of its bounds.
  bool isGeometryFlipped() const { return geometryFlipped_; }
  void setGeometryFlipped(bool flipped);
  // The mapping of this layer's coordinates into its superlayer's (flip included).
  QTransform transformToSuperlayer() const;
  // Converts a point between this layer's coordinates and `layer`'s, both in one tree; a null
  // `layer` or one of another tree leaves the point in the root's superlayer space.
  QPointF convertPointFromLayer(const QPointF& point, const Layer* layer) const;
  QPointF convertPointToLayer(const QPointF& point, const Layer* layer) const;
  // YES when the point (in this layer's coordinates) lies in its bounds.
  virtual bool containsPoint(const QPointF& point) const;
  // The deepest visible layer under `point` (in the superlayer's coordinates): front-most
  // sublayers first, then this layer; null when the point is outside.
  Layer* hitTest(const QPointF& point);

  // ---- Appearance --------------------------------------------------------------------------
  QColor backgroundColor() const { return backgroundColor_; }  // invalid: none
  void setBackgroundColor(const QColor& color);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks);
  // The mask's shape (a ShapeLayer's filled path, else its bounds) clips this layer; the mask is
  // placed in this layer's coordinates and owned by it.
  const std::shared_ptr<Layer>& mask() const { return mask_; }
  void setMask(const std::shared_ptr<Layer>& mask);
  double contentsScale() const { return contentsScale_; }
  virtual void setContentsScale(double scale);
  bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
  void setNeedsDisplayOnBoundsChange(bool needs) { needsDisplayOnBoundsChange_ = needs; }
  QString name() const { return name_; }
  void setName(const QString& name) { name_ = name; }

  // ---- Display and layout ------------------------------------------------------------------
  LayerDelegate* delegate() const { return delegate_; }
  void setDelegate(LayerDelegate* delegate) { delegate_ = delegate; }
  // Marks the layer's content stale and tells the root's needs-display callback (the hosting
  // widget repaints).
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  // Called on a root layer whenever a layer of its tree asks for display or layout.
  void setNeedsDisplayCallback(std::function<void()> callback) {
    needsDisplayCallback_ = std::move(callback);
  }
  // A layer that caches its content draws into an image at its contents scale and repaints that
  // image until it is marked for display again (or its size or scale changes).
  bool cachesContents() const { return cachesContents_; }
  void setCachesContents(bool caches);
  // Draws the content into a painter in this layer's y-up space: through the cache when the
  // layer caches, else straight through drawInContext.
  void drawContents(QPainter& painter);
  // Draws the content (the delegate's drawing in the base) and clears the display request.
  virtual void drawInContext(QPainter& painter);
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Runs layoutSublayers when requested, then the same for every sublayer.
  void layoutIfNeeded();
  virtual void layoutSublayers();

  // ---- Actions and animations --------------------------------------------------------------
  // The layer's own action for a change of `key`; none in the base.
  virtual std::unique_ptr<Animation> actionForKey(const QString& key) const;
  // Adds an animation under `key` (an empty key never replaces another).
  void addAnimation(std::unique_ptr<Animation> animation, const QString& key = QString());
  void removeAnimation(const QString& key);
  void removeAllAnimations();
  const Animation* animationForKey(const QString& key) const;
  std::vector<const Animation*> animations() const;
  // The presented value of an animatable key ("position", "bounds", "transform", "opacity",
  // "path") at `time`: the model value under the animations running then. Unbegun animations are
  // stamped with `time`; finished ones are dropped.
  AnimationValue presentationValue(const QString& key, double time);
  bool hasRunningAnimations(double time) const;
  // The model value of an animatable key.
  virtual AnimationValue modelValue(const QString& key) const;

 protected:
  // For subclasses' animatable properties: runs the action for `key` from `oldValue` to the
  // new model value.
  void propertyChanged(const QString& key, const AnimationValue& oldValue);

 private:
  void pruneAnimations(double time);
  void notifyRoot() const;
  // Drops the entries of removed sublayers (removal only marks them, so removing many layers
  // stays linear).
  void compactSublayers() const;

  Layer* superlayer_ = nullptr;
  mutable std::vector<std::shared_ptr<Layer>> sublayers_;
  mutable bool removedSublayers_ = false;
  QRectF bounds_;
  QPointF position_;
  QPointF anchorPoint_{0.5, 0.5};
  QTransform transform_;
  double zPosition_ = 0;
  QColor backgroundColor_;
  double opacity_ = 1.0;
  bool hidden_ = false;
  bool masksToBounds_ = false;
  std::shared_ptr<Layer> mask_;
  double contentsScale_ = 1.0;
  bool needsDisplayOnBoundsChange_ = false;
  bool needsDisplay_ = false;
  bool needsLayout_ = false;
  bool geometryFlipped_ = false;
  bool cachesContents_ = false;
  std::function<void()> needsDisplayCallback_;
  std::unique_ptr<QImage> contentsCache_;
  QString name_;
  LayerDelegate* delegate_ = nullptr;
  std::vector<std::pair<QString, std::unique_ptr<Animation>>> animations_;
};

}  // namespace kvp
