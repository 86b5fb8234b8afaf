/*
 * Shows one stock as an organizer row whose amount depends on a display mode kept in the user
 * defaults. The mode is read at construction and again when the change notification arrives, which
 * refills the row and lays it out. Changes of the stock itself come from the stock manager through
 * updateStockKeyPath(). Both paths meet in updateFromRepresentedElement(), which picks the amount,
 * sets the texts, then colours and lays out the row.
 */
#include "KvStockOrganizerLayer.h"

#include "KvAmountLayerCtrl.h"
#include "KvCDStock.h"
#include "KvCDateFormatter.h"
#include "KvCStockManager.h"
#include "KvColor.h"
#include "KvImageLayer.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "Transaction.h"
#include "UserDefaults.h"

// The key holds the mode itself; the notification only tells the rows to read it again.
const QString KvStockOrganizerLayer::kDisplayModeKey =
    QStringLiteral("KvAppSettingsStocksOrganizerDisplayModeKey");
const QString KvStockOrganizerLayer::kDisplayModeChangedNotification =
    QStringLiteral("KvAppSettingsStocksOrganizerDisplayModeChangedNotification");

namespace {

// A missing entry gives 0, the current rate. A negative entry turns into a huge unsigned number,
// which the switch in updateFromRepresentedElement() treats as the rate too.
uint64_t storedStockDisplayMode() {
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString& key = KvStockOrganizerLayer::kDisplayModeKey;
  return defaults.objectForKey(key).isValid() ? uint64_t(defaults.integerForKey(key)) : 0;
}

KvOrganizerListRowLayer::Parts stockRowParts() {
  KvOrganizerListRowLayer::Parts parts;
  parts.iconName = QStringLiteral("stock.svg");
  parts.imageFrame = QRectF(6, 1, 42, 42);
  parts.titleFrame = QRectF(54, 22, 140, 18);
  parts.subtextFrame = QRectF(54, 4, 140, 18);
  parts.deferred = true;
  return parts;
}

}  // namespace

// The callback captures this, so it must not run once the layer is gone.
KvStockOrganizerLayer::KvStockOrganizerLayer()
    : KvOrganizerListRowLayer(stockRowParts()), stockValueDisplayMode_(storedStockDisplayMode()) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      kDisplayModeChangedNotification, nullptr,
      [this](const kvp::Notification&) { stockDisplayModeChanged(); }, &context_);
}

// Signs off, as the manager would otherwise keep a pointer to a destroyed row.
KvStockOrganizerLayer::~KvStockOrganizerLayer() {
  if (stockManager_) stockManager_->removeStockGuiController(this);
}

KvCDStock* KvStockOrganizerLayer::representedStock() const {
  return dynamic_cast<KvCDStock*>(representedElement());
}

void KvStockOrganizerLayer::setRepresentedStock(KvCDStock* stock) { setRepresentedElement(stock); }

// Unregisters from the old manager before registering with the new one; the same manager again
// changes nothing, so the row is not added twice.
void KvStockOrganizerLayer::setStockManager(KvCStockManager* manager) {
  if (manager == stockManager_) return;
  if (stockManager_) stockManager_->removeStockGuiController(this);
  stockManager_ = manager;
  if (stockManager_) stockManager_->addStockGuiController(this);
}

// Signing off comes first, so a row taken out of the organizer no longer follows the manager even
// if something still holds it.
void KvStockOrganizerLayer::removeFromSuperlayerAndManager() {
  setStockManager(nullptr);
  removeFromSuperlayer();
}

// The mode has to be stored before the refill, which chooses the amount by it.
void KvStockOrganizerLayer::stockDisplayModeChanged() {
  stockValueDisplayMode_ = storedStockDisplayMode();
  updateFromRepresentedElement();
  layoutSublayers();  // the new amount may need another width
}

// Needs a live stock; without one the old content stays.
void KvStockOrganizerLayer::updateFromRepresentedElement() {
  if (contentPending() || !representedElementIsLive()) return;
  KvCDStock* stock = representedStock();
  if (!stock) return;
  const kvp::Transaction noActions(true);
  const QString name = stock->name();
  titleLayer_->setText(name.isEmpty() ? kvp::tr("_STOCKS_UNNAMED_STOCK") : name);
  // A stock that was never updated has no valid date; the empty string then clears what the line
  // showed before.
  if (subtextLayer_) {
    const QDateTime updated = stock->last_update();
    subtextLayer_->setText(
        updated.isValid()
            ? QStringLiteral("%1: %2").arg(
                  kvp::tr("_LAST_UPDATED"),
                  KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(updated))
            : QString());
  }
  showColorMark(stock->color_marked(), stock->colorObject());
  kvp::Decimal amount;
  // Modes other than 1 and 2 fall back to the last rate, so an unknown stored mode still shows a
  // price.
  switch (stockValueDisplayMode_) {
    case 1:
      amount = stock->storedValueOfShares();
      break;
    case 2:
      amount = stock->storedWinOrLossValue();
      break;
    default:
      amount = stock->last_stock_rate();
      break;
  }
  // Shares held or being bought while no price is known: the price, the value and the profit
  // are none, and say why; nothing held is worth 0, computed or not.
  const bool valued = stockValueDisplayMode_ == 1 || stockValueDisplayMode_ == 2;
  // Does not look at the mode: with shares held and no stored value, even a known rate gives way
  // to the words.
  const bool noPrice = stock->isHeldOrBeingBought() && stock->storedValueOfShares().isNaN();
  // In mode 1 a stock without shares and without a stored value becomes 0. With shares held it
  // stays not a number and gets the words below. In mode 0 a missing rate is never turned into 0,
  // as that would read as a price.
  if (valued && amount.isNaN() && !noPrice) amount = kvp::Decimal();
  showAmount(amount, stock->currency());
  // Set after showAmount(), so that the words have the last say over the figure.
  if (noPrice) amountLayerCtrl_->setSubstituteText(kvp::tr("_STOCK_NO_DATA_AVAILABLE"));
  updateColors();
  // The words standing for the price are wider than a price: laid out for the figure, they
  // stood over the stock's name after a buy.
  layoutSublayers();
}

// Without a live stock it colours the row as unnamed and unmarked.
void KvStockOrganizerLayer::updateColors() {
  if (contentPending()) return;
  KvCDStock* stock = representedElementIsLive() ? representedStock() : nullptr;
  applyTextColors(stock && !stock->name().isEmpty(), stock && stock->color_marked());
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  const kvp::Transaction noActions(true);
  // Selection wins over everything else. Unselected, a stock left out of the funds gets a grey
  // amount, while nullopt sets no colour of its own for the others.
  if (selected())
    amountLayerCtrl_->setColor(selectedFont);
  else if (!stock || stock->included_in_funds())
    amountLayerCtrl_->setColor(std::nullopt);
  else
    amountLayerCtrl_->setColor(KvColor::grayColor());
  // The colour is changed in the drawing data, not in the layer, so the layer must be told to draw
  // again.
  if (auto svg = imageLayer_->svgData()) {
    svg->setMainColor(
        (selected() ? selectedFont
                    : KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")))
            .systemColor());
    imageLayer_->setNeedsDisplay();
  }
}

// Unknown modes keep the present frames. Mode 2 adds 2 to the border: with borderY_ at 3, mode 1
// passes 3 and mode 2 passes 5.
void KvStockOrganizerLayer::layoutSublayersAnimated(bool) {
  if (contentPending() || cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  if (cellMode_ == 3)
    layoutSmallRow();
  else
    layoutElementRow(borderY_ + (cellMode_ == 2 ? 2 : 0));
}

// The key path is ignored: any change of this stock refills the whole row, and changes of other
// stocks are dropped by the pointer comparison.
void KvStockOrganizerLayer::updateStockKeyPath(KvCDStock* stock, const QString&) {
  if (stock && stock == representedElement()) updateFromRepresentedElement();
}

// Clears the pointer without unregistering, so neither the destructor nor a later
// setStockManager() calls the departing manager.
void KvStockOrganizerLayer::stockManagerWillDeallocate(KvCStockManager*) {
  stockManager_ = nullptr;
}
