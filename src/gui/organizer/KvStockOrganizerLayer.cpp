#include "KvStockOrganizerLayer.h"

#include <cmath>

#include "KvAmountLayerCtrl.h"
#include "KvColor.h"
#include "KvCDStock.h"
#include "KvCDateFormatter.h"
#include "KvCStockManager.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "Transaction.h"
#include "UserDefaults.h"

using kvorganizer::roundPoint;

const QString KvStockOrganizerLayer::kDisplayModeKey =
    QStringLiteral("KvAppSettingsStocksOrganizerDisplayModeKey");
const QString KvStockOrganizerLayer::kDisplayModeChangedNotification =
    QStringLiteral("KvAppSettingsStocksOrganizerDisplayModeChangedNotification");

namespace {

uint64_t storedStockDisplayMode() {
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString& key = KvStockOrganizerLayer::kDisplayModeKey;
  return defaults.objectForKey(key).isValid() ? uint64_t(defaults.integerForKey(key)) : 0;
}

}  // namespace

KvStockOrganizerLayer::KvStockOrganizerLayer()
    : colorMarkLayer_(std::make_shared<KvOrganizerColorMarkLayer>()),
      imageLayer_(std::make_shared<KvImageLayer>()),
      amountLayerCtrl_(std::make_unique<KvAmountLayerCtrl>()),
      titleLayer_(kvorganizer::makeRowTextLayer()),
      subtext1Layer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  stockValueDisplayMode_ = storedStockDisplayMode();
  colorMarkLayer_->setHidden(true);
  addSublayer(colorMarkLayer_);
  imageLayer_->setFrame(QRectF(6, 1, 42, 42));
  imageLayer_->setSvgData(kvorganizer::rowSvgNamed(QStringLiteral("stock.svg")));
  addSublayer(imageLayer_);
  amountLayerCtrl_->setFontName(QStringLiteral("HelveticaNeue"));
  amountLayerCtrl_->setFontSize(16);
  addSublayer(amountLayerCtrl_->layer());
  titleLayer_->setFrame(QRectF(54, 22, 140, 18));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 14, true));
  addSublayer(titleLayer_);
  subtext1Layer_->setFrame(QRectF(54, 4, 140, 18));
  subtext1Layer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), 12, false));
  addSublayer(subtext1Layer_);
  reloadTheme();
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
  center.addObserver(
      kDisplayModeChangedNotification, nullptr,
      [this](const kvp::Notification&) { stockDisplayModeChanged(); }, &context_);
}

KvStockOrganizerLayer::~KvStockOrganizerLayer() {
  if (stockManager_) stockManager_->removeStockGuiController(this);
}

KvCDStock* KvStockOrganizerLayer::representedStock() const {
  return dynamic_cast<KvCDStock*>(representedElement());
}

void KvStockOrganizerLayer::setRepresentedStock(KvCDStock* stock) { setRepresentedElement(stock); }

void KvStockOrganizerLayer::setStockManager(KvCStockManager* manager) {
  if (manager == stockManager_) return;
  if (stockManager_) stockManager_->removeStockGuiController(this);
  stockManager_ = manager;
  if (stockManager_) stockManager_->addStockGuiController(this);
}

void KvStockOrganizerLayer::removeFromSuperlayerAndManager() {
  setStockManager(nullptr);
  removeFromSuperlayer();
}

void KvStockOrganizerLayer::stockDisplayModeChanged() {
  stockValueDisplayMode_ = storedStockDisplayMode();
  updateFromRepresentedElement();
  layoutSublayers();  // the new amount may need another width
}

void KvStockOrganizerLayer::setCellMode(uint32_t mode) {
  if (mode == cellMode_) return;
  cellMode_ = mode;
  const kvp::Transaction noActions(true);
  borderSizeX_ = 6;
  borderSizeY_ = 4;
  if (mode == 2) {
    titleTextSize_ = 12, titleFieldHeight_ = 16, subTextSize_ = 10, subTextFieldHeight_ = 13;
    amountLayerCtrl_->setFontSize(14);
  } else if (mode == 3) {
    titleTextSize_ = 12, titleFieldHeight_ = 18, subTextSize_ = 0, subTextFieldHeight_ = 0;
    amountLayerCtrl_->setFontSize(13);
  } else {
    titleTextSize_ = 14, titleFieldHeight_ = 18, subTextSize_ = 12, subTextFieldHeight_ = 18;
    amountLayerCtrl_->setFontSize(16);
  }
  if (mode == 3) {
    if (subtext1Layer_) subtext1Layer_->removeFromSuperlayer();
    subtext1Layer_.reset();
  } else {
    if (!subtext1Layer_) {
      subtext1Layer_ = kvorganizer::makeRowTextLayer();
      subtext1Layer_->setFrame(QRectF(54, 4, 140, subTextFieldHeight_));
      subtext1Layer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
      subtext1Layer_->setContentsScale(contentsScale());
      addSublayer(subtext1Layer_);
    }
    subtext1Layer_->setFont(
        kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), subTextSize_, false));
  }
  titleLayer_->setFont(
      mode == 3 ? kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), titleTextSize_, false)
                : kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), titleTextSize_, true));
  updateFromRepresentedElement();
  layoutSublayersAnimated(false);
}

void KvStockOrganizerLayer::updateFromRepresentedElement() {
  if (!representedElementIsLive()) return;
  KvCDStock* stock = representedStock();
  if (!stock) return;
  const kvp::Transaction noActions(true);
  const QString name = stock->name();
  titleLayer_->setText(name.isEmpty() ? kvp::tr("_STOCKS_UNNAMED_STOCK") : name);
  if (subtext1Layer_) {
    const QDateTime updated = stock->last_update();
    subtext1Layer_->setText(
        updated.isValid()
            ? QStringLiteral("%1: %2").arg(
                  kvp::tr("_LAST_UPDATED"),
                  KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(updated))
            : QString());
  }
  if (stock->color_marked()) {
    colorMarkLayer_->setMarkColor(stock->colorObject());
    colorMarkLayer_->setHidden(false);
  } else {
    colorMarkLayer_->setHidden(true);
  }
  kvp::Decimal amount;
  switch (stockValueDisplayMode_) {
    case 1:
      amount = stock->value_of_shares();
      break;
    case 2:
      amount = stock->win_or_loss_value();
      break;
    default:
      amount = stock->last_stock_rate();
      break;
  }
  amountLayerCtrl_->setNumValue(amount.isNaN() ? std::nullopt
                                               : std::optional<kvp::Decimal>(amount));
  amountLayerCtrl_->setCurrencySymbol(stock->currency());
  updateColors();
}

void KvStockOrganizerLayer::updateColors() {
  KvCDStock* stock = representedElementIsLive() ? representedStock() : nullptr;
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  const KvColor font = KvColor::kavaroOrganizerFontColor();
  const bool marked = stock && stock->color_marked();
  const bool hasName = stock && !stock->name().isEmpty();
  const kvp::Transaction noActions(true);
  if (selected())
    titleLayer_->setTextColor(hasName ? selectedFont : selectedFont.colorWithNewAlpha(0.4));
  else if (hasName)
    titleLayer_->setTextColor(marked ? selectedFont : font);
  else
    titleLayer_->setTextColor(font.colorWithNewAlpha(marked ? 0.25 : 0.4));
  if (subtext1Layer_)
    subtext1Layer_->setTextColor(selected() ? selectedFont
                                            : KvColor::kavaroOrganizerSubfontColor());
  if (selected())
    amountLayerCtrl_->setColor(selectedFont);
  else if (!stock || stock->included_in_funds())
    amountLayerCtrl_->setColor(std::nullopt);
  else
    amountLayerCtrl_->setColor(KvColor::grayColor());
  if (auto svg = imageLayer_->svgData()) {
    svg->setMainColor(
        (selected() ? selectedFont
                    : KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")))
            .systemColor());
    imageLayer_->setNeedsDisplay();
  }
}

void KvStockOrganizerLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  if (subtext1Layer_) subtext1Layer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvStockOrganizerLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  for (const auto& layer : sublayers()) layer->setContentsScale(scale);
  amountLayerCtrl_->setContentsScale(scale);
  colorMarkLayer_->setNeedsDisplay();
}

void KvStockOrganizerLayer::layoutSublayers() { layoutSublayersAnimated(false); }

void KvStockOrganizerLayer::layoutSublayersAnimated(bool animated) {
  (void)animated;  // frames move with the section's explicit animations only
  if (cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  const QRectF c = bounds();
  const double bx = borderSizeX_, by = borderSizeY_, d = depth();
  const double hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double right = c.x() + c.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  double xA = right - amountSize.width() - bx;
  if (cellMode_ != 3) {
    const double yT = c.y() + c.height() - hT - by;
    amountLayerCtrl_->setFrame(QRectF(xA, yT - 1, amountSize.width(), amountSize.height()));
    const double xI = c.x() + bx + d;
    imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 42) / 2), 42, 42));
    const double xS = xI + 42 + bx;
    const double wT = xA - bx - xS;
    if (wT > 0) {
      titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
      colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
    }
    if (subtext1Layer_) {
      subtext1Layer_->setFrame(
          QRectF(xS, c.y() + by + (cellMode_ == 2 ? 2 : 0), right - xS - bx, hS));
      subtext1Layer_->setHidden(false);
    }
    titleLayer_->setHidden(wT <= 20);
    // An amount the small size hid comes back here: no rule of this size hides it.
    amountLayerCtrl_->layer()->setHidden(false);
    return;
  }
  amountLayerCtrl_->setFrame(QRectF(xA,
                                    roundPoint(c.y() + (c.height() - amountSize.height()) / 2) + 1,
                                    amountSize.width(), amountSize.height()));
  const double xI = c.x() + bx + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 18) / 2), 18, 18));
  const double xS = xI + 18 + bx;
  const bool amountShown = xS + 32 <= xA;
  amountLayerCtrl_->layer()->setHidden(!amountShown);
  if (!amountShown) xA = right - bx;
  const double r = xA <= d + 42 ? right : xA;
  const double wT = r - 5 - xS;
  const double yT = roundPoint(c.y() + (c.height() - hT) / 2) + 1;
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
  }
  // A title a wider size hid comes back in the small size.
  titleLayer_->setHidden(false);
}

void KvStockOrganizerLayer::updateStockKeyPath(KvCDStock* stock, const QString&) {
  if (stock && stock == representedElement()) updateFromRepresentedElement();
}

void KvStockOrganizerLayer::stockManagerWillDeallocate(KvCStockManager*) {
  stockManager_ = nullptr;
}
