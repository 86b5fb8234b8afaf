#pragma once

#include "KvIbanBicWarnings.h"
#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvDateTextViewProtocol.h"
#include "KvError.h"
#include "KvHbciTransferJobs.h"
#include "KvMultiPartTextFieldProtocol.h"
#include "KvTextFieldDelegate.h"
#include "KvTransactionListOnlineServices.h"
#include "KvView.h"
#include "Decimal.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kvp {
class BasicAnimation;
}
class QTimer;
class KvAccountRelationsAutocompletionCtrl;
class KvAmountEditorView;
class KvBankleitzahlAutocompletionCtrl;
class KvBicAutoCompletionCtrl;
class KvButton;
class KvCDAccount;
class KvCDAccountRelationship;
class KvCDEntry;
class KvCOnlineManager;
class KvDateTextView;
class KvHBCI_ResultObject_HIDAB;
class KvHBCI_ResultObject_HITUB;
class KvHBCIJobValues;
class KvHBCIParameterObject;
class KvHBCISegmentHICDB;
class KvHBCISegmentHICSB;
class KvHBCITanMedium;
class KvHbciTransferGuiCtrl;
class KvLabel;
class KvMenuItem;
class KvMultiPartTextField;
class KvPopUpButton;
class KvQRCodeController;
class KvSegmentedControl;
class KvTextField;

// The payment-order form inside the payment-order window: the sending account, one of eight
// jobs (national or SEPA transfer, rebooking, scheduled transfer, standing order), the payee,
// bank data, amount, purpose lines, execution data and the TAN method and medium; it checks what
// is typed against the family's limits and character rule and the bank's parameters, builds the
// job values and hands them to its window controller. Created with an order the bank holds it
// edits that order and sends its change job. Every text put into the payee or a purpose line,
// typed, pasted, completed or filled from a code, passes one replacement path. Main thread only;
// the controller is not owned and outlives the form.
class KvHbciTransferView : public KvView,
                           public KvMultiPartTextFieldProtocol,
                           public KvTextFieldDelegate,
                           public KvDateTextViewProtocol,
                           public KvAmountTextFieldDelegateProtocol {
 public:
  // An order held at the bank, by its exact kind.
  using HeldOrder = KvTransactionListHeldOrder;
  using Clock = std::function<QDateTime()>;

  // Without a controller the form is a plain view with nothing built. `clock` gives the
  // program's today (KvHelper::actual_Kv_date when empty).
  KvHbciTransferView(KvCDAccount* account, KvHbciTransferGuiCtrl* guiController,
                     const QRectF& frame, HeldOrder heldOrder = {}, Clock clock = {});
  ~KvHbciTransferView() override;

  // ---- Sending account and menus ----
  KvCDAccount* selectedHbciAccount() const { return selectedAccount_; }
  void setSelectedHbciAccount(KvCDAccount* account);
  void updateAccountsMenu();
  // The menu choice of another sending account (re-reads its bank's rules and TAN menus).
  void accountChanged(KvCDAccount* account);
  // The job menu's choice; false when the account does not offer it.
  bool selectJob(const QString& code);
  // The job menu's action: the fields, menus and layout of the job (one of the eight codes).
  void transferTypeDidChange(const QString& code);
  const QString& layoutMode() const { return layoutMode_; }
  bool layoutModeIsSEPA() const;
  bool isEditMode() const { return editMode_; }
  bool dataDidChange() const { return dataDidChange_; }
  const std::shared_ptr<KvHBCIParameterObject>& jobParameters() const { return jobParameters_; }
  quint64 maximaleVerwendungszweckZeilen() const { return maxPurposeLines_; }

  // ---- Filling ----
  void fillInPayeeDataFromAccRelObjChangeJobToSepaIfPossible(KvCDAccountRelationship* relation,
                                                             bool changeJobToSepa);
  void fillInPayeeDataFromEntry(KvCDEntry* entry);
  // A completion list's choice: a contact's bank account, a bank of the directory or an offered
  // account of an online login.
  void userDidSelectAutocompletionObject(const QVariant& object);

  // ---- The character rule: the family's conversion of a payee or purpose text ----
  QString replacementStringForText(const QString& text) const;
  // Puts `text` into a payee or purpose field as typing would: converted by the rule and cut to
  // the field's limit.
  void setTextThroughRule(KvTextField* field, const QString& text);
  bool isValidSepaString(const QString& text) const;
  QString createValidSepaStringFromString(const QString& text) const;
  const QString& sepaCharacters() const { return sepaCharacters_; }

  // ---- Purpose lines ----
  KvMultiPartTextField* addVerwendungszweckZeileAndRelayout(bool relayout);
  void removeVerwendungszweckZeileAndRelayout(bool relayout);
  const QList<KvMultiPartTextField*>& verwendungszweckTextFields() const { return purposeLines_; }

  // ---- Checks ----
  void checkIfIbanAndBicAreValidAndToggleWarningSigns();
  void autofillBicOnIbanChange();
  void updateBankNameTextField();
  void checkAndUpdateExecutionDate();
  void checkAndUpdateFirstExecutionDate();
  // A date the form moved into the bank's window says so in its tool tip.
  void markCorrectedDate(KvDateTextView* view, bool corrected);
  void setAusfuehrungstagToMatchDateView();
  void ausfuehrungstagChanged(KvMenuItem* item);
  void turnusChanged(KvMenuItem* item);
  void updateTurnusMenu();
  void updateAusfuehrungstagMenu();
  // A standing order's execution day is one of the day menu's and lies in its interval's range
  // (weekdays 1 to 7; month days 1 to 30 and the month ends 97 to 99); true for other orders.
  bool executionDayFitsInterval() const;
  // Shows the execution day in the warning colour while it is refused.
  void markExecutionDay(bool refused);
  void dataChanged();
  bool isJobSupportedForCurrentAccount(const QString& code) const;
  void makeNextEmptyTextFieldFirstResponder();

  // ---- Sending ----
  // The job code and the filled job values the order would be sent with; no values without a
  // sending account or job. Parameter errors go to the controller (the order is still built).
  std::pair<QString, std::shared_ptr<KvHBCIJobValues>> jobCodeAndValues();
  // Sends the order through the controller. `sendAnyway` skips the SEPA-character warning.
  void submitButtonPressed(bool sendAnyway = false);
  // Without an account for online banking, says so (why the form cannot send, and what to do)
  // and answers true; otherwise false.
  bool explainsMissingOnlineAccount();
  // Whether the purpose lines' "+" is enabled: it adds a line, or explains a missing account.
  bool plusAddsOrExplains() const;
  void replaceInvalidSepaCharsForTextField(KvTextField* field);

  // ---- Payment QR codes ----
  // The fill from a scanned code's result dictionary (none: no code found).
  void qrCodeCtrlDidFinishScanningWithResults(const std::optional<QVariantMap>& results);
  void qrCodeCtrlDidCancel();
  // A code's amount read exactly: a decimal comma two places from the end (points group
  // thousands) unless `usOnly`, else a decimal point; at most two fraction digits, else none.
  // A negative amount counts as positive.
  static std::optional<kvp::Decimal> qrCodeAmount(const QString& value, bool usOnly);

  // ---- Layout ----
  // Places every control and answers the height the form needs.
  double layoutComponents();
  void layoutSubviews() override { layoutComponents(); }
  std::optional<double> neededHeight() const override;
  void colorThemeDidChange();

  // ---- Parts (tests, layout) ----
  KvPopUpButton* fromAccountPopUpButton() const { return fromAccountPopUpButton_; }
  KvPopUpButton* transferTypePopUpButton() const { return transferTypePopUpButton_; }
  KvPopUpButton* transferSubTypePopUpButton() const { return transferSubTypePopUpButton_; }
  KvTextField* empfaengerTextField() const { return empfaengerTextField_; }
  KvTextField* blzTextField() const { return blzTextField_; }
  KvTextField* bankNameTextField() const { return bankNameTextField_; }
  KvTextField* ibanTextField() const { return ibanTextField_; }
  KvTextField* bicTextField() const { return bicTextField_; }
  KvTextField* empfKontoTextField() const { return empfKontoTextField_; }
  KvAmountEditorView* amountEditor() const { return amountEditor_; }
  KvDateTextView* ausfuehrungszeitpunktDateView() const { return executionDateView_; }
  KvDateTextView* erstmaligDateView() const { return firstDateView_; }
  KvDateTextView* letztmaligDateView() const { return lastDateView_; }
  KvPopUpButton* turnusPopUpButton() const { return turnusPopUpButton_; }
  KvPopUpButton* ausfuehrungstagPopUpButton() const { return ausfuehrungstagPopUpButton_; }
  KvPopUpButton* tanMethodPopUpButton() const;
  KvPopUpButton* tanMediumPopUpButton() const;
  KvLabel* tanMethodLabel() const;
  KvButton* submitButton() const { return submitButton_; }
  KvButton* qrButton() const { return qrButton_; }
  KvLabel* ibanLabel() const { return ibanLabel_; }
  KvButton* ibanWarningSign() const;
  KvButton* bicWarningSign() const;
  // The warning signs move in and out on this clock (seconds; a steady clock when empty); a
  // timer advances them while one moves.
  using AnimationClock = std::function<double()>;
  void setAnimationClock(AnimationClock clock);
  void advanceWarningSignAnimations();
  // How far the IBAN or BIC sign is in: 0 a point at the label's middle, 1 in front of it.
  double warningSignProgress(bool iban) const { return signProgress_[iban ? 0 : 1]; }
  bool isWarningSignAnimating(bool iban) const;
  static constexpr double kWarningSignDuration = 0.2;
  const KvErrorPtr& ibanError() const { return warnings_.ibanError(); }
  const KvErrorPtr& bicError() const { return warnings_.bicError(); }
  KvSegmentedControl* plusMinusControl() const { return plusMinusControl_; }
  KvQRCodeController* qrCodeController() const { return qrCodeCtrl_.get(); }
  // Whether the control is placed in the form now (the controls of other modes are not).
  static bool isInView(const QWidget* control);

  // ---- KvMultiPartTextFieldProtocol ----
  KvMultiPartTextField* textFieldWantsNextTextField(KvMultiPartTextField& field) override;
  void textDidChangeInTextField(KvMultiPartTextField& field) override;
  void lastCharacterWasDeletedFromTextField(KvMultiPartTextField& field) override;
  void textFieldDidBecomeFirstResponder(KvMultiPartTextField&) override {}
  bool respondsToReplacementString() const override { return true; }
  QString replacementStringForTextFieldWhenSettingString(KvMultiPartTextField& field,
                                                         const QString& piece) override;
  // ---- KvTextFieldDelegate ----
  void controlTextDidChange(KvTextField& field) override;
  void controlTextDidEndEditing(KvTextField& field) override;
  // ---- KvDateTextViewProtocol ----
  void dateViewDidChangeDateWithStringValue(KvDateTextView& view, const QDateTime& date,
                                            const QString& text) override;
  std::optional<QDateTime> realDateForDateViewWhenTryingToChangeDateFromDateToDate(
      KvDateTextView& view, const QDateTime& fromDate, const QDateTime& toDate) override;
  // ---- KvAmountTextFieldDelegateProtocol ----
  void amountChangedAction(KvAmountEditorView&) override { dataChanged(); }
  void amountSignChangeAction(KvAmountEditorView&) override { dataChanged(); }

 private:
  // Tab and Shift+Tab go through the controls in reading order (called by each layout).
  void chainKeyViews();
  void build(KvCDAccount* account);
  KvCOnlineManager* onlineManager() const;
  QDateTime today() const;
  bool setLayoutMode(const QString& code);
  void updateTransferTypesMenu();
  void updateTransferSubTypesMenu();
  void updateParametersForCurrentJob();
  void updateVisibleComponentsForLayoutMode();
  void updateMaximaleAnzahlVerwendungszweckzeilen();
  void updateTanRows();
  void updateTanMethodMenu();
  void updateTanMediumMenu();
  void updateSepaCharacters();
  void updateRebookingCompletion();
  void reapplyCharacterRule();
  void updateAllowedCharsForNormalTextTextfield(KvTextField* field);
  void fillFromHeldOrder();
  void updateControlStatusForEditMode();
  void setPayeeName(const QString& name);
  void relayout();
  void showError(const KvErrorPtr& error);
  QString jobForParameters() const;
  std::shared_ptr<KvHBCIParameterObject> parametersFor(const QString& code) const;
  // Earliest and latest allowed execution dates of the current job's parameters.
  std::pair<QDateTime, QDateTime> executionWindow() const;
  bool clampDateView(KvDateTextView* view);
  void showWarningSign(bool iban);
  // `animated` false removes the sign at once (a family without IBAN and BIC).
  void hideWarningSign(bool iban, bool animated = true);
  void animateWarningSign(int index, double target);
  double animationNow() const;
  void askToTakeIBAN(const QString& title, const QString& info, const QString& iban,
                     const QString& bic);
  void takeAutoGeneratedIBANAndBIC(const QString& iban, const QString& bic);
  KvLabel* newLabel(const QString& key);
  KvTextField* newField(int maximum = 0);
  KvPopUpButton* newPopUp();
  void fillPurposeLines(const QStringList& texts);
  void qrFillPaymentURL(const QVariantMap& results);
  void qrFillGiroCode(const QVariantMap& results);
  bool qrChooseJob(const QString& code);
  void qrFillPurpose(const QVariantMap& results, int pieceLength);

  KvHbciTransferGuiCtrl* guiController_ = nullptr;  // not owned
  KvCDAccount* selectedAccount_ = nullptr;          // not owned (the database's)
  HeldOrder heldOrder_;
  Clock clock_;
  QString layoutMode_;
  bool editMode_ = false;
  bool dataDidChange_ = false;
  bool built_ = false;
  std::shared_ptr<KvHBCIParameterObject> jobParameters_;
  quint64 maxPurposeLines_ = 0;
  double neededHeight_ = 0;
  QString sepaCharacters_;
  bool sepaAllowsUmlauts_ = true;

  KvPopUpButton* fromAccountPopUpButton_ = nullptr;
  KvPopUpButton* transferTypePopUpButton_ = nullptr;
  KvPopUpButton* transferSubTypePopUpButton_ = nullptr;
  KvLabel* empfaengerLabel_ = nullptr;
  KvTextField* empfaengerTextField_ = nullptr;
  KvButton* qrButton_ = nullptr;
  KvLabel* blzLabel_ = nullptr;
  KvTextField* blzTextField_ = nullptr;
  KvLabel* bankNameLabel_ = nullptr;
  KvTextField* bankNameTextField_ = nullptr;
  KvLabel* ibanLabel_ = nullptr;
  KvTextField* ibanTextField_ = nullptr;
  KvLabel* bicLabel_ = nullptr;
  KvTextField* bicTextField_ = nullptr;
  KvLabel* empfKontoLabel_ = nullptr;
  KvTextField* empfKontoTextField_ = nullptr;
  KvLabel* betragLabel_ = nullptr;
  KvAmountEditorView* amountEditor_ = nullptr;
  KvLabel* verwendungszweckLabel_ = nullptr;
  KvSegmentedControl* plusMinusControl_ = nullptr;
  KvLabel* ausfuehrungszeitpunktLabel_ = nullptr;
  KvDateTextView* executionDateView_ = nullptr;
  KvLabel* turnusLabel_ = nullptr;
  KvPopUpButton* turnusPopUpButton_ = nullptr;
  KvPopUpButton* ausfuehrungstagPopUpButton_ = nullptr;
  KvLabel* erstmaligLabel_ = nullptr;
  KvDateTextView* firstDateView_ = nullptr;
  KvLabel* letztmaligLabel_ = nullptr;
  KvDateTextView* lastDateView_ = nullptr;
  QPointer<KvLabel> tanMethodLabel_;
  QPointer<KvPopUpButton> tanMethodPopUpButton_;
  QPointer<KvLabel> tanMediumLabel_;
  QPointer<KvPopUpButton> tanMediumPopUpButton_;
  KvButton* submitButton_ = nullptr;
  KvView* middleView_ = nullptr;
  KvView* topDividerView_ = nullptr;
  KvView* bottomDividerView_ = nullptr;
  QPointer<KvButton> ibanSign_;
  QPointer<KvButton> bicSign_;
  // Per sign (0 IBAN, 1 BIC): its running show or hide animation and how far it is in.
  std::unique_ptr<kvp::BasicAnimation> signAnimation_[2];
  double signProgress_[2] = {0, 0};
  QTimer* signTimer_ = nullptr;  // child of the form
  AnimationClock animationClock_;
  KvIbanBicWarnings warnings_;
  QList<QWidget*> middleSectionComponents_;
  QList<KvMultiPartTextField*> purposeLines_;
  QList<std::shared_ptr<KvHBCITanMedium>> tanMedia_;  // the medium menu's, in item order
  std::unique_ptr<KvAccountRelationsAutocompletionCtrl> payeeCompletion_;
  std::unique_ptr<KvBankleitzahlAutocompletionCtrl> bankCodeCompletion_;
  std::unique_ptr<KvBicAutoCompletionCtrl> bicCompletion_;
  std::unique_ptr<KvQRCodeController> qrCodeCtrl_;
  quint64 themeObserver_ = 0;
  bool applyingRule_ = false;
};
