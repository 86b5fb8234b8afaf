#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvOrganizerTreeSectionCtrl.h"

#include <memory>

class KvCAccountsManager;
class KvCDAccountList;
class KvFundsOrganizerLayer;

// The accounts part of the organizer: the funds row on top, then the tree of accounts and
// account folders. Registered with the accounts manager (not owned) while it has one. Main
// thread only.
class KvAccountSectionCtrl : public KvOrganizerTreeSectionCtrl, public KvCAccountsGuiProtocol {
 public:
  KvAccountSectionCtrl();
  ~KvAccountSectionCtrl() override;

  KvCDAccountList* mainAccountList() const { return mainAccountList_; }
  // Keeps the root list and hands it to the funds row; does not rebuild.
  void setMainAccountList(KvCDAccountList* list);
  KvCAccountsManager* accounts_manager() const { return accountsManager_; }
  void setAccounts_manager(KvCAccountsManager* manager);
  KvFundsOrganizerLayer* fundsLayer() const { return fundsLayer_.get(); }
  const std::shared_ptr<KvLayer>& accountSectionLayer() const { return sectionLayer(); }

  bool ownsElement(kvp::ManagedObject* element) const override;
  bool isFolderElement(kvp::ManagedObject* element) const override;
  double accountRowHeight() const { return elementRowHeight_; }
  double accountDistance() const { return rowDistance(); }

  // KvCAccountsGuiProtocol.
  void accountsListUpdated() override;
  void updateAccountKeyPath(KvCDAccount*, const QString&) override {}
  void updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) override;
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>&, const QString&) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

 protected:
  kvp::ManagedObject* parentListOfElement(const kvp::ManagedObject* element) const override;
  RowSizes rowSizesForMode(uint32_t mode) const override;
  kvp::ManagedObject* rootList() const override;
  std::vector<kvp::ManagedObject*> membersOfList(const kvp::ManagedObject* list) const override;
  std::shared_ptr<KvOrganizerStdElementLayer> makeRow(kvp::ManagedObject* element) override;
  KvOrganizerStdElementLayer* preparedHeadRow() override;

 private:
  KvCDAccountList* mainAccountList_ = nullptr;     // owned by the context
  KvCAccountsManager* accountsManager_ = nullptr;  // not owned
  std::shared_ptr<KvFundsOrganizerLayer> fundsLayer_;
};
