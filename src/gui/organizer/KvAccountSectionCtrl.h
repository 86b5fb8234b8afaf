#pragma once

#include "KvCAccountsGuiProtocol.h"
#include "KvOrganizerSectionCtrl.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class KvCAccountsManager;
class KvCDAccountList;
class KvFundsOrganizerLayer;

// The accounts part of the organizer: the funds row on top, then one row per account and
// account folder in tree pre-order; members of closed folders keep hidden rows stacked on their
// folder's row. Rebuilds reuse rows by element identity. Registered with the accounts manager
// (not owned) while it has one. Main thread only.
class KvAccountSectionCtrl : public KvOrganizerSectionCtrl, public KvCAccountsGuiProtocol {
 public:
  static const QString kCellSizeKey;  // "KvAppSettingsOrganizerCellSizeKey"

  KvAccountSectionCtrl();
  ~KvAccountSectionCtrl() override;

  KvCDAccountList* mainAccountList() const { return mainAccountList_; }
  // Keeps the root list and hands it to the funds row; does not rebuild.
  void setMainAccountList(KvCDAccountList* list);
  KvCAccountsManager* accounts_manager() const { return accountsManager_; }
  void setAccounts_manager(KvCAccountsManager* manager);
  KvFundsOrganizerLayer* fundsLayer() const { return fundsLayer_.get(); }
  const std::shared_ptr<KvLayer>& accountSectionLayer() const { return sectionLayer(); }

  double rebuiltObjects() override;
  // The height of the rows of a list's members (whole points).
  uint64_t neededHeightForListObjects(const KvCDAccountList* list) const;
  bool ownsElement(kvp::ManagedObject* element) const override;
  bool isFolderElement(kvp::ManagedObject* element) const override;
  void layoutSublayers() override;
  void setScaleFactor(double scale) override;
  void updateCellSizes() override;
  uint32_t cellMode() const { return cellMode_; }
  // Any mode other than 2 and 3 is mode 1; an unchanged mode does nothing, a new one rebuilds.
  void setCellMode(uint64_t mode);
  double folderRowHeight() const { return folderRowHeight_; }
  double accountRowHeight() const { return accountRowHeight_; }
  double accountDistance() const { return accountDistance_; }
  double rowDistance() const override { return accountDistance_; }

  // KvCAccountsGuiProtocol.
  void accountsListUpdated() override;
  void updateAccountKeyPath(KvCDAccount*, const QString&) override {}
  void updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) override;
  void updateAccountListsKeyPath(const QSet<KvCDAccountList*>&, const QString&) override {}
  void accountsManagerWillDeallocate(KvCAccountsManager* manager) override;

 protected:
  kvp::ManagedObject* parentListOfElement(const kvp::ManagedObject* element) const override;
  QRectF folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const override;

 private:
  using Recycled =
      std::unordered_map<const kvp::ManagedObject*, std::shared_ptr<KvOrganizerStdElementLayer>>;
  double buildAccountLayerFor(const KvCDAccountList* list, double pos, double depth, bool hidden,
                              const QRectF& hiddenFrame, Recycled* recycled);
  void removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row);

  KvCDAccountList* mainAccountList_ = nullptr;     // owned by the context
  KvCAccountsManager* accountsManager_ = nullptr;  // not owned
  std::shared_ptr<KvFundsOrganizerLayer> fundsLayer_;
  uint32_t cellMode_ = 0;
  double rowWidth_ = 200;
  double folderRowHeight_ = 54, accountRowHeight_ = 64, accountDistance_ = 8;
};
