/*
 * Repaints the scanner's overlay from a timer and supplies the layer time: from the running clock,
 * or from a fixed value while one is set.
 */
#include "KvQRScanOverlayView.h"

#include <QtCore/QTimer>

#include "KvQRScanOverlayLayer.h"

KvQRScanOverlayView::KvQRScanOverlayView(QWidget* parent)
    : kvp::LayerHostWidget(parent),
      overlay_(std::make_shared<KvQRScanOverlayLayer>()),
      ticker_(new QTimer(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  clock_.start();
  setRootLayer(overlay_);
  // 33 ms gives about 30 repaints a second.
  ticker_->setInterval(33);
  connect(ticker_, &QTimer::timeout, this, [this] { update(); });
  ticker_->start();
}

KvQRScanOverlayView::~KvQRScanOverlayView() = default;

double KvQRScanOverlayView::layerTime() const {
  return manualTime_ ? *manualTime_ : double(clock_.nsecsElapsed()) / 1.0e9;
}

void KvQRScanOverlayView::setClockTime(std::optional<double> time) {
  manualTime_ = time;
  // At a fixed time the picture stands still, so the ticker rests and the update() below asks for
  // one repaint.
  if (manualTime_)
    ticker_->stop();
  else
    ticker_->start();
  update();
}

void KvQRScanOverlayView::resizeEvent(QResizeEvent* event) {
  kvp::LayerHostWidget::resizeEvent(event);
  overlay_->setOverlayFrame(QRectF(0, 0, width(), height()));
}
