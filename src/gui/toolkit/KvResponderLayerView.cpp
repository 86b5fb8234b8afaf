/*
 * Puts the responder layer under a plain root layer, keeps it at the widget's size and sends
 * presses, releases and left-button moves through select. That method hit-tests afresh for each
 * event and delivers the message in the coordinates of the layer found. No layer is remembered
 * from the press, so a drag that crosses into another responder layer goes on there.
 */
#include "KvResponderLayerView.h"

#include "KvResponderLayer.h"

#include <QtGui/QMouseEvent>

KvResponderLayerView::KvResponderLayerView(const QRect& frame,
                                           std::shared_ptr<KvResponderLayer> responderLayer,
                                           QWidget* parent)
    : kvp::LayerHostWidget(parent), responderLayer_(std::move(responderLayer)) {
  setGeometry(frame);
  auto root = std::make_shared<kvp::Layer>();
  setRootLayer(root);
  if (responderLayer_) {
    responderLayer_->setFrame(QRectF(0, 0, width(), height()));
    root->addSublayer(responderLayer_);
  }
}

KvResponderLayerView::~KvResponderLayerView() = default;

void KvResponderLayerView::resizeEvent(QResizeEvent* event) {
  kvp::LayerHostWidget::resizeEvent(event);
  if (responderLayer_) responderLayer_->setFrame(QRectF(0, 0, width(), height()));
}

void KvResponderLayerView::mousePressEvent(QMouseEvent* event) {
  select(event->position(), Selection::Down);
}
void KvResponderLayerView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) select(event->position(), Selection::Dragged);
}
void KvResponderLayerView::mouseReleaseEvent(QMouseEvent* event) {
  select(event->position(), Selection::Up);
}

void KvResponderLayerView::select(const QPointF& widgetPoint, Selection selection) {
  if (!responderLayer_) return;
  // The responder layer always fills the view, so the hit test starts at it.
  const QPointF inRootSpace = layerPointFromWidgetPoint(widgetPoint);
  // The inverse of the root's transform takes the point into the root's own space, which surrounds
  // the responder layer. A hit on a layer of another class casts to null and is dropped below.
  auto* hit = dynamic_cast<KvResponderLayer*>(
      responderLayer_->hitTest(rootLayer()->transformToSuperlayer().inverted().map(inRootSpace)));
  if (!hit) return;
  const QPointF point = hit->convertPointFromLayer(inRootSpace, nullptr);
  switch (selection) {
    case Selection::Down:
      hit->selectionDownAtPoint(point);
      break;
    case Selection::Dragged:
      hit->selectionDraggedToPoint(point);
      break;
    case Selection::Up:
      hit->selectionUpAtPoint(point);
      break;
  }
}
