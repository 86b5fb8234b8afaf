/*
 * Shows one budget folder as an organizer row and keeps it in step with the budget manager. The
 * constructor hands a description of the parts to the base row; the folder's values are filled in
 * by updateFromRepresentedElement, which finishes with updateColors. A manager callback about the
 * shown list runs that same refresh. Layout is separate and works from the bounds, the depth and
 * the cell mode. The manager is given a raw pointer to the row, so registering and unregistering
 * must stay paired.
 */
#include "KvBudgetListOrganizerLayer.h"

#include "KvCBudgetManager.h"
#include "KvCDBudgetList.h"
#include "KvFolderIndicatorLayer.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "Transaction.h"

using kvorganizer::roundPoint;

namespace {

KvOrganizerListRowLayer::Parts budgetFolderRowParts() {
  KvOrganizerListRowLayer::Parts parts;
  parts.iconName = QStringLiteral("folder.svg");
  parts.imageFrame = QRectF(6, 1, 42, 42);
  parts.folder = true;
  // Relative to the icon, not the row: a 16 wide triangle centred in 42 starts at 13, and 13 + 4
  // gives 17, as in the layout below.
  parts.indicatorFrame = QRectF(13, 17, 16, 16);
  parts.amount = false;
  // The left edge is border 6 + icon 42 + border 6 = 54, which the layout also yields at depth 0.
  parts.titleFrame = QRectF(54, 18, 140, 18);
  parts.subtextFrame = QRectF(54, 0, 140, 18);
  parts.borderX = parts.borderY = 6;
  parts.deferred = true;
  return parts;
}

}  // namespace

// The row follows a theme change at once, as the stock rows do.
KvBudgetListOrganizerLayer::KvBudgetListOrganizerLayer()
    : KvOrganizerListRowLayer(budgetFolderRowParts()) {}

KvBudgetListOrganizerLayer::~KvBudgetListOrganizerLayer() {
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
}

KvCDBudgetList* KvBudgetListOrganizerLayer::representedBudgetList() const {
  return dynamic_cast<KvCDBudgetList*>(representedElement());
}

void KvBudgetListOrganizerLayer::setRepresentedBudgetList(KvCDBudgetList* list) {
  setRepresentedElement(list);
}

void KvBudgetListOrganizerLayer::setBudget_manager(KvCBudgetManager* manager) {
  // Setting the same manager again must not register the row twice.
  if (manager == budgetManager_) return;
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  budgetManager_ = manager;
  if (budgetManager_) budgetManager_->addBudgetGuiController(this);
}

void KvBudgetListOrganizerLayer::removeFromSuperlayerAndManager() {
  // Unregister first, so that a row taken out of the tree gets no more callbacks from the manager.
  setBudget_manager(nullptr);
  removeFromSuperlayer();
}

void KvBudgetListOrganizerLayer::updateFromRepresentedElement() {
  // The part layers are used below without null checks, and the element is read only after it is
  // known to be live.
  if (contentPending() || !representedElementIsLive()) return;
  KvCDBudgetList* list = representedBudgetList();
  if (!list) return;
  const kvp::Transaction noActions(true);
  const QString name = list->name();
  titleLayer_->setText(name.isEmpty() ? kvp::tr("_FOLDER_WITHOUT_TITLE") : name);
  showColorMark(list->color_marked(), list->colorObject());
  showFolderOpen(list->is_open());
  updateColors();
}

void KvBudgetListOrganizerLayer::updateColors() {
  if (contentPending()) return;
  // Without a live list both flags become false, but the colours are still applied.
  KvCDBudgetList* list = representedElementIsLive() ? representedBudgetList() : nullptr;
  applyTextColors(list && !list->name().isEmpty(), list && list->color_marked());
  applyFolderColors();
}

void KvBudgetListOrganizerLayer::layoutSublayersAnimated(bool) {
  if (contentPending() || cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  const QRectF c = bounds();
  const double b = borderX_, d = depth(), hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double right = c.x() + c.width();
  if (cellMode_ != 3) {
    // Larger y is higher up: the title hangs from the top edge and the subtext sits hS below it.
    // In a row 44 high with a title of 18, yT is 44 - 18 - 6 - 2 = 18.
    const double yT = c.y() + c.height() - hT - b - 2;
    const double xI = c.x() + b + d;
    imageLayer_->setFrame(QRectF(xI, roundPoint(c.height() / 2 - 21), 42, 42));
    folderIndicatorLayer_->setFrame(
        QRectF(roundPoint((42 - 16) / 2.0), roundPoint((42 - 16) / 2.0) + 4, 16, 16));
    const double xS = xI + 42 + b;
    const double w = right - xS;
    // On a row too narrow for its indent the old frames stay, so no negative width is set; the
    // texts are hidden below.
    if (w > 0) {
      titleLayer_->setFrame(QRectF(xS, yT, w - 2, hT));
      colorMarkLayer_->setFrame(QRectF(xS - 3, yT, w - 2 + 3, hT));
      if (subtextLayer_) subtextLayer_->setFrame(QRectF(xS, yT - hS, w, hS));
    }
    titleLayer_->setHidden(w <= 20);
    if (subtextLayer_) subtextLayer_->setHidden(w <= 20);
    return;
  }
  // Without an amount the title takes the row's width.
  const double xI = c.x() + b + d;
  // The small icon is centred: in a row 22 high it starts at (22 - 18) / 2 = 2.
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 18) / 2), 18, 18));
  folderIndicatorLayer_->setFrame(
      QRectF(roundPoint((18 - 8) / 2.0), roundPoint((18 - 8) / 2.0) + 2, 8, 8));
  const double xS = xI + 18 + b;
  const double w = right - 2 - xS;
  const double yT = roundPoint(c.y() + (c.height() - hT) / 2) + 1;
  if (w > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, w - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, w - 2 + 9, hT + 2));
  }
  // A narrow row in one of the other modes may have hidden the title, so it is shown again here.
  titleLayer_->setHidden(false);
}

void KvBudgetListOrganizerLayer::updateBudgetListKeyPath(KvCDBudgetList* list, const QString&) {
  // The manager reports other lists too, so the row compares by identity. The key path is ignored
  // because the refresh reads all shown values again.
  if (list && list == representedElement()) updateFromRepresentedElement();
}

void KvBudgetListOrganizerLayer::budgetManagerWillDeallocate(KvCBudgetManager*) {
  // Forget the pointer without unregistering; otherwise the destructor would call a manager that
  // is gone.
  budgetManager_ = nullptr;
}
