/*
 * Feeds the accounts tree to the organizer section: it tells the base class which objects belong
 * here, which list holds them and what a list contains, and makes the row for each. The section
 * and its rows register with the accounts manager separately, so a manager change has to be passed
 * on to the rows that exist. A changed list or an opened folder leads to rebuiltObjects(), while
 * the rows refresh their own content. The funds row at the head is made on first request and kept.
 */
#include "KvAccountSectionCtrl.h"

#include <QtCore/QSet>

#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvFundsOrganizerLayer.h"
#include "KvLayer.h"
#include "ManagedObject.h"
#include "Transaction.h"

KvAccountSectionCtrl::KvAccountSectionCtrl() {
  sectionLayer_->setName(QStringLiteral("accountSection"));
  updateCellSizes();
}

KvAccountSectionCtrl::~KvAccountSectionCtrl() {
  // Unregisters the section, its rows and the funds row while they all still exist.
  setAccounts_manager(nullptr);
  if (fundsLayer_) fundsLayer_->removeFromSuperlayerAndManager();
}

void KvAccountSectionCtrl::setMainAccountList(KvCDAccountList* list) {
  // Only stores the list and updates the head row; the rows are not rebuilt here.
  mainAccountList_ = list;
  if (fundsLayer_) fundsLayer_->setRepresentedAccountList(list);
}

void KvAccountSectionCtrl::setAccounts_manager(KvCAccountsManager* manager) {
  if (manager == accountsManager_) return;
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  accountsManager_ = manager;
  if (accountsManager_) accountsManager_->addAccountsGuiController(this);
  if (fundsLayer_) fundsLayer_->setAccounts_manager(manager);
  // Covers the rows made so far; later ones get the manager in makeRow.
  for (const auto& row : listLayerObjs_) {
    if (auto* account = dynamic_cast<KvAccountOrganizerLayer*>(row.get()))
      account->setAccounts_manager(manager);
    else if (auto* folder = dynamic_cast<KvAccountListOrganizerLayer*>(row.get()))
      folder->setAccounts_manager(manager);
  }
}

bool KvAccountSectionCtrl::ownsElement(kvp::ManagedObject* element) const {
  // A null element gives false, as the cast of null is null.
  return dynamic_cast<KvCDAccount*>(element) || dynamic_cast<KvCDAccountList*>(element);
}

bool KvAccountSectionCtrl::isFolderElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDAccountList*>(element) != nullptr;
}

kvp::ManagedObject* KvAccountSectionCtrl::parentListOfElement(
    const kvp::ManagedObject* element) const {
  // Tested before the cast, which would otherwise look into an object that may be gone.
  if (!isLive(element)) return nullptr;
  if (auto* object = dynamic_cast<const KvCDAccountListObject*>(element)) return object->list();
  return nullptr;
}

KvOrganizerTreeSectionCtrl::RowSizes KvAccountSectionCtrl::rowSizesForMode(uint32_t mode) const {
  if (mode == 2) return {44, 44, 1};
  if (mode == 3) return {22, 22, 0};
  // Modes 0 and 1 share these sizes, just as they share the default case in the account row's
  // applyMetrics.
  return {54, 64, 8};
}

kvp::ManagedObject* KvAccountSectionCtrl::rootList() const { return mainAccountList_; }

// Gives an empty result for null and for an element that is not a list.
std::vector<kvp::ManagedObject*> KvAccountSectionCtrl::membersOfList(
    const kvp::ManagedObject* list) const {
  std::vector<kvp::ManagedObject*> members;
  // The relationship's objects as they are: the tree keeps only the accounts and folders among
  // them, and converting each to its entity class is half of what reading a large tree costs.
  if (auto* accountList = dynamic_cast<const KvCDAccountList*>(list)) {
    // Held in a local so that both iterators below come from the same list.
    const QList<kvp::ManagedObject*> objects =
        accountList->relatedObjects(QStringLiteral("listObjects"));
    members.assign(objects.cbegin(), objects.cend());
  }
  return members;
}

std::shared_ptr<KvOrganizerStdElementLayer> KvAccountSectionCtrl::makeRow(
    kvp::ManagedObject* element) {
  // The row size first: a row reads its element once, in the size it is shown in.
  if (auto* account = dynamic_cast<KvCDAccount*>(element)) {
    auto row = std::make_shared<KvAccountOrganizerLayer>();
    row->setCellMode(cellMode());
    row->setAccounts_manager(accountsManager_);
    row->setRepresentedAccount(account);
    return row;
  }
  // Whatever is not an account gets a folder row; the cast below gives null if it is not a list
  // either.
  auto row = std::make_shared<KvAccountListOrganizerLayer>();
  row->setCellMode(cellMode());
  row->setAccounts_manager(accountsManager_);
  row->setRepresentedAccountList(dynamic_cast<KvCDAccountList*>(element));
  return row;
}

KvOrganizerStdElementLayer* KvAccountSectionCtrl::preparedHeadRow() {
  if (!fundsLayer_) {
    const kvp::Transaction noActions(true);
    fundsLayer_ = std::make_shared<KvFundsOrganizerLayer>();
    fundsLayer_->setAccounts_manager(accountsManager_);
    fundsLayer_->setRepresentedAccountList(mainAccountList_);
    sectionLayer_->addSublayer(fundsLayer_);
  } else {
    // A funds row that already exists is only refreshed, so it keeps its place among the section's
    // sublayers.
    fundsLayer_->updateFromRepresentedElement();
  }
  return fundsLayer_.get();
}

void KvAccountSectionCtrl::accountsListUpdated() { rebuiltObjects(); }

void KvAccountSectionCtrl::updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) {
  // Only opening or closing changes which rows there are, so other keys cause no rebuild.
  if (list && keyPath == QLatin1String("is_open")) rebuiltObjects();
}

void KvAccountSectionCtrl::accountsManagerWillDeallocate(KvCAccountsManager*) {
  // The rows need no word from here, since each is registered itself and gets its own call.
  accountsManager_ = nullptr;
}
