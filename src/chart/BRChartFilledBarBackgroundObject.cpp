/*
 * Paints the grey rounded background of a bar as a gradient cut out by a mask. The shape layer
 * inherited from the base becomes the mask, and layer() hands out the gradient layer in its place.
 * setFrame keeps the two in step, and both drawing methods rely on the mask path it builds.
 */
#include "BRChartFilledBarBackgroundObject.h"

#include "BRChartBaseShapeObjectLayer.h"
#include "GradientLayer.h"

#include <QtGui/QPainter>

BRChartFilledBarBackgroundObject::BRChartFilledBarBackgroundObject()
    : gradientLayer_(std::make_shared<kvp::GradientLayer>()) {
  shapeLayer().setFillColor(QColor::fromRgbF(0, 0, 0, 1));
  shapeLayer().setAnimated(false);
  shapeLayer().setAnchorPoint(QPointF(0, 0));
  // The qualified call is needed: plain layer() returns the gradient layer, which would become its
  // own mask.
  gradientLayer_->setMask(BRChartBaseShapeObject::layer());
  updateGradientColor();
}

BRChartFilledBarBackgroundObject::~BRChartFilledBarBackgroundObject() {
  gradientLayer_->removeFromSuperlayer();
}

std::shared_ptr<kvp::Layer> BRChartFilledBarBackgroundObject::layer() const {
  return gradientLayer_;
}

void BRChartFilledBarBackgroundObject::updateGradientColor() {
  gradientLayer_->setColors(
      {QColor::fromRgbF(0.84f, 0.84f, 0.84f, 1), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1)});
  gradientLayer_->setLocations({0, 1});
}

void BRChartFilledBarBackgroundObject::updateMaskPath() {
  QPainterPath path;
  path.addRoundedRect(gradientLayer_->bounds(), 3, 3);
  shapeLayer().setPath(path);
}

QSizeF BRChartFilledBarBackgroundObject::contentSize() const {
  return gradientLayer_->bounds().size();
}
QRectF BRChartFilledBarBackgroundObject::frame() const { return gradientLayer_->frame(); }

void BRChartFilledBarBackgroundObject::setFrame(const QRectF& frame) {
  gradientLayer_->setFrame(frame);
  // The mask lives in the gradient layer's coordinates, so it starts at (0, 0) wherever the frame
  // lies.
  shapeLayer().setFrame(QRectF(QPointF(0, 0), gradientLayer_->bounds().size()));
  updateMaskPath();
}

void BRChartFilledBarBackgroundObject::drawContentWithModeAndZoomFactorInContext(
    int mode, float, QPainter& context) {
  const QPainterPath mask = shapeLayer().path();
  // The path is empty until setFrame has supplied a size.
  if (mode == 0 || mask.isEmpty()) return;
  context.save();
  context.setRenderHint(QPainter::Antialiasing, true);
  context.setClipPath(mask, Qt::IntersectClip);
  gradientLayer_->fillGradient(context, gradientLayer_->bounds(), gradientLayer_->bounds().size());
  context.restore();
}

void BRChartFilledBarBackgroundObject::drawForPrintingInContext(QPainter& context) {
  if (shapeLayer().isHidden()) return;
  context.save();
  // Drawing uses bounds coordinates, so the origin moves to the frame's corner first.
  context.translate(gradientLayer_->frame().topLeft());
  context.setClipRect(gradientLayer_->bounds(), Qt::IntersectClip);
  drawContentWithModeAndZoomFactorInContext(2, static_cast<float>(zoomfactor()), context);
  context.restore();
}
