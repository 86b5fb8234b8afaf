#pragma once

#include "KvImageView.h"
#include "KvLabel.h"
#include "KvTextField.h"

#include "KvTextFieldDelegate.h"
#include "KvWizardContextView.h"

#include <memory>

class KvBankleitzahlAutocompletionCtrl;

// The bank-code step of the FinTS path: the user types the eight-digit German bank code or picks
// a bank from the directory's completion list; a valid code shows the bank's BIC, name and city,
// is stored with its BIC and makes the controller look up the bank's server data again. Main
// thread only.
class KvWizardHBCIBankNumberView : public KvWizardContextView, public KvTextFieldDelegate {
 public:
  KvWizardHBCIBankNumberView(KvWizardCtrl* controller, std::shared_ptr<KvWizardInformations> infos);
  ~KvWizardHBCIBankNumberView() override;

  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  bool canCloseForNextView() override;

  void controlTextDidChange(KvTextField& field) override;
  bool controlTextShouldEndEditing(KvTextField& field) override;
  void userDidSelectAutocompletionObject(const QVariant& object);
  void textFieldStringDidChange();
  void textFieldEndEditing();
  // A valid code, or none when the field stopped holding one.
  void bankNumberChanged(const std::optional<QString>& code);
  void updateBankInfoLabelText();
  // Asks for the logo of `code` without waiting; an answer for a code no longer in the field is
  // dropped.
  void fetchLogo(const QString& code);

  KvTextField* bankNumberTextField() const { return bankNumberTextField_; }
  KvLabel* bankInfoLabel() const { return bankInfoLabel_; }
  KvBankleitzahlAutocompletionCtrl* completion() const { return completion_.get(); }
  KvImageView* imageView() const { return imageView_; }

 private:
  QString bankNumber_;
  QString bic_;
  QPointer<KvView> textFieldBackgroundView_;
  QPointer<KvTextField> bankNumberTextField_;
  QPointer<KvLabel> bankInfoLabel_;
  QPointer<KvImageView> imageView_;
  std::unique_ptr<KvBankleitzahlAutocompletionCtrl> completion_;
};
