#pragma once

#include <QtWidgets/QWidget>

#include <memory>

namespace kvp {

class Layer;

// A widget that hosts a layer tree: the root layer fills the widget, takes the device pixel
// ratio as its contents scale (on show and on a screen change), asks for a repaint whenever a
// layer of the tree asks for display or layout, and paints the tree through LayerRenderer.
// Points convert between the widget's y-down coordinates and the root's y-up space. Main thread
// only.
class LayerHostWidget : public QWidget {
 public:
  explicit LayerHostWidget(QWidget* parent = nullptr);
  ~LayerHostWidget() override;

  // The hosted root; a new root takes the widget's bounds and scale.
  const std::shared_ptr<Layer>& rootLayer() const { return root_; }
  void setRootLayer(const std::shared_ptr<Layer>& root);

  // A widget point (y down) in the space the root is placed in (y up from the widget's bottom).
  QPointF layerPointFromWidgetPoint(const QPointF& point) const;
  QPointF widgetPointFromLayerPoint(const QPointF& point) const;
  // The deepest layer under a widget point, or null.
  Layer* hitTestWidgetPoint(const QPointF& point) const;

  // Sets the tree's contents scale from the device pixel ratio when it differs.
  void updateContentsScale();
  // Called with the new scale for every layer of the tree; the default sets it on each layer.
  virtual void applyContentsScale(double scale);
  // The time on the host's clock at which running animations are shown; 0 in the base.
  virtual double layerTime() const { return 0.0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void placeRoot();

  std::shared_ptr<Layer> root_;
  bool screenConnected_ = false;
};

}  // namespace kvp
