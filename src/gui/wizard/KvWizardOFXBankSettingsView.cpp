/*
 * Collects FID, ORG and OFX version in two text fields and a pop-up, prefilled with what the
 * shared wizard data already hold. Edits stay in the controls until canCloseForNextView() has
 * found all three present and stores them together.
 */
#include "KvWizardOFXBankSettingsView.h"

#include "FontTable.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvWizardInformations.h"
#include "Localization.h"

namespace {

// The field is created without a parent; the caller sets the delegate and adds it to the view.
KvTextField* newField(const char* placeholder, const QString& text, const QString& name) {
  auto* field = new KvTextField(QRectF(0, 0, 100, KvWizardContextView::textFieldHeight));
  field->setControlType(2);
  field->setFont(kvp::FontTable::systemFont(14));
  field->setPlaceholder(kvp::tr(placeholder));
  field->setText(text);
  field->setObjectName(name);
  return field;
}

}  // namespace

void KvWizardOFXBankSettingsView::initContextView() {
  setTitleKey("_OFX_WIZARD_BANK_SETTINGS_TITLE");
  setDescriptionKey("_OFX_WIZARD_FID_ORG_OFX_VERSION_SETTINGS_DESC");
  const KvWizardInformations& info = wizardInfoDict();
  fidBackground_ = newFieldBackground();
  fidTextField_ = newField("_OFX_WIZARD_TITLE_FID", info.bankFID.value_or(QString()),
                           QStringLiteral("fidField"));
  fidTextField_->setDelegate(this);
  addSubview(fidTextField_);
  orgBackground_ = newFieldBackground();
  orgTextField_ = newField("_OFX_WIZARD_TITLE_ORG", info.bankORG.value_or(QString()),
                           QStringLiteral("orgField"));
  orgTextField_->setDelegate(this);
  addSubview(orgTextField_);
  versionPopUpButton_ =
      newPopUp({{QStringLiteral("1.0.2"), 102}, {QStringLiteral("1.0.3"), 103}}, nullptr);
  versionPopUpButton_->setObjectName(QStringLiteral("ofxVersionPopUp"));
  // The tag -1 belongs to none of the entries and stands for no version chosen, which
  // canCloseForNextView() refuses. A known version then replaces it: 103 selects "1.0.3".
  versionPopUpButton_->selectItemWithTag(-1);
  if (info.ofxVersion) versionPopUpButton_->selectItemWithTag(*info.ofxVersion);
  // The key order is FID, ORG, pop-up; setNextKeyView() later appends the wizard's next control
  // behind the pop-up.
  QWidget::setTabOrder(fidTextField_, orgTextField_);
  QWidget::setTabOrder(orgTextField_, versionPopUpButton_);
}

QWidget* KvWizardOFXBankSettingsView::firstKeyView() const { return fidTextField_; }

void KvWizardOFXBankSettingsView::setNextKeyView(QWidget* view) {
  QWidget::setTabOrder(versionPopUpButton_, view);
}

void KvWizardOFXBankSettingsView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  double y = titleBottom() + viewDistance();
  y = placeField(fidBackground_, fidTextField_, y) + viewDistance();
  y = placeField(orgBackground_, orgTextField_, y) + viewDistance();
  versionPopUpButton_->setFrame(
      QRectF(borderMargin, y, frame().width() - 2 * borderMargin, buttonHeight));
}

// Counts two fields, the pop-up and four gaps: one above each of the three controls, as in
// layoutGUIElements(), and one below the pop-up.
double KvWizardOFXBankSettingsView::contextContentHeightForWidth(double) const {
  return 2 * (textFieldBackgroundHeight + viewDistance()) + buttonHeight + 2 * viewDistance();
}

// Reports the first gap only, in the order FID, ORG, version: with all three missing the user is
// told about the FID. A refusal leaves the shared data as they were.
bool KvWizardOFXBankSettingsView::canCloseForNextView() {
  const QString fid = fidTextField_->text(), org = orgTextField_->text();
  KvMenuItem* item = versionPopUpButton_->selectedItem();
  const char* description = nullptr;
  if (fid.isEmpty())
    description = "_OFX_WIZARD_ERROR_SETTINGS_FID_DESCRIPTION";
  else if (org.isEmpty())
    description = "_OFX_WIZARD_ERROR_SETTINGS_ORG_DESCRIPTION";
  else if (!item || item->tag() == -1)
    description = "_OFX_WIZARD_ERROR_SETTINGS_VERSION_DESCRIPTION";
  if (description) {
    // A silent refusal would leave Next looking dead.
    presentKvError(KvError::errorWithTitleDescription(kvp::tr("_OFX_WIZARD_ERROR_SETTINGS_TITLE"),
                                                      kvp::tr(description)));
    return false;
  }
  KvWizardInformations& info = wizardInfoDict();
  info.bankFID = fid;
  info.bankORG = org;
  // The item cannot be null here, because a missing item has set a description and returned above.
  info.ofxVersion = item->tag();
  return true;
}
