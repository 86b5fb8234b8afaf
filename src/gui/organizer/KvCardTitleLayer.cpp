#include "KvCardTitleLayer.h"

#include "KvColor.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "Transaction.h"

KvCardTitleLayer::KvCardTitleLayer() : titleLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  setNeedsDisplayOnBoundsChange(true);
  titleLayer_->setText(kvp::tr("_CHIPCARDS"));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("Helvetica-Bold"), 12.5, false));
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  titleLayer_->setCanAnimate(false);
  addSublayer(titleLayer_);
  setNeedsDisplay();
}

KvCardTitleLayer::~KvCardTitleLayer() { titleLayer_->removeFromSuperlayer(); }

void KvCardTitleLayer::setContentsScale(double scale) {
  KvOrganizerStdElementLayer::setContentsScale(scale);
  titleLayer_->setContentsScale(scale);
}

void KvCardTitleLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const double d = depth();
  const double w = bounds().width() - 8 - d;
  if (w > 0) titleLayer_->setFrame(QRectF(d + 4, 2, w, 18));
  titleLayer_->setHidden(w <= 20);
}

void KvCardTitleLayer::drawInContext(QPainter& painter) {
  kvorganizer::drawTitleBand(painter, bounds());
  KvOrganizerStdElementLayer::drawInContext(painter);
}
