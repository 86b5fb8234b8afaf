#include "KvFundsOrganizerLayer.h"

#include <QtCore/QSet>
#include <QtGui/QPainter>

#include "KvAmountLayerCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccountList.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "Transaction.h"

KvFundsOrganizerLayer::KvFundsOrganizerLayer()
    : titleLayer_(kvorganizer::makeRowTextLayer()),
      amountLayerCtrl_(std::make_unique<KvAmountLayerCtrl>()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  setNeedsDisplayOnBoundsChange(true);
  titleLayer_->setText(kvp::tr("_FUNDS"));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 12.5, true));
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

KvFundsOrganizerLayer::~KvFundsOrganizerLayer() {
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
}

KvCDAccountList* KvFundsOrganizerLayer::representedAccountList() const {
  return dynamic_cast<KvCDAccountList*>(representedElement());
}

void KvFundsOrganizerLayer::setRepresentedAccountList(KvCDAccountList* list) {
  setRepresentedElement(list);
}

void KvFundsOrganizerLayer::setAccounts_manager(KvCAccountsManager* manager) {
  if (manager == accountsManager_) return;
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  accountsManager_ = manager;
  if (accountsManager_) accountsManager_->addAccountsGuiController(this);
}

void KvFundsOrganizerLayer::removeFromSuperlayerAndManager() {
  setAccounts_manager(nullptr);
  removeFromSuperlayer();
}

void KvFundsOrganizerLayer::updateFromRepresentedElement() {
  if (!representedElementIsLive()) return;
  KvCDAccountList* list = representedAccountList();
  if (!list) return;
  const kvp::Decimal amount = list->amount();
  amountLayerCtrl_->setNumValue(amount.isNaN() ? std::nullopt
                                               : std::optional<kvp::Decimal>(amount));
  amountLayerCtrl_->setCurrencySymbol(list->currency());
  layoutSublayers();
}

void KvFundsOrganizerLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  amountLayerCtrl_->setFontColor(KvColor::kavaroOrganizerFontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvFundsOrganizerLayer::setContentsScale(double scale) {
  KvOrganizerStdElementLayer::setContentsScale(scale);
  titleLayer_->setContentsScale(scale);
  amountLayerCtrl_->setContentsScale(scale);
}

void KvFundsOrganizerLayer::layoutSublayers() {
  const kvp::Transaction noActions(true);
  const QRectF b = bounds();
  const double w = b.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  const double xA = w - amountSize.width() - 8;
  amountLayerCtrl_->setFrame(QRectF(xA, 3, amountSize.width(), amountSize.height()));
  const double xS = depth() + 8;
  const bool amountHidden = xA <= b.x();
  const double limit = amountHidden ? b.x() + b.width() - 2 : xA;
  const double titleWidth = limit - xS;
  if (titleWidth > 0) titleLayer_->setFrame(QRectF(xS, 3, titleWidth, 19));
  amountLayerCtrl_->layer()->setHidden(amountHidden);
  titleLayer_->setHidden(titleWidth <= 20);
}

void KvFundsOrganizerLayer::drawInContext(QPainter& painter) {
  kvorganizer::drawTitleBand(painter, bounds());
  KvOrganizerStdElementLayer::drawInContext(painter);
}

void KvFundsOrganizerLayer::updateAccountListKeyPath(KvCDAccountList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}

void KvFundsOrganizerLayer::updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                                      const QString&) {
  if (KvCDAccountList* own = representedAccountList(); own && lists.contains(own))
    updateFromRepresentedElement();
}

void KvFundsOrganizerLayer::accountsManagerWillDeallocate(KvCAccountsManager*) {
  accountsManager_ = nullptr;
}
