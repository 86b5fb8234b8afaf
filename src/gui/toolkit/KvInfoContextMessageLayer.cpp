/*
 * Holds a ticker message and forwards its settings to one text sublayer, which does the measuring,
 * drawing and scrolling. Layout sizes that sublayer to the fitted text in ticker mode and to the
 * bounds otherwise. The text layer points back here to report that a pass has begun, and while
 * that flag is set, layout also restarts the scroll from where it stands.
 */
#include "KvInfoContextMessageLayer.h"

#include <cmath>

#include "KvInfoContextTextLayer.h"
#include "Transaction.h"

KvInfoContextMessageLayer::KvInfoContextMessageLayer(const QString& string)
    : message_(string), textLayer_(std::make_shared<KvInfoContextTextLayer>(string)) {
  // A non-empty first frame gives the font fitting a height to measure against before the first
  // layout.
  textLayer_->setFrame(QRectF(0, 0, 100, 40));
  textLayer_->setOpacity(1.0);
  textLayer_->setMessageDelegate(this);
  addSublayer(textLayer_);
}

KvInfoContextMessageLayer::~KvInfoContextMessageLayer() {
  // The text layer is shared and may live longer than this object, so its raw back pointer has to
  // be cleared here.
  if (textLayer_) textLayer_->setMessageDelegate(nullptr);
}

std::shared_ptr<KvInfoContextMessageLayer> KvInfoContextMessageLayer::layerWithString(
    const QString& string) {
  return std::make_shared<KvInfoContextMessageLayer>(string);
}

void KvInfoContextMessageLayer::setMessage(const QString& message) {
  message_ = message;
  // The text layer needs the new string before the layout below, which measures it.
  textLayer_->setString(message);
  layoutSublayers();
  setNeedsDisplay();
}

void KvInfoContextMessageLayer::setShowAsTicker(bool on) {
  layoutSublayers();
  showAsTicker_ = on;
  textLayer_->setIsTicker(on);
}

void KvInfoContextMessageLayer::setDisplayDuration(double seconds) {
  displayDuration_ = seconds;
  // The text layer turns 0 into 5 seconds, while displayDuration() here still returns the 0 passed
  // in.
  textLayer_->setDisplayDuration(seconds);
}

void KvInfoContextMessageLayer::setShouldCalculateDuration(bool on) {
  shouldCalculateDuration_ = on;
  textLayer_->setShouldCalculateDuration(on);
}

void KvInfoContextMessageLayer::setContentsScale(double scale) {
  KvInfoContextLayer::setContentsScale(scale);
  textLayer_->setContentsScale(scale);
  textLayer_->setNeedsDisplay();
}

QSizeF KvInfoContextMessageLayer::neededSizeForStringWithFontSize(double size) {
  return textLayer_->neededSizeForStringWithFontSize(size);
}

QSizeF KvInfoContextMessageLayer::neededSize() { return textLayer_->neededSize(); }

double KvInfoContextMessageLayer::neededDuration() const {
  return textLayer_ ? textLayer_->durationForMessage(message_) : 0;
}

void KvInfoContextMessageLayer::layoutSublayers() {
  KvInfoContextLayer::layoutSublayers();
  const double width = textLayer_->neededSize().width();
  const kvp::Transaction noActions(true);
  if (showAsTicker_) {
    // Only the width changes, so a scrolling text keeps its place: a needed width of 312.4 gives a
    // frame 313 wide.
    const QRectF frame = textLayer_->frame();
    textLayer_->setFrame(QRectF(frame.topLeft(), QSizeF(std::ceil(width), frame.height())));
  } else {
    textLayer_->setFrame(bounds());
  }
  // Comes last because the restart moves the frame and carries over the size set above.
  if (isAnimating_) textLayer_->restartAnimationFromCurrentPosition();
}
