/*
 * Takes one settings popover from show to close for one object and its manager. Showing closes
 * what was open, records object and manager, builds the content through loadGui, fills it and
 * hands it to a popover; closing undoes this in a fixed order. Changes go through applyChange,
 * which first checks that the object still lives, and notices from the budget manager lead to a
 * refresh or a close. Any of these calls can end in closeSettings, so a caller must test object,
 * manager and views again before using them.
 */
#include "KvAnalyserSettingsPopoverCtrl.h"

#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvCBudgetManager.h"
#include "KvCChartsManager.h"
#include "KvCDBudget.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvCheckbox.h"
#include "KvColorChooserButton.h"
#include "KvPopover.h"
#include "KvView.h"

namespace {

// The popover's code for the anchor's minimum-y edge.
constexpr int kArrowBelowAnchor = 3;

// Reads the object itself, so the pointer must still refer to existing memory even when the object
// has been deleted from its context.
bool isLive(const KvCDAnalyserObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

}  // namespace

KvAnalyserSettingsPopoverCtrl::KvAnalyserSettingsPopoverCtrl() = default;

KvAnalyserSettingsPopoverCtrl::~KvAnalyserSettingsPopoverCtrl() {
  // A subclass has closed already (and told the delegate); tell nobody twice.
  if (isShowing_ || currentAnalyserObject_ || popover_) closeSettings();
}

bool KvAnalyserSettingsPopoverCtrl::objectMatchesManager(
    const KvCDAnalyserObject* object, const KvCAnalyserObjectManagerProtocol* manager) {
  if (!isLive(object) || !manager) return false;
  if (dynamic_cast<const KvCDBudget*>(object))
    return dynamic_cast<const KvCBudgetManager*>(manager) != nullptr;
  if (dynamic_cast<const KvCDChart*>(object))
    return dynamic_cast<const KvCChartsManager*>(manager) != nullptr;
  if (dynamic_cast<const KvCDReport*>(object))
    return dynamic_cast<const KvCReportsManager*>(manager) != nullptr;
  // An object of another kind matches no manager, so no popover opens for it.
  return false;
}

void KvAnalyserSettingsPopoverCtrl::showSettingsForViewForAnalyserObjectWithAnalyserManager(
    QWidget* anchor, KvCDAnalyserObject* object, KvCAnalyserObjectManagerProtocol* manager) {
  showSettingsForViewForAnalyserObjectWithAnalyserManagerArrowDirection(anchor, object, manager,
                                                                        kArrowBelowAnchor);
}

void KvAnalyserSettingsPopoverCtrl::
    showSettingsForViewForAnalyserObjectWithAnalyserManagerArrowDirection(
        QWidget* anchor, KvCDAnalyserObject* object, KvCAnalyserObjectManagerProtocol* manager,
        int arrowDirection) {
  // Tested before closeSettings, so a refused call leaves the popover that shows untouched.
  if (!anchor || !objectMatchesManager(object, manager)) return;
  closeSettings();
  analyserObjectMgr_ = manager;
  // Null for charts and reports managers; their subclasses register in startObservingManager
  // instead.
  budgetManager_ = dynamic_cast<KvCBudgetManager*>(manager);
  if (budgetManager_) budgetManager_->addBudgetGuiController(this);
  startObservingManager();
  currentAnalyserObject_ = object;
  pendingContent_ = loadGui();
  // Set even when loadGui returned null, so that the close below still calls unloadGui and control
  // pointers already set are cleared.
  guiLoaded_ = true;
  if (!pendingContent_) {
    closeSettings();
    return;
  }
  // Only watches the view. pendingContent_ owns it until release() passes it to the popover.
  contentView_ = pendingContent_.get();
  contentView_->setViewDelegate(this);
  if (keepsLightContent()) {
    contentView_->setPalette(KvAnalyserDialogGuiSettings::defaultSettings().contentPalette());
    contentView_->setAutoFillBackground(true);
  }
  // Filled before the popover exists, so a height set by fitContentToHeight goes straight to the
  // content.
  updateFromCurrentAnalyserObject();
  popover_ = std::make_shared<KvPopover>(pendingContent_.release());
  popover_->setDelegate(this);
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(QRectF(anchor->rect()), anchor,
                                                           arrowDirection, true);
  isShowing_ = true;
  updateFromCurrentAnalyserObject();
}

// Ending an edit can run applyChange, which calls this method again when the object is gone;
// closing_ makes that inner call return at once.
void KvAnalyserSettingsPopoverCtrl::closeSettings() {
  if (closing_) return;
  closing_ = true;
  // Qt drops a focused field without its end-of-editing action: end it while object and
  // manager are still known, so a typed value is stored once.
  if (contentView_ && analyserObjectMgr_ && isLive(currentAnalyserObject_))
    KvView::finishFirstResponderOfView(contentView_.data());
  // Moving the pointer out leaves popover_ null during close(), so code reached from there sees no
  // popover, while the local pointer keeps it alive to the end of the block. Its delegate is
  // removed first, so that this close is not reported back.
  if (const std::shared_ptr<KvPopover> popover = std::move(popover_)) {
    popover->setDelegate(nullptr);
    popover->close();
  }
  // Both pointers are null once the manager has announced its end, so it is not called again to
  // unregister.
  if (analyserObjectMgr_) stopObservingManager();
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  budgetManager_ = nullptr;
  analyserObjectMgr_ = nullptr;
  currentAnalyserObject_ = nullptr;
  if (guiLoaded_) unloadGui();
  guiLoaded_ = false;
  if (contentView_) contentView_->setViewDelegate(nullptr);
  // A shown popover destroys its content when it lets go; one never shown still sits here.
  pendingContent_.reset();
  contentView_ = nullptr;
  isShowing_ = false;
  closing_ = false;
  // Told last, with the fields reset and closing_ off, so the delegate can open a popover again
  // from here. A subclass destructor that calls closeSettings gets here too: the delegate must
  // outlive the controller or be set to null before.
  if (delegate_) delegate_->analyserObjectGuiDidClose(*this);
}

void KvAnalyserSettingsPopoverCtrl::refresh() {
  if (dropGoneObject() || !contentView_) return;
  updateFromCurrentAnalyserObject();
}

bool KvAnalyserSettingsPopoverCtrl::applyChange(
    const std::function<bool(KvCAnalyserObjectManagerProtocol&, KvCDAnalyserObject*)>& change,
    bool refreshWhenStored) {
  if (!analyserObjectMgr_ || !currentAnalyserObject_ || dropGoneObject()) return false;
  const bool stored = change(*analyserObjectMgr_, currentAnalyserObject_);
  // Storing may send notices that close the popover; refresh then finds neither object nor content
  // view and does nothing, and the result is still returned.
  if (!stored || refreshWhenStored) refresh();
  return stored;
}

// True means the popover was just closed. False also covers having no object at all, so callers
// test the pointer themselves.
bool KvAnalyserSettingsPopoverCtrl::dropGoneObject() {
  if (!currentAnalyserObject_ || isLive(currentAnalyserObject_)) return false;
  closeSettings();
  return true;
}

void KvAnalyserSettingsPopoverCtrl::popoverDidClose(KvPopover& popover) {
  // A popover already let go does not match and cannot close the one that followed it.
  if (&popover == popover_.get()) closeSettings();
}

void KvAnalyserSettingsPopoverCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& frame) {
  // The origin is set to zero because the controls are placed in the content's own coordinates,
  // not in its parent's.
  if (&view == contentView_.data()) layoutContent(QRectF(QPointF(), frame.size()));
}

void KvAnalyserSettingsPopoverCtrl::budgetListsUpdated() { dropGoneObject(); }

void KvAnalyserSettingsPopoverCtrl::updateBudgetKeyPath(KvCDBudget* budget,
                                                        const QString& /*keyPath*/) {
  // The key path is not looked at: a change to any property of the shown budget re-reads all
  // values.
  if (budget && budget == currentAnalyserObject_) refresh();
}

void KvAnalyserSettingsPopoverCtrl::updateBudgetListKeyPath(KvCDBudgetList* /*list*/,
                                                            const QString& /*keyPath*/) {
  dropGoneObject();
}

void KvAnalyserSettingsPopoverCtrl::budgetManagerWillDeallocate(KvCBudgetManager* manager) {
  // The null test is needed for charts and reports, where budgetManager_ is null: a null argument
  // would equal it and make the controller forget a manager that still exists. After a real match
  // the popover stays open, but applyChange stores nothing more.
  if (!manager || manager != budgetManager_) return;
  budgetManager_ = nullptr;
  analyserObjectMgr_ = nullptr;
}

void KvAnalyserSettingsPopoverCtrl::forgetManager() {
  budgetManager_ = nullptr;
  analyserObjectMgr_ = nullptr;
}

bool KvAnalyserSettingsPopoverCtrl::applyCheckboxChange(QObject* sender, OnOffChange change) {
  const auto* checkbox = dynamic_cast<const KvCheckbox*>(sender);
  if (!checkbox || !change) return false;
  // Read before storing, since a notice sent meanwhile may rewrite the box.
  const bool on = checkbox->isON();
  return applyChange(
      [on, change](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return (manager.*change)(on, object);
      });
}

void KvAnalyserSettingsPopoverCtrl::applyNameChange(const QString& name) {
  applyChange(
      [&name](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return manager.changeNameForAnalyserObject(name, object);
      },
      false);
}

void KvAnalyserSettingsPopoverCtrl::applyColorChange(QObject* sender,
                                                     const KvColorChooserButton* chooser) {
  if (!analyserObjectMgr_ || !currentAnalyserObject_ || !chooser) return;
  if (sender != chooser) finishEditing();
  const KvColor color = chooser->color();
  applyChange(
      [&color](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return manager.changeColorForAnalyserListObject(color, object);
      },
      false);
}

void KvAnalyserSettingsPopoverCtrl::applyColorMarkedChange(const KvCheckbox* checkbox) {
  if (!analyserObjectMgr_ || !currentAnalyserObject_ || !checkbox) return;
  finishEditing();
  const bool marked = checkbox->isON();
  applyChange(
      [marked](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return manager.changeColorMarkedForAnalyserListObject(marked, object);
      },
      false);
}

void KvAnalyserSettingsPopoverCtrl::finishEditing() {
  // The check box or colour button that acts keeps the keyboard.
  if (contentView_) KvView::finishTextEditingOfView(contentView_.data());
}

// Keeps the width. popover_ is null during the first fill and while closing, and the content is
// then resized directly.
void KvAnalyserSettingsPopoverCtrl::fitContentToHeight(double height) {
  KvView* content = contentView_.data();
  if (!content || content->frame().height() == height) return;
  if (popover_)
    popover_->setContentSizeAnimated(QSizeF(content->frame().width(), height), true);
  else
    content->setFrameSize(QSizeF(content->frame().width(), height));
}
