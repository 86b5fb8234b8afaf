#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <memory>

class KvAmountLayerCtrl;
class KvCAccountsManager;
class KvCDAccountList;
class KvTextLayer;

// The header row of the accounts section: a shaded band with the word for the funds and the
// total of the root account folder. Selection does not change it. Registered with the accounts
// manager (not owned) while it has one. Main thread only.
class KvFundsOrganizerLayer : public KvOrganizerStdElementLayer, public KvCAccountsGuiProtocol {
 public:
  KvFundsOrganizerLayer();
  ~KvFundsOrganizerLayer() override;

  KvCDAccountList* representedAccountList() const;
  void setRepresentedAccountList(KvCDAccountList* list);
  KvCAccountsManager* accounts_manager() const { return accountsManager_; }
  void setAccounts_manager(KvCAccountsManager* manager);
  void removeFromSuperlayerAndManager() override;

  void updateFromRepresentedElement() override;
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void drawInContext(QPainter& painter) override;

  // KvCAccountsGuiProtocol.
  void accountsListUpdated() override {}
  void updateAccountKeyPath(KvCDAccount*, const QString&) override {}
  void updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) override;
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                 const QString& keyPath) override;
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvAmountLayerCtrl* amountLayerCtrl() const { return amountLayerCtrl_.get(); }

 private:
  KvCAccountsManager* accountsManager_ = nullptr;  // not owned
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  QObject context_;
};
