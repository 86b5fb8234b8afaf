/*
 * Asks for the user ID, starting from the one already in the shared wizard data, and writes it
 * back when the user goes on.
 */
#include "KvWizardOFXUserIDView.h"

#include "KvTextField.h"
#include "KvWizardInformations.h"
#include "Localization.h"

void KvWizardOFXUserIDView::initContextView() {
  setTitleKey("_OFX_WIZARD_TITLE_USER_ID");
  setDescriptionKey("_OFX_WIZARD_HINT_USER_ID");
  buildField("_OFX_WIZARD_TITLE_USER_ID", wizardInfoDict().userID.value_or(QString()),
             QStringLiteral("ofxUserIDField"));
}

bool KvWizardOFXUserIDView::canCloseForNextView() {
  const QString text = textField()->text();
  // Only an empty text is refused; anything else, blanks included, is stored exactly as typed.
  if (text.isEmpty()) {
    // A silent refusal would leave Next looking dead.
    presentKvError(
        KvError::errorWithTitleDescription(kvp::tr("_OFX_WIZARD_ERROR_ENTERUSERID_TITLE"),
                                           kvp::tr("_OFX_WIZARD_ERROR_ENTERUSERID_DESCRIPTION")));
    return false;
  }
  wizardInfoDict().userID = text;
  return true;
}
