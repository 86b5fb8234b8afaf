/*
 * Wraps a shape layer that renders its path by itself on screen, so drawing here happens only for
 * print, from the same path. The unzoomed line width and the zoom factor are held here, and the
 * layer receives their product. Changing either one also calls the virtual updateLayout, where a
 * subclass can rebuild its shape.
 */
#include "BRChartBaseShapeObject.h"

#include "BRChartBaseShapeObjectLayer.h"

#include <QtGui/QPainter>

BRChartBaseShapeObject::BRChartBaseShapeObject()
    : shapeLayer_(std::make_shared<BRChartBaseShapeObjectLayer>(this)) {
  // Must match the defaults of lineWidth_ and zoomfactor_: their setters return early on an equal
  // value and would not correct the layer.
  shapeLayer_->setLineWidth(2.5);
  shapeLayer_->setFillColor(QColor());
  shapeLayer_->setLineCap(Qt::RoundCap);
  shapeLayer_->setLineJoin(Qt::RoundJoin);
  shapeLayer_->setMasksToBounds(true);
}

BRChartBaseShapeObject::~BRChartBaseShapeObject() {
  shapeLayer_->removeFromSuperlayer();
  // The layer may outlive this object through a pointer got from layer().
  shapeLayer_->setChartObject(nullptr);
}

std::shared_ptr<kvp::Layer> BRChartBaseShapeObject::layer() const { return shapeLayer_; }
QColor BRChartBaseShapeObject::color() const { return shapeLayer_->strokeColor(); }
void BRChartBaseShapeObject::setColor(const QColor& color) { shapeLayer_->setStrokeColor(color); }
QColor BRChartBaseShapeObject::fillColor() const { return shapeLayer_->fillColor(); }
void BRChartBaseShapeObject::setFillColor(const QColor& color) { shapeLayer_->setFillColor(color); }
QSizeF BRChartBaseShapeObject::contentSize() const { return shapeLayer_->bounds().size(); }
QRectF BRChartBaseShapeObject::frame() const { return shapeLayer_->frame(); }
void BRChartBaseShapeObject::setFrame(const QRectF& frame) { shapeLayer_->setFrame(frame); }
bool BRChartBaseShapeObject::animated() const { return shapeLayer_->animated(); }
void BRChartBaseShapeObject::setAnimated(bool animated) { shapeLayer_->setAnimated(animated); }
QPainterPath BRChartBaseShapeObject::path() const { return shapeLayer_->path(); }

void BRChartBaseShapeObject::setPath(const QPainterPath& path) {
  // The zoomed width goes in before the path: 2.5 at zoom 2 gives 5.
  shapeLayer_->setLineWidth(lineWidth_ * zoomfactor_);
  shapeLayer_->setPath(path);
}

void BRChartBaseShapeObject::setLineWidth(double width) {
  if (width == lineWidth_) return;
  lineWidth_ = width;
  shapeLayer_->setLineWidth(width * zoomfactor_);
  updateLayout();
}

void BRChartBaseShapeObject::setZoomfactor(double zoom) {
  if (zoom == zoomfactor_) return;
  zoomfactor_ = zoom;
  shapeLayer_->setLineWidth(lineWidth_ * zoom);
  updateLayout();
}

void BRChartBaseShapeObject::setNeedsDisplay() { shapeLayer_->setNeedsDisplay(); }
void BRChartBaseShapeObject::updateLayout() { setNeedsDisplay(); }

void BRChartBaseShapeObject::drawContentWithModeAndZoomFactorInContext(int mode, float,
                                                                       QPainter& context) {
  if (mode == 0) return;
  shapeLayer_->renderPath(context, shapeLayer_->path());
}

void BRChartBaseShapeObject::drawForPrintingInContext(QPainter& context) {
  if (shapeLayer_->isHidden()) return;
  context.save();
  context.translate(shapeLayer_->frame().topLeft());
  // Printing draws the path directly, without the layer's masking, so the bounds are clipped here;
  // IntersectClip keeps any clip the painter already has.
  context.setClipRect(shapeLayer_->bounds(), Qt::IntersectClip);
  drawContentWithModeAndZoomFactorInContext(2, static_cast<float>(zoomfactor_), context);
  context.restore();
}
