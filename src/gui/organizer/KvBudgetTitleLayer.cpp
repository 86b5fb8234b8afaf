#include "KvBudgetTitleLayer.h"

#include <QtGui/QPainter>

#include "KvColor.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "Transaction.h"

KvBudgetTitleLayer::KvBudgetTitleLayer() : titleLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 20));
  setNeedsDisplayOnBoundsChange(true);
  titleLayer_->setText(kvp::tr("_BUDGETS"));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("Helvetica-Bold"), 12.5, false));
  titleLayer_->setCanAnimate(false);
  addSublayer(titleLayer_);
  reloadTheme();
  // The title follows a theme change at once, as the stock rows do.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
}

KvBudgetTitleLayer::~KvBudgetTitleLayer() = default;

void KvBudgetTitleLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  setNeedsDisplay();
}

void KvBudgetTitleLayer::setContentsScale(double scale) {
  KvOrganizerStdElementLayer::setContentsScale(scale);
  titleLayer_->setContentsScale(scale);
}

void KvBudgetTitleLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const double d = depth();
  const double w = bounds().width() - 8 - d;
  if (w > 0) titleLayer_->setFrame(QRectF(d + 4, 2, w, 18));
  titleLayer_->setHidden(w <= 20);
}

void KvBudgetTitleLayer::drawInContext(QPainter& painter) {
  kvorganizer::drawTitleBand(painter, bounds());
  KvOrganizerStdElementLayer::drawInContext(painter);
}
