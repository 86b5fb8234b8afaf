/*
 * Passes the properties of one shown amount to a drawing object and keeps a layer in step with it.
 * Setters that go through resizeAndRedraw fit the layer to the text and mark it for display, while
 * the two colour setters only mark it. The painting itself happens later, when the layer calls
 * back into drawLayerInContext.
 */
#include "KvAmountLayerCtrl.h"

#include "KvCCurrencyManager.h"
#include "KvColor.h"
#include "Layer.h"
#include "NotificationCenter.h"

namespace {

// Two empty colours are equal, an empty and a set one differ, and two set ones are compared by the
// system colour they resolve to. The first test guarantees that b has a value whenever a is
// dereferenced.
bool amountLayerSameColor(const std::optional<KvColor>& a, const std::optional<KvColor>& b) {
  return a.has_value() == b.has_value() && (!a || a->systemColor() == b->systemColor());
}

}  // namespace

KvAmountLayerCtrl::KvAmountLayerCtrl() : layer_(std::make_shared<kvp::Layer>()) {
  layer_->setDelegate(this);
  layer_->setGeometryFlipped(true);
}

void KvAmountLayerCtrl::observeOnce() {
  // Until an amount or currency is set or the layer is drawn there is nothing that colours or
  // the currency display could change: rows made by the hundred observe from then on.
  if (observerContext_) return;
  // The object is both the context of the two registrations and the flag tested above.
  observerContext_ = std::make_unique<QObject>();
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::colorsChangedNotification(), nullptr,
      [this](const kvp::Notification&) { layer_->setNeedsDisplay(); }, observerContext_.get());
  center.addObserver(
      KvCCurrencyManager::kAmountStringShouldRedrawNotification, nullptr,
      [this](const kvp::Notification&) { currencyRepresentationDidChange(); },
      observerContext_.get());
}

// The layer is shared and may outlive the controller, so its pointer back to the controller is
// cleared here.
KvAmountLayerCtrl::~KvAmountLayerCtrl() {
  layer_->setDelegate(nullptr);
  layer_->removeFromSuperlayer();
}

QRectF KvAmountLayerCtrl::frame() const { return layer_->frame(); }

void KvAmountLayerCtrl::setFrame(const QRectF& frame) {
  layer_->setFrame(frame);
  layer_->setNeedsDisplay();
}

// The right edge and y stay: a frame at x 100 with width 50 and a needed width of 30 moves to x
// 120, still ending at 150.
void KvAmountLayerCtrl::setFrameFromNeededSize() {
  const QRectF old = layer_->frame();
  const QSizeF needed = drawing_.neededSize();
  layer_->setFrame(
      QRectF(old.x() + old.width() - needed.width(), old.y(), needed.width(), needed.height()));
}

void KvAmountLayerCtrl::resizeAndRedraw() {
  setFrameFromNeededSize();
  layer_->setNeedsDisplay();
}

void KvAmountLayerCtrl::setNumValue(const std::optional<kvp::Decimal>& value) {
  observeOnce();
  drawing_.setNumValue(value);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setCurrencySymbol(const QString& code) {
  observeOnce();
  // Rows set their currency on every refresh; a change of the currency display settings
  // arrives through currencyRepresentationDidChange.
  if (code == drawing_.currencySymbol()) return;
  // The symbol is stored before resizing, because the needed size is read from the drawing object.
  drawing_.setCurrencySymbol(code);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setIsCircaValue(bool circa) {
  if (circa == drawing_.isCircaValue()) return;
  drawing_.setIsCircaValue(circa);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setColor(const std::optional<KvColor>& color) {
  if (amountLayerSameColor(color, drawing_.color())) return;
  drawing_.setColor(color);
  layer_->setNeedsDisplay();
}

void KvAmountLayerCtrl::setFontColor(const std::optional<KvColor>& color) {
  if (amountLayerSameColor(color, drawing_.fontColor())) return;
  drawing_.setFontColor(color);
  layer_->setNeedsDisplay();
}

void KvAmountLayerCtrl::setSubstituteText(const QString& text) {
  if (text == drawing_.substituteText()) return;
  drawing_.setSubstituteText(text);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setShowWarning(bool show) {
  if (show == drawing_.showWarning()) return;
  drawing_.setShowWarning(show);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setFontSize(double size) {
  if (size <= 0) return;
  drawing_.setStaticFontSize(size);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setFontName(const QString& name) {
  drawing_.setFontName(name);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setHideBackground(bool hide) {
  drawing_.setHideBackground(hide);
  resizeAndRedraw();
}

void KvAmountLayerCtrl::setContentsScale(double scale) {
  if (scale == layer_->contentsScale()) return;
  layer_->setContentsScale(scale);
  layer_->setNeedsDisplay();
}

// Only the layer's height goes into the bounds, so the width of the text has no influence on the
// hit area.
bool KvAmountLayerCtrl::isPointInsideWarningSign(const QPointF& point) const {
  if (!drawing_.showWarning()) return false;
  return KvAmountDrawingObject::warningSignRectForBounds(QRectF(0, 0, 0, layer_->bounds().height()))
      .contains(point);
}

void KvAmountLayerCtrl::currencyRepresentationDidChange() {
  // The text is rebuilt first, so that the layer is then measured for the new string.
  drawing_.updateStringValue();
  resizeAndRedraw();
}

void KvAmountLayerCtrl::drawLayerInContext(kvp::Layer& layer, QPainter& painter) {
  if (&layer != layer_.get()) return;
  // Covers a layer that is drawn before any amount or currency was set.
  observeOnce();
  drawing_.drawInContextWithBoundsShouldUseFontSubPixelAAL(painter, layer.bounds(), false);
}
