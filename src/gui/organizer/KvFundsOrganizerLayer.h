#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvOrganizerTotalTitleLayer.h"

class KvCAccountsManager;
class KvCDAccountList;

// The header row of the accounts section: a shaded band with the word for the funds and the
// total of the root account folder. Selection does not change it. Registered with the accounts
// manager (not owned) while it has one. Main thread only.
class KvFundsOrganizerLayer : public KvOrganizerTotalTitleLayer, public KvCAccountsGuiProtocol {
 public:
  KvFundsOrganizerLayer();
  ~KvFundsOrganizerLayer() override;

  KvCDAccountList* representedAccountList() const;
  void setRepresentedAccountList(KvCDAccountList* list);
  KvCAccountsManager* accounts_manager() const { return accountsManager_; }
  void setAccounts_manager(KvCAccountsManager* manager);
  void removeFromSuperlayerAndManager() override;

  void updateFromRepresentedElement() override;

  // KvCAccountsGuiProtocol.
  void accountsListUpdated() override {}
  void updateAccountKeyPath(KvCDAccount*, const QString&) override {}
  void updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) override;
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                 const QString& keyPath) override;
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

 private:
  KvCAccountsManager* accountsManager_ = nullptr;  // not owned
};
