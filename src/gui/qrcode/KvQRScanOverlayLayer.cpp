/*
 * Keeps a glowing square centred in the overlay and computes the matching square of a camera
 * image. Both use the same margin of 40 on each side, so a change in placeRect() must be repeated
 * in correctCropRectForImageWithSize().
 */
#include "KvQRScanOverlayLayer.h"

#include <cmath>

#include "KvQRGlowingAnimation.h"
#include "KvQRScanOverlayRectLayer.h"
#include "Transaction.h"

const QString& KvQRScanOverlayLayer::glowingKey() {
  static const QString key = QStringLiteral("Glowing");
  return key;
}

KvQRScanOverlayLayer::KvQRScanOverlayLayer()
    : rectLayer_(std::make_shared<KvQRScanOverlayRectLayer>()) {
  const kvp::Transaction noActions(true);
  rectLayer_->setOpacity(0);
  rectLayer_->addAnimation(animationWithDuration(0.5), glowingKey());
  addSublayer(rectLayer_);
}

KvQRScanOverlayLayer::~KvQRScanOverlayLayer() = default;

void KvQRScanOverlayLayer::setOverlayFrame(const QRectF& frame) {
  if (frame == QRectF()) return;
  const kvp::Transaction noActions(true);
  setFrame(frame);
  placeRect();
}

void KvQRScanOverlayLayer::layoutSublayers() {
  kvp::Layer::layoutSublayers();
  placeRect();
}

void KvQRScanOverlayLayer::placeRect() {
  const double W = bounds().width();
  const double H = bounds().height();
  const double side = std::max(0.0, W - 80);
  // A 500×500 layer gets a square of side 420 at (40, 40); a width of 80 or less gives side 0.
  const QRectF square(40, std::round(H / 2 - side / 2), side, side);
  // Layout can run without a size change; an unchanged square is not redrawn.
  if (rectLayer_->frame() == square) return;
  const kvp::Transaction noActions(true);
  rectLayer_->setFrame(square);
  rectLayer_->setNeedsDisplay();
}

QRect KvQRScanOverlayLayer::correctCropRectForImageWithSize(const QSize& size) const {
  if (size.isEmpty() || bounds().width() <= 0) return QRect();
  // At width 500 the share is 0.84, so a 1280×720 image yields a 605×605 crop at (338, 58).
  const double share = std::max(0.0, bounds().width() - 80) / bounds().width();
  const double side = share * std::min(size.width(), size.height());
  return QRect(int(std::lround(size.width() / 2.0 - side / 2)),
               int(std::lround(size.height() / 2.0 - side / 2)), int(std::lround(side)),
               int(std::lround(side)));
}

std::unique_ptr<kvp::Animation> KvQRScanOverlayLayer::animationWithDuration(double duration) {
  // The glow divides by its period, so zero must not get through.
  if (duration <= 0) return nullptr;
  return std::make_unique<KvQRGlowingAnimation>(duration, 0.1, 1.0);
}

void KvQRScanOverlayLayer::changeColor() {
  // Replaces the 0.5 s swing with one of 0.1 s under the same key.
  rectLayer_->removeAnimation(glowingKey());
  rectLayer_->addAnimation(animationWithDuration(0.1), glowingKey());
  rectLayer_->setDrawingColor(KvColor::greenColor());
}
