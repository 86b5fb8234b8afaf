/*
 * Lets the user edit one server address and writes it to the wizard information once it passes the
 * check. The field starts from the address already known, and the verdict of the check picks the
 * error to show.
 */
#include "KvWizardHBCIServerURLView.h"

#include "FontTable.h"
#include "KvTextField.h"
#include "KvWizardInformations.h"
#include "KvWizardServerAddress.h"
#include "Localization.h"

void KvWizardHBCIServerURLView::initContextView() {
  textFieldBackgroundView_ = newFieldBackground();
  auto* field = new KvTextField(QRectF(0, 0, 100, textFieldHeight));
  field->setControlType(2);
  field->setFont(kvp::FontTable::systemFont(14));
  field->setPlaceholder(kvp::tr("_HBCI_SETTINGS_SERVER_URL"));
  const QString url = wizardInfoDict().serverURL.value_or(QString());
  // A missing and an empty address are treated alike: the field then starts with the scheme, ready
  // for the host to be typed after it.
  field->setText(url.isEmpty() ? QStringLiteral("https://") : url);
  field->setObjectName(QStringLiteral("serverURLField"));
  field->setAccessibleDescription(
      kvp::tr("_WIZARD_SERVER_TEXTFIELD_DESCRIPTION", "KvAccessibilityLocalizable"));
  addSubview(field);
  serverURLField_ = field;
  setDescriptionKey("_HBCI_WIZARD_HINT_SERVERURL");
  setTitleKey("_HBCI_WIZARD_TITLE_SRVERURL");
  setAccessibleDescription(
      kvp::tr("_WIZARD_SERVER_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
}

QWidget* KvWizardHBCIServerURLView::firstKeyView() const { return serverURLField_; }

void KvWizardHBCIServerURLView::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  placeField(textFieldBackgroundView_, serverURLField_, titleBottom() + viewDistance());
}

double KvWizardHBCIServerURLView::contextContentHeightForWidth(double) const {
  // One distance lies above the field and one below.
  return textFieldBackgroundHeight + 2 * viewDistance();
}

bool KvWizardHBCIServerURLView::serverURLisURL() const {
  const auto verdict = KvWizardServerAddress::check(serverURLField_->text());
  if (verdict == KvWizardServerAddress::Verdict::Valid) return true;
  // Title and description come from the same verdict, so the two texts always describe the same
  // problem.
  presentKvError(
      KvError::errorWithTitleDescription(kvp::tr(KvWizardServerAddress::titleKey(verdict)),
                                         kvp::tr(KvWizardServerAddress::descriptionKey(verdict))));
  return false;
}

bool KvWizardHBCIServerURLView::canCloseForNextView() {
  // The check comes before the store, so a refused text leaves the earlier address untouched. An
  // accepted one is stored exactly as typed.
  if (!serverURLisURL()) return false;
  wizardInfoDict().serverURL = serverURLField_->text();
  return true;
}
