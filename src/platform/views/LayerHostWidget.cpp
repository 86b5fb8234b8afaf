/*
 * Keeps a shared layer tree fitted to a Qt widget and paints it. A new root, a resize and a paint
 * all pass through placeRoot, which leaves a root that already fits alone. The scale takes its own
 * path through the virtual applyContentsScale. Hit testing and painting both use the widget's
 * current height, because the root's space counts y up from the bottom edge.
 */
#include "LayerHostWidget.h"

#include "Layer.h"
#include "LayerRenderer.h"
#include "Transaction.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

namespace kvp {

namespace {

void setScaleInTree(Layer& layer, double scale) {
  layer.setContentsScale(scale);
  for (const auto& sub : layer.sublayers()) setScaleInTree(*sub, scale);
}

}  // namespace

LayerHostWidget::LayerHostWidget(QWidget* parent) : QWidget(parent) {}

LayerHostWidget::~LayerHostWidget() {
  // The root is shared and may outlive the widget, while its callback holds a bare this; clearing
  // it prevents a call into a destroyed widget.
  if (root_) root_->setNeedsDisplayCallback(nullptr);
}

void LayerHostWidget::setRootLayer(const std::shared_ptr<Layer>& root) {
  if (root_) root_->setNeedsDisplayCallback(nullptr);
  root_ = root;
  if (root_) {
    root_->setNeedsDisplayCallback([this] { update(); });
    placeRoot();
    // Applied without comparing, since the sublayers of a new tree may carry other scales than its
    // root.
    applyContentsScale(devicePixelRatioF());
  }
  update();
}

void LayerHostWidget::placeRoot() {
  if (!root_ || root_->frame() == QRectF(0, 0, width(), height())) return;
  // The root follows the widget at once: a resize never animates.
  const Transaction noActions(true);
  root_->setFrame(QRectF(0, 0, width(), height()));
}

QPointF LayerHostWidget::layerPointFromWidgetPoint(const QPointF& point) const {
  // With a height of 100, y 30 becomes 70 and 70 becomes 30 again, so both directions use one
  // formula.
  return QPointF(point.x(), height() - point.y());
}

QPointF LayerHostWidget::widgetPointFromLayerPoint(const QPointF& point) const {
  return QPointF(point.x(), height() - point.y());
}

Layer* LayerHostWidget::hitTestWidgetPoint(const QPointF& point) const {
  return root_ ? root_->hitTest(layerPointFromWidgetPoint(point)) : nullptr;
}

void LayerHostWidget::updateContentsScale() {
  const double scale = devicePixelRatioF();
  if (root_ && root_->contentsScale() != scale) applyContentsScale(scale);
}

void LayerHostWidget::applyContentsScale(double scale) {
  if (root_) setScaleInTree(*root_, scale);
}

void LayerHostWidget::paintEvent(QPaintEvent* event) {
  if (!root_) return;
  placeRoot();  // a hidden widget gets its resize event only when shown
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  LayerRenderer::render(painter, *root_, height(), layerTime(), QRectF(event->rect()));
}

void LayerHostWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRoot();
}

void LayerHostWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt has no event for a change of the device pixel ratio: follow the window's screen.
  if (!screenConnected_ && window()->windowHandle()) {
    // Show events recur, so the flag keeps this to one connection; without a window handle it
    // stays false and the next show tries again.
    screenConnected_ = true;
    connect(window()->windowHandle(), &QWindow::screenChanged, this,
            [this] { updateContentsScale(); });
  }
  updateContentsScale();
}

}  // namespace kvp
