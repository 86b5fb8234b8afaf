#pragma once

#include "KvAccountRepresentationButton.h"

#include "KvWizardContextView.h"

#include <QtCore/QList>

class KvHBCIUPDAccountObject;
class KvOFXAccount;

// The last step: one button per bank account the connection test brought, every account the
// online manager can connect chosen at first; Done connects the chosen ones. An account is
// chosen at most once. Main thread only.
class KvWizardAccountSelectionView : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  void initContextView() override;
  QWidget* firstKeyView() const override;
  void setNextKeyView(QWidget* view) override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  // Stores the choice; never refuses.
  bool canCloseForNextView() override;

  void accountButtonAction(KvAccountRepresentationButton& button);
  const QList<QPointer<KvAccountRepresentationButton>>& accountButtons() const { return buttons_; }
  const QList<std::shared_ptr<KvHBCIUPDAccountObject>>& chosenAccounts() const { return chosen_; }
  const QList<std::shared_ptr<KvOFXAccount>>& chosenOFXAccounts() const { return ofxChosen_; }
  // Whether the online manager could connect an OFX account (its banking or card service is
  // active).
  static bool ofxAccountConnectSupported(const KvOFXAccount& account);
  // Two OFX accounts are the same bank account when bank, number and kind agree.
  static bool sameOFXAccount(const KvOFXAccount& a, const KvOFXAccount& b);

 private:
  void updateAccountButtons();
  void updateBtnsStatus();
  bool isChosen(const KvAccountRepresentationButton& button) const;
  void setButtonStringFromAccObj(const KvHBCIUPDAccountObject& account,
                                 KvAccountRepresentationButton& button) const;

  QList<std::shared_ptr<KvHBCIUPDAccountObject>> accounts_;
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> chosen_;
  QList<std::shared_ptr<KvOFXAccount>> ofxAccounts_;
  QList<std::shared_ptr<KvOFXAccount>> ofxChosen_;
  QList<QPointer<KvAccountRepresentationButton>> buttons_;
};
