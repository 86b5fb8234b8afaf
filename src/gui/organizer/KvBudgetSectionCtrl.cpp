#include "KvBudgetSectionCtrl.h"

#include <QtCore/QSet>

#include "KvAccountSectionCtrl.h"
#include "KvCDBudget.h"
#include "KvCDAnalyserListObject.h"
#include "KvCDBudgetList.h"
#include "KvCBudgetManager.h"
#include "KvLayer.h"
#include "KvBudgetListOrganizerLayer.h"
#include "KvBudgetOrganizerLayer.h"
#include "KvBudgetTitleLayer.h"
#include "Transaction.h"
#include "UserDefaults.h"

namespace {

bool isLiveBudgetObject(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// An unset open state counts as closed.
bool budgetFolderIsOpen(const KvCDBudgetList* list) {
  return list->valueForKey(QStringLiteral("is_open")).toBool();
}

}  // namespace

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
  setBudget_manager(nullptr);
  titleLayer_->removeFromSuperlayer();
  for (const auto& row : listLayerObjs_) removeRow(row);
}

void KvBudgetSectionCtrl::setMainBudgetList(KvCDBudgetList* list) {
  if (list == mainBudgetList_) return;
  mainBudgetList_ = list;
}

void KvBudgetSectionCtrl::setBudget_manager(KvCBudgetManager* manager) {
  if (manager == budgetManager_) return;
  if (budgetManager_) {
    budgetManager_->removeBudgetGuiController(this);
  }
  budgetManager_ = manager;
  if (budgetManager_) {
    budgetManager_->addBudgetGuiController(this);
  }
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
  if (!isLiveBudgetObject(element)) return nullptr;
  if (auto* object = dynamic_cast<const KvCDAnalyserListObject*>(element)) return object->list();
  return nullptr;
}

QRectF KvBudgetSectionCtrl::folderClickZoneOfRow(const KvOrganizerStdElementLayer* row) const {
  if (auto* folder = dynamic_cast<const KvBudgetListOrganizerLayer*>(row))
    return folder->folderClickZone();
  return QRectF();
}

void KvBudgetSectionCtrl::updateCellSizes() {
  // The row size is the one the accounts section reads: one setting for the whole sidebar.
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString& key = KvAccountSectionCtrl::kCellSizeKey;
  setCellMode(defaults.objectForKey(key).isValid() ? uint64_t(defaults.integerForKey(key)) : 1);
}

void KvBudgetSectionCtrl::setCellMode(uint64_t mode) {
  const uint32_t normalised = mode == 2 || mode == 3 ? uint32_t(mode) : 1;
  if (normalised == cellMode_) return;
  cellMode_ = normalised;
  switch (cellMode_) {
    case 2:
      folderRowHeight_ = 44, budgetRowHeight_ = 44, budgetDistance_ = 1;
      break;
    case 3:
      folderRowHeight_ = 22, budgetRowHeight_ = 22, budgetDistance_ = 0;
      break;
    default:
      folderRowHeight_ = 44, budgetRowHeight_ = 44, budgetDistance_ = 8;
      break;
  }
  rebuiltObjects();
}

uint64_t KvBudgetSectionCtrl::neededHeightForListObjects(const KvCDBudgetList* list) const {
  if (!isLiveBudgetObject(list)) return 0;
  uint64_t height = 0;
  for (KvCDAnalyserListObject* member : list->list_objects()) {
    if (!isLiveBudgetObject(member)) continue;
    if (dynamic_cast<KvCDBudget*>(member)) {
      height += uint64_t(budgetRowHeight_ + budgetDistance_);
    } else if (auto* folder = dynamic_cast<KvCDBudgetList*>(member)) {
      height += uint64_t(folderRowHeight_ + budgetDistance_);
      if (budgetFolderIsOpen(folder)) height += neededHeightForListObjects(folder);
    }
  }
  return height;
}

void KvBudgetSectionCtrl::removeRow(const std::shared_ptr<KvOrganizerStdElementLayer>& row) {
  const kvp::Transaction noActions(true);
  if (auto* budget = dynamic_cast<KvBudgetOrganizerLayer*>(row.get()))
    budget->removeFromSuperlayerAndManager();
  else if (auto* folder = dynamic_cast<KvBudgetListOrganizerLayer*>(row.get()))
    folder->removeFromSuperlayerAndManager();
  else
    row->removeFromSuperlayer();
}

double KvBudgetSectionCtrl::rebuiltObjects() {
  beginRebuild();
  QSet<const kvp::ManagedObject*> selected;
  for (const auto& row : listLayerObjs_)
    if (row->selected()) selected.insert(row->representedElement());
  Recycled recycled;
  for (const auto& row : listLayerObjs_) recycled.emplace(row->representedElement(), row);
  listLayerObjs_.clear();
  const double height = 20.0 + double(neededHeightForListObjects(mainBudgetList_));
  rowWidth_ = sectionLayer_->bounds().width() > 0 ? sectionLayer_->bounds().width() : 200;
  placeRow(titleLayer_.get(), QRectF(0, height - 20, rowWidth_, 20), 1, true);
  titleLayer_->layoutSublayers();
  if (isLiveBudgetObject(mainBudgetList_))
    buildBudgetLayerFor(mainBudgetList_, height - 20, 0, false, QRectF(), &recycled);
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

double KvBudgetSectionCtrl::buildBudgetLayerFor(const KvCDBudgetList* list, double pos,
                                                double depth, bool hidden,
                                                const QRectF& hiddenFrame, Recycled* recycled) {
  for (KvCDAnalyserListObject* member : list->list_objects()) {
    if (!isLiveBudgetObject(member)) continue;
    auto* budget = dynamic_cast<KvCDBudget*>(member);
    auto* folder = dynamic_cast<KvCDBudgetList*>(member);
    if (!budget && !folder) continue;
    std::shared_ptr<KvOrganizerStdElementLayer> row;
    const auto found = recycled->find(member);
    const bool reused = found != recycled->end();
    if (reused) {
      row = found->second;
      recycled->erase(found);
      if (auto* budgetRow = dynamic_cast<KvBudgetOrganizerLayer*>(row.get()))
        budgetRow->setCellMode(cellMode_);
      else if (auto* folderRow = dynamic_cast<KvBudgetListOrganizerLayer*>(row.get()))
        folderRow->setCellMode(cellMode_);
      row->updateFromRepresentedElement();
    } else {
      const kvp::Transaction noActions(true);
      if (budget) {
        auto budgetRow = std::make_shared<KvBudgetOrganizerLayer>();
        budgetRow->setBudget_manager(budgetManager_);
        budgetRow->setRepresentedBudget(budget);
        budgetRow->setCellMode(cellMode_);
        row = budgetRow;
      } else {
        auto folderRow = std::make_shared<KvBudgetListOrganizerLayer>();
        folderRow->setBudget_manager(budgetManager_);
        folderRow->setRepresentedBudgetList(folder);
        folderRow->setCellMode(cellMode_);
        row = folderRow;
      }
      sectionLayer_->addSublayer(row);
    }
    row->setDepth(depth);
    listLayerObjs_.push_back(row);
    const double rowHeight = budget ? budgetRowHeight_ : folderRowHeight_;
    if (hidden) {
      placeRow(row.get(), hiddenFrame, 0, reused);
      hideAfterAnimation(row);
    } else {
      {
        const kvp::Transaction noActions(true);
        row->setHidden(false);
      }
      placeRow(row.get(), QRectF(0, pos - rowHeight, rowWidth_, rowHeight), 1, reused);
      pos -= rowHeight + budgetDistance_;
    }
    row->layoutSublayers();
    if (folder)
      pos = buildBudgetLayerFor(folder, pos, depth + 20, hidden || !budgetFolderIsOpen(folder),
                                row->frame(), recycled);
  }
  return pos;
}

void KvBudgetSectionCtrl::budgetListsUpdated() { rebuiltObjects(); }

void KvBudgetSectionCtrl::updateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath) {
  if (list && keyPath == QLatin1String("is_open")) rebuiltObjects();
}

void KvBudgetSectionCtrl::budgetManagerWillDeallocate(KvCBudgetManager*) {
  budgetManager_ = nullptr;
}
