/*
 * Builds a title row from a word and an amount control and divides the row's width between them. A
 * subclass passes its total to showTotal, which hands a figure or substitute words to the control
 * and lays the row out again. The list of missing currencies stored there also decides whether the
 * hit test for the warning sign can succeed. A theme change recolours both texts and refreshes the
 * row from its element.
 */
#include "KvOrganizerTotalTitleLayer.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include "Decimal.h"
#include "KvAmountLayerCtrl.h"
#include "KvColor.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "Transaction.h"

KvOrganizerTotalTitleLayer::KvOrganizerTotalTitleLayer(const QString& title, const QFont& titleFont,
                                                       double titleY, double height)
    : titleLayer_(kvorganizer::makeRowTextLayer()),
      amountLayerCtrl_(std::make_unique<KvAmountLayerCtrl>()),
      titleY_(titleY) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, height));
  setNeedsDisplayOnBoundsChange(true);
  titleLayer_->setText(title);
  titleLayer_->setFont(titleFont);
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

KvOrganizerTotalTitleLayer::~KvOrganizerTotalTitleLayer() = default;

void KvOrganizerTotalTitleLayer::showTotal(const kvp::Decimal& amount, const QString& currency,
                                           const QStringList& missingRates) {
  // A total that is not a number is passed on as no value. Missing rates are kept only in that
  // case, and with an empty list neither substitute words nor a sign appear.
  amountLayerCtrl_->setNumValue(amount.isNaN() ? std::nullopt
                                               : std::optional<kvp::Decimal>(amount));
  amountLayerCtrl_->setCurrencySymbol(currency);
  // Never a blank or a partial sum where a rate is missing: the sign and what is missing.
  missingExchangeRates_ = amount.isNaN() ? missingRates : QStringList();
  amountLayerCtrl_->setSubstituteText(
      missingExchangeRates_.isEmpty() ? QString()
                                      : kvp::tr("_AMOUNT_NO_EXCHANGE_RATE")
                                            .arg(missingExchangeRates_.join(QStringLiteral(", "))));
  amountLayerCtrl_->setShowWarning(!missingExchangeRates_.isEmpty());
  // Called directly, because a new figure can change the needed size while the row's bounds stay
  // the same.
  layoutSublayers();
}

bool KvOrganizerTotalTitleLayer::isPointInsideMissingRateSign(const QPointF& point) const {
  if (missingExchangeRates_.isEmpty()) return false;
  const kvp::Layer* amount = amountLayerCtrl_->layer().get();
  // The sign is tested in the amount layer's own coordinates, and a hidden amount takes no hits
  // even when rates are missing.
  return !amount->isHidden() &&
         amountLayerCtrl_->isPointInsideWarningSign(amount->convertPointFromLayer(point, this));
}

void KvOrganizerTotalTitleLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  amountLayerCtrl_->setFontColor(KvColor::kavaroOrganizerFontColor());
  // During construction this reaches the base's empty version, as a subclass's override is not yet
  // in place; on a later theme change the override runs.
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvOrganizerTotalTitleLayer::setContentsScale(double scale) {
  KvOrganizerStdElementLayer::setContentsScale(scale);
  titleLayer_->setContentsScale(scale);
  amountLayerCtrl_->setContentsScale(scale);
}

void KvOrganizerTotalTitleLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const QRectF b = bounds();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  const double xS = depth() + 8;
  // At width 200, depth 0 and an amount 60 wide, xA is 132: the amount takes 132 to 192 and the
  // word 8 to 132.
  double xA = b.width() - amountSize.width() - 8;
  // Words standing for the total ("Unknown (no price)") give way to the section's name in a
  // narrow sidebar and are shortened to the room left; a figure is never shortened.
  if (!amountLayerCtrl_->substituteText().isEmpty()) {
    const double wanted =
        std::ceil(QFontMetricsF(titleLayer_->font()).horizontalAdvance(titleLayer_->text()) + 6);
    // Moves the start right until the title fits, but keeps 20 points for the substitute words. At
    // width 200, with words 180 wide and a title wanting 70, xA goes from 12 to 78 and the words
    // get 114.
    xA = std::min(b.width() - 8 - 20, std::max(xA, xS + wanted));
  }
  amountLayerCtrl_->setFrame(QRectF(xA, 3, std::max(0.0, b.width() - 8 - xA), amountSize.height()));
  // An amount 195 wide in a row of 200 would start at -3, so it is hidden and the word may run up
  // to 198.
  const bool amountHidden = xA <= b.x();
  const double limit = amountHidden ? b.x() + b.width() - 2 : xA;
  const double titleWidth = limit - xS;
  if (titleWidth > 0) titleLayer_->setFrame(QRectF(xS, titleY_, titleWidth, 19));
  amountLayerCtrl_->layer()->setHidden(amountHidden);
  titleLayer_->setHidden(titleWidth <= 20);
}

void KvOrganizerTotalTitleLayer::drawInContext(QPainter& painter) {
  kvorganizer::drawTitleBand(painter, bounds());
  KvOrganizerStdElementLayer::drawInContext(painter);
}
