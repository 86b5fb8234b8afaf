/*
 * Wraps the organizer's edit bar widget and forwards each call to it. The bar is held by a guarded
 * pointer that turns null when a parent widget deletes the bar first, so calls after that do
 * nothing and the queries answer false.
 */
#include "KvAppOrganizerEditBar.h"

#include "KvFunctionBarButton.h"
#include "KvOrganizerEditBar.h"

KvAppOrganizerEditBar::KvAppOrganizerEditBar() : bar_(new KvOrganizerEditBar()) {}

KvAppOrganizerEditBar::~KvAppOrganizerEditBar() {
  // Detaches the database manager while the bar is still whole. If its container has already
  // deleted the bar, the pointer is null and the delete below has no effect.
  if (bar_) bar_->setOpenDatabaseMngr(nullptr);
  delete bar_.data();
}

KvOrganizerEditBar* KvAppOrganizerEditBar::bar() const { return bar_; }

QWidget* KvAppOrganizerEditBar::view() { return bar_; }

void KvAppOrganizerEditBar::setOpenDatabaseMngr(KvCOpenDatabaseManager* manager) {
  if (bar_) bar_->setOpenDatabaseMngr(manager);
}
void KvAppOrganizerEditBar::setAddButtonAction(Action action) {
  if (bar_) bar_->setAddButtonAction(std::move(action));
}
void KvAppOrganizerEditBar::setRemoveButtonAction(Action action) {
  if (bar_) bar_->setRemoveButtonAction(std::move(action));
}
void KvAppOrganizerEditBar::setInfoButtonAction(Action action) {
  if (bar_) bar_->setInfoButtonAction(std::move(action));
}
void KvAppOrganizerEditBar::setShowRemoveButton(bool show) {
  if (bar_) bar_->setShowRemoveButton(show);
}
void KvAppOrganizerEditBar::setShowInfoButton(bool show) {
  if (bar_) bar_->setShowInfoButton(show);
}
bool KvAppOrganizerEditBar::showsRemoveButton() const { return bar_ && bar_->showRemoveButton(); }
bool KvAppOrganizerEditBar::showsInfoButton() const { return bar_ && bar_->showInfoButton(); }

void KvAppOrganizerEditBar::startSyncButtonRotation() {
  // The sync button is tested separately, as the bar may have none.
  if (bar_ && bar_->syncButton()) bar_->syncButton()->startRotationOfImageView();
}
void KvAppOrganizerEditBar::stopSyncButtonRotation() {
  if (bar_ && bar_->syncButton()) bar_->syncButton()->stopRotationOfImageView();
}
