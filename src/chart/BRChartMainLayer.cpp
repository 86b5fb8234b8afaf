/*
 * Holds the one controller that draws the current chart type and passes settings, data and
 * printing on to it. A layout pass runs layoutSublayers, which turns actions off and has the
 * controller lay out its objects in this layer, after which the shape layers are settled.
 * chartCtrl() builds a controller on demand, while the forwarding accessors use just the one that
 * exists and otherwise fall back to a default or do nothing.
 */
#include "BRChartMainLayer.h"

#include "BRChartBarsCtrl.h"
#include "BRChartBaseCtrl.h"
#include "BRChartBaseShapeObjectLayer.h"
#include "BRChartDataSource.h"
#include "BRChartFilledBarCtrl.h"
#include "BRChartLineCtrl.h"
#include "BRChartPieCtrl.h"
#include "BRChartStepLineCtrl.h"
#include "Transaction.h"

BRChartMainLayer::BRChartMainLayer() {
  setMasksToBounds(true);
  setAnchorPoint(QPointF(0, 0));
  chartCtrl_ = makeCtrl(0);
}

BRChartMainLayer::~BRChartMainLayer() {
  // The controller's objects leave the tree before the layer goes.
  chartCtrl_.reset();
}

std::unique_ptr<BRChartBaseCtrl> BRChartMainLayer::makeCtrl(int32_t type) {
  switch (type) {
    case 0:
      return std::make_unique<BRChartBaseCtrl>(this);
    case 1:
      return std::make_unique<BRChartStepLineCtrl>(this);
    case 2:
      return std::make_unique<BRChartLineCtrl>(this);
    case 3:
      return std::make_unique<BRChartBarsCtrl>(this);
    case 4:
      return std::make_unique<BRChartPieCtrl>(this);
    case 5:
      return std::make_unique<BRChartFilledBarCtrl>(this);
    default:
      return nullptr;
  }
}

namespace {

// From now on the shape layers laid out so far animate their changes.
void settleShapeLayers(const kvp::Layer& layer) {
  for (const std::shared_ptr<kvp::Layer>& sub : layer.sublayers()) {
    if (auto* shape = dynamic_cast<BRChartBaseShapeObjectLayer*>(sub.get())) shape->settle();
    settleShapeLayers(*sub);
  }
}

}  // namespace

void BRChartMainLayer::layoutContent() {
  if (BRChartBaseCtrl* ctrl = chartCtrl()) {
    ctrl->updateLayout();
    // Settling has to follow updateLayout, so that shapes created in this pass receive their first
    // geometry before they start to animate.
    settleShapeLayers(*this);
  }
}

void BRChartMainLayer::layoutSublayers() {
  // The object must live until the end of the method, as it keeps actions off while layoutContent
  // runs.
  kvp::Transaction noActions(true);
  layoutContent();
}

BRChartBaseCtrl* BRChartMainLayer::chartCtrl() {
  // For an unknown type makeCtrl gives null, so each call tries again and callers have to check
  // the result.
  if (!chartCtrl_) chartCtrl_ = makeCtrl(chartType_);
  return chartCtrl_.get();
}

void BRChartMainLayer::setChartCtrl(std::unique_ptr<BRChartBaseCtrl> ctrl) {
  if (ctrl.get() == chartCtrl_.get()) return;
  // The data source is taken over while the old controller still exists; the move below destroys
  // it.
  if (ctrl && chartCtrl_) ctrl->setDataSource(chartCtrl_->dataSource());
  chartCtrl_ = std::move(ctrl);
  if (onChange) onChange("chartCtrl");
}

void BRChartMainLayer::setChartType(int32_t type) {
  if (type == chartType_) return;
  // The data source is saved before the reset, and the reset must come before chartCtrl(), which
  // builds nothing while a controller exists. Only the data source is carried over. A type without
  // a controller cannot keep it, so after switching from 2 to 9 and then to 3 it has to be set
  // again.
  std::shared_ptr<BRChartDataSource> data = chartCtrl_ ? chartCtrl_->dataSource() : nullptr;
  chartType_ = type;
  chartCtrl_.reset();
  if (BRChartBaseCtrl* ctrl = chartCtrl()) ctrl->setDataSource(data);
  if (onChange) onChange("chartType");
}

std::shared_ptr<BRChartDataSource> BRChartMainLayer::dataSource() {
  return chartCtrl_ ? chartCtrl_->dataSource() : nullptr;
}
void BRChartMainLayer::setDataSource(std::shared_ptr<BRChartDataSource> dataSource) {
  if (chartCtrl_) chartCtrl_->setDataSource(std::move(dataSource));
}
double BRChartMainLayer::zoomfactor() { return chartCtrl_ ? chartCtrl_->zoomfactor() : 1.0; }
void BRChartMainLayer::setZoomfactor(double zoom) {
  if (zoom != 0 && chartCtrl_) chartCtrl_->setZoomfactor(zoom);
}
double BRChartMainLayer::minLabelDistance() {
  return chartCtrl_ ? chartCtrl_->minLabelDistance() : 8.0;
}
void BRChartMainLayer::setMinLabelDistance(double distance) {
  if (chartCtrl_) chartCtrl_->setMinLabelDistance(distance);
}
bool BRChartMainLayer::smoothLines() { return chartCtrl_ && chartCtrl_->smoothLines(); }
void BRChartMainLayer::setSmoothLines(bool smooth) {
  if (chartCtrl_) chartCtrl_->setSmoothLines(smooth);
}
bool BRChartMainLayer::isInPDFOrPrintingMode() {
  return chartCtrl_ && chartCtrl_->isInPDFOrPrintingMode();
}
void BRChartMainLayer::setIsInPDFOrPrintingMode(bool printing) {
  if (chartCtrl_) chartCtrl_->setIsInPDFOrPrintingMode(printing);
}
void BRChartMainLayer::drawForPDFOrPrintingInContext(QPainter& context) {
  if (chartCtrl_) chartCtrl_->drawForPDFOrPrintingInContext(context);
}

void BRChartMainLayer::setChartContentsScale(double scale) {
  // The old scale is read first, since the comparison below would otherwise always find equal
  // values.
  const double old = contentsScale();
  setContentsScale(scale);
  if (chartCtrl_) {
    chartCtrl_->setContentsScale(scale);
    if (old != scale) {
      // This layout runs outside layoutSublayers and therefore needs its own transaction to keep
      // actions off.
      kvp::Transaction noActions(true);
      chartCtrl_->updateLayout();
    }
  }
}
