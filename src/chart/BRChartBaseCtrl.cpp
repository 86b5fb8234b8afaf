/*
 * Sets the main layer's background and works out the content rectangle from its bounds. Without a
 * data source the layer gets an invalid colour and the rectangle keeps the full bounds.
 */
#include "BRChartBaseCtrl.h"

#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"

#include <algorithm>

BRChartBaseCtrl::BRChartBaseCtrl(BRChartMainLayer* mainLayer) : mainLayer_(mainLayer) {
  if (mainLayer_) contentRect_ = mainLayer_->bounds();
}

BRChartBaseCtrl::~BRChartBaseCtrl() = default;

double BRChartBaseCtrl::mainContentsScale() const {
  return mainLayer_ ? mainLayer_->contentsScale() : 1.0;
}

void BRChartBaseCtrl::updateLayout() {
  contentRect_ = mainLayer_ ? mainLayer_->bounds() : QRectF();
  if (mainLayer_)
    mainLayer_->setBackgroundColor(dataSource_ ? dataSource_->mainBackgroundCGColor() : QColor());
  if (!dataSource_) return;
  dataSource_->updateAutomaticMinMaxValues();
  const double z = zoomfactor_;
  // y grows upwards: borderTop is the margin along the bottom edge.
  QRectF r = contentRect_;
  const double x = r.x() + dataSource_->borderLeft() * z;
  const double y = r.y() + dataSource_->borderTop() * z;
  // Borders scale with the zoom: a width of 400 with borders 30 and 20 at zoom 2 leaves 300.
  // Borders wider than the layer give 0, not a negative width.
  const double w =
      std::max(0.0, r.width() - dataSource_->borderLeft() * z - dataSource_->borderRight() * z);
  const double h =
      std::max(0.0, r.height() - dataSource_->borderTop() * z - dataSource_->borderBottom() * z);
  contentRect_ = QRectF(x, y, w, h);
}

void BRChartBaseCtrl::drawForPDFOrPrintingInContext(QPainter&) {}
void BRChartBaseCtrl::setContentsScale(double) {}
