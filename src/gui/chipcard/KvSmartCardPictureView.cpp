/*
 * Hosts picture layers below one root layer and repaints them from a timer that runs only while
 * the view is shown. The time for their animations comes from layerTime, which reads the injected
 * clock or, without one, the timer started in the constructor. The decoded pictures are shared by
 * all views through one static table.
 */
#include "KvSmartCardPictureView.h"

#include "KvImage.h"
#include "KvSmartCardPictureLayer.h"
#include "Layer.h"
#include "Transaction.h"

#include <QtCore/QHash>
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

QImage KvSmartCardPictureView::sharedPicture(const QString& name) {
  // Main thread only, as the windows that show the pictures.
  static QHash<QString, QImage> pictures;
  // Handing out the same image also keeps its cacheKey stable. The layers' table of scaled
  // pictures is keyed by it, so decoding afresh for each view would add new entries there every
  // time.
  auto it = pictures.find(name);
  // Premultiplied, the painter's own format: drawing needs no conversion each time.
  if (it == pictures.end())
    it = pictures.insert(
        name, KvImage::imageNamed(name).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  return *it;
}

double KvSmartCardPictureView::layerTime() const {
  return clock_ ? clock_() : double(elapsed_.nsecsElapsed()) / 1.0e9;
}

std::shared_ptr<KvSmartCardPictureLayer> KvSmartCardPictureView::addPictureLayer(
    const QString& name, const QRectF& frame, bool anchorAtOrigin) {
  const kvp::Transaction noActions(true);
  auto layer = std::make_shared<KvSmartCardPictureLayer>(sharedPicture(name));
  layer->setName(name);
  // Chosen before the frame is set, so that the frame is applied with the final anchor.
  if (anchorAtOrigin) layer->setAnchorPoint(QPointF(0, 0));
  layer->setFrame(frame);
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
