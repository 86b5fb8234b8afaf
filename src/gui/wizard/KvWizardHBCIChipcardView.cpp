/*
 * Keeps a pop-up of card readers in step with the shared smart-card controller and turns the
 * chosen reader into a DDV card. Status notifications rebuild the menu; choosing an item, or
 * trying to leave without a card, looks the reader up by name and takes its card. The card is held
 * both here and in the wizard information, and leaving the step requires both.
 */
#include "KvWizardHBCIChipcardView.h"

#include "KvHBCICardDDV.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvSmartCardController.h"
#include "KvSmartCardReader.h"
#include "KvWizardInformations.h"
#include "KvWizardView.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <algorithm>
#include <typeinfo>

namespace {

// The null test protects typeid, which throws on a dereferenced null pointer. The static cast in
// readerSelected relies on this check.
bool isExactlyDDV(const KvSmartCard* card) {
  return card && typeid(*card) == typeid(KvHBCICardDDV);
}

}  // namespace

KvWizardHBCIChipcardView::~KvWizardHBCIChipcardView() = default;

void KvWizardHBCIChipcardView::initContextView() {
  setTitleKey("_HBCI_WIZARD_TITLE_CHIPCARD_READER_SELECTION");
  descriptionLabel()->setText(QString());
  popUp_ = new KvPopUpButton(QRectF(10, 50, 100, 20));
  popUp_->setObjectName(QStringLiteral("readerPopUp"));
  popUp_->setEnabled(true);
  popUp_->setHidden(true);
  addSubview(popUp_);
  setAccessibleDescription(
      kvp::tr("_WIZARD_CHIPCARD_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
  setToolTip(kvp::tr("_WIZARD_CHIPCARD_VIEW_HELP", "KvAccessibilityLocalizable"));
  popUp_->setAccessibleDescription(
      kvp::tr("_WIZARD_CHIPCARD_POPUP_DESCRIPTION", "KvAccessibilityLocalizable"));
  popUp_->setToolTip(kvp::tr("_WIZARD_CHIPCARD_POPUP_HELP", "KvAccessibilityLocalizable"));
  // The observer goes with the step (its context).
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvSmartCardController::kStatusChangedNotification, nullptr,
      [this](const kvp::Notification&) { refreshReaderStatus(); }, this);
  // Notifications report later changes only, so readers that are already connected need this first
  // fill.
  refreshReaderStatus();
}

QWidget* KvWizardHBCIChipcardView::firstKeyView() const { return popUp_; }

void KvWizardHBCIChipcardView::refreshReaderStatus() {
  if (!popUp_) return;
  // A fresh menu: the old one's items go with it.
  popUp_->setMenu(new KvMenu);
  const auto readers = KvSmartCardController::sharedSmartCardController().cardReaders();
  if (!readers.isEmpty()) {
    setDescriptionKey("_HBCI_WIZARD_HINT_CHIPCARD_READER_SELETION");
    KvMenuItem* first = nullptr;
    for (const auto& reader : readers) {
      auto* item = new KvMenuItem(reader->name(), QImage(), QStringLiteral("readerSelected"), this,
                                  [this](KvMenuItem&) { readerSelected(); });
      popUp_->addItem(item);
      if (!first) first = item;
    }
    // The menu is new, so the selection starts again at the first reader after each refresh.
    popUp_->selectItem(first);
    popUp_->setHidden(false);
  } else {
    setDescriptionKey("_HBCI_WIZARD_HINT_CHIPCARD_NO_READER_FOUND");
    popUp_->setHidden(true);
  }
  // The pop-up's visibility and the description text may both have changed, so the positions are
  // computed again.
  layoutGUIElements();
  if (KvWizardView* view = wizardMainView()) view->update();
}

void KvWizardHBCIChipcardView::readerSelected() {
  KvMenuItem* item = popUp_ && popUp_->menu() ? popUp_->selectedItem() : nullptr;
  // A choice left from a menu that was replaced names no reader any more.
  if (item) {
    const auto items = popUp_->menu()->items();
    // The item is looked up by address without being followed, as it may belong to a deleted menu;
    // its text is read only after it was found.
    if (std::find(items.begin(), items.end(), item) == items.end()) item = nullptr;
  }
  // No item, no reader of that name and a reader without a card all leave this null and end in the
  // same error.
  std::shared_ptr<KvSmartCard> card;
  if (item) {
    if (const auto reader =
            KvSmartCardController::sharedSmartCardController().getReaderWithName(item->text()))
      card = reader->smartCard();
  }
  if (isExactlyDDV(card.get())) {
    hbciCardDDV_ = std::static_pointer_cast<KvHBCICardDDV>(card);
    wizardInfoDict().hbciCard = hbciCardDDV_;
    return;
  }
  // Leaving the step tests this member first, so clearing it keeps the user here until a DDV card
  // is taken.
  hbciCardDDV_.reset();
  presentKvError(KvError::errorWithTitleDescription(kvp::tr("_HBCI_NO_CHIPCARD_FOUND"),
                                                    kvp::tr("_HBCI_PLUGIN_HBCI_CARD")));
}

bool KvWizardHBCIChipcardView::canCloseForNextView() {
  if (!hbciCardDDV_) readerSelected();
  // readerSelected has already shown the error, so the refusal adds no second message.
  if (!hbciCardDDV_) return false;
  return isExactlyDDV(hbciCardDDV_.get()) && wizardInfoDict().hbciCard != nullptr;
}

void KvWizardHBCIChipcardView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  placeTopControl(popUp_);
}

double KvWizardHBCIChipcardView::contextContentHeightForWidth(double) const {
  // A hidden pop-up takes no room, which leaves just the two distances.
  const bool shown = popUp_ && !popUp_->isHidden();
  return 2 * viewDistance() + (shown ? buttonHeight : 0);
}
