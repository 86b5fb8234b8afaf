/*
 * Puts an empty document with a hint view into the scroll view it is given and keeps the selection
 * as a plain list. The selection methods change the list first and post the notification
 * afterwards, so an observer that asks for selectedElements gets the new state.
 */
#include "KvLeastOrganizerGuiCtrl.h"

#include "KvFinancesPaneServices.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"

KvLeastOrganizerGuiCtrl::KvLeastOrganizerGuiCtrl(KvScrollView* scrollView)
    : scrollView_(scrollView) {
  // Without a scroll view there is no document and no hint, but the selection and its
  // notifications still work.
  if (!scrollView_) return;
  auto* document = new KvView(QRectF(0, 0, 300, 300));
  scrollView_->addSubviewScrollable(document);
  scrollView_->setStretchDocumentViewWidth(true);
  document_ = document;
  const QRectF hintFrame = QRectF(0, 0, 300, 300).adjusted(6, 2, -6, -2);
  std::unique_ptr<KvView> hint = KvFinancesPaneServices::installed()->newOrganizerBeginHintView(
      hintFrame, kvp::tr("_ORGANIZER_VERDANI_HINT"));
  if (hint) {
    hint->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    document->addSubview(hint.release());
  }
}

KvLeastOrganizerGuiCtrl::~KvLeastOrganizerGuiCtrl() { delete document_.data(); }

void KvLeastOrganizerGuiCtrl::updateStructure() { postSelectionChanged(); }

void KvLeastOrganizerGuiCtrl::selectElement(const KvOrganizerElement& element) {
  selection_.clear();
  // A null element clears the selection, and that is posted too.
  if (!element.isNull()) selection_ << element;
  postSelectionChanged();
}

void KvLeastOrganizerGuiCtrl::addSelectionForElement(const KvOrganizerElement& element) {
  // A null or already selected element changes nothing, so nothing is posted and the list keeps no
  // duplicates.
  if (element.isNull() || selection_.contains(element)) return;
  selection_ << element;
  postSelectionChanged();
}

void KvLeastOrganizerGuiCtrl::restoreSelection() {
  selection_.clear();
  postSelectionChanged();
}

void KvLeastOrganizerGuiCtrl::postSelectionChanged() {
  kvp::NotificationCenter::defaultCenter().post(
      selectedElementsChangedNotification(), static_cast<const KvOrganizerGuiCtrlInterface*>(this));
}
