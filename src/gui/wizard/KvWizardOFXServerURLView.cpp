/*
 * Asks for the server address and stores it in the shared wizard data once
 * KvWizardServerAddress::check() accepts it. Any other verdict selects the message shown and
 * leaves the stored address alone.
 */
#include "KvWizardOFXServerURLView.h"

#include "KvTextField.h"
#include "KvWizardInformations.h"
#include "KvWizardServerAddress.h"
#include "Localization.h"

void KvWizardOFXServerURLView::initContextView() {
  setTitleKey("_OFX_WIZARD_TITLE_SRVER_URL");
  setDescriptionKey("_OFX_WIZARD_HINT_SERVER_URL");
  const QString url = wizardInfoDict().serverURL.value_or(QString());
  // The prefilled scheme has no host, so going on without completing it is refused as Invalid, not
  // as Empty.
  buildField("_OFX_WIZARD_TITLE_SRVER_URL", url.isEmpty() ? QStringLiteral("https://") : url,
             QStringLiteral("ofxServerURLField"));
}

bool KvWizardOFXServerURLView::canCloseForNextView() {
  const QString text = textField()->text();
  const auto verdict = KvWizardServerAddress::check(text);
  if (verdict != KvWizardServerAddress::Verdict::Valid) {
    presentKvError(KvError::errorWithTitleDescription(
        kvp::tr(KvWizardServerAddress::titleKey(verdict)),
        kvp::tr(KvWizardServerAddress::descriptionKey(verdict))));
    return false;
  }
  wizardInfoDict().serverURL = text;
  return true;
}
