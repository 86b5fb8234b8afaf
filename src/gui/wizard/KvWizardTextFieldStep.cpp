/*
 * Gives a wizard step one text field on a background strip and places both under the title;
 * firstKeyView() returns null until buildField() has run.
 */
#include "KvWizardTextFieldStep.h"

#include "FontTable.h"
#include "KvTextField.h"
#include "Localization.h"

void KvWizardTextFieldStep::buildField(const char* placeholder, const QString& text,
                                       const QString& name) {
  background_ = newFieldBackground();
  auto* field = new KvTextField(QRectF(0, 0, 100, textFieldHeight));
  field->setControlType(2);
  field->setFont(kvp::FontTable::systemFont(14));
  field->setPlaceholder(kvp::tr(placeholder));
  field->setText(text);
  field->setObjectName(name);
  field->setDelegate(this);
  addSubview(field);
  textField_ = field;
}

QWidget* KvWizardTextFieldStep::firstKeyView() const { return textField_; }

void KvWizardTextFieldStep::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  placeField(background_, textField_, titleBottom() + viewDistance());
}

// The width plays no part: the strip keeps its height and gets one viewDistance() above it, as in
// layoutGUIElements(), and one below.
double KvWizardTextFieldStep::contextContentHeightForWidth(double) const {
  return textFieldBackgroundHeight + 2 * viewDistance();
}
