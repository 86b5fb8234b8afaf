/*
 * Offers the card's bank records as an exclusive choice and carries the result into the wizard
 * information. The selection lives in the buttons themselves: a click rearranges it, and leaving
 * the step reads it back. Opening the step creates the new-record button first, because the record
 * buttons are linked to it in the tab order, then selects the first record, and lastly lets a
 * record stored by an earlier visit take over. Accessible names contain the selection state, so
 * they are rebuilt after the selection changes.
 */
#include "KvWizardHBCIChipcardBankRecordSelection.h"

#include "KvHBCICardDDV.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "Localization.h"

#include <typeinfo>

namespace {

// A missing key gives an invalid variant, whose text is empty, so callers handle absent and blank
// entries alike.
QString recordText(const QVariantMap& record, const QString& key) {
  return record.value(key).toString();
}

// Strong focus makes the button reachable by Tab as well as by click; the tab chain built in this
// class depends on it.
void styleRecordButton(KvButton& button) {
  button.setButtonStyle(2);
  button.setRoundedBorder(3);
  button.setCornerRadius(5);
  button.setStaysSelected(true);
  button.setShouldStaySelected(true);
  button.setFocusPolicy(Qt::StrongFocus);
}

}  // namespace

KvWizardHBCIChipcardBankRecordSelection::~KvWizardHBCIChipcardBankRecordSelection() = default;

void KvWizardHBCIChipcardBankRecordSelection::initContextView() {
  setTitleKey("_HBCI_WIZARD_TITLE_CHIPCARD_SELECT_BANKRECORD");
  newRecordButton_ = new KvButton(QRectF(10, 50, 100, buttonHeight));
  newRecordButton_->setObjectName(QStringLiteral("newRecordButton"));
  newRecordButton_->setText(kvp::tr("_HBCI_WIZARD_CHIPCARD_CREATE_NEW_BANK_RECORD"));
  styleRecordButton(*newRecordButton_);
  // The handler holds a guarded pointer, so an action that arrives after the button's destruction
  // does nothing.
  newRecordButton_->setActionForTarget(
      QStringLiteral("buttonWasClicked:"), this,
      [this, button = QPointer<KvButton>(newRecordButton_)](const QVariant&) {
        if (button) buttonWasClicked(*button);
      });
  addSubview(newRecordButton_);
  setAccessabilityStringForButton(*newRecordButton_);
  const KvWizardInformations& info = wizardInfoDict();
  const KvHBCICardDDV* card = info.hbciCard.get();
  // The exact type is compared, so a card of a class derived from the DDV card gets no record
  // buttons. The null test has to come first: typeid on a dereferenced null pointer throws.
  if (card && typeid(*card) == typeid(KvHBCICardDDV)) {
    hbciCardDDV_ = card;
    createBankRecordButtonsForCard(*hbciCardDDV_);
    setDescriptionKey("_HBCI_WIZARD_HINT_CHIPCARD_SELECT_BANKRECORD");
  }
  // Returning to the step restores the stored choice over the default one. Whole maps are
  // compared, so a record that differs in a single entry does not match and the first button stays
  // selected. Of identical records, the first in the card's order wins.
  if (info.ddvBankRecord) {
    for (const auto& button : buttons_) {
      if (!button || button->representedObject().toMap() != *info.ddvBankRecord) continue;
      for (const auto& other : buttons_)
        if (other) other->setIsSelected(other == button);
      newRecordButton_->setIsSelected(false);
      break;
    }
  }
  // The names given while the buttons were added predate the selection and would announce the
  // wrong state.
  for (const auto& button : buttons_)
    if (button) setAccessabilityStringForButton(*button);
  setAccessibleDescription(
      kvp::tr("_WIZARD_CHIPCARD_BANKRECORD_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
  setToolTip(kvp::tr("_WIZARD_CHIPCARD_BANKRECORD_VIEW_HELP", "KvAccessibilityLocalizable"));
  layoutGUIElements();
}

void KvWizardHBCIChipcardBankRecordSelection::createBankRecordButtonsForCard(
    const KvHBCICardDDV& card) {
  // Starting from an empty list lets the method run again for another card without doubling the
  // buttons. Deleting through a pointer that is already null does nothing.
  for (const auto& button : buttons_) delete button.data();
  buttons_.clear();
  KvChipcardBankRecordButton* previous = nullptr;
  for (const QVariantMap& record : card.bankRecordDicts()) {
    KvChipcardBankRecordButton* button = addButtonForBankRecord(record);
    if (!button) continue;
    if (previous) QWidget::setTabOrder(previous, button);
    previous = button;
  }
  // With no usable record there is nothing to preselect, and the new-record button stands alone in
  // the tab order.
  if (!buttons_.isEmpty()) {
    buttons_.first()->setIsSelected(true);
    QWidget::setTabOrder(buttons_.last(), newRecordButton_);
  }
}

KvChipcardBankRecordButton* KvWizardHBCIChipcardBankRecordSelection::addButtonForBankRecord(
    const QVariantMap& record) {
  const QString userID = recordText(record, KvWizardCtrl::kRecordUserID);
  const QString bankCode = recordText(record, KvWizardCtrl::kRecordBankCode);
  // Both values appear in the caption and the user ID is later handed to the wizard, so a record
  // lacking either one gets no button.
  if (userID.isEmpty() || bankCode.isEmpty()) return nullptr;
  auto* button = new KvChipcardBankRecordButton(QRectF(10, 50, 100, kRecordButtonHeight));
  styleRecordButton(*button);
  // The four texts are inserted in one call, so a user ID that happens to contain "%4" is shown as
  // it is and not replaced by the bank code.
  button->setText(
      QStringLiteral("%1: %2\n%3: %4")
          .arg(kvp::tr("_HBCI_SETTINGS_USER_ID"), userID, kvp::tr("_BANK_ID"), bankCode));
  // The button carries the complete record; restoring a choice and closing the step both work from
  // this map.
  button->setRepresentedObject(record);
  button->setActionForTarget(
      QStringLiteral("buttonWasClicked:"), this,
      [this, guarded = QPointer<KvChipcardBankRecordButton>(button)](const QVariant&) {
        if (guarded) buttonWasClicked(*guarded);
      });
  buttons_ << button;
  addSubview(button);
  setAccessabilityStringForButton(*button);
  return button;
}

void KvWizardHBCIChipcardBankRecordSelection::buttonWasClicked(KvButton& button) {
  // The new state has to be read before the loop clears the selection. If record A is selected
  // when this runs for A, newState is false and nothing remains selected; if it runs for B
  // instead, newState is true and B alone ends up selected.
  const bool newState = !button.isSelected();
  if (newRecordButton_) newRecordButton_->setIsSelected(false);
  for (const auto& other : buttons_)
    if (other) other->setIsSelected(false);
  button.setIsSelected(newState);
  if (newRecordButton_) setAccessabilityStringForButton(*newRecordButton_);
  for (const auto& other : buttons_)
    if (other) setAccessabilityStringForButton(*other);
}

// The state is baked into the name as text, so a later selection change does not show until this
// is called again.
void KvWizardHBCIChipcardBankRecordSelection::setAccessabilityStringForButton(KvButton& button) {
  button.setAccessibleName(QStringLiteral("%1. %2").arg(
      button.text(),
      button.isSelected() ? kvp::tr("_ROLE_BUTTON_ACTIVE") : kvp::tr("_ROLE_BUTTON_INACTIVE")));
}

QWidget* KvWizardHBCIChipcardBankRecordSelection::firstKeyView() const {
  for (const auto& button : buttons_)
    if (button) return button;
  return newRecordButton_;
}

void KvWizardHBCIChipcardBankRecordSelection::setNextKeyView(QWidget* view) {
  // The wizard has just moved the first button behind its own; the others follow it again.
  QWidget* previous = nullptr;
  // For records A and B the resulting chain is A, B, new-record button, `view`. Without records
  // only the last link is made.
  for (const auto& button : buttons_) {
    if (!button) continue;
    if (previous) QWidget::setTabOrder(previous, button);
    previous = button;
  }
  if (previous && newRecordButton_) QWidget::setTabOrder(previous, newRecordButton_);
  if (newRecordButton_ && view) QWidget::setTabOrder(newRecordButton_, view);
}

bool KvWizardHBCIChipcardBankRecordSelection::canCloseForNextView() {
  KvWizardInformations& info = wizardInfoDict();
  for (const auto& button : buttons_) {
    // The new-record button is not consulted: choosing it and choosing nothing both reach the
    // reset at the end.
    if (!button || !button->isSelected()) continue;
    const QVariantMap record = button->representedObject().toMap();
    if (record.isEmpty()) continue;
    info.ddvBankRecord = record;
    const QString address = recordText(record, KvWizardCtrl::kRecordAddress);
    // The record's address only fills a gap; an address already known is kept. The user ID below
    // is replaced in either case.
    if ((!info.serverURL || info.serverURL->isEmpty()) && !address.isEmpty())
      info.serverURL = address;
    info.userID = recordText(record, KvWizardCtrl::kRecordUserID);
    return true;
  }
  // Clearing the record drops the choice of an earlier visit, while the server address and user ID
  // stay as they are.
  info.ddvBankRecord.reset();
  return true;
}

void KvWizardHBCIChipcardBankRecordSelection::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  const double w = frame().width() - 2 * borderMargin;
  double y = titleBottom() + viewDistance();
  // With two records the new-record button starts at the title's bottom plus three distances plus
  // 80.
  for (const auto& button : buttons_) {
    if (!button) continue;
    button->setFrame(QRectF(borderMargin, y, w, kRecordButtonHeight));
    y += kRecordButtonHeight + viewDistance();
  }
  if (newRecordButton_) newRecordButton_->setFrame(QRectF(borderMargin, y, w, buttonHeight));
}

double KvWizardHBCIChipcardBankRecordSelection::contextContentHeightForWidth(double) const {
  // Mirrors the layout: a distance above, each record with the distance after it, the new-record
  // button and a distance below. Two records give four distances plus 80 plus the button height.
  return 2 * viewDistance() + double(buttons_.size()) * (kRecordButtonHeight + viewDistance()) +
         buttonHeight;
}
