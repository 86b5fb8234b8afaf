#include "KvStockTitleLayer.h"

#include <QtGui/QPainter>

#include "KvAmountLayerCtrl.h"
#include "KvColor.h"
#include "KvCDStockList.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "Transaction.h"

KvStockTitleLayer::KvStockTitleLayer()
    : titleLayer_(kvorganizer::makeRowTextLayer()),
      amountLayerCtrl_(std::make_unique<KvAmountLayerCtrl>()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 20));
  setNeedsDisplayOnBoundsChange(true);
  titleLayer_->setText(kvp::tr("_STOCKS"));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("Helvetica-Bold"), 12.5, false));
  titleLayer_->setCanAnimate(false);
  addSublayer(titleLayer_);
  amountLayerCtrl_->setFontName(QStringLiteral("HelveticaNeue-Bold"));
  amountLayerCtrl_->setFontSize(12.5);
  amountLayerCtrl_->setHideBackground(true);
  amountLayerCtrl_->setFrame(QRectF(158, 2, 40, 18));
  addSublayer(amountLayerCtrl_->layer());
  reloadTheme();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
}

KvStockTitleLayer::~KvStockTitleLayer() = default;

KvCDStockList* KvStockTitleLayer::representedStockList() const {
  return dynamic_cast<KvCDStockList*>(representedElement());
}

void KvStockTitleLayer::updateFromRepresentedElement() {
  if (!representedElementIsLive()) return;
  KvCDStockList* list = representedStockList();
  if (!list) return;
  const kvp::Decimal amount = list->amount();
  amountLayerCtrl_->setNumValue(amount.isNaN() ? std::nullopt
                                               : std::optional<kvp::Decimal>(amount));
  amountLayerCtrl_->setCurrencySymbol(list->currency());
  layoutSublayers();
}

void KvStockTitleLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  amountLayerCtrl_->setFontColor(KvColor::kavaroOrganizerFontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvStockTitleLayer::setContentsScale(double scale) {
  KvOrganizerStdElementLayer::setContentsScale(scale);
  titleLayer_->setContentsScale(scale);
  amountLayerCtrl_->setContentsScale(scale);
}

void KvStockTitleLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const QRectF b = bounds();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  const double xA = b.width() - amountSize.width() - 8;
  amountLayerCtrl_->setFrame(QRectF(xA, 3, amountSize.width(), amountSize.height()));
  const double xS = depth() + 8;
  const bool amountHidden = xA <= b.x();
  const double limit = amountHidden ? b.x() + b.width() - 2 : xA;
  const double titleWidth = limit - xS;
  if (titleWidth > 0) titleLayer_->setFrame(QRectF(xS, 2, titleWidth, 19));
  amountLayerCtrl_->layer()->setHidden(amountHidden);
  titleLayer_->setHidden(titleWidth <= 20);
}

void KvStockTitleLayer::drawInContext(QPainter& painter) {
  kvorganizer::drawTitleBand(painter, bounds());
  KvOrganizerStdElementLayer::drawInContext(painter);
}

void KvStockTitleLayer::updateStockListKeyPath(KvCDStockList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}
