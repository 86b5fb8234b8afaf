#include "KvAccountSectionCtrl.h"

#include <QtCore/QSet>

#include <cmath>

#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvFundsOrganizerLayer.h"
#include "KvLayer.h"
#include "Transaction.h"
#include "UserDefaults.h"

const QString KvAccountSectionCtrl::kCellSizeKey =
    QStringLiteral("KvAppSettingsOrganizerCellSizeKey");

namespace {

bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// An unset open state counts as closed.
bool folderIsOpen(const KvCDAccountList* list) {
  return list->valueForKey(QStringLiteral("is_open")).toBool();
}

}  // namespace

KvAccountSectionCtrl::KvAccountSectionCtrl() {
  sectionLayer_->setName(QStringLiteral("accountSection"));
  updateCellSizes();
}

KvAccountSectionCtrl::~KvAccountSectionCtrl() {
  setAccounts_manager(nullptr);
  if (fundsLayer_) fundsLayer_->removeFromSuperlayerAndManager();
  for (const auto& row : listLayerObjs_) removeRow(row);
}

void KvAccountSectionCtrl::setMainAccountList(KvCDAccountList* list) {
  mainAccountList_ = list;
  if (fundsLayer_) fundsLayer_->setRepresentedAccountList(list);
}

void KvAccountSectionCtrl::setAccounts_manager(KvCAccountsManager* manager) {
  if (manager == accountsManager_) return;
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  accountsManager_ = manager;
  if (accountsManager_) accountsManager_->addAccountsGuiController(this);
  if (fundsLayer_) fundsLayer_->setAccounts_manager(manager);
  for (const auto& row : listLayerObjs_) {
    if (auto* account = dynamic_cast<KvAccountOrganizerLayer*>(row.get()))
      account->setAccounts_manager(manager);
    else if (auto* folder = dynamic_cast<KvAccountListOrganizerLayer*>(row.get()))
      folder->setAccounts_manager(manager);
  }
}

bool KvAccountSectionCtrl::ownsElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDAccount*>(element) || dynamic_cast<KvCDAccountList*>(element);
}

bool KvAccountSectionCtrl::isFolderElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDAccountList*>(element) != nullptr;
}

kvp::ManagedObject* KvAccountSectionCtrl::parentListOfElement(
    const kvp::ManagedObject* element) const {
  if (!isLive(element)) return nullptr;
  if (auto* object = dynamic_cast<const KvCDAccountListObject*>(element)) return object->list();
  return nullptr;
}

QRectF KvAccountSectionCtrl::folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const {
  if (auto* folder = dynamic_cast<const KvAccountListOrganizerLayer*>(row))
    return folder->folderClickZone();
  return QRectF();
}

void KvAccountSectionCtrl::updateCellSizes() {
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const uint64_t mode = defaults.objectForKey(kCellSizeKey).isValid()
                            ? uint64_t(defaults.integerForKey(kCellSizeKey))
                            : 1;
  setCellMode(mode);
}

void KvAccountSectionCtrl::setCellMode(uint64_t mode) {
  // Rows place nothing in an unknown mode: every other value is the default size.
  const uint32_t normalised = mode == 2 || mode == 3 ? uint32_t(mode) : 1;
  if (normalised == cellMode_) return;
  cellMode_ = normalised;
  switch (cellMode_) {
    case 2:
      folderRowHeight_ = 44, accountRowHeight_ = 44, accountDistance_ = 1;
      break;
    case 3:
      folderRowHeight_ = 22, accountRowHeight_ = 22, accountDistance_ = 0;
      break;
    default:
      folderRowHeight_ = 54, accountRowHeight_ = 64, accountDistance_ = 8;
      break;
  }
  rebuiltObjects();
}

uint64_t KvAccountSectionCtrl::neededHeightForListObjects(const KvCDAccountList* list) const {
  if (!isLive(list)) return 0;
  uint64_t height = 0;
  for (KvCDAccountListObject* member : list->listObjects()) {
    if (!isLive(member)) continue;
    if (dynamic_cast<KvCDAccount*>(member)) {
      height += uint64_t(accountRowHeight_ + accountDistance_);
    } else if (auto* folder = dynamic_cast<KvCDAccountList*>(member)) {
      height += uint64_t(folderRowHeight_ + accountDistance_);
      if (folderIsOpen(folder)) height += neededHeightForListObjects(folder);
    }
  }
  return height;
}

void KvAccountSectionCtrl::removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row) {
  const kvp::Transaction noActions(true);
  if (auto* account = dynamic_cast<KvAccountOrganizerLayer*>(row.get()))
    account->removeFromSuperlayerAndManager();
  else if (auto* folder = dynamic_cast<KvAccountListOrganizerLayer*>(row.get()))
    folder->removeFromSuperlayerAndManager();
  else
    row->removeFromSuperlayer();
}

double KvAccountSectionCtrl::rebuiltObjects() {
  beginRebuild();
  QSet<const kvp::ManagedObject*> selected;
  for (const auto& row : listLayerObjs_)
    if (row->selected()) selected.insert(row->representedElement());
  Recycled recycled;
  for (const auto& row : listLayerObjs_) recycled.emplace(row->representedElement(), row);
  listLayerObjs_.clear();
  const double height = 20.0 + double(neededHeightForListObjects(mainAccountList_));
  if (!fundsLayer_) {
    const kvp::Transaction noActions(true);
    fundsLayer_ = std::make_shared<KvFundsOrganizerLayer>();
    fundsLayer_->setAccounts_manager(accountsManager_);
    fundsLayer_->setRepresentedAccountList(mainAccountList_);
    sectionLayer_->addSublayer(fundsLayer_);
  } else {
    fundsLayer_->updateFromRepresentedElement();
  }
  // Rows keep the organizer's width once it has one, so a rebuild does not make them jump.
  rowWidth_ = sectionLayer_->bounds().width() > 0 ? sectionLayer_->bounds().width() : 200;
  placeRow(fundsLayer_.get(), QRectF(0, height - 20, rowWidth_, 20), 1, true);
  fundsLayer_->layoutSublayers();
  if (isLive(mainAccountList_))
    buildAccountLayerFor(mainAccountList_, height - 20, 0, false, QRectF(), &recycled);
  for (const auto& entry : recycled) removeRow(entry.second);
  for (const auto& row : listLayerObjs_)
    if (selected.contains(row->representedElement())) row->setSelected(true);
  fundsLayer_->setContentsScale(scaleFactor_);
  for (const auto& row : listLayerObjs_) row->setContentsScale(scaleFactor_);
  {
    const kvp::Transaction noActions(true);
    const QRectF old = sectionLayer_->frame();
    sectionLayer_->setFrame(QRectF(old.x(), old.y(), old.width() > 0 ? old.width() : 200, height));
  }
  endRebuild();
  return height;
}

double KvAccountSectionCtrl::buildAccountLayerFor(const KvCDAccountList* list, double pos,
                                                  double depth, bool hidden,
                                                  const QRectF& hiddenFrame, Recycled* recycled) {
  for (KvCDAccountListObject* member : list->listObjects()) {
    if (!isLive(member)) continue;
    auto* account = dynamic_cast<KvCDAccount*>(member);
    auto* folder = dynamic_cast<KvCDAccountList*>(member);
    if (!account && !folder) continue;
    std::shared_ptr<KvOrganizerStdElementLayer> row;
    const auto found = recycled->find(member);
    const bool reused = found != recycled->end();
    if (reused) {
      row = found->second;
      recycled->erase(found);
    }
    if (reused) {
      if (auto* accountRow = dynamic_cast<KvAccountOrganizerLayer*>(row.get()))
        accountRow->setCellMode(cellMode_);
      else if (auto* folderRow = dynamic_cast<KvAccountListOrganizerLayer*>(row.get()))
        folderRow->setCellMode(cellMode_);
      row->updateFromRepresentedElement();
    } else {
      const kvp::Transaction noActions(true);
      if (account) {
        auto accountRow = std::make_shared<KvAccountOrganizerLayer>();
        accountRow->setAccounts_manager(accountsManager_);
        accountRow->setRepresentedAccount(account);
        accountRow->setCellMode(cellMode_);
        row = accountRow;
      } else {
        auto folderRow = std::make_shared<KvAccountListOrganizerLayer>();
        folderRow->setAccounts_manager(accountsManager_);
        folderRow->setRepresentedAccountList(folder);
        folderRow->setCellMode(cellMode_);
        row = folderRow;
      }
      sectionLayer_->addSublayer(row);
    }
    row->setDepth(depth);
    listLayerObjs_.push_back(row);
    const double rowHeight = account ? accountRowHeight_ : folderRowHeight_;
    if (hidden) {
      placeRow(row.get(), hiddenFrame, 0, reused);
      hideAfterAnimation(row);
    } else {
      {
        const kvp::Transaction noActions(true);
        row->setHidden(false);
      }
      placeRow(row.get(), QRectF(0, pos - rowHeight, rowWidth_, rowHeight), 1, reused);
      pos -= rowHeight + accountDistance_;
    }
    row->layoutSublayers();
    if (folder)
      pos = buildAccountLayerFor(folder, pos, depth + 20, hidden || !folderIsOpen(folder),
                                 row->frame(), recycled);
  }
  return pos;
}

void KvAccountSectionCtrl::layoutSublayers() { KvOrganizerSectionCtrl::layoutSublayers(); }

void KvAccountSectionCtrl::setScaleFactor(double scale) {
  KvOrganizerSectionCtrl::setScaleFactor(scale);
}

void KvAccountSectionCtrl::accountsListUpdated() { rebuiltObjects(); }

void KvAccountSectionCtrl::updateAccountListKeyPath(KvCDAccountList* list, const QString& keyPath) {
  if (list && keyPath == QLatin1String("is_open")) rebuiltObjects();
}

void KvAccountSectionCtrl::accountsManagerWillDeallocate(KvCAccountsManager*) {
  accountsManager_ = nullptr;
}
