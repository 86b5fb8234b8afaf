/*
 * Fills, colours and lays out the organizer row of one depot. A change reported by the stock
 * manager reaches updateStockListKeyPath(), which lets through only the row's own depot;
 * updateFromRepresentedElement() then reads the whole depot again and ends with updateColors().
 * Filling, colouring and layout all return early while contentPending(), so none of them touches
 * the sublayers before that. Layout measures the amount first and gives the title what is left.
 */
#include "KvStockListOrganizerLayer.h"

#include "KvAmountLayerCtrl.h"
#include "KvCDStockList.h"
#include "KvCStockManager.h"
#include "KvColor.h"
#include "KvFolderIndicatorLayer.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "KvCStoredValue.h"
#include "Localization.h"
#include "Transaction.h"

using kvorganizer::roundPoint;

namespace {

// The indicator frame is the one layoutSublayersAnimated() computes: (42 - 16) / 2 = 13 across and
// 13 + 4 = 17 up, inside the 42 point icon.
KvOrganizerListRowLayer::Parts depotRowParts() {
  KvOrganizerListRowLayer::Parts parts;
  parts.iconName = QStringLiteral("folder.svg");
  parts.imageFrame = QRectF(2, 2, 42, 42);
  parts.folder = true;
  parts.indicatorFrame = QRectF(13, 17, 16, 16);
  parts.titleFrame = QRectF(54, 22, 140, 18);
  parts.subtextFrame = QRectF(54, 4, 140, 18);
  parts.deferred = true;
  return parts;
}

}  // namespace

KvStockListOrganizerLayer::KvStockListOrganizerLayer() : KvOrganizerListRowLayer(depotRowParts()) {}

// The manager holds a plain pointer to this row, so the row has to sign off before it goes.
KvStockListOrganizerLayer::~KvStockListOrganizerLayer() {
  if (stockManager_) stockManager_->removeStockGuiController(this);
}

// Null when the element is missing or is not a depot; callers check for it.
KvCDStockList* KvStockListOrganizerLayer::representedStockList() const {
  return dynamic_cast<KvCDStockList*>(representedElement());
}

void KvStockListOrganizerLayer::setRepresentedStockList(KvCDStockList* list) {
  setRepresentedElement(list);
}

// Leaves the old manager before joining the new one, so the row is registered with one at a time.
// The early return keeps a repeated call from registering twice.
void KvStockListOrganizerLayer::setStockManager(KvCStockManager* manager) {
  if (manager == stockManager_) return;
  if (stockManager_) stockManager_->removeStockGuiController(this);
  stockManager_ = manager;
  if (stockManager_) stockManager_->addStockGuiController(this);
}

void KvStockListOrganizerLayer::removeFromSuperlayerAndManager() {
  setStockManager(nullptr);
  removeFromSuperlayer();
}

// Does nothing without a live depot, so the row keeps what it last showed.
void KvStockListOrganizerLayer::updateFromRepresentedElement() {
  if (contentPending() || !representedElementIsLive()) return;
  KvCDStockList* list = representedStockList();
  if (!list) return;
  const kvp::Transaction noActions(true);
  const QString name = list->name();
  titleLayer_->setText(name.isEmpty() ? kvp::tr("_FOLDER_WITHOUT_TITLE") : name);
  showColorMark(list->color_marked(), list->colorObject());
  showMemberCount(list->countOfIncludedStocks(), "_NO_STOCKS", "_ONE_STOCK", "_NUM_STOCKS");
  // An amount no rate can give is stored unset: it must not read as 0.
  const kvp::Decimal amount = KvCStoredValue::decimal(list, QStringLiteral("amount"));
  // The missing currencies are looked up only when the amount is not a number and a manager is
  // there to ask; otherwise the list is empty.
  showAmount(amount, list->currency(),
             amount.isNaN() && stockManager_ ? stockManager_->currenciesWithoutRateInStockList(list)
                                             : QStringList());
  // Shares without a price have no value yet: the total is unknown, not the sum of the rest.
  if (!amount.isNaN() && stockManager_ && stockManager_->stockListHoldsStocksOfUnknownValue(list)) {
    // Replaces the figure just set by showAmount(), so it has to follow it. The amount's frame is
    // as wide as neededSize(), hence the new layout for the words.
    amountLayerCtrl_->setSubstituteText(kvp::tr("_STOCKS_TOTAL_UNKNOWN"));
    layoutSublayers();
  }
  showFolderOpen(list->is_open());
  updateColors();
}

// Also works without a live depot: the list is then null and counts as unnamed and unmarked, and
// no deleted object is read.
void KvStockListOrganizerLayer::updateColors() {
  if (contentPending()) return;
  KvCDStockList* list = representedElementIsLive() ? representedStockList() : nullptr;
  applyTextColors(list && !list->name().isEmpty(), list && list->color_marked());
  const kvp::Transaction noActions(true);
  // Unselected, the amount's sign colours apply.
  amountLayerCtrl_->setFontColor(
      selected() ? std::optional<KvColor>(KvColor::kavaroOrganizerSelectedFontColor())
                 : std::nullopt);
  applyFolderColors();
}

// Modes outside 1 to 3 leave the frames alone, and mode 3 has its own layout. For 1 and 2, take
// width 300, borderX_ 5, depth 0 and an amount 80 wide: xA = 215, xS = 52, wT = 215 - 5 - 52 =
// 158. With an amount 260 wide xA = 35, which is not beyond 42, so the amount is hidden and the
// title gets 300 - 5 - 52 = 243.
void KvStockListOrganizerLayer::layoutSublayersAnimated(bool) {
  if (contentPending() || cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  if (cellMode_ == 3) {
    layoutSmallRow();
    return;
  }
  const QRectF c = bounds();
  const double bx = borderX_, by = borderY_, d = depth();
  const double hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double right = c.x() + c.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  const double xA = right - amountSize.width() - bx;
  const double yT = c.y() + c.height() - hT - by;
  amountLayerCtrl_->setFrame(QRectF(xA, yT - 1, amountSize.width(), amountSize.height()));
  const double xI = c.x() + bx + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.height() / 2 - 21), 42, 42));
  const double xS = xI + 42 + bx;
  const double r = xA <= d + 42 ? right : xA;
  const double wT = r - 5 - xS;
  folderIndicatorLayer_->setFrame(
      QRectF(roundPoint((42 - 16) / 2.0), roundPoint((42 - 16) / 2.0) + 4, 16, 16));
  // A width of 0 or less is never set as a frame; the title is hidden below in that case. The
  // colour mark starts 3 points further left but ends at the same right edge as the title.
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT, wT - 2 + 3, hT));
  }
  // The count runs under the amount to the right border, so its width does not depend on xA.
  if (subtextLayer_) {
    subtextLayer_->setFrame(QRectF(xS, c.y() + by, right - xS - bx, hS));
    subtextLayer_->setHidden(right - xS <= 20);
  }
  // Same test as for r above: the two must agree, or the title would be drawn over a visible
  // amount.
  amountLayerCtrl_->layer()->setHidden(xA <= d + 42);
  titleLayer_->setHidden(wT <= 20);
}

void KvStockListOrganizerLayer::updateStockListKeyPath(KvCDStockList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}

// Only forgets the pointer, so the destructor does not call a manager that is gone.
void KvStockListOrganizerLayer::stockManagerWillDeallocate(KvCStockManager*) {
  stockManager_ = nullptr;
}
