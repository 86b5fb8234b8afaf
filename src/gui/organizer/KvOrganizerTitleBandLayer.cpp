/*
 * Sets up a title text, colours it at construction and again on each theme change, and fits it to
 * the row's width at each layout, with the shaded band painted before the base class draws.
 */
#include "KvOrganizerTitleBandLayer.h"

#include "KvColor.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "NotificationCenter.h"
#include "Transaction.h"

KvOrganizerTitleBandLayer::KvOrganizerTitleBandLayer(const QString& title, double height)
    : titleLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, height));
  setNeedsDisplayOnBoundsChange(true);
  titleLayer_->setText(title);
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("Helvetica-Bold"), 12.5, false));
  titleLayer_->setCanAnimate(false);
  addSublayer(titleLayer_);
  reloadTheme();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
}

KvOrganizerTitleBandLayer::~KvOrganizerTitleBandLayer() = default;

void KvOrganizerTitleBandLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  setNeedsDisplay();
}

void KvOrganizerTitleBandLayer::setContentsScale(double scale) {
  KvOrganizerStdElementLayer::setContentsScale(scale);
  titleLayer_->setContentsScale(scale);
}

void KvOrganizerTitleBandLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const double d = depth();
  // Leaves 4 points on either side besides the depth: at width 200 and depth 20 the word gets 172,
  // from x 24 to 196. At 0 or less the old frame stays, and up to 20 the text is hidden.
  const double w = bounds().width() - 8 - d;
  if (w > 0) titleLayer_->setFrame(QRectF(d + 4, 2, w, 18));
  titleLayer_->setHidden(w <= 20);
}

void KvOrganizerTitleBandLayer::drawInContext(QPainter& painter) {
  kvorganizer::drawTitleBand(painter, bounds());
  KvOrganizerStdElementLayer::drawInContext(painter);
}
