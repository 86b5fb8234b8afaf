/*
 * Keeps one category and its edit view in step in both directions. A control's action leads to a
 * change method that hands the value to the category manager, and the manager's callbacks lead
 * back to the update methods, which read the category again. Until a database manager with a
 * category manager is set, the change methods return without writing. Since a category can vanish
 * through a deletion or an undo, the change methods run dropGoneCategory before they use it. The
 * symbol chooser and the picture dialog report back to this object, so their delegates are cleared
 * before they are given up.
 */
#include "KvCategoryEditViewCtrl.h"

#include <QtGui/QImage>

#include "KvButton.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCategoryEditView.h"
#include "KvCategorySymbolView.h"
#include "KvColorChooserButton.h"
#include "KvHelperGui.h"
#include "KvImagePicker.h"
#include "KvNameTypeAhead.h"
#include "KvSymbolSelectorPopOver.h"
#include "KvTextField.h"
#include "KvTextView.h"

namespace {

bool editedCategoryIsUsable(const KvCDCategory* category) {
  return category && !category->isDeleted() && category->managedObjectContext();
}

}  // namespace

KvCategoryEditViewCtrl::KvCategoryEditViewCtrl() = default;

KvCategoryEditViewCtrl::~KvCategoryEditViewCtrl() {
  // The chooser, the dialog and the manager all hold a way back to this object, so each is
  // detached before the members go. If a parent widget has already deleted the view, the QPointer
  // is null and the delete does nothing.
  closeSymbolPopover();
  if (picker_) picker_->setDelegate(nullptr);
  if (categoryMgr_) categoryMgr_->removeCategoryGuiController(this);
  delete editView_.data();
}

bool KvCategoryEditViewCtrl::guiIsLoaded() const { return !editView_.isNull(); }

void KvCategoryEditViewCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  if (manager == openDatabaseManager_) return;
  if (categoryMgr_) categoryMgr_->removeCategoryGuiController(this);
  openDatabaseManager_ = manager;
  // The cast gives null for a manager of another type; the controller then still shows a category
  // but writes nothing.
  categoryMgr_ = manager ? dynamic_cast<KvCCategoryManager*>(manager->categoryManager()) : nullptr;
  if (categoryMgr_) categoryMgr_->addCategoryGuiController(this);
}

KvCategoryEditView* KvCategoryEditViewCtrl::editView() {
  if (editView_) return editView_;
  // simpleModus_ is read only here, so changing it later has no effect on a view that already
  // exists.
  editView_ = new KvCategoryEditView(QRectF(0, 0, 300, 300), simpleModus_);
  editView_->titleTextField()->setTargetAction(this,
                                               [this](KvTextField&) { changeCategoryName(); });
  editView_->keywordsTextView()->setTargetAction(this,
                                                 [this](KvTextView&) { changeCategoryKeywords(); });
  editView_->colorButton()->setActionForTarget(
      QStringLiteral("changeCategoryColor:"), this,
      [this](const QVariant&) { changeCategoryColor(true); });
  editView_->imageButton()->setActionForTarget(QStringLiteral("popoverAction:"), this,
                                               [this](const QVariant&) { popoverAction(); });
  editView_->layoutSubviews();
  // setCategory may have run before there was a view to fill, so the new view catches up here.
  updateGuiFromRepresentetElement();
  return editView_;
}

void KvCategoryEditViewCtrl::setCategory(KvCDCategory* category) {
  if (category == category_) return;
  // A pending title or key-words edit belongs to the category being left.
  resignFirstResponderInEditViewHierachie();
  // Compared again because ending the edit writes through the manager, whose callbacks can come
  // back into this object and set category_ to null.
  if (category != category_) closeSymbolPopover();
  category_ = category;
  updateGuiFromRepresentetElement();
}

bool KvCategoryEditViewCtrl::resignFirstResponderInEditViewHierachie() {
  if (editView_ && KvHelperGui::findFirstResponderInViewHierachie(editView_.data()))
    KvView::finishFirstResponderOfView(editView_.data());
  return true;
}

void KvCategoryEditViewCtrl::makeTitleFieldFirstResponder() {
  if (!editView_ || !editView_->titleTextField() || !editView_->window()) return;
  KvTextField* field = editView_->titleTextField();
  if (KvHelperGui::findFirstResponderInViewHierachie(field)) return;
  KvNameTypeAhead::editName(field);
}

// True only if this call dropped a category. With none set it returns false, which is why callers
// go on to test category_ themselves.
bool KvCategoryEditViewCtrl::dropGoneCategory() {
  if (!category_ || editedCategoryIsUsable(category_)) return false;
  // Cleared before the chooser and the view are touched, so that code called back from there
  // already finds no category.
  category_ = nullptr;
  closeSymbolPopover();
  if (editView_) {
    // The symbol view holds a pointer of its own, which has to be cleared separately.
    editView_->imageView()->setCategory(nullptr);
    editView_->setShowNoSelection(true);
  }
  return true;
}

void KvCategoryEditViewCtrl::updateGuiFromRepresentetElement() {
  if (!editView_) return;
  dropGoneCategory();
  editView_->setShowNoSelection(!category_);
  if (!category_) {
    editView_->imageView()->setCategory(nullptr);
    return;
  }
  editView_->titleTextField()->setText(category_->name());
  editView_->keywordsTextView()->setText(category_->key_words());
  updateColor();
  // The same category may have a new symbol or colour, so the symbol view is told to read it
  // again; for another one setCategory does that itself.
  if (editView_->imageView()->category() != category_)
    editView_->imageView()->setCategory(category_);
  else
    editView_->imageView()->update();
}

void KvCategoryEditViewCtrl::updateColor() {
  if (!editView_ || !category_) return;
  // Red stands in for a missing colour, as it does where the chooser gets its colour in
  // popoverAction and updateCategoryKeyPath.
  editView_->colorButton()->setColor(category_->colorObject().value_or(KvColor::redColor()));
  editView_->imageView()->update();
}

void KvCategoryEditViewCtrl::changeCategoryName() {
  if (!editView_ || !categoryMgr_ || dropGoneCategory() || !category_) return;
  categoryMgr_->changeNameForCategory(editView_->titleTextField()->text(), category_);
}

void KvCategoryEditViewCtrl::changeCategoryKeywords() {
  if (!editView_ || !categoryMgr_ || dropGoneCategory() || !category_) return;
  categoryMgr_->changeKeywordsForCategory(editView_->keywordsTextView()->text(), category_);
}

void KvCategoryEditViewCtrl::changeCategoryColor(bool fromColorButton) {
  if (!editView_ || !categoryMgr_ || dropGoneCategory() || !category_) return;
  // Read before the edit is finished: finishing can write a title, and the refresh that follows
  // would set the button back to the stored colour.
  const KvColor color = editView_->colorButton()->color();
  if (!fromColorButton) editView_->finishFirstResponder();
  categoryMgr_->changeColorForCategory(color, category_);
}

void KvCategoryEditViewCtrl::changeCategorySymbolTo(const QString& fileName) {
  if (fileName.isEmpty() || !categoryMgr_ || dropGoneCategory() || !category_) return;
  categoryMgr_->changeSymbolToFileNameForCategory(fileName, category_);
}

void KvCategoryEditViewCtrl::changeCategoryImageTo(const QImage& image) {
  // A null image is refused because it is what deleteCategoryImage passes to the manager to remove
  // the picture.
  if (image.isNull() || !categoryMgr_ || dropGoneCategory() || !category_) return;
  categoryMgr_->setImageForCategory(image, category_);
}

void KvCategoryEditViewCtrl::deleteCategoryImage() {
  closeSymbolPopover();
  if (!categoryMgr_ || dropGoneCategory() || !category_) return;
  categoryMgr_->setImageForCategory(QImage(), category_);
}

void KvCategoryEditViewCtrl::closeSymbolPopover() {
  if (!symbolPopover_) return;
  // Moving the pointer out empties the member before close() runs, so a nested call returns at
  // once, while the local copy keeps the chooser alive until this function ends. The delegate goes
  // first so that popoverDidClose is not reported for a close made here.
  const std::shared_ptr<KvSymbolSelectorPopOver> popover = std::move(symbolPopover_);
  popover->setDelegate(nullptr);
  popover->close();
}

void KvCategoryEditViewCtrl::popoverAction() {
  // While a chooser is open, another click on the symbol does nothing.
  if (symbolPopover_ || !editView_ || dropGoneCategory() || !category_) return;
  if (!editView_->finishFirstResponder()) return;
  // Finishing the edit can write to the manager and come back with the category dropped.
  if (!category_) return;
  auto popover = std::make_shared<KvSymbolSelectorPopOver>(1);
  const KvColor main = category_->colorObject().value_or(KvColor::redColor());
  popover->setSymbolColor(
      main, KvCategorySymbolView::borderColorFor(main, category_->borderColorObject()));
  popover->setDelegate(this);
  popover->setSymbolAction([this](const QString& name) { changeCategorySymbolTo(name); });
  popover->setBitmapAction([this] { choosePixelImage(); });
  if (!category_->image_name().isEmpty())
    popover->showDeleteButtonWithAction([this] { deleteCategoryImage(); });
  // Stored before it is shown, since popoverDidClose recognises the chooser by comparing it with
  // this member.
  symbolPopover_ = popover;
  popover->showAtPositionOfViewWithArrowDirectionAnimated(editView_->imageView()->bounds(),
                                                          editView_->imageView(), 1, true);
}

void KvCategoryEditViewCtrl::choosePixelImage() {
  closeSymbolPopover();
  if (!editView_ || !category_) return;
  if (picker_) picker_->setDelegate(nullptr);
  picker_ = std::make_unique<KvImagePicker>();
  picker_->showFromCallingViewWithDelegate(editView_.data(), this, true);
}

void KvCategoryEditViewCtrl::imagePickerDidEndPickingWithMedia(KvImagePicker&,
                                                               const QImage& image) {
  changeCategoryImageTo(image);
}

void KvCategoryEditViewCtrl::imagePickerDidCancelPicking(KvImagePicker&) {}

void KvCategoryEditViewCtrl::popoverDidClose(KvPopover& popover) {
  // A report from a chooser that is no longer the current one must not drop the current one.
  if (symbolPopover_.get() != &popover) return;
  symbolPopover_->setDelegate(nullptr);
  symbolPopover_.reset();
}

void KvCategoryEditViewCtrl::categoryListUpdated() {
  if (category_) updateGuiFromRepresentetElement();
}

void KvCategoryEditViewCtrl::updateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) {
  if (!category || category != category_) return;
  if (dropGoneCategory()) return;
  // A colour change leaves the text controls alone, so text being typed there is not replaced by
  // the stored value.
  if (keyPath == QLatin1String("color"))
    updateColor();
  else
    updateGuiFromRepresentetElement();
  // The refresh above may have dropped the category and closed the chooser, so both are tested
  // again. An empty key path counts as a change that may include the colour.
  if (symbolPopover_ && category_ && (keyPath.isEmpty() || keyPath == QLatin1String("color"))) {
    const KvColor main = category_->colorObject().value_or(KvColor::redColor());
    symbolPopover_->setSymbolColor(
        main, KvCategorySymbolView::borderColorFor(main, category_->borderColorObject()));
  }
}

void KvCategoryEditViewCtrl::categoryWillBeDeleted(KvCDCategory* category) {
  // Going through setCategory finishes a pending edit and closes the chooser before the pointer is
  // let go.
  if (category && category == category_) setCategory(nullptr);
}

void KvCategoryEditViewCtrl::categoryManagerWillDeallocate(KvCCategoryManager* manager) {
  // Only forgotten, not unregistered from, as the manager is going away; from here on the change
  // methods return early.
  if (manager == categoryMgr_) categoryMgr_ = nullptr;
}
