#pragma once

#include "KvPopUpButton.h"

#include "KvWizardContextView.h"

#include <memory>

class KvHBCICardDDV;

// The card-reader step of the chip-card path: lists the connected card readers by name, follows
// readers and cards as they come and go, and takes the DDV banking card of the chosen reader into
// the wizard information ("hbciCard"). A reader without a card, or with a card of another kind,
// is refused with one error. Main thread only.
class KvWizardHBCIChipcardView : public KvWizardContextView {
 public:
  using KvWizardContextView::KvWizardContextView;
  ~KvWizardHBCIChipcardView() override;

  void initContextView() override;
  QWidget* firstKeyView() const override;
  void layoutGUIElements() override;
  double contextContentHeightForWidth(double width) const override;
  // Takes the chosen reader's card when none is held yet; true with a DDV card in the wizard
  // information.
  bool canCloseForNextView() override;

  // Lists the readers again (on every chip-card status change); a card already taken stays.
  void refreshReaderStatus();
  // Takes the card of the reader chosen in the pop-up, or reports that there is none.
  void readerSelected();

  KvPopUpButton* readerSelectionPopUpButton() const { return popUp_; }
  const std::shared_ptr<KvHBCICardDDV>& hbciCardDDV() const { return hbciCardDDV_; }

 private:
  QPointer<KvPopUpButton> popUp_;
  std::shared_ptr<KvHBCICardDDV> hbciCardDDV_;
};
