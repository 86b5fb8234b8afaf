/*
 * Supplies the stock-specific answers the tree section needs: the root list, the members of a
 * depot, the parent of an element, the row sizes and the row layers. It also passes the stock
 * manager on to the title row and the element rows. Changes in the structure of the lists or in a
 * depot's open state rebuild the rows here, while changed names and amounts are left to the rows,
 * which listen to the manager themselves.
 */
#include "KvStockSectionCtrl.h"

#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCStockManager.h"
#include "KvLayer.h"
#include "KvStockListOrganizerLayer.h"
#include "KvStockOrganizerLayer.h"
#include "KvStockTitleLayer.h"
#include "Transaction.h"

// The sizes are set up here because virtual hooks such as rowSizesForMode() reach this class's
// versions only once the base constructor has finished.
KvStockSectionCtrl::KvStockSectionCtrl() : titleLayer_(std::make_shared<KvStockTitleLayer>()) {
  sectionLayer_->setName(QStringLiteral("stockSection"));
  {
    const kvp::Transaction noActions(true);
    titleLayer_->setFrame(QRectF(0, 0, 20, 20));
    sectionLayer_->addSublayer(titleLayer_);
  }
  updateCellSizes();
}

// Clearing the manager unregisters the section and the title row while titleLayer_ still exists.
// The title is also taken out of the section layer, which may be held elsewhere.
KvStockSectionCtrl::~KvStockSectionCtrl() {
  setStock_manager(nullptr);
  titleLayer_->removeFromSuperlayer();
}

void KvStockSectionCtrl::setMainStockList(KvCDStockList* list) {
  if (list == mainStockList_) return;
  mainStockList_ = list;
  titleLayer_->setRepresentedElement(list);
}

// The title row only stores the manager it is given, so the section registers and unregisters it.
// It gets the new manager before its refresh, which asks that manager about missing rates. The
// element rows register themselves in their own setStockManager().
void KvStockSectionCtrl::setStock_manager(KvCStockManager* manager) {
  if (manager == stockManager_) return;
  if (stockManager_) {
    stockManager_->removeStockGuiController(this);
    stockManager_->removeStockGuiController(titleLayer_.get());
  }
  stockManager_ = manager;
  titleLayer_->setStockManager(manager);
  titleLayer_->updateFromRepresentedElement();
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

// A null element gives false, as both casts then yield null.
bool KvStockSectionCtrl::ownsElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDStock*>(element) || dynamic_cast<KvCDStockList*>(element);
}

bool KvStockSectionCtrl::isFolderElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDStockList*>(element) != nullptr;
}

// Liveness is checked before the cast, because dynamic_cast reads the object. Null means there is
// no parent to give.
kvp::ManagedObject* KvStockSectionCtrl::parentListOfElement(
    const kvp::ManagedObject* element) const {
  if (!isLive(element)) return nullptr;
  if (auto* object = dynamic_cast<const KvCDStockListObject*>(element)) return object->list();
  return nullptr;
}

// Modes other than 2 and 3 share the last set, so mode 1 and an unexpected mode are treated alike.
KvOrganizerTreeSectionCtrl::RowSizes KvStockSectionCtrl::rowSizesForMode(uint32_t mode) const {
  if (mode == 2) return {44, 44, 1};
  if (mode == 3) return {22, 22, 0};
  return {44, 44, 8};
}

kvp::ManagedObject* KvStockSectionCtrl::rootList() const { return mainStockList_; }

// Keeps the order of list_objects(). Anything that is not a depot, null included, has no members.
std::vector<kvp::ManagedObject*> KvStockSectionCtrl::membersOfList(
    const kvp::ManagedObject* list) const {
  std::vector<kvp::ManagedObject*> members;
  if (auto* depot = dynamic_cast<const KvCDStockList*>(list))
    for (KvCDStockListObject* member : depot->list_objects()) members.push_back(member);
  return members;
}

// The manager is set before the element, so it is already there when the row first needs it for
// its total. Whatever is not a stock gets a depot row.
std::shared_ptr<KvOrganizerStdElementLayer> KvStockSectionCtrl::makeRow(
    kvp::ManagedObject* element) {
  if (auto* stock = dynamic_cast<KvCDStock*>(element)) {
    auto row = std::make_shared<KvStockOrganizerLayer>();
    row->setStockManager(stockManager_);
    row->setRepresentedStock(stock);
    return row;
  }
  auto row = std::make_shared<KvStockListOrganizerLayer>();
  row->setStockManager(stockManager_);
  row->setRepresentedStockList(dynamic_cast<KvCDStockList*>(element));
  return row;
}

// Refreshes the title before handing it out; the section keeps ownership.
KvOrganizerStdElementLayer* KvStockSectionCtrl::preparedHeadRow() {
  titleLayer_->updateFromRepresentedElement();
  return titleLayer_.get();
}

void KvStockSectionCtrl::stockListsUpdated() { rebuiltObjects(); }

// Opening or closing changes which rows exist, so only that key path needs a rebuild.
void KvStockSectionCtrl::updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) {
  if (list && keyPath == QLatin1String("is_open")) rebuiltObjects();
}

// Clears just the section's pointer; the title and the rows are registered too and clear their
// own.
void KvStockSectionCtrl::stockManagerWillDeallocate(KvCStockManager*) { stockManager_ = nullptr; }
