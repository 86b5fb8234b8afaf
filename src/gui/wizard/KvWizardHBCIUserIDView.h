#pragma once

#include "KvTextField.h"

#include "KvWizardContextView.h"

// The user-ID step of the FinTS path: the bank is sorted into one of nine bank groups, which
// decide how many fields the step shows, what they are called and how the user ID and customer
// ID are formed from them when the user goes on. Main thread only.
class KvWizardHBCIUserIDView : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void setNextKeyView(QWidget* view) override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  bool canCloseForNextView() override;

  int bankIdentifier() const { return bankIdentifier_; }
  KvTextField* firstTextField() const { return firstTextField_; }
  KvTextField* secondTextField() const { return secondTextField_; }
  bool secondFieldShown() const { return secondShown_; }
  // The server address the groups are told by (the wizard's, else the directory's).
  const QString& serverUrl() const { return serverUrl_; }

 private:
  void updateBankIdentifier();
  void configureTextFields();
  // Stores or removes the datum of a field's tag.
  std::optional<QString>& slotOfTag(int tag);

  QString blz_, bic_, serverUrl_, userID_, customerID_;
  QPointer<KvTextField> firstTextField_, secondTextField_;
  QPointer<KvView> firstTextFieldBackground_, secondTextFieldBackground_;
  int bankIdentifier_ = 0;
  int firstTag_ = 0, secondTag_ = 1;
  bool secondShown_ = true;
};
