/*
 * Lets the user pick the login medium in a pop-up and keeps the choice as a number in the wizard's
 * shared data, 0 for PIN/TAN and 1 for chip card. The choice is written when the pop-up changes
 * and once more when the step is left.
 */
#include "KvWizardHBCIAccessMedium.h"

#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvWizardInformations.h"
#include "Localization.h"

void KvWizardHBCIAccessMedium::initContextView() {
  mediumPopUp_ = newPopUp({{kvp::tr("_HBCI_SETTINGS_MEDIUM_PINTAN"), 0},
                           {kvp::tr("_HBCI_SETTINGS_MEDIUM_CHIPCARD"), 1}},
                          [this](qint64 tag) { changeAccessMedium(tag); });
  mediumPopUp_->setObjectName(QStringLiteral("mediumPopUp"));
  // Shows the earlier choice when the user comes back to this step.
  if (const auto medium = wizardInfoDict().medium) mediumPopUp_->selectItemWithTag(*medium);
  setTitleKey("_HBCI_WIZARD_TITLE_MEDIUM");
  setDescriptionKey("_HBCI_WIZARD_HINT_ACCESSMEDIUM");
  setAccessibleDescription(
      kvp::tr("_WIZARD_MEDIUM_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
  mediumPopUp_->setAccessibleDescription(
      kvp::tr("_WIZARD_MEDIUM_POPUP_DESCRIPTION", "KvAccessibilityLocalizable"));
}

QWidget* KvWizardHBCIAccessMedium::firstKeyView() const { return mediumPopUp_; }

void KvWizardHBCIAccessMedium::changeAccessMedium(qint64 medium) {
  wizardInfoDict().medium = medium;
}

bool KvWizardHBCIAccessMedium::canCloseForNextView() {
  KvMenuItem* item = mediumPopUp_->selectedItem();
  // Read again because an untouched pop-up never called changeAccessMedium and the medium would
  // stay unset.
  wizardInfoDict().medium = item ? item->tag() : 0;
  return true;
}

void KvWizardHBCIAccessMedium::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  placeTopControl(mediumPopUp_);
}

double KvWizardHBCIAccessMedium::contextContentHeightForWidth(double) const {
  return buttonHeight + 2 * viewDistance();
}
