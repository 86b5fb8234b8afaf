#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvOrganizerListRowLayer.h"

class KvCAccountsManager;
class KvCDAccountList;

// One account folder in the organizer: folder icon with the open/closed triangle, title, the
// count of accounts inside, the folder's total and the colour mark. A click on the icon
// (`folderClickZone`) opens or closes the folder through the section. Registered with the
// accounts manager (not owned) while it has one. Main thread only.
class KvAccountListOrganizerLayer : public KvOrganizerListRowLayer, public KvCAccountsGuiProtocol {
 public:
  KvAccountListOrganizerLayer();
  ~KvAccountListOrganizerLayer() override;

  KvCDAccountList* representedAccountList() const;
  void setRepresentedAccountList(KvCDAccountList* list);
  KvCAccountsManager* accounts_manager() const { return accountsManager_; }
  void setAccounts_manager(KvCAccountsManager* manager);
  void removeFromSuperlayerAndManager() override;

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void layoutSublayersAnimated(bool animated) override;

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
