/*
 * Creates its view on first use and moves it between containers. Both add methods load the view
 * themselves, so callers need not do it first; removing only detaches it, and unloading deletes
 * it.
 */
#include "KvOrganizerEmptyFolderCtrl.h"

#include "KvOrganizerEmptyFolderContentView.h"
#include "KvScrollView.h"
#include "ViewInterface.h"

KvOrganizerEmptyFolderCtrl::KvOrganizerEmptyFolderCtrl() = default;

KvOrganizerEmptyFolderCtrl::~KvOrganizerEmptyFolderCtrl() { unloadGuiElements(); }

KvOrganizerEmptyFolderContentView* KvOrganizerEmptyFolderCtrl::contentView() const {
  return guiElementsLoaded_ ? contentView_.data() : nullptr;
}

void KvOrganizerEmptyFolderCtrl::loadGuiElements() {
  if (guiElementsLoaded_) return;
  if (!contentView_) {
    // Created without a parent, so until it is added somewhere only this controller can delete it.
    contentView_ = new KvOrganizerEmptyFolderContentView(QRectF(0, 0, 300, 300));
    contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  }
  guiElementsLoaded_ = true;
}

void KvOrganizerEmptyFolderCtrl::unloadGuiElements() {
  if (!guiElementsLoaded_) return;
  // The guarded pointer turns null with the deletion, and deleting is harmless if a parent has
  // already destroyed the view.
  delete contentView_.data();
  guiElementsLoaded_ = false;
}

void KvOrganizerEmptyFolderCtrl::addAsSubViewToContainerView(QWidget* container) {
  if (!container) return;
  loadGuiElements();
  contentView_->setParent(container);
  contentView_->setFrame(QRectF(0, 0, container->width(), container->height()));
  // Needed because setParent hides a widget, and so does removeFromSuperView.
  contentView_->show();
  contentView_->update();
}

void KvOrganizerEmptyFolderCtrl::addAsSubViewToScrollView(KvScrollView* scrollView) {
  if (!scrollView) return;
  loadGuiElements();
  scrollView->addSubviewScrollable(contentView_);
}

void KvOrganizerEmptyFolderCtrl::removeFromSuperView() {
  if (!contentView_) return;
  contentView_->hide();
  // Detaching keeps the view from being destroyed with its old container, ready for the next add.
  contentView_->setParent(nullptr);
}
