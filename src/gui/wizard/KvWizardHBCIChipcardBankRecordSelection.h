#pragma once

#include "KvButton.h"
#include "KvChipcardBankRecordButton.h"

#include "KvWizardContextView.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

class KvHBCICardDDV;

// The bank-record step of the chip-card path: one button per usable bank record of the card (one
// with a user ID and a bank code), in the card's order, and a button for a new record. At most
// one is selected; a chosen record gives the user ID and, when none is known yet, the server
// address; none chosen makes the wizard write a new record to the card at the end. Main thread
// only.
class KvWizardHBCIChipcardBankRecordSelection : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  ~KvWizardHBCIChipcardBankRecordSelection() override;

  void initContextView() override;
  // The first record button, else the new-record button.
  QWidget* firstKeyView() const override;
  // The new-record button leads to `view`.
  void setNextKeyView(QWidget* view) override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  // Stores the chosen record (or its absence); never refuses.
  bool canCloseForNextView() override;

  void createBankRecordButtonsForCard(const KvHBCICardDDV& card);
  // The record's button, or null for a record without user ID or bank code.
  KvChipcardBankRecordButton* addButtonForBankRecord(const QVariantMap& record);
  // Any of the buttons: it turns to the opposite state and every other one is deselected.
  void buttonWasClicked(KvButton& button);
  void setAccessabilityStringForButton(KvButton& button);

  const QList<QPointer<KvChipcardBankRecordButton>>& bankRecordButtons() const { return buttons_; }
  KvButton* createNewBankRecordButton() const { return newRecordButton_; }

 private:
  static constexpr double kRecordButtonHeight = 40;

  const KvHBCICardDDV* hbciCardDDV_ = nullptr;  // not owned: the wizard information's card
  QList<QPointer<KvChipcardBankRecordButton>> buttons_;
  QPointer<KvButton> newRecordButton_;
};
