/*
 * Shows an account list as a folder row with name, account count, total and open state, and keeps
 * it current. The row registers with the accounts manager, whose reports about this list lead to
 * updateFromRepresentedElement; that refills the texts and colours and lays the row out again when
 * the name or the total's size changed. Content that is still pending or an element no longer live
 * stops an update early. The registration must end before the row goes, which the destructor and
 * removeFromSuperlayerAndManager see to.
 */
#include "KvAccountListOrganizerLayer.h"

#include <QtCore/QSet>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "KvAmountLayerCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccountList.h"
#include "KvColor.h"
#include "KvFolderIndicatorLayer.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "KvCStoredValue.h"
#include "Localization.h"
#include "Transaction.h"

using kvorganizer::kTitleReadableWidth;
using kvorganizer::roundPoint;

namespace {

// Starting frames: in cell modes 1 and 2 layoutSublayersAnimated computes its own from the row's
// bounds and depth.
KvOrganizerListRowLayer::Parts accountFolderRowParts() {
  KvOrganizerListRowLayer::Parts parts;
  parts.iconName = QStringLiteral("folder.svg");
  parts.imageFrame = QRectF(2, 2, 40, 40);
  parts.folder = true;
  parts.indicatorFrame = QRectF(12, 16, 16, 16);
  parts.titleFrame = QRectF(46, 24, 200, 20);
  parts.subtextFrame = QRectF(46, 2, 200, 13);
  parts.borderX = parts.borderY = 6;
  parts.deferred = true;
  return parts;
}

}  // namespace

KvAccountListOrganizerLayer::KvAccountListOrganizerLayer()
    : KvOrganizerListRowLayer(accountFolderRowParts()) {}

KvAccountListOrganizerLayer::~KvAccountListOrganizerLayer() {
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
}

KvCDAccountList* KvAccountListOrganizerLayer::representedAccountList() const {
  // Null for no element as well as for one of another class, so callers test the result.
  return dynamic_cast<KvCDAccountList*>(representedElement());
}

void KvAccountListOrganizerLayer::setRepresentedAccountList(KvCDAccountList* list) {
  setRepresentedElement(list);
}

void KvAccountListOrganizerLayer::setAccounts_manager(KvCAccountsManager* manager) {
  // Setting the same manager again must not register the row twice. A new one is joined after the
  // old one is left, and null just leaves.
  if (manager == accountsManager_) return;
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  accountsManager_ = manager;
  if (accountsManager_) accountsManager_->addAccountsGuiController(this);
}

void KvAccountListOrganizerLayer::removeFromSuperlayerAndManager() {
  setAccounts_manager(nullptr);
  removeFromSuperlayer();
}

void KvAccountListOrganizerLayer::updateFromRepresentedElement() {
  if (contentPending() || !representedElementIsLive()) return;
  KvCDAccountList* list = representedAccountList();
  if (!list) return;
  const kvp::Transaction noActions(true);
  const QString title = list->title();
  // Where the total goes depends on the widths of the name and of the total.
  const QString shownTitle = titleLayer_->text();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  titleLayer_->setText(title.isEmpty() ? kvp::tr("_FOLDER_WITHOUT_TITLE") : title);
  showColorMark(list->color_marked(), list->colorObject());
  showMemberCount(list->countOfIncludedAccounts(), "_NO_ACCOUNT", "_ONE_ACCOUNT", "_NUM_ACCOUNTS");
  // An amount no rate can give is stored unset: it must not read as 0.
  const kvp::Decimal amount = KvCStoredValue::decimal(list, QStringLiteral("amount"));
  // The currencies without a rate are looked up just for an unset total and with a manager at
  // hand; otherwise the list passed is empty.
  showAmount(amount, list->currency(),
             amount.isNaN() && accountsManager_
                 ? accountsManager_->currenciesWithoutRateInAccountList(list)
                 : QStringList());
  showFolderOpen(list->is_open());
  updateColors();
  // Compares with the name and size taken before the refill. A change of the account count alone
  // moves no frame, so it needs no new layout.
  if (shownTitle != titleLayer_->text() || amountSize != amountLayerCtrl_->neededSize())
    layoutSublayersAnimated(false);
}

void KvAccountListOrganizerLayer::updateColors() {
  if (contentPending()) return;
  KvCDAccountList* list = representedElementIsLive() ? representedAccountList() : nullptr;
  applyTextColors(list && !list->title().isEmpty(), list && list->color_marked());
  const kvp::Transaction noActions(true);
  // Selection wins over the disabled state, so a disabled list gets the selection colour while
  // selected. A row without a live list is coloured like an enabled one.
  if (selected())
    amountLayerCtrl_->setColor(KvColor::kavaroOrganizerSelectedFontColor());
  else if (!list || list->enabled())
    amountLayerCtrl_->setColor(std::nullopt);
  else
    amountLayerCtrl_->setColor(KvColor::grayColor());
  applyFolderColors();
}

void KvAccountListOrganizerLayer::layoutSublayersAnimated(bool) {
  if (contentPending() || cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  if (cellMode_ == 3) {
    layoutSmallRow();
    return;
  }
  const QRectF c = bounds();
  const double b = borderX_, d = depth(), hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double right = c.x() + c.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  const double xA = right - amountSize.width() - b;
  // Here y grows upwards: the count, which sits below the name, gets the smaller yT - hS.
  const double yT = c.y() + c.height() - hT - b - 2;
  const double xI = c.x() + b + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.height() / 2 - 21), 42, 42));
  const double xS = xI + 42 + b;
  // In a narrow sidebar the name comes first: a total that would leave it too little room moves
  // below it, beside the count; a row too narrow for even half that room keeps it beside the name.
  const double wanted = std::min(
      kTitleReadableWidth,
      std::ceil(QFontMetricsF(titleLayer_->font()).horizontalAdvance(titleLayer_->text())));
  // The left side is the width the name gets beside the total. With a row width of 160, an amount
  // of 70, b = 6 and depth 0, xA is 84 and xS 54, which leaves 23; the whole row would give 99. A
  // name wanting 40 then sends the total down, if 99 reaches half of kTitleReadableWidth. The
  // total shares the count's line, hence the test of hS.
  const bool amountBelow =
      xA - 5 - xS - 2 < wanted && hS > 0 && right - 5 - xS - 2 >= kTitleReadableWidth / 2;
  amountLayerCtrl_->setFrame(QRectF(xA, amountBelow ? yT - amountSize.height() : yT - 1,
                                    amountSize.width(), amountSize.height()));
  // The name may run to the right edge when the total is below it or hidden; the second test is
  // the one that hides the total further down.
  const double r = amountBelow || xA <= d + 42 ? right : xA;
  const double wT = r - 5 - xS;
  const double wS = amountBelow ? xA - 5 - xS : right - xS;
  folderIndicatorLayer_->setFrame(
      QRectF(roundPoint((42 - 16) / 2.0), roundPoint((42 - 16) / 2.0) + 4, 16, 16));
  // Zero or negative widths set no frame; the name is hidden at 20 or less anyway. The colour mark
  // starts 3 before the name and ends with it.
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT, wT - 2 + 3, hT));
  }
  if (wS > 0 && subtextLayer_) subtextLayer_->setFrame(QRectF(xS, yT - hS, wS, hS));
  // The total disappears once its left edge would reach d + 42: with an amount of 70, b = 6 and
  // depth 0, a row of 110 gives xA = 34 and hides it.
  amountLayerCtrl_->layer()->setHidden(xA <= d + 42);
  titleLayer_->setHidden(wT <= 20);
  if (subtextLayer_) subtextLayer_->setHidden(wS <= 20);
}

void KvAccountListOrganizerLayer::updateAccountListKeyPath(KvCDAccountList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}

void KvAccountListOrganizerLayer::updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                                            const QString&) {
  // However many lists the set holds, the row refreshes once, and just when its own list is among
  // them.
  if (KvCDAccountList* own = representedAccountList(); own && lists.contains(own))
    updateFromRepresentedElement();
}

void KvAccountListOrganizerLayer::accountsManagerWillDeallocate(KvCAccountsManager*) {
  // Clearing the pointer keeps the destructor and setAccounts_manager from calling a manager that
  // is gone.
  accountsManager_ = nullptr;
}
