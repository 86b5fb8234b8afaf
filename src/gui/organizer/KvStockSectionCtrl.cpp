#include "KvStockSectionCtrl.h"

#include <QtCore/QSet>

#include "KvAccountSectionCtrl.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCStockManager.h"
#include "KvLayer.h"
#include "KvStockListOrganizerLayer.h"
#include "KvStockOrganizerLayer.h"
#include "KvStockTitleLayer.h"
#include "Transaction.h"
#include "UserDefaults.h"

namespace {

bool isLiveStockObject(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// An unset open state counts as closed.
bool depotIsOpen(const KvCDStockList* list) {
  return list->valueForKey(QStringLiteral("is_open")).toBool();
}

}  // namespace

KvStockSectionCtrl::KvStockSectionCtrl() : titleLayer_(std::make_shared<KvStockTitleLayer>()) {
  sectionLayer_->setName(QStringLiteral("stockSection"));
  {
    const kvp::Transaction noActions(true);
    titleLayer_->setFrame(QRectF(0, 0, 20, 20));
    sectionLayer_->addSublayer(titleLayer_);
  }
  updateCellSizes();
}

KvStockSectionCtrl::~KvStockSectionCtrl() {
  setStock_manager(nullptr);
  titleLayer_->removeFromSuperlayer();
  for (const auto& row : listLayerObjs_) removeRow(row);
}

void KvStockSectionCtrl::setMainStockList(KvCDStockList* list) {
  if (list == mainStockList_) return;
  mainStockList_ = list;
  titleLayer_->setRepresentedElement(list);
}

void KvStockSectionCtrl::setStock_manager(KvCStockManager* manager) {
  if (manager == stockManager_) return;
  if (stockManager_) {
    stockManager_->removeStockGuiController(this);
    stockManager_->removeStockGuiController(titleLayer_.get());
  }
  stockManager_ = manager;
  if (stockManager_) {
    stockManager_->addStockGuiController(this);
    stockManager_->addStockGuiController(titleLayer_.get());
  }
  for (const auto& row : listLayerObjs_) {
    if (auto* stock = dynamic_cast<KvStockOrganizerLayer*>(row.get()))
      stock->setStockManager(manager);
    else if (auto* depot = dynamic_cast<KvStockListOrganizerLayer*>(row.get()))
      depot->setStockManager(manager);
  }
}

bool KvStockSectionCtrl::ownsElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDStock*>(element) || dynamic_cast<KvCDStockList*>(element);
}

bool KvStockSectionCtrl::isFolderElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDStockList*>(element) != nullptr;
}

kvp::ManagedObject* KvStockSectionCtrl::parentListOfElement(
    const kvp::ManagedObject* element) const {
  if (!isLiveStockObject(element)) return nullptr;
  if (auto* object = dynamic_cast<const KvCDStockListObject*>(element)) return object->list();
  return nullptr;
}

QRectF KvStockSectionCtrl::folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const {
  if (auto* depot = dynamic_cast<const KvStockListOrganizerLayer*>(row))
    return depot->folderClickZone();
  return QRectF();
}

void KvStockSectionCtrl::updateCellSizes() {
  // The row size is the one the accounts section reads: one setting for the whole sidebar.
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString& key = KvAccountSectionCtrl::kCellSizeKey;
  setCellMode(defaults.objectForKey(key).isValid() ? uint64_t(defaults.integerForKey(key)) : 1);
}

void KvStockSectionCtrl::setCellMode(uint64_t mode) {
  const uint32_t normalised = mode == 2 || mode == 3 ? uint32_t(mode) : 1;
  if (normalised == cellMode_) return;
  cellMode_ = normalised;
  switch (cellMode_) {
    case 2:
      folderRowHeight_ = 44, stockRowHeight_ = 44, stockDistance_ = 1;
      break;
    case 3:
      folderRowHeight_ = 22, stockRowHeight_ = 22, stockDistance_ = 0;
      break;
    default:
      folderRowHeight_ = 44, stockRowHeight_ = 44, stockDistance_ = 8;
      break;
  }
  rebuiltObjects();
}

uint64_t KvStockSectionCtrl::neededHeightForListObjects(const KvCDStockList* list) const {
  if (!isLiveStockObject(list)) return 0;
  uint64_t height = 0;
  for (KvCDStockListObject* member : list->list_objects()) {
    if (!isLiveStockObject(member)) continue;
    if (dynamic_cast<KvCDStock*>(member)) {
      height += uint64_t(stockRowHeight_ + stockDistance_);
    } else if (auto* depot = dynamic_cast<KvCDStockList*>(member)) {
      height += uint64_t(folderRowHeight_ + stockDistance_);
      if (depotIsOpen(depot)) height += neededHeightForListObjects(depot);
    }
  }
  return height;
}

void KvStockSectionCtrl::removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row) {
  const kvp::Transaction noActions(true);
  if (auto* stock = dynamic_cast<KvStockOrganizerLayer*>(row.get()))
    stock->removeFromSuperlayerAndManager();
  else if (auto* depot = dynamic_cast<KvStockListOrganizerLayer*>(row.get()))
    depot->removeFromSuperlayerAndManager();
  else
    row->removeFromSuperlayer();
}

double KvStockSectionCtrl::rebuiltObjects() {
  beginRebuild();
  QSet<const kvp::ManagedObject*> selected;
  for (const auto& row : listLayerObjs_)
    if (row->selected()) selected.insert(row->representedElement());
  Recycled recycled;
  for (const auto& row : listLayerObjs_) recycled.emplace(row->representedElement(), row);
  listLayerObjs_.clear();
  const double height = 20.0 + double(neededHeightForListObjects(mainStockList_));
  rowWidth_ = sectionLayer_->bounds().width() > 0 ? sectionLayer_->bounds().width() : 200;
  placeRow(titleLayer_.get(), QRectF(0, height - 20, rowWidth_, 20), 1, true);
  titleLayer_->updateFromRepresentedElement();
  titleLayer_->layoutSublayers();
  if (isLiveStockObject(mainStockList_))
    buildStockLayerFor(mainStockList_, height - 20, 0, false, QRectF(), &recycled);
  for (const auto& entry : recycled) removeRow(entry.second);
  for (const auto& row : listLayerObjs_)
    if (selected.contains(row->representedElement())) row->setSelected(true);
  titleLayer_->setContentsScale(scaleFactor_);
  for (const auto& row : listLayerObjs_) row->setContentsScale(scaleFactor_);
  {
    const kvp::Transaction noActions(true);
    const QRectF old = sectionLayer_->frame();
    sectionLayer_->setFrame(QRectF(old.x(), old.y(), old.width() > 0 ? old.width() : 200, height));
  }
  endRebuild();
  return height;
}

double KvStockSectionCtrl::buildStockLayerFor(const KvCDStockList* list, double pos, double depth,
                                              bool hidden, const QRectF& hiddenFrame,
                                              Recycled* recycled) {
  for (KvCDStockListObject* member : list->list_objects()) {
    if (!isLiveStockObject(member)) continue;
    auto* stock = dynamic_cast<KvCDStock*>(member);
    auto* depot = dynamic_cast<KvCDStockList*>(member);
    if (!stock && !depot) continue;
    std::shared_ptr<KvOrganizerStdElementLayer> row;
    const auto found = recycled->find(member);
    const bool reused = found != recycled->end();
    if (reused) {
      row = found->second;
      recycled->erase(found);
      if (auto* stockRow = dynamic_cast<KvStockOrganizerLayer*>(row.get()))
        stockRow->setCellMode(cellMode_);
      else if (auto* depotRow = dynamic_cast<KvStockListOrganizerLayer*>(row.get()))
        depotRow->setCellMode(cellMode_);
      row->updateFromRepresentedElement();
    } else {
      const kvp::Transaction noActions(true);
      if (stock) {
        auto stockRow = std::make_shared<KvStockOrganizerLayer>();
        stockRow->setStockManager(stockManager_);
        stockRow->setRepresentedStock(stock);
        stockRow->setCellMode(cellMode_);
        row = stockRow;
      } else {
        auto depotRow = std::make_shared<KvStockListOrganizerLayer>();
        depotRow->setStockManager(stockManager_);
        depotRow->setRepresentedStockList(depot);
        depotRow->setCellMode(cellMode_);
        row = depotRow;
      }
      sectionLayer_->addSublayer(row);
    }
    row->setDepth(depth);
    listLayerObjs_.push_back(row);
    const double rowHeight = stock ? stockRowHeight_ : folderRowHeight_;
    if (hidden) {
      placeRow(row.get(), hiddenFrame, 0, reused);
      hideAfterAnimation(row);
    } else {
      {
        const kvp::Transaction noActions(true);
        row->setHidden(false);
      }
      placeRow(row.get(), QRectF(0, pos - rowHeight, rowWidth_, rowHeight), 1, reused);
      pos -= rowHeight + stockDistance_;
    }
    row->layoutSublayers();
    if (depot)
      pos = buildStockLayerFor(depot, pos, depth + 20, hidden || !depotIsOpen(depot), row->frame(),
                               recycled);
  }
  return pos;
}

void KvStockSectionCtrl::stockListsUpdated() { rebuiltObjects(); }

void KvStockSectionCtrl::updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) {
  if (list && keyPath == QLatin1String("is_open")) rebuiltObjects();
}

void KvStockSectionCtrl::stockManagerWillDeallocate(KvCStockManager*) { stockManager_ = nullptr; }
