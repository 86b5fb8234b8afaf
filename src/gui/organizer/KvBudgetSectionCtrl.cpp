/*
 * Supplies the budget-specific parts of the organizer's tree section: the root list, the members
 * of a folder, the row sizes and the rows themselves. The section and its rows register with the
 * budget manager separately. The section rebuilds when the lists change or a folder opens or
 * closes, while a row refreshes its own values. A new root list does not trigger a rebuild by
 * itself.
 */
#include "KvBudgetSectionCtrl.h"

#include "KvCDAnalyserListObject.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCBudgetManager.h"
#include "KvLayer.h"
#include "KvBudgetListOrganizerLayer.h"
#include "KvBudgetOrganizerLayer.h"
#include "KvBudgetTitleLayer.h"
#include "Transaction.h"

KvBudgetSectionCtrl::KvBudgetSectionCtrl() : titleLayer_(std::make_shared<KvBudgetTitleLayer>()) {
  sectionLayer_->setName(QStringLiteral("budgetSection"));
  {
    const kvp::Transaction noActions(true);
    titleLayer_->setFrame(QRectF(0, 0, 20, 20));
    sectionLayer_->addSublayer(titleLayer_);
  }
  updateCellSizes();
}

KvBudgetSectionCtrl::~KvBudgetSectionCtrl() {
  // Unregisters the section and also the rows, which are shared objects and may still be held
  // elsewhere.
  setBudget_manager(nullptr);
  titleLayer_->removeFromSuperlayer();
}

void KvBudgetSectionCtrl::setMainBudgetList(KvCDBudgetList* list) {
  if (list == mainBudgetList_) return;
  mainBudgetList_ = list;
}

void KvBudgetSectionCtrl::setBudget_manager(KvCBudgetManager* manager) {
  if (manager == budgetManager_) return;
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  budgetManager_ = manager;
  if (budgetManager_) budgetManager_->addBudgetGuiController(this);
  // Rows already built must follow to the new manager; later ones get it in makeRow.
  for (const auto& row : listLayerObjs_) {
    if (auto* budget = dynamic_cast<KvBudgetOrganizerLayer*>(row.get()))
      budget->setBudget_manager(manager);
    else if (auto* folder = dynamic_cast<KvBudgetListOrganizerLayer*>(row.get()))
      folder->setBudget_manager(manager);
  }
}

bool KvBudgetSectionCtrl::ownsElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDBudget*>(element) || dynamic_cast<KvCDBudgetList*>(element);
}

bool KvBudgetSectionCtrl::isFolderElement(kvp::ManagedObject* element) const {
  return dynamic_cast<KvCDBudgetList*>(element) != nullptr;
}

kvp::ManagedObject* KvBudgetSectionCtrl::parentListOfElement(
    const kvp::ManagedObject* element) const {
  // The check comes before the cast because dynamic_cast reads the object itself.
  if (!isLive(element)) return nullptr;
  if (auto* object = dynamic_cast<const KvCDAnalyserListObject*>(element)) return object->list();
  return nullptr;
}

KvOrganizerTreeSectionCtrl::RowSizes KvBudgetSectionCtrl::rowSizesForMode(uint32_t mode) const {
  if (mode == 2) return {44, 44, 1};
  if (mode == 3) return {22, 22, 0};
  // Mode 1 and unknown modes end here. Mode 2 keeps both 44s and cuts the last value from 8 to 1;
  // mode 3 halves the 44s to 22.
  return {44, 44, 8};
}

kvp::ManagedObject* KvBudgetSectionCtrl::rootList() const { return mainBudgetList_; }

std::vector<kvp::ManagedObject*> KvBudgetSectionCtrl::membersOfList(
    const kvp::ManagedObject* list) const {
  // An element that is not a folder, or null, gives an empty vector.
  std::vector<kvp::ManagedObject*> members;
  if (auto* folder = dynamic_cast<const KvCDBudgetList*>(list))
    for (KvCDAnalyserListObject* member : folder->list_objects()) members.push_back(member);
  return members;
}

std::shared_ptr<KvOrganizerStdElementLayer> KvBudgetSectionCtrl::makeRow(
    kvp::ManagedObject* element) {
  if (auto* budget = dynamic_cast<KvCDBudget*>(element)) {
    auto row = std::make_shared<KvBudgetOrganizerLayer>();
    row->setBudget_manager(budgetManager_);
    row->setRepresentedBudget(budget);
    return row;
  }
  // Whatever is not a budget gets a folder row, so callers should pass elements that ownsElement
  // accepts.
  auto row = std::make_shared<KvBudgetListOrganizerLayer>();
  row->setBudget_manager(budgetManager_);
  row->setRepresentedBudgetList(dynamic_cast<KvCDBudgetList*>(element));
  return row;
}

// The title row shows no element: nothing to read again.
KvOrganizerStdElementLayer* KvBudgetSectionCtrl::preparedHeadRow() { return titleLayer_.get(); }

void KvBudgetSectionCtrl::budgetListsUpdated() { rebuiltObjects(); }

void KvBudgetSectionCtrl::updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) {
  // Opening or closing changes which rows exist. Other changes, such as name or colour, are left
  // to the folder's row, which is registered itself.
  if (list && keyPath == QLatin1String("is_open")) rebuiltObjects();
}

void KvBudgetSectionCtrl::budgetManagerWillDeallocate(KvCBudgetManager*) {
  // The rows are not told from here: they are registered themselves and get this same call.
  budgetManager_ = nullptr;
}
