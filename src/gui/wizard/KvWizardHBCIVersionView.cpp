/*
 * Lets the user pick the FinTS version in a pop-up that writes each choice straight into the
 * shared wizard data. Nothing is left to store on Next, so the class has no canCloseForNextView()
 * of its own.
 */
#include "KvWizardHBCIVersionView.h"

#include "KvPopUpButton.h"
#include "KvWizardInformations.h"
#include "Localization.h"

void KvWizardHBCIVersionView::initContextView() {
  setTitleKey("_HBCI_WIZARD_TITLE_HBCIVERSION");
  setDescriptionKey("_HBCI_WIZARD_HINT_HBCIVERSION");
  KvWizardInformations& info = wizardInfoDict();
  // Must come before the pop-up reads the version below, and leaves a version stored even if the
  // user never touches the pop-up.
  if (!info.hbciVersion) info.hbciVersion = 300;
  hbciPopUp_ = newPopUp({{QStringLiteral("2.2"), 220}, {QStringLiteral("3.0"), 300}},
                        [this](qint64 tag) { wizardInfoDict().hbciVersion = tag; });
  hbciPopUp_->setObjectName(QStringLiteral("hbciPopUp"));
  hbciPopUp_->selectItemWithTag(*info.hbciVersion);
  setAccessibleDescription(
      kvp::tr("_WIZARD_HBCIVERSION_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
}

QWidget* KvWizardHBCIVersionView::firstKeyView() const { return hbciPopUp_; }

void KvWizardHBCIVersionView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  placeTopControl(hbciPopUp_);
}

double KvWizardHBCIVersionView::contextContentHeightForWidth(double) const {
  return buttonHeight + 2 * viewDistance();
}
