// The inspector's attachments row: the attachments controller of the single inspected entry or
// split, and the popover that shows its panel beside the row's button.
#include <memory>

#include "KvButton.h"
#include "KvCDBasisEntry.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCMediaObjectsManager.h"
#include "KvCTransactionsManager.h"
#include "KvDeferredRelease.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvEntryPaneTexts.h"
#include "KvLabel.h"
#include "KvMediaObjectsContentView.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvPopover.h"

void KvEntryInspectorGuiCtrl::attachMediaObjectsManager() {
  if (!mediaGuiCtrl_) return;
  auto* media =
      manager_ ? dynamic_cast<KvCMediaObjectsManager*>(manager_->mediaObjectsManager()) : nullptr;
  if (media == mediaGuiCtrl_->mediaObjectsManager()) return;
  // The shown entry belongs to the previous database, and a manager that still names the
  // controller after it went would call a gone object: both are dropped first.
  closeMediaPopover();
  mediaGuiCtrl_->removeThumbnailDelegate();
  mediaGuiCtrl_->removeFromMediaObjectsManagerGuiCtrl();
  mediaGuiCtrl_->removeContentView();
  mediaGuiCtrl_->setCurrentEntry(nullptr);
  mediaGuiCtrl_->setMediaObjectsManager(media);
}

void KvEntryInspectorGuiCtrl::detachMediaGuiCtrl() {
  closeMediaPopover();
  if (!mediaGuiCtrl_) return;
  mediaGuiCtrl_->removeThumbnailDelegate();
  mediaGuiCtrl_->removeFromMediaObjectsManagerGuiCtrl();
  mediaGuiCtrl_.reset();
}

void KvEntryInspectorGuiCtrl::closeMediaPopover() {
  if (mediaGuiCtrl_) {
    mediaGuiCtrl_->closeSourceSelectionPopover();
    mediaGuiCtrl_->setPopoverOfContentView(nullptr);
  }
  if (!mediaObjectsPopOver_) return;
  // The popover may be closing from inside its own panel's button: it goes on the next turn.
  std::shared_ptr<KvPopover> popover = std::move(mediaObjectsPopOver_);
  popover->setDelegate(nullptr);
  popover->close();
  KvDeferredRelease::afterThisTurn(std::move(popover));
}

bool KvEntryInspectorGuiCtrl::mediaPopoverDidClose(KvPopover& popover) {
  if (!mediaObjectsPopOver_ || mediaObjectsPopOver_.get() != &popover) return false;
  std::shared_ptr<KvPopover> keep = std::move(mediaObjectsPopOver_);
  if (mediaGuiCtrl_) {
    mediaGuiCtrl_->closeQuickLookPreview();
    mediaGuiCtrl_->closeSourceSelectionPopover();
    mediaGuiCtrl_->setPopoverOfContentView(nullptr);
  }
  KvDeferredRelease::afterThisTurn(std::move(keep));
  return true;
}

void KvEntryInspectorGuiCtrl::updateMediaRow() {
  const bool single = entries_.size() + splits_.size() == 1;
  mediaLabel_->setVisible(single);
  showMediaButton_->setVisible(single);
  if (!single || !mediaGuiCtrl_) return;
  KvCDBasisEntry* item = firstItem();
  if (mediaGuiCtrl_->currentEntry() == item) {
    mediaGuiCtrl_->updateGui();
    if (mediaObjectsPopOver_ && mediaObjectsPopOver_->isOpen())
      if (KvMediaObjectsContentView* view = mediaGuiCtrl_->guiView())
        mediaObjectsPopOver_->setContentSizeAnimated(view->frame().size(), true);
  } else {
    // A panel still inside a popover (closing with the old selection) goes with it; a free one
    // is filled again for the new item, so stepping through the list does not build the panel's
    // table and buttons anew at every row.
    if (KvMediaObjectsContentView* old = mediaGuiCtrl_->contentView(); old && old->parentWidget())
      mediaGuiCtrl_->removeContentView();
    mediaGuiCtrl_->setCurrentEntry(item);
  }
  const int count = mediaGuiCtrl_->mediaObjectsCountForCurrentEntry();
  using Texts = KvEntryPaneTexts;
  if (count == 0)
    showMediaButton_->setText(Texts::core("_MEDIA_ADD_MEDIA_OBJECTS_TITLE"));
  else if (count == 1)
    showMediaButton_->setText(Texts::core("_MEDIA_ONE_OBJECT_ASSIGNED_TITLE"));
  else
    showMediaButton_->setText(
        Texts::coreFormat("_MEDIA_MULTIPLE_NUMBER_OF_OBJECTS_ASSIGNED", {QString::number(count)}));
}

void KvEntryInspectorGuiCtrl::showMedia() {
  if (!mediaGuiCtrl_ || !finishFirstResponder()) return;
  if (mediaObjectsPopOver_) {
    std::shared_ptr<KvPopover> popover = std::move(mediaObjectsPopOver_);
    popover->setDelegate(nullptr);
    popover->performClose(nullptr);
    mediaGuiCtrl_->setPopoverOfContentView(nullptr);
    mediaGuiCtrl_->closeSourceSelectionPopover();
    KvDeferredRelease::afterThisTurn(std::move(popover));
    return;
  }
  if (entries_.size() + splits_.size() != 1 || !showMediaButton_) return;
  if (mediaGuiCtrl_->currentEntry() != firstItem()) mediaGuiCtrl_->setCurrentEntry(firstItem());
  // A panel still inside a closed popover that has not gone yet would go with it.
  if (KvMediaObjectsContentView* old = mediaGuiCtrl_->contentView(); old && old->parentWidget())
    mediaGuiCtrl_->removeContentView();
  KvMediaObjectsContentView* view = mediaGuiCtrl_->guiView();
  if (!view) return;
  mediaObjectsPopOver_ = std::make_shared<KvPopover>(view);
  mediaObjectsPopOver_->setDelegate(this);
  mediaObjectsPopOver_->showAtPositionOfViewWithArrowDirectionAnimated(showMediaButton_->rect(),
                                                                       showMediaButton_, 4, true);
  mediaGuiCtrl_->setPopoverOfContentView(mediaObjectsPopOver_.get());
}
