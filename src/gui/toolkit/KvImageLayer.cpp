/*
 * Draws one picture, a bitmap or an SVG icon, into a layer with cached contents. Setting one kind
 * drops the other, and drawInContext looks at the bitmap first. Bitmaps are placed by imageRect,
 * while icons are scaled straight from their view box to the bounds.
 */
#include "KvImageLayer.h"

#include "SVGData.h"
#include "UprightDrawing.h"

#include <QtGui/QPainter>

#include <cmath>

KvImageLayer::KvImageLayer() {
  setGeometryFlipped(true);
  setCachesContents(true);
}

KvImageLayer::~KvImageLayer() = default;

void KvImageLayer::setImage(const QImage& image) {
  // Images compare as objects: a copy of the same image is the same, an equal one is not.
  if (image.cacheKey() != image_.cacheKey() || image.isNull() != image_.isNull()) {
    image_ = image;
    setNeedsDisplay();
  }
  svgData_.reset();
}

void KvImageLayer::setSvgData(std::shared_ptr<SVGData> svgData) {
  if (svgData != svgData_) {
    svgData_ = std::move(svgData);
    setNeedsDisplay();
  }
  if (!image_.isNull()) {
    image_ = QImage();
    setNeedsDisplay();
  }
}

void KvImageLayer::setAlignmentHorizontal(int32_t alignment) {
  if (alignment != 0 && alignment != 1 && alignment != 2) return;
  if (alignment == alignmentHorizontal_) return;
  alignmentHorizontal_ = alignment;
  setNeedsDisplay();
}

void KvImageLayer::setAlignmentVertical(int32_t alignment) {
  if (alignment != 0 && alignment != 3 && alignment != 4) return;
  if (alignment == alignmentVertical_) return;
  alignmentVertical_ = alignment;
  setNeedsDisplay();
}

void KvImageLayer::setKeepAspectRatio(bool keep) {
  if (keep == keepAspectRatio_) return;
  keepAspectRatio_ = keep;
  setNeedsDisplay();
}

void KvImageLayer::setContentsScale(double scale) {
  kvp::Layer::setContentsScale(scale);
  setNeedsDisplay();
}

QRectF KvImageLayer::imageRect() const {
  const QRectF b = bounds();
  if (!keepAspectRatio_) return b;
  const QSizeF size = image_.deviceIndependentSize();
  double w = size.width();
  double h = size.height();
  if (w <= 0 || h <= 0) return QRectF();
  // The height is fitted after the width and works on the reduced values. For a 200 by 200 image
  // in bounds of 100 by 50, the first step gives 100 by 100 and the second 50 by 50; centred, it
  // starts at x = 25.
  if (w > b.width()) {
    h = std::round(h / (w / b.width()));
    w = b.width();
  }
  if (h > b.height()) {
    w = std::round(w / (h / b.height()));
    h = b.height();
  }
  double y = 0;
  if (alignmentVertical_ == 3)
    y = b.y() + b.height() - h;
  else if (alignmentVertical_ == 0)
    y = b.y() + std::round((b.height() - h) / 2);
  double x = 0;
  if (alignmentHorizontal_ == 2)
    x = b.x() + b.width() - w;
  else if (alignmentHorizontal_ == 0)
    x = b.x() + std::round((b.width() - w) / 2);
  return QRectF(x, y, w, h);
}

void KvImageLayer::drawInContext(QPainter& painter) {
  kvp::Layer::drawInContext(painter);
  if (image_.isNull() && !svgData_) return;
  painter.save();
  if (!image_.isNull()) {
    const QRectF rect = imageRect();
    // imageRect is empty for an image without a size when the proportions are kept.
    if (!rect.isEmpty()) kvp::UprightDrawing::drawImage(painter, rect, image_);
  } else {
    const QRectF box = svgData_->viewBox();
    const QRectF b = bounds();
    if (box.width() > 0 && box.height() > 0) {
      // The icon fills the bounds whatever its proportions.
      painter.translate(b.x(), b.y());
      // The transforms apply to the icon in reverse order: its view box is moved to the origin,
      // scaled, then moved to the bounds. A 24 by 24 box in bounds of 48 by 12 is scaled by 2 and
      // 0.5. The check above keeps the divisors positive.
      painter.scale(b.width() / box.width(), b.height() / box.height());
      painter.translate(-box.x(), -box.y());
      svgData_->drawInCGContext(painter);
    }
  }
  painter.restore();
}
