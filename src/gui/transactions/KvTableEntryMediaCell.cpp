/*
 * Shows the attachment symbol for entries with media objects and runs the panel its button
 * toggles. Popover and panel controller have separate lifetimes: when the popover reports its
 * closing, the controller stays for the next opening, while removePopoverObjects drops both. A
 * second click, leaving the table and destruction take that second way.
 */
#include "KvTableEntryMediaCell.h"

#include "KvButton.h"
#include "KvCDBasisEntry.h"
#include "KvCMediaObjectsManager.h"
#include "KvCTransactionsManager.h"
#include "KvDeferredRelease.h"
#include "KvMediaObjectsContentView.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvPopover.h"

KvTableEntryMediaCell::KvTableEntryMediaCell(const QRectF& frame, QWidget* parent)
    : KvTableEntryIconCell(frame, parent) {}

KvTableEntryMediaCell::~KvTableEntryMediaCell() { removePopoverObjects(); }

void KvTableEntryMediaCell::updateDataFromEntry() {
  if (entry() && entry()->countOfMedia_objects() > 0)
    showSymbol(QStringLiteral("attachment_symbol.svg"), selectionColor());
  else
    showSymbol(QString(), KvColor());
}

void KvTableEntryMediaCell::updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                 const QString& keyPath) {
  if (changesConcernEntry(entries, keyPath, QStringLiteral("media_objects"))) {
    updateDataFromEntry();
    // The controller can outlive its popover and hold another entry, so it is updated only while
    // it is on this cell's entry.
    if (mediaGuiCtrl_ && mediaGuiCtrl_->currentEntry() == entry()) mediaGuiCtrl_->updateGui();
  }
  KvTableBasisEntryCell::updateEntriesKeyPath(entries, keyPath);
}

void KvTableEntryMediaCell::removeFromSuperview() {
  // A reused cell shows another row: the panel of the previous one goes.
  removePopoverObjects();
  KvTableEntryIconCell::removeFromSuperview();
}

void KvTableEntryMediaCell::showMedia() {
  if (!entry() || !transactionsManager()) return;
  if (popover_) {
    removePopoverObjects();
    return;
  }
  if (!mediaGuiCtrl_)
    mediaGuiCtrl_ = std::make_unique<KvMediaObjectsGuiCtrl>(
        dynamic_cast<KvCMediaObjectsManager*>(transactionsManager()->mediaObjectsManager()));
  // The controller may be left from an earlier opening, so its old content view goes before the
  // entry is set and a view is asked for.
  mediaGuiCtrl_->removeContentView();
  mediaGuiCtrl_->setCurrentEntry(entry());
  KvMediaObjectsContentView* view = mediaGuiCtrl_->guiView();
  if (!view) return;
  popover_ = std::make_shared<KvPopover>(view);
  popover_->setDelegate(this);
  QWidget* at = button() ? static_cast<QWidget*>(button()) : this;
  popover_->showAtPositionOfViewWithArrowDirectionAnimated(at->rect(), at, 1, true);
  mediaGuiCtrl_->setPopoverOfContentView(popover_.get());
}

void KvTableEntryMediaCell::popoverDidClose(KvPopover& popover) {
  if (popover_.get() != &popover) return;
  if (mediaGuiCtrl_) {
    mediaGuiCtrl_->closeSourceSelectionPopover();
    mediaGuiCtrl_->setPopoverOfContentView(nullptr);
  }
  // The popover is reporting its own closing here, so its release is put off until that call is
  // over.
  KvDeferredRelease::afterThisTurn(std::move(popover_));
}

void KvTableEntryMediaCell::removePopoverObjects() {
  if (popover_) {
    // Moving it out first leaves popover_ null, and clearing the delegate before close keeps
    // popoverDidClose of this cell from being called for it.
    std::shared_ptr<KvPopover> popover = std::move(popover_);
    popover->setDelegate(nullptr);
    popover->close();
    KvDeferredRelease::afterThisTurn(std::move(popover));
  }
  // Reached without a popover too, as the controller may have stayed after popoverDidClose.
  if (!mediaGuiCtrl_) return;
  mediaGuiCtrl_->setPopoverOfContentView(nullptr);
  mediaGuiCtrl_->closeQuickLookPreview();
  mediaGuiCtrl_->removeThumbnailDelegate();
  mediaGuiCtrl_->removeFromMediaObjectsManagerGuiCtrl();
  mediaGuiCtrl_.reset();
}
