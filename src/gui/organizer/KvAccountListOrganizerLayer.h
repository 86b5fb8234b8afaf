#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvOrganizerStdElementLayer.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>

class KvAmountLayerCtrl;
class KvCAccountsManager;
class KvCDAccountList;
class KvFolderIndicatorLayer;
class KvImageLayer;
class KvOrganizerColorMarkLayer;
class KvTextLayer;

// One account folder in the organizer: folder icon with the open/closed triangle, title, the
// count of accounts inside, the folder's total and the colour mark. A click on the icon
// (`folderClickZone`) opens or closes the folder through the section. Registered with the
// accounts manager (not owned) while it has one. Coordinates are the row's own, y up. Main
// thread only.
class KvAccountListOrganizerLayer : public KvOrganizerStdElementLayer,
                                    public KvCAccountsGuiProtocol {
 public:
  KvAccountListOrganizerLayer();
  ~KvAccountListOrganizerLayer() override;

  KvCDAccountList* representedAccountList() const;
  void setRepresentedAccountList(KvCDAccountList* list);
  KvCAccountsManager* accounts_manager() const { return accountsManager_; }
  void setAccounts_manager(KvCAccountsManager* manager);
  void removeFromSuperlayerAndManager();

  uint32_t cellMode() const { return cellMode_; }
  void setCellMode(uint32_t mode);
  // The icon's frame in the row's coordinates.
  QRectF folderClickZone() const;

  void updateFromRepresentedElement() override;
  void updateColors() override;
  void reloadTheme();
  void setContentsScale(double scale) override;
  void layoutSublayers() override;
  void layoutSublayersAnimated(bool animated);

  // KvCAccountsGuiProtocol.
  void accountsListUpdated() override {}
  void updateAccountKeyPath(KvCDAccount*, const QString&) override {}
  void updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) override;
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>& lists,
                                 const QString& keyPath) override;
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

  KvTextLayer* titleLayer() const { return titleLayer_.get(); }
  KvTextLayer* subtextLayer() const { return subtextLayer_.get(); }
  KvImageLayer* imageLayer() const { return imageLayer_.get(); }
  KvFolderIndicatorLayer* folderIndicatorLayer() const { return folderIndicatorLayer_.get(); }
  KvOrganizerColorMarkLayer* colorMarkLayer() const { return colorMarkLayer_.get(); }
  KvAmountLayerCtrl* amountLayerCtrl() const { return amountLayerCtrl_.get(); }

 private:
  KvCAccountsManager* accountsManager_ = nullptr;  // not owned
  uint32_t cellMode_ = 0;
  double titleTextSize_ = 14, subTextSize_ = 12;
  double titleFieldHeight_ = 20, subTextFieldHeight_ = 13;
  double borderSize_ = 8;
  std::shared_ptr<KvOrganizerColorMarkLayer> colorMarkLayer_;
  std::shared_ptr<KvImageLayer> imageLayer_;
  std::shared_ptr<KvFolderIndicatorLayer> folderIndicatorLayer_;
  std::unique_ptr<KvAmountLayerCtrl> amountLayerCtrl_;
  std::shared_ptr<KvTextLayer> titleLayer_;
  std::shared_ptr<KvTextLayer> subtextLayer_;
  QObject context_;
};
