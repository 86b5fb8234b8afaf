#include "BRChartNSView.h"

#include "BRChartMainLayer.h"
#include "Transaction.h"

#include <QtCore/QTimer>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

BRChartNSView::BRChartNSView(QWidget* parent)
    : kvp::LayerHostWidget(parent),
      layer_(std::make_shared<BRChartMainLayer>()),
      ticker_(new QTimer(this)) {
  elapsed_.start();
  layer_->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 1));
  setRootLayer(layer_);
  setFocusPolicy(Qt::StrongFocus);
  ticker_->setInterval(16);
  connect(ticker_, &QTimer::timeout, this, [this] {
    QWidget::update();
    if (!layer_->hasRunningAnimations(clockTime())) ticker_->stop();
  });
}

BRChartNSView::~BRChartNSView() = default;

int32_t BRChartNSView::chartType() const { return layer_->chartType(); }

void BRChartNSView::setChartType(int32_t type) {
  if (type == layer_->chartType()) return;
  layer_->setChartType(type);
  emit chartTypeChanged();
}

std::shared_ptr<BRChartDataSource> BRChartNSView::dataSource() const {
  return layer_->dataSource();
}

void BRChartNSView::setDataSource(std::shared_ptr<BRChartDataSource> dataSource) {
  layer_->setDataSource(std::move(dataSource));
  layoutLayers();
  QWidget::update();
}

double BRChartNSView::zoomfactor() const { return layer_->zoomfactor(); }
void BRChartNSView::setZoomfactor(double zoom) {
  if (zoom != 0) layer_->setZoomfactor(zoom);
}
double BRChartNSView::minLabelDistance() const { return layer_->minLabelDistance(); }
void BRChartNSView::setMinLabelDistance(double distance) {
  if (distance >= 0) layer_->setMinLabelDistance(distance);
}
bool BRChartNSView::smoothLines() const { return layer_->smoothLines(); }
void BRChartNSView::setSmoothLines(bool smooth) { layer_->setSmoothLines(smooth); }

void BRChartNSView::update() {
  layoutLayers();
  if (!ticker_->isActive()) ticker_->start();
  QWidget::update();
}

void BRChartNSView::layoutLayers() {
  if (painted_) {
    layer_->layoutContent();
    return;
  }
  // Nothing was shown yet, so there is nothing to animate from: a line would otherwise stay at
  // its empty first path through its whole first animation, and a view rendered at once (a
  // picture, a freshly rebuilt overview chart) would show no line.
  kvp::Transaction noActions(true);
  layer_->layoutContent();
}

void BRChartNSView::drawForPrintingIntoCGContext(QPainter& painter, const QSizeF& size) {
  // The chart is laid out for the size it is printed at. A view that was never shown (the print
  // view of a pane) has had no resize event, so its layer would still have the size it was made
  // with and the chart would fill only part of the page; a shown view takes its own size back
  // at its next paint.
  if (layer_->frame() != QRectF(QPointF(), size)) {
    const kvp::Transaction noActions(true);
    layer_->setFrame(QRectF(QPointF(), size));
  }
  painter.save();
  painter.translate(0, size.height());
  painter.scale(1, -1);
  layer_->setIsInPDFOrPrintingMode(true);
  layer_->layoutContent();
  layer_->drawForPDFOrPrintingInContext(painter);
  layer_->setIsInPDFOrPrintingMode(false);
  painter.restore();
}

void BRChartNSView::updateScaleFactor() { updateContentsScale(); }

void BRChartNSView::applyContentsScale(double scale) {
  // The chart hands the scale to its layers and lays its labels out again for it.
  if (layer_) layer_->setChartContentsScale(scale);
}

double BRChartNSView::clockTime() const {
  return manualTime_ ? *manualTime_ : static_cast<double>(elapsed_.nsecsElapsed()) / 1.0e9;
}

void BRChartNSView::setClockTime(std::optional<double> time) { manualTime_ = time; }

void BRChartNSView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const bool printer = painter.device() && painter.device()->devType() == QInternal::Printer;
  const bool pdf = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf;
  if (printer || pdf) {
    // Rendered into a printer or PDF (QWidget::render): the printing sequence, no layers.
    drawForPrintingIntoCGContext(painter, QSizeF(width(), height()));
    return;
  }
  painter.end();
  painted_ = true;
  updateScaleFactor();
  kvp::LayerHostWidget::paintEvent(event);
  if (layer_->hasRunningAnimations(clockTime()) && !ticker_->isActive()) ticker_->start();
}

void BRChartNSView::resizeEvent(QResizeEvent* event) {
  kvp::LayerHostWidget::resizeEvent(event);  // the root takes the new bounds without animation
  layer_->setNeedsLayout();
}
