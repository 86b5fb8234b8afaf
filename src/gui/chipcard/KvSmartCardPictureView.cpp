#include "KvSmartCardPictureView.h"

#include "KvImage.h"
#include "KvImageLayer.h"
#include "Layer.h"
#include "Transaction.h"

#include <QtCore/QTimer>

KvSmartCardPictureView::KvSmartCardPictureView(const QRect& frame, QWidget* parent, Clock clock)
    : kvp::LayerHostWidget(parent), clock_(std::move(clock)), ticker_(std::make_unique<QTimer>()) {
  elapsed_.start();
  setGeometry(frame);
  auto root = std::make_shared<kvp::Layer>();
  setRootLayer(root);
  ticker_->setInterval(33);
  QObject::connect(ticker_.get(), &QTimer::timeout, this, [this] { update(); });
}

KvSmartCardPictureView::~KvSmartCardPictureView() = default;

double KvSmartCardPictureView::layerTime() const {
  return clock_ ? clock_() : double(elapsed_.nsecsElapsed()) / 1.0e9;
}

std::shared_ptr<KvImageLayer> KvSmartCardPictureView::addPictureLayer(const QString& name,
                                                                      const QRectF& frame,
                                                                      bool anchorAtOrigin) {
  const kvp::Transaction noActions(true);
  auto layer = std::make_shared<KvImageLayer>();
  layer->setName(name);
  // Drawn straight into the host's y-up space: the picture stands upright there.
  layer->setCachesContents(false);
  if (anchorAtOrigin) layer->setAnchorPoint(QPointF(0, 0));
  layer->setFrame(frame);
  layer->setImage(KvImage::imageNamed(name));
  layer->setContentsScale(rootLayer()->contentsScale());
  rootLayer()->addSublayer(layer);
  return layer;
}

void KvSmartCardPictureView::showEvent(QShowEvent* event) {
  kvp::LayerHostWidget::showEvent(event);
  ticker_->start();
}

void KvSmartCardPictureView::hideEvent(QHideEvent* event) {
  ticker_->stop();
  kvp::LayerHostWidget::hideEvent(event);
}
