/*
 * Ties a chart object to the layer it owns and serves as that layer's delegate. Screen drawing
 * arrives through drawLayerInContext, which passes it on in mode 0 only if useDrawLayerMethod_ is
 * set; printing enters at drawForPrintingInContext in mode 2 and ignores that flag. Both end in
 * the virtual drawContentWithModeAndZoomFactorInContext, so an override there serves both.
 */
#include "BRChartBaseObject.h"

#include "BRChartBaseObjectLayer.h"
#include "GraphicsContext.h"

#include <QtGui/QPainter>

BRChartBaseObject::BRChartBaseObject() : layer_(std::make_shared<BRChartBaseObjectLayer>(this)) {
  layer_->setDelegate(this);
}

BRChartBaseObject::~BRChartBaseObject() {
  layer_->removeFromSuperlayer();
  // Callers of layer() may still hold the layer, so both of its raw pointers back to this object
  // are cleared.
  layer_->setDelegate(nullptr);
  layer_->setChartObject(nullptr);
}

std::shared_ptr<kvp::Layer> BRChartBaseObject::layer() const { return layer_; }
QColor BRChartBaseObject::color() const { return layer_->backgroundColor(); }
void BRChartBaseObject::setColor(const QColor& color) { layer_->setBackgroundColor(color); }
double BRChartBaseObject::contentsScale() const { return layer_->contentsScale(); }

void BRChartBaseObject::setContentsScale(double scale) {
  layer_->setContentsScale(scale);
  layer_->setNeedsDisplay();
}

void BRChartBaseObject::setZoomfactor(double zoom) {
  // Only stores the value; no redraw or layout follows.
  if (zoom != zoomfactor_) zoomfactor_ = zoom;
}

QSizeF BRChartBaseObject::contentSize() const { return layer_->bounds().size(); }
QRectF BRChartBaseObject::frame() const { return layer_->frame(); }
void BRChartBaseObject::setFrame(const QRectF& frame) { layer_->setFrame(frame); }
void BRChartBaseObject::updateLayout() {}
void BRChartBaseObject::setNeedsDisplay() { layer_->setNeedsDisplay(); }

void BRChartBaseObject::drawContentWithModeAndZoomFactorInContext(int mode, float,
                                                                  QPainter& context) {
  if (mode == 0) return;
  const QColor background = layer_->backgroundColor();
  if (background.isValid()) context.fillRect(layer_->bounds(), background);
}

void BRChartBaseObject::drawObjectWithModeAndZoomFactorInContext(int mode, float zoom,
                                                                 QPainter& context) {
  // Push and pop must stay paired, and save and restore keep the content's painter changes from
  // the caller.
  kvp::GraphicsContext::push(&context, false, mode == 0, layer_->bounds().height());
  context.save();
  drawContentWithModeAndZoomFactorInContext(mode, zoom, context);
  context.restore();
  kvp::GraphicsContext::pop();
}

void BRChartBaseObject::drawLayerInContext(kvp::Layer&, QPainter& painter) {
  if (useDrawLayerMethod_)
    drawObjectWithModeAndZoomFactorInContext(0, static_cast<float>(zoomfactor_), painter);
}

void BRChartBaseObject::drawForPrintingInContext(QPainter& context) {
  if (layer_->isHidden()) return;
  context.save();
  // Adds only this layer's own frame origin, so the painter must already be in the superlayer's
  // coordinates.
  context.translate(layer_->frame().topLeft());
  drawContentWithModeAndZoomFactorInContext(2, static_cast<float>(zoomfactor_), context);
  context.restore();
}
