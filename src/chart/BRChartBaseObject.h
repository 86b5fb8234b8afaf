#pragma once

#include "LayerDelegate.h"

#include <QtCore/QRectF>
#include <QtCore/QVariant>
#include <QtGui/QColor>

#include <memory>

class BRChartBaseObjectLayer;
class QPainter;

// A chart element that owns one plain layer and draws its content itself: into that layer on
// screen (draw mode 0) and into a printing painter (mode 2) at the layer's place, so both
// pictures come from the same drawing. Painters are y-up. Destroying the object takes its layer
// out of the tree. Main thread only; not copyable.
class BRChartBaseObject : public kvp::LayerDelegate {
 public:
  BRChartBaseObject();
  ~BRChartBaseObject() override;
  BRChartBaseObject(const BRChartBaseObject&) = delete;
  BRChartBaseObject& operator=(const BRChartBaseObject&) = delete;

  std::shared_ptr<kvp::Layer> layer() const;
  // The layer's background colour (subclasses keep a colour of their own).
  virtual QColor color() const;
  virtual void setColor(const QColor& color);
  double contentsScale() const;
  virtual void setContentsScale(double scale);
  double zoomfactor() const { return zoomfactor_; }
  virtual void setZoomfactor(double zoom);
  QSizeF contentSize() const;
  QRectF frame() const;
  virtual void setFrame(const QRectF& frame);
  virtual void updateLayout();
  void setNeedsDisplay();
  bool useDrawLayerMethod() const { return useDrawLayerMethod_; }

  // Mode 0 draws nothing in the base; other modes fill the bounds with the layer's background.
  virtual void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context);
  // Makes the painter the current (unflipped) platform context around the content drawing.
  void drawObjectWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context);
  void drawLayerInContext(kvp::Layer& layer, QPainter& painter) override;
  // Nothing when hidden; else the content in mode 2, translated to the layer's frame origin.
  virtual void drawForPrintingInContext(QPainter& context);

  QVariant representedObject() const { return representedObject_; }
  void setRepresentedObject(const QVariant& object) { representedObject_ = object; }

 protected:
  BRChartBaseObjectLayer& baseLayer() const { return *layer_; }
  bool useDrawLayerMethod_ = false;
  double zoomfactor_ = 1.0;

 private:
  std::shared_ptr<BRChartBaseObjectLayer> layer_;
  QVariant representedObject_;
};
