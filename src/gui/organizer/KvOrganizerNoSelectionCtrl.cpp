/*
 * Creates the content view without a parent and deletes it through a QPointer, which turns null if
 * a container destroyed the view first, so no second delete happens.
 */
#include "KvOrganizerNoSelectionCtrl.h"

#include "KvOrganizerNoSelectionContentView.h"

KvOrganizerNoSelectionCtrl::KvOrganizerNoSelectionCtrl()
    : contentView_(new KvOrganizerNoSelectionContentView(QRectF(0, 0, 300, 300))) {
  contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
}

KvOrganizerNoSelectionCtrl::~KvOrganizerNoSelectionCtrl() { delete contentView_.data(); }

KvOrganizerNoSelectionContentView* KvOrganizerNoSelectionCtrl::contentView() const {
  return contentView_;
}
