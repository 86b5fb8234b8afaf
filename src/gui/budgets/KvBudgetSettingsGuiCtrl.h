#pragma once

#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvAnalyserSettingsPopoverCtrl.h"

class KvAmountEditorView;
class KvCBudgetManager;
class KvCDBudget;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvScrollView;
class KvSlider;
class KvTextField;

// The settings of one budget: name, rule, amount, warning factor, colour and its marking in the
// organizer, with a sentence saying what the rule means for the amount. Each edit goes to the
// budget manager at once (ending any other edit first); the manager's notices refill the fields,
// and the slider is left alone while its own change is answered. Main thread only.
class KvBudgetSettingsGuiCtrl : public KvAnalyserSettingsPopoverCtrl,
                                public KvAmountTextFieldDelegateProtocol {
 public:
  KvBudgetSettingsGuiCtrl();
  ~KvBudgetSettingsGuiCtrl() override;

  void showSettingsForViewForBudgetWithBudgetManager(QWidget* anchor, KvCDBudget* budget,
                                                     KvCBudgetManager* manager);
  KvCDBudget* currentBudget() const;
  double neededHeight() const { return neededHeight_; }
  bool disableSliderUpdates() const { return disableSliderUpdates_; }

  // A new menu of the four rules in the order expenses, income, loss, profit, tagged with the
  // stored types (caller owns it).
  static KvMenu* buildRulePopUpMenu();

  KvLabel* titleLabel() const { return titleLabel_; }
  KvTextField* titleTextField() const { return titleTextField_; }
  KvPopUpButton* rulePopUp() const { return rulePopUp_; }
  KvAmountEditorView* amountView() const { return amountView_; }
  KvSlider* warningSlider() const { return warningSlider_; }
  KvLabel* earlyLabel() const { return earlyLabel_; }
  KvLabel* lateLabel() const { return lateLabel_; }
  KvColorChooserButton* colorChooser() const { return colorChooser_; }
  KvCheckbox* markColoredCheckbox() const { return markColoredCheckbox_; }
  KvLabel* descLabel() const { return descLabel_; }
  KvScrollView* scrollView() const { return scrollView_; }

  void updateFromBudget();
  void nameChangeAction();
  void changeBudgetRule(qint64 tag);
  void changeWarningFactor();
  void changeBudgetColor(QObject* sender);
  void changeColorMarked();

  // ---- KvAmountTextFieldDelegateProtocol
  void amountChangedAction(KvAmountEditorView& editor) override;
  void amountSignChangeAction(KvAmountEditorView& editor) override;
  // ---- KvCBudgetsGuiProtocol: a name change refreshes the name, an amount change the amount
  // and the sentence, anything else every field.
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;

 protected:
  std::unique_ptr<KvView> loadGui() override;
  void unloadGui() override;
  void updateFromCurrentAnalyserObject() override { updateFromBudget(); }
  void layoutContent(const QRectF& bounds) override;

 private:
  KvCBudgetManager* budgetManager() const;
  void updateNameFromBudget();
  void updateAmountFromBudget();
  void updateDescriptionFromBudget();
  void fitHeight();

  KvScrollView* scrollView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvTextField* titleTextField_ = nullptr;
  KvLabel* ruleLabel_ = nullptr;
  KvPopUpButton* rulePopUp_ = nullptr;
  KvLabel* amountLabel_ = nullptr;
  KvAmountEditorView* amountView_ = nullptr;
  KvLabel* warningLabel_ = nullptr;
  KvSlider* warningSlider_ = nullptr;
  KvLabel* earlyLabel_ = nullptr;
  KvLabel* lateLabel_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvColorChooserButton* colorChooser_ = nullptr;
  KvCheckbox* markColoredCheckbox_ = nullptr;
  KvLabel* descLabel_ = nullptr;
  double neededHeight_ = 350;
  bool disableSliderUpdates_ = false;
};
