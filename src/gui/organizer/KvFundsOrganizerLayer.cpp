/*
 * Shows the total of an account folder in a title band and keeps it current through callbacks from
 * the accounts manager. A callback that concerns the represented list runs
 * updateFromRepresentedElement, which reads the stored amount and hands it to showTotal.
 */
#include "KvFundsOrganizerLayer.h"

#include <QtCore/QSet>

#include "KvCAccountsManager.h"
#include "KvCDAccountList.h"
#include "KvOrganizerRowSupport.h"
#include "KvCStoredValue.h"
#include "Localization.h"

KvFundsOrganizerLayer::KvFundsOrganizerLayer()
    : KvOrganizerTotalTitleLayer(
          kvp::tr("_FUNDS"), kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 12.5, true),
          3, 44) {}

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
  // Setting the same manager again must not register this row twice. Otherwise the old manager is
  // left before the new one is joined, and null only signs off.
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
  // Has to come before representedAccountList, whose dynamic_cast already reads the object.
  if (!representedElementIsLive()) return;
  KvCDAccountList* list = representedAccountList();
  if (!list) return;
  // An amount no rate can give is stored unset: it must not read as 0.
  const kvp::Decimal amount = KvCStoredValue::decimal(list, QStringLiteral("amount"));
  // The currencies lacking a rate are looked up only when the amount is NaN and a manager is set;
  // otherwise the list passed on is empty.
  showTotal(amount, list->currency(),
            amount.isNaN() && accountsManager_
                ? accountsManager_->currenciesWithoutRateInAccountList(list)
                : QStringList());
}

void KvFundsOrganizerLayer::updateAccountListKeyPath(KvCDAccountList* list, const QString&) {
  // The key path is ignored: whichever value of the list changed, the total is read again.
  if (list && list == representedElement()) updateFromRepresentedElement();
}

void KvFundsOrganizerLayer::updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                                      const QString&) {
  if (KvCDAccountList* own = representedAccountList(); own && lists.contains(own))
    updateFromRepresentedElement();
}

void KvFundsOrganizerLayer::accountsManagerWillDeallocate(KvCAccountsManager*) {
  // Keeps the destructor and setAccounts_manager from calling a manager that no longer exists.
  accountsManager_ = nullptr;
}
