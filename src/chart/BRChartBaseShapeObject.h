#pragma once

#include <QtCore/QRectF>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

#include <memory>

class BRChartBaseShapeObjectLayer;
class QPainter;

namespace kvp {
class Layer;
}

// A chart element that owns a shape layer rendering a path itself on screen; for print it fills
// and strokes the same path into the painter. Line width 2.5 before zoom, round caps and joins,
// no fill, masked to bounds. Destroying the object takes its layer out of the tree.
// Main thread only; not copyable.
class BRChartBaseShapeObject {
 public:
  BRChartBaseShapeObject();
  virtual ~BRChartBaseShapeObject();
  BRChartBaseShapeObject(const BRChartBaseShapeObject&) = delete;
  BRChartBaseShapeObject& operator=(const BRChartBaseShapeObject&) = delete;

  // The visible layer (the shape layer here; subclasses may show another one).
  virtual std::shared_ptr<kvp::Layer> layer() const;
  BRChartBaseShapeObjectLayer& shapeLayer() const { return *shapeLayer_; }
  virtual QColor color() const;  // stroke colour
  virtual void setColor(const QColor& color);
  virtual QColor fillColor() const;
  virtual void setFillColor(const QColor& color);
  virtual QSizeF contentSize() const;
  virtual QRectF frame() const;
  virtual void setFrame(const QRectF& frame);
  bool animated() const;
  void setAnimated(bool animated);
  virtual QPainterPath path() const;
  virtual void setPath(const QPainterPath& path);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  double zoomfactor() const { return zoomfactor_; }
  void setZoomfactor(double zoom);
  void setNeedsDisplay();
  virtual void updateLayout();

  // Mode 0 draws nothing (the layer renders itself); otherwise fills, then strokes the path.
  virtual void drawContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context);
  // Nothing when hidden; otherwise translated to the frame origin, clipped to the bounds.
  virtual void drawForPrintingInContext(QPainter& context);

  QVariant representedObject() const { return representedObject_; }
  void setRepresentedObject(const QVariant& object) { representedObject_ = object; }

 private:
  std::shared_ptr<BRChartBaseShapeObjectLayer> shapeLayer_;
  QVariant representedObject_;
  double lineWidth_ = 2.5;
  double zoomfactor_ = 1.0;
};
