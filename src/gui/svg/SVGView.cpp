/*
 * Paints its SVG document over the whole widget through SVGViewPainter; the setters only store
 * their value and schedule that painting with update().
 */
#include "SVGView.h"

#include "SVGData.h"
#include "SVGViewPainter.h"

#include <QtGui/QPainter>

SVGView::SVGView(QWidget* parent) : QWidget(parent) {}

SVGView::~SVGView() = default;

void SVGView::setSvgData(std::shared_ptr<SVGData> svgData) {
  svgData_ = std::move(svgData);
  update();
}

void SVGView::setUseViewPortScale(bool useViewPortScale) {
  if (useViewPortScale_ == useViewPortScale) return;
  useViewPortScale_ = useViewPortScale;
  update();
}

void SVGView::paintEvent(QPaintEvent* /*event*/) {
  // A null document is allowed and leaves the widget without any drawing of its own.
  if (!svgData_) return;
  QPainter painter(this);
  SVGViewPainter::drawSVGDataInBounds(painter, svgData_.get(), QRectF(rect()), useViewPortScale_);
}
