/*
 * Builds the payment order form and keeps its controls in step with the sending account and the
 * job code in layoutMode_. build() creates the fixed controls once; a change of job then shows and
 * hides them. An account change rebuilds the job menu, which may pick another job through
 * transferTypeDidChange(); that refreshes the parameters, the schedule controls, the purpose lines
 * and the visibility, in this order. Payee data comes from contacts, completions and entries, and
 * names and purpose texts set by code pass through the character rule of the job first.
 */
#include "KvHbciTransferView.h"

#include "BasicAnimation.h"
#include "BreloraStats.h"
#include "KavaroHBCIController.h"
#include "KvAccountRelationsAutocompletionCtrl.h"
#include "KvAmountEditorView.h"
#include "KvBankInfoBank.h"
#include "KvBankleitzahlAutocompletionCtrl.h"
#include "KvBicAutoCompletionCtrl.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvCDContactOtherName.h"
#include "KvCDEntry.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCNSStringAdditions.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvDTAUSConverter.h"
#include "KvDateTextView.h"
#include "KvDummyAccountRelationObject.h"
#include "KvHBCITanMedium.h"
#include "KvHbciTransferGuiCtrl.h"
#include "KvHbciTransferParameters.h"
#include "KvHelper.h"
#include "KvBICChecker.h"
#include "KvIBANChecker.h"
#include "KvImage.h"
#include "KvIBANCreationManager.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPartTextField.h"
#include "KvPopUpButton.h"
#include "KvQRCodeController.h"
#include "KvSegmentedControl.h"
#include "SVGData.h"
#include "KvTextField.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QtGui/QFontDatabase>

namespace {

// When the family is not installed, the font is built again without a family name, which leaves
// the choice to Qt; the size is kept either way.
QFont fontOr(const QString& family, int size) {
  QFont font(family, size);
  if (!QFontDatabase::hasFamily(family)) font = QFont(QString(), size);
  return font;
}

}  // namespace

// Without a controller the constructor stops before build(), so no control is created. Methods
// that can run in that state have to test built_ or the control they use first.
KvHbciTransferView::KvHbciTransferView(KvCDAccount* account, KvHbciTransferGuiCtrl* guiController,
                                       const QRectF& frame, HeldOrder heldOrder, Clock clock)
    : KvView(frame),
      guiController_(guiController),
      heldOrder_(std::move(heldOrder)),
      clock_(std::move(clock)) {
  if (!guiController_) return;
  build(account);
}

KvHbciTransferView::~KvHbciTransferView() {
  // The observer's lambda holds this view, so it has to go before the view does; otherwise a later
  // theme change would call into a destroyed object.
  if (themeObserver_) kvp::NotificationCenter::defaultCenter().removeObserver(themeObserver_);
}

KvCOnlineManager* KvHbciTransferView::onlineManager() const {
  return guiController_ ? guiController_->onlineManager() : nullptr;
}

// A clock passed to the constructor takes precedence, which lets a caller pin the current date; an
// empty one falls back to the application's date.
QDateTime KvHbciTransferView::today() const {
  return clock_ ? clock_() : KvHelper::actual_Kv_date();
}

// An empty or unknown job code counts as not SEPA here. The layout code differs on purpose of
// display: updateVisibleComponentsForLayoutMode() and new purpose lines use the SEPA form while no
// job is set.
bool KvHbciTransferView::layoutModeIsSEPA() const {
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  return job && job->isSepa();
}

// Asks isHidden() rather than isVisible(): a control that was not hidden itself counts as in view
// even while its window is not on screen yet, so a layout can be computed before the first show.
bool KvHbciTransferView::isInView(const QWidget* control) {
  return control && !control->isHidden();
}

// Many helpers end with a relayout and also run during build(), when some controls do not exist
// yet. Testing built_ turns those early calls into nothing.
void KvHbciTransferView::relayout() {
  if (guiController_ && built_) guiController_->relayout();
}

void KvHbciTransferView::showError(const KvErrorPtr& error) {
  if (guiController_ && error) guiController_->showError(error);
}

// The label joins middleSectionComponents_, the list that updateVisibleComponentsForLayoutMode()
// hides as a whole before it shows what the job needs. A label made here therefore stays invisible
// unless that method shows it again.
KvLabel* KvHbciTransferView::newLabel(const QString& key) {
  auto* label = new KvLabel(QRectF(), this);
  label->setText(key.isEmpty() ? QString() : kvp::tr(key.toUtf8().constData()));
  label->setFont(fontOr(QStringLiteral("HelveticaNeue-Light"), 15));
  label->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
  middleSectionComponents_ << label;
  return label;
}

// A maximum of 0, or none given, leaves the field without a limit of its own. Like the labels, the
// field joins the list that is hidden on each change of layout.
KvTextField* KvHbciTransferView::newField(int maximum) {
  auto* field = new KvTextField(QRectF(), this);
  field->setControlType(3);
  field->setFont(fontOr(QStringLiteral("HelveticaNeue-Medium"), 14));
  field->setDelegate(this);
  if (maximum > 0) field->setMaximumCharacters(maximum);
  middleSectionComponents_ << field;
  return field;
}

// Unlike newLabel() and newField(), this does not join middleSectionComponents_: the account, job
// and TAN menus must survive the general hiding. A menu that depends on the job is appended by the
// caller.
KvPopUpButton* KvHbciTransferView::newPopUp() {
  auto* popUp = new KvPopUpButton(QRectF(), this);
  popUp->setFontKavaro(fontOr(QStringLiteral("HelveticaNeue-Medium"), 14));
  return popUp;
}

KvPopUpButton* KvHbciTransferView::tanMethodPopUpButton() const { return tanMethodPopUpButton_; }
KvPopUpButton* KvHbciTransferView::tanMediumPopUpButton() const { return tanMediumPopUpButton_; }
KvLabel* KvHbciTransferView::tanMethodLabel() const { return tanMethodLabel_; }
KvButton* KvHbciTransferView::ibanWarningSign() const { return ibanSign_; }
KvButton* KvHbciTransferView::bicWarningSign() const { return bicSign_; }

// ---- Creation ----

void KvHbciTransferView::build(KvCDAccount* account) {
  // The type of the held order fixes the job, and any held order switches to edit mode. The
  // pointer inside the variant is tested too, so an alternative that holds null is treated like no
  // held order and the form starts a new one.
  if (auto* held = std::get_if<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>(&heldOrder_);
      held && *held) {
    editMode_ = true;
    layoutMode_ = QStringLiteral("HKDAE");
  } else if (auto* tub = std::get_if<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>(&heldOrder_);
             tub && *tub) {
    editMode_ = true;
    layoutMode_ = QStringLiteral("HKTUE");
  } else if (auto* cdb = std::get_if<std::shared_ptr<const KvHBCISegmentHICDB>>(&heldOrder_);
             cdb && *cdb) {
    editMode_ = true;
    layoutMode_ = QStringLiteral("HKCDE");
  } else if (auto* csb = std::get_if<std::shared_ptr<const KvHBCISegmentHICSB>>(&heldOrder_);
             csb && *csb) {
    editMode_ = true;
    layoutMode_ = QStringLiteral("HKCSE");
  }
  setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor().highlightWithLevel(0.5));

  selectedAccount_ = account;
  KvCOnlineManager* online = onlineManager();
  // With no account given, the first one that supports at least one job of the table is taken. An
  // account whose job list is unknown is passed over, and if none fits the selection stays null.
  if (!selectedAccount_ && online && guiController_->openDatabaseMgr()) {
    auto* accounts =
        dynamic_cast<KvCAccountsManager*>(guiController_->openDatabaseMgr()->accountsManager());
    for (KvCDAccount* candidate : accounts
                                      ? accounts->allHBCIAccounts().value_or(QList<KvCDAccount*>())
                                      : QList<KvCDAccount*>()) {
      const auto jobs = online->supportedHBCIJobsForAccount(candidate);
      bool any = false;
      for (const KvHbciTransferJob& job : KvHbciTransferJob::all())
        any = any || (jobs && jobs->contains(QLatin1String(job.code)));
      if (any) {
        selectedAccount_ = candidate;
        break;
      }
    }
  }
  // Has to come before text is put into the form, because the conversion and the red marks both
  // read the character set loaded here.
  updateSepaCharacters();

  middleView_ = new KvView(QRectF(), this);
  middleView_->setBackgroundColor(KvColor::colorWithSystemColor(QColor(Qt::white)));
  const KvColor divider =
      KvColor::kavaroOrganizerBackgroundColor().highlightWithLevel(0.5).shadowWithLevel(0.4);
  topDividerView_ = new KvView(QRectF(), this);
  topDividerView_->setBackgroundColor(divider);
  bottomDividerView_ = new KvView(QRectF(), this);
  bottomDividerView_->setBackgroundColor(divider);
  fromAccountPopUpButton_ = newPopUp();
  transferTypePopUpButton_ = newPopUp();
  // A held order belongs to one account and one kind of job, so neither can be switched while it
  // is edited.
  fromAccountPopUpButton_->setEnabled(!editMode_);
  transferTypePopUpButton_->setEnabled(!editMode_);
  transferSubTypePopUpButton_ = newPopUp();
  middleSectionComponents_ << transferSubTypePopUpButton_;

  empfaengerLabel_ = newLabel(QStringLiteral("_HBCI_NAME_OF_PAYEE"));
  empfaengerTextField_ = newField(70);
  KvCContactManagerInterface* contacts = guiController_->openDatabaseMgr()
                                             ? guiController_->openDatabaseMgr()->contactManager()
                                             : nullptr;
  // All three completions report to userDidSelectAutocompletionObject(), which tells by the type
  // of the object what was picked.
  payeeCompletion_ = std::make_unique<KvAccountRelationsAutocompletionCtrl>(
      empfaengerTextField_, this, contacts,
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
  if (!editMode_ && KvQRCodeController::cameraIsAvailableOnDevice()) {
    qrButton_ = new KvButton(QRectF(), this);
    qrButton_->setText(kvp::tr("_PAYCODE"));
    qrButton_->setToolTip(kvp::tr("_QRCODE_BTN", "KvTooltipsLocalizable"));
    qrCodeCtrl_ = std::make_unique<KvQRCodeController>(
        [this](const std::optional<QVariantMap>& results) {
          qrCodeCtrlDidFinishScanningWithResults(results);
        },
        [this] { qrCodeCtrlDidCancel(); });
    qrButton_->setActionForTarget(QStringLiteral("qrCodeButtonClicked:"), this,
                                  [this](const QVariant&) {
                                    if (!qrCodeCtrl_) return;
                                    BreloraStats::sharedStats().incrementCounterForStatsKey(
                                        QStringLiteral("bezahlcode_start"));
                                    qrCodeCtrl_->startScanningForQRCode(window());
                                  });
    middleSectionComponents_ << qrButton_;
  }
  blzLabel_ = newLabel(QStringLiteral("_BANK_ID"));
  blzTextField_ = newField();
  bankCodeCompletion_ = std::make_unique<KvBankleitzahlAutocompletionCtrl>(
      blzTextField_, this, online,
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
  bankNameLabel_ = newLabel(QStringLiteral("_HBCI_AT_FINANCIAL_INSTITUTE"));
  bankNameTextField_ = newField();
  bankNameTextField_->setPlaceholder(kvp::tr("_HBCI_AUTO_INSERT"));
  bankNameTextField_->setEnabled(false);
  ibanLabel_ = newLabel(QStringLiteral("_IBAN"));
  ibanTextField_ = newField();
  bicLabel_ = newLabel(QStringLiteral("_BIC"));
  bicTextField_ = newField();
  bicCompletion_ = std::make_unique<KvBicAutoCompletionCtrl>(
      bicTextField_, this, online,
      [this](const QVariant& object) { userDidSelectAutocompletionObject(object); }, this);
  // The completions ask for the manager each time: the database may close while one is pending.
  const auto currentManager = [this]() -> KvCOnlineManagerInterface* { return onlineManager(); };
  bankCodeCompletion_->setOnlineManagerSource(currentManager);
  bicCompletion_->setOnlineManagerSource(currentManager);
  payeeCompletion_->setContactManagerSource([this]() -> KvCContactManagerInterface* {
    KvCOpenDatabaseManager* database = guiController_ ? guiController_->openDatabaseMgr() : nullptr;
    return database ? database->contactManager() : nullptr;
  });
  empfKontoLabel_ = newLabel(QStringLiteral("_HBCI_ACCOUNT_OF_PAYEE"));
  empfKontoTextField_ = newField();
  betragLabel_ = newLabel(QStringLiteral("_AMOUNT"));
  amountEditor_ = new KvAmountEditorView(QRectF(), this);
  amountEditor_->setDecimalValue(kvp::Decimal());
  // A SEPA transfer moves euros: a currency word typed with the amount is read as such.
  amountEditor_->setCurrency(KvCCurrencyManager::sharedCurrencyForIsoCode(QStringLiteral("EUR")));
  amountEditor_->setColor(KvColor::kavaroNegativeColor());
  amountEditor_->setButtonIsVisible(false);
  amountEditor_->setAlwaysUseNeutralColor(true);
  amountEditor_->setFont(fontOr(QStringLiteral("HelveticaNeue-Medium"), 14));
  amountEditor_->setAmountEditorDelegate(this);
  middleSectionComponents_ << amountEditor_;
  verwendungszweckLabel_ = newLabel(QStringLiteral("_REASON_FOR_TRANSFER"));

  // For a new order layoutMode_ is still empty, so the limit is 0 and the two calls below add
  // nothing. A held SEPA order already has its job: its limit is 4 and it gets two lines. A held
  // national order has no parameters loaded yet and also stays at 0 for now.
  updateMaximaleAnzahlVerwendungszweckzeilen();
  addVerwendungszweckZeileAndRelayout(false);
  addVerwendungszweckZeileAndRelayout(false);
  plusMinusControl_ = new KvSegmentedControl(QRectF(), this);
  // The order of the two buttons matters: other methods reach plus as index 0 and minus as index 1
  // to enable or disable them.
  plusMinusControl_->addButtonWithTitleSvg(
      QString(), SVGData::svgNamed(QStringLiteral("svg/add.svg")),
      QStringLiteral("vwzPlusButtonAction"), this, [this](const QVariant&) {
        // If explainsMissingOnlineAccount() returns true, the click has been used up for the
        // explanation and no line is added.
        if (!explainsMissingOnlineAccount()) addVerwendungszweckZeileAndRelayout(true);
      });
  plusMinusControl_->addButtonWithTitleSvg(
      QString(), SVGData::svgNamed(QStringLiteral("svg/delete.svg")),
      QStringLiteral("vwzMinusButtonAction"), this,
      [this](const QVariant&) { removeVerwendungszweckZeileAndRelayout(true); });
  middleSectionComponents_ << plusMinusControl_;

  ausfuehrungszeitpunktLabel_ = newLabel(QStringLiteral("_HBCI_EXECUTION_DATE"));
  executionDateView_ = new KvDateTextView(QRectF(), this);
  executionDateView_->setPlaceholder(kvp::tr("_IMMEDIATELY_LC"));
  // An empty execution date is a valid entry and shows the "immediately" placeholder. The last
  // date below works the same way and then means until canceled, while the first date is not given
  // this option.
  executionDateView_->setNoDateAllowed(true);
  turnusLabel_ = newLabel(QStringLiteral("_HBCI_RECURRENCE_CYCLE"));
  turnusPopUpButton_ = newPopUp();
  ausfuehrungstagPopUpButton_ = newPopUp();
  erstmaligLabel_ = newLabel(QStringLiteral("_HBCI_FIRST_TIME"));
  firstDateView_ = new KvDateTextView(QRectF(), this);
  letztmaligLabel_ = newLabel(QStringLiteral("_HBCI_LAST_TIME"));
  lastDateView_ = new KvDateTextView(QRectF(), this);
  lastDateView_->setPlaceholder(kvp::tr("_HBCI_UNTIL_CANCELED"));
  lastDateView_->setNoDateAllowed(true);
  for (KvDateTextView* view : {executionDateView_, firstDateView_, lastDateView_}) {
    view->setDelegate(this);
    middleSectionComponents_ << view;
  }
  middleSectionComponents_ << turnusPopUpButton_ << ausfuehrungstagPopUpButton_;

  submitButton_ = new KvButton(QRectF(), this);
  submitButton_->setText(kvp::tr(editMode_ ? "_HBCI_SUBMIT_ORDER_CHANGES" : "_HBCI_SUBMIT_ORDER"));
  submitButton_->setEnabled(!editMode_);
  submitButton_->setActionForTarget(QStringLiteral("submitButtonPressed:"), this,
                                    [this](const QVariant&) { submitButtonPressed(false); });

  updateTanRows();
  // Also fills the job menu, and for a new order this is where layoutMode_ gets its first value
  // and the job's parameters are loaded.
  updateAccountsMenu();
  // The job is known only now: a new order starts with two purpose lines where the job has them.
  while (purposeLines_.size() < 2 && addVerwendungszweckZeileAndRelayout(false)) {
  }

  if (editMode_) {
    // The change job's parameters first: the purpose lines a held order may keep are theirs.
    updateParametersForCurrentJob();
    updateMaximaleAnzahlVerwendungszweckzeilen();
    fillFromHeldOrder();
    updateControlStatusForEditMode();
    updateTanMethodMenu();
    updateTanMediumMenu();
    if (const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_))
      guiController_->setGuiTitle(kvp::tr(job->titleKey));
  }
  updateVisibleComponentsForLayoutMode();
  // The returned token is kept so that the destructor can end the subscription.
  themeObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  // Set last. From here on relayout() takes effect, and setLayoutMode() no longer just stores the
  // code but also carries payee data over between the national and the SEPA fields.
  built_ = true;
  relayout();
}

// ---- Sending account ----

void KvHbciTransferView::updateSepaCharacters() {
  // The account's own BIC wins; without one it is looked up from bank id and country. If both
  // fail, bic stays without a value, and the controller chooses the character set for an unknown
  // bank.
  std::optional<QString> bic;
  if (selectedAccount_) {
    if (!selectedAccount_->bic().isEmpty()) {
      bic = selectedAccount_->bic();
    } else if (KvCOnlineManager* online = onlineManager()) {
      const QString found = online->bicForBankIDAndCountry(selectedAccount_->bank_id(),
                                                           int(selectedAccount_->country_id()));
      if (!found.isEmpty()) bic = found;
    }
  }
  sepaCharacters_ = KavaroHBCIController::sepaCharacterSetForBankWithBIC(bic);
  sepaAllowsUmlauts_ = KavaroHBCIController::doesBankWithBicAllowUmlautCharactersInSepaMessage(bic);
}

// The characters come first because the menu update can switch the job and run texts through the
// rule. The last call is needed since a job that the new account supports as well is kept without
// a pass through setLayoutMode(), yet the completion still has to learn the new account.
void KvHbciTransferView::setSelectedHbciAccount(KvCDAccount* account) {
  selectedAccount_ = account;
  updateSepaCharacters();
  updateAccountsMenu();
  updateRebookingCompletion();
}

// Own accounts are suggested as payees just for rows marked rebooking (HKUMB and HKCUM), and the
// completion is given the sending account for this. Without an account, or with another job, the
// support is switched off again, so a change of job leaves nothing behind.
void KvHbciTransferView::updateRebookingCompletion() {
  if (!payeeCompletion_) return;
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  if (job && job->rebooking && selectedAccount_)
    payeeCompletion_->activateSupportForTransferAccoutsWithAccount(selectedAccount_);
  else
    payeeCompletion_->deactivateSupportForTransferAccouts();
}

void KvHbciTransferView::updateAccountsMenu() {
  if (!fromAccountPopUpButton_) return;
  fromAccountPopUpButton_->setMenu(new KvMenu());
  KvCOnlineManager* online = onlineManager();
  auto* accounts =
      guiController_->openDatabaseMgr()
          ? dynamic_cast<KvCAccountsManager*>(guiController_->openDatabaseMgr()->accountsManager())
          : nullptr;
  if (online && accounts) {
    for (KvCDAccount* account : accounts->allHBCIAccounts().value_or(QList<KvCDAccount*>())) {
      const auto jobs = online->supportedHBCIJobsForAccount(account);
      bool any = false;
      for (const KvHbciTransferJob& job : KvHbciTransferJob::all())
        any = any || (jobs && jobs->contains(QLatin1String(job.code)));
      // An account that can send none of the table's jobs would lead to an empty job menu, so it
      // is not offered. An unknown job list counts the same.
      if (!any) continue;
      const QString balance =
          KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
              account->balance(), account->currency());
      auto* item = new KvMenuItem(
          QStringLiteral("%1 (%2), %3: %4")
              .arg(account->title(), account->account_id(), kvp::tr("_ACCOUNT_BALANCE"), balance));
      item->setImage(account->image());
      // The shared pointer is built with an empty owner: it carries the address of the account but
      // neither owns nor deletes it. The account must therefore outlive the menu item, as it must
      // for the lambda below.
      item->setRepresentedObject(std::shared_ptr<const void>(std::shared_ptr<void>(), account));
      item->setActionForTarget(QStringLiteral("accountChanged:"), this,
                               [this, account](KvMenuItem&) { accountChanged(account); });
      fromAccountPopUpButton_->addItem(item);
      if (account == selectedAccount_) fromAccountPopUpButton_->selectItem(item);
    }
  }
  // Both follow the selected account: its supported jobs decide the entries of the job menu, and
  // its provider decides whether TAN rows exist.
  updateTransferTypesMenu();
  updateTanRows();
}

void KvHbciTransferView::accountChanged(KvCDAccount* account) {
  // Choosing the current account again must not rebuild the menus.
  if (!account || account == selectedAccount_) return;
  setSelectedHbciAccount(account);
  // Another bank may allow other characters, so the texts already typed are marked anew against
  // the set that setSelectedHbciAccount() has just loaded.
  reapplyCharacterRule();
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  // Intervals and execution days depend on the bank, so a standing order needs its menu filled
  // again even if the job stayed the same.
  if (job && job->schedule == KvHbciTransferJob::Schedule::Standing) updateTurnusMenu();
  relayout();
}

// ---- Jobs ----

bool KvHbciTransferView::isJobSupportedForCurrentAccount(const QString& code) const {
  // No manager, no account and an unknown job list all give false, so the callers need no checks
  // of their own.
  KvCOnlineManager* online = onlineManager();
  if (!online || !selectedAccount_) return false;
  const auto jobs = online->supportedHBCIJobsForAccount(selectedAccount_);
  return jobs && jobs->contains(code);
}

void KvHbciTransferView::updateTransferTypesMenu() {
  if (!transferTypePopUpButton_) return;
  // Remembered before the loop, since the loop itself fills an empty layoutMode_. Example: a new
  // order on an account with HKCCS and HKCSE gets HKCCS in the first round, but remembered is
  // still empty, so nothing counts as selected and the branch for the first item runs
  // transferTypeDidChange("HKCCS") in full.
  const QString remembered = layoutMode_;
  transferTypePopUpButton_->setMenu(new KvMenu());
  KvMenuItem* selected = nullptr;
  KvMenuItem* first = nullptr;
  for (const KvHbciTransferJob& job : KvHbciTransferJob::all()) {
    const QString code = QLatin1String(job.code);
    if (!isJobSupportedForCurrentAccount(code)) continue;
    auto* item = new KvMenuItem(kvp::tr(job.titleKey));
    item->setRepresentedObject(std::make_shared<const QString>(code));
    item->setActionForTarget(QStringLiteral("transferTypeDidChange:"), this,
                             [this, code](KvMenuItem&) { transferTypeDidChange(code); });
    transferTypePopUpButton_->addItem(item);
    if (!first) first = item;
    if (layoutMode_.isEmpty()) setLayoutMode(code);
    if (code == remembered) selected = item;
  }
  if (selected) {
    transferTypePopUpButton_->selectItem(selected);
  } else if (first) {
    transferTypePopUpButton_->selectItem(first);
    // In edit mode the job of the held order stays, even when the account does not list it and the
    // menu can merely show its first entry.
    if (!editMode_)
      transferTypeDidChange(*std::static_pointer_cast<const QString>(first->representedObject()));
  }
  // Runs in each case, because a job that was kept may have other text keys at the new account.
  updateTransferSubTypesMenu();
  updateMaximaleAnzahlVerwendungszweckzeilen();
}

// Finds the entry by its translated title, so the titles of the jobs have to differ in each
// language. It returns false in edit mode and when the current account does not support the job,
// as such a job has no entry; the form is then unchanged.
bool KvHbciTransferView::selectJob(const QString& code) {
  if (!transferTypePopUpButton_ || editMode_) return false;
  KvMenuItem* item = transferTypePopUpButton_->menu()->itemWithTitle(
      KvHbciTransferJob::forCode(code) ? kvp::tr(KvHbciTransferJob::forCode(code)->titleKey)
                                       : QString());
  if (!item) return false;
  transferTypePopUpButton_->selectItem(item);
  transferTypeDidChange(code);
  return true;
}

// An order being edited is sent as a change job, so that job's limits apply: a held HKCDE asks for
// the parameters of HKCDN, a new HKCDE for its own.
QString KvHbciTransferView::jobForParameters() const {
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  if (editMode_ && job && job->changeCode) return QLatin1String(job->changeCode);
  return layoutMode_;
}

// Null stands for a missing manager, a missing account or an empty code. No error object is passed
// along, so a failed lookup is not reported to the user from here.
std::shared_ptr<KvHBCIParameterObject> KvHbciTransferView::parametersFor(
    const QString& code) const {
  KvCOnlineManager* online = onlineManager();
  if (!online || !selectedAccount_ || code.isEmpty()) return nullptr;
  return online->parameterForJobAccountError(code, selectedAccount_, nullptr);
}

void KvHbciTransferView::updateParametersForCurrentJob() {
  jobParameters_ = parametersFor(jobForParameters());
}

void KvHbciTransferView::transferTypeDidChange(const QString& code) {
  // Comes first because the calls below read layoutMode_. The parameters follow before the
  // schedule controls and the purpose line limit, which is computed from jobParameters_.
  setLayoutMode(code);
  updateTransferSubTypesMenu();
  updateParametersForCurrentJob();
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  if (job && job->schedule == KvHbciTransferJob::Schedule::Standing) {
    updateTurnusMenu();
    checkAndUpdateFirstExecutionDate();
  } else if (job && job->schedule == KvHbciTransferJob::Schedule::Dated) {
    checkAndUpdateExecutionDate();
  }
  updateMaximaleAnzahlVerwendungszweckzeilen();
  updateVisibleComponentsForLayoutMode();
  if (job && guiController_) guiController_->setGuiTitle(kvp::tr(job->titleKey));
  relayout();
  // National and SEPA jobs have different rules, so text that was fine before the switch may now
  // need marks or conversion.
  reapplyCharacterRule();
  makeNextEmptyTextFieldFirstResponder();
  updateBankNameTextField();
}

bool KvHbciTransferView::setLayoutMode(const QString& code) {
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(code);
  if (!job) return false;
  // Both values describe the old job and have to be read before layoutMode_ is overwritten;
  // together with the new row they tell whether the field family changes.
  const bool wasSepa = layoutModeIsSEPA();
  const bool hadMode = !layoutMode_.isEmpty();
  layoutMode_ = code;
  // During build() there is no payee data to carry over and not all controls exist, so storing the
  // code is enough.
  if (!built_) return true;
  updateVisibleComponentsForLayoutMode();
  KvCOnlineManager* online = onlineManager();
  // From national to SEPA: the BIC is looked up from the bank id, and the IBAN is derived from
  // bank id and account number. Without both numbers there is nothing to derive from.
  if (hadMode && !wasSepa && job->isSepa()) {
    const QString blz = blzTextField_->text();
    const QString kto = empfKontoTextField_->text();
    bicTextField_->setText(QString());
    if (!blz.isEmpty() && online) bicTextField_->setText(online->bicForBankIDAndCountry(blz, 280));
    if (blz.isEmpty() || kto.isEmpty()) {
      ibanTextField_->setText(QString());
    } else if (KvIBANCreationManager::isIBANCreationSupportedForBankIDAndCountry(blz, 280)) {
      KvErrorPtr error;
      const QString iban =
          KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(blz, kto, 280, &error);
      // A failed calculation empties the field. A result that differs from the present text is
      // offered as a question instead of being written, so the old IBAN stays until the user
      // agrees; an equal one needs no question.
      if (iban.isEmpty())
        ibanTextField_->setText(QString());
      else if (iban != ibanTextField_->text().toUpper())
        askToTakeIBAN(kvp::tr("_IBAN_QUESTION_GENERATE_GERMAN"),
                      kvp::tr("_IBAN_QUESTION_GENERATE_GERMAN_INFO"), iban, QString());
    } else {
      // For a bank without IBAN calculation, an IBAN already in the field is kept only if it is
      // valid and contains exactly this bank id and account number; otherwise it could name a
      // different payee than the national fields did.
      const QString iban = ibanTextField_->text();
      if (!(KvIBANChecker::isValidIBAN(iban) && KvIBANChecker::bankIDFromIBAN(iban) == blz &&
            KvIBANChecker::accountIDFromIBAN(iban) == kto))
        ibanTextField_->setText(QString());
    }
  } else if (hadMode && wasSepa && !job->isSepa()) {
    // From SEPA to national: both fields are emptied first, so that an IBAN that cannot be split
    // leaves blanks rather than numbers of an earlier payee.
    blzTextField_->setText(QString());
    empfKontoTextField_->setText(QString());
    QString bic = bicTextField_->text();
    // A BIC of 8 characters names the head office, whose full form ends in XXX: ABCDDEFF becomes
    // ABCDDEFFXXX. The padded text serves the check and the lookup below; the field itself is not
    // changed.
    if (bic.size() == 8) bic += QStringLiteral("XXX");
    const QString iban = ibanTextField_->text();
    if (KvIBANChecker::isIBANValidError(iban, nullptr)) {
      const QString blz = KvIBANChecker::bankIDFromIBAN(iban);
      const QString kto = KvIBANChecker::accountIDFromIBAN(iban);
      if (!blz.isEmpty()) blzTextField_->setText(blz);
      if (!kto.isEmpty()) empfKontoTextField_->setText(kto);
    } else if (KvBICChecker::isBICValidError(bic, nullptr) &&
               KvBICChecker::countryCodeFromBIC(bic).toUpper() == QLatin1String("DE") && online) {
      // Fallback for an invalid IBAN: a German BIC still yields the bank id. The account number
      // cannot be had from a BIC, so that field stays empty.
      const QString blz = online->bankIDForBIC(bic);
      if (!blz.isEmpty()) blzTextField_->setText(blz);
    }
  }
  // Whether own accounts are suggested depends on the row of the new job.
  updateRebookingCompletion();
  relayout();
  updateBankNameTextField();
  checkIfIbanAndBicAreValidAndToggleWarningSigns();
  return true;
}

void KvHbciTransferView::updateVisibleComponentsForLayoutMode() {
  if (!empfaengerTextField_) return;
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  // Hiding everything first means each branch below just has to show what it needs. Purpose lines
  // and TAN rows are not in this list: the former are shown one by one further down, the latter
  // are left to the TAN methods.
  for (QWidget* component : middleSectionComponents_) component->hide();
  for (QWidget* w :
       {static_cast<QWidget*>(empfaengerLabel_), static_cast<QWidget*>(empfaengerTextField_),
        static_cast<QWidget*>(bankNameLabel_), static_cast<QWidget*>(bankNameTextField_),
        static_cast<QWidget*>(betragLabel_), static_cast<QWidget*>(amountEditor_),
        static_cast<QWidget*>(verwendungszweckLabel_), static_cast<QWidget*>(plusMinusControl_)})
    if (w) w->show();
  if (qrButton_) qrButton_->show();
  // With no job chosen yet, the form shows the SEPA fields.
  const bool sepa = job ? job->isSepa() : true;
  const int payeeLimit = sepa ? 70 : 54;
  // A name typed under SEPA may be too long for a national job: 60 characters are cut to the first
  // 54 and then converted to the national character set, before the lower limit is set on the
  // field.
  if (!sepa && empfaengerTextField_->text().size() > payeeLimit)
    empfaengerTextField_->setText(
        KvDTAUSConverter::stringToValidDtausString(empfaengerTextField_->text().left(payeeLimit)));
  empfaengerTextField_->setMaximumCharacters(payeeLimit);
  for (KvMultiPartTextField* line : purposeLines_) {
    line->setMaximumCharacters(sepa ? 35 : 27);
    line->show();
  }
  if (sepa) {
    for (QWidget* w : {static_cast<QWidget*>(ibanLabel_), static_cast<QWidget*>(ibanTextField_),
                       static_cast<QWidget*>(bicLabel_), static_cast<QWidget*>(bicTextField_)})
      w->show();
    if (ibanSign_) ibanSign_->show();
    if (bicSign_) bicSign_->show();
  } else {
    hideWarningSign(true, false);
    hideWarningSign(false, false);
    for (QWidget* w :
         {static_cast<QWidget*>(empfKontoLabel_), static_cast<QWidget*>(empfKontoTextField_),
          static_cast<QWidget*>(blzLabel_), static_cast<QWidget*>(blzTextField_)})
      w->show();
  }
  // The date fields depend on the schedule and not on the family, so HKTUE and HKCSE share this
  // branch, as HKDAE and HKCDE share the next.
  if (job && job->schedule == KvHbciTransferJob::Schedule::Dated) {
    ausfuehrungszeitpunktLabel_->show();
    executionDateView_->show();
  }
  if (job && job->schedule == KvHbciTransferJob::Schedule::Standing) {
    for (QWidget* w :
         {static_cast<QWidget*>(turnusLabel_), static_cast<QWidget*>(turnusPopUpButton_),
          static_cast<QWidget*>(ausfuehrungstagPopUpButton_),
          static_cast<QWidget*>(erstmaligLabel_), static_cast<QWidget*>(firstDateView_),
          static_cast<QWidget*>(letztmaligLabel_), static_cast<QWidget*>(lastDateView_)})
      w->show();
  }
  // Reads the entries of the text key menu, so that menu has to be filled first. setLayoutMode()
  // gets here while it still holds the old job's keys; transferTypeDidChange() therefore calls
  // this method again after refilling it.
  const bool textKeys = !transferSubTypePopUpButton_->menu()->items().empty() && job && !sepa;
  transferSubTypePopUpButton_->setVisible(textKeys);
}

void KvHbciTransferView::updateMaximaleAnzahlVerwendungszweckzeilen() {
  // SEPA has a fixed limit of 4 lines. A national job takes it from the bank's parameters; without
  // parameters or without that field it is 0, and a negative value is raised to 0 so that the
  // unsigned conversion cannot turn it into a huge number.
  if (layoutModeIsSEPA()) {
    maxPurposeLines_ = KvHbciTransferJob::kSepaPurposeLines;
  } else {
    const KvHbciTransferParameters p = KvHbciTransferParameters::of(jobParameters_);
    maxPurposeLines_ = jobParameters_ && p.maxAnzahlVerwendungszweckzeilen
                           ? quint64(std::max<qint64>(0, *p.maxAnzahlVerwendungszweckzeilen))
                           : 0;
  }
  // Surplus lines go from the end, together with their text: four SEPA lines become two when the
  // national job allows two.
  while (quint64(purposeLines_.size()) > maxPurposeLines_)
    removeVerwendungszweckZeileAndRelayout(false);
  // A job with purpose lines never shows none (after one without any).
  if (built_ && purposeLines_.isEmpty() && maxPurposeLines_ > 0)
    addVerwendungszweckZeileAndRelayout(false);
  // Neither the limit nor the account need have been the same at the last update, so plus is
  // judged again even if no line was added or removed.
  if (plusMinusControl_ && plusMinusControl_->buttonAtIndex(0))
    plusMinusControl_->buttonAtIndex(0)->setEnabled(plusAddsOrExplains());
  relayout();
}

void KvHbciTransferView::updateTransferSubTypesMenu() {
  if (!transferSubTypePopUpButton_) return;
  transferSubTypePopUpButton_->setMenu(new KvMenu());
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  if (job && !job->isSepa()) {
    // Takes the parameters of the new-order job even in edit mode, not those from
    // jobForParameters(). A job or account without text keys leaves the menu empty, which hides it
    // below.
    const KvHbciTransferParameters p = KvHbciTransferParameters::of(parametersFor(layoutMode_));
    for (const QString& key : p.zulaessigeTextschluessel.value_or(QStringList())) {
      auto* item = new KvMenuItem(QStringLiteral("%1 (%2)").arg(
          kvp::tr(QStringLiteral("_HBCI_TEXTKEY_%1").arg(key).toUtf8().constData()), key));
      // The tag holds the key as a number, so leading zeros are lost in it: "05" gives 5. The
      // title still shows the key as the bank sent it.
      item->setTag(key.toLongLong());
      transferSubTypePopUpButton_->addItem(item);
    }
  }
  if (!transferSubTypePopUpButton_->menu()->items().empty())
    transferSubTypePopUpButton_->selectItemAtIndex(0);
  transferSubTypePopUpButton_->setVisible(!transferSubTypePopUpButton_->menu()->items().empty());
}

// ---- TAN rows: they follow the sending account ----

void KvHbciTransferView::updateTanRows() {
  // Each link may be missing: no account, no online relation, or a provider of another class. Any
  // of these ends in null, which is treated like a provider that needs no TAN rows.
  KvCDHBCIProvider* provider =
      selectedAccount_ && selectedAccount_->online_relation()
          ? dynamic_cast<KvCDHBCIProvider*>(selectedAccount_->online_relation()->online_provider())
          : nullptr;
  const bool pinTan = provider && provider->hbci_medium() == 0;
  // Created just once while accounts with TAN rows follow each other. These controls are made
  // without newLabel() and are not added to middleSectionComponents_, so they can be deleted later
  // without leaving dangling pointers in that list.
  if (pinTan && !tanMethodPopUpButton_) {
    tanMethodLabel_ = new KvLabel(QRectF(), this);
    tanMethodLabel_->setText(kvp::tr("_HBCI_TAN_METHOD"));
    tanMethodLabel_->setFont(fontOr(QStringLiteral("HelveticaNeue-Light"), 15));
    tanMethodLabel_->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
    tanMethodPopUpButton_ = newPopUp();
    tanMediumLabel_ = new KvLabel(QRectF(), this);
    tanMediumLabel_->setText(kvp::tr("_HBCI_TAN_MEDIUM"));
    tanMediumLabel_->setFont(fontOr(QStringLiteral("HelveticaNeue-Light"), 15));
    tanMediumLabel_->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
    tanMediumPopUpButton_ = newPopUp();
    for (QWidget* w : {static_cast<QWidget*>(tanMethodLabel_.data()),
                       static_cast<QWidget*>(tanMethodPopUpButton_.data())})
      w->show();
  } else if (!pinTan && tanMethodPopUpButton_) {
    for (QWidget* w : {static_cast<QWidget*>(tanMethodLabel_.data()),
                       static_cast<QWidget*>(tanMethodPopUpButton_.data()),
                       static_cast<QWidget*>(tanMediumLabel_.data()),
                       static_cast<QWidget*>(tanMediumPopUpButton_.data())}) {
      // Hidden at once, but deleted by the event loop later, since a signal of the control may
      // still be running. The pointers are cleared below, so that the next call sees no rows and
      // can create new ones.
      w->hide();
      w->deleteLater();
    }
    tanMethodLabel_ = nullptr;
    tanMethodPopUpButton_ = nullptr;
    tanMediumLabel_ = nullptr;
    tanMediumPopUpButton_ = nullptr;
    tanMedia_.clear();
  }
  // Needed even if the rows were there before, because methods and media belong to the account.
  // Without rows both calls return at once.
  updateTanMethodMenu();
  updateTanMediumMenu();
}

void KvHbciTransferView::updateTanMethodMenu() {
  if (!tanMethodPopUpButton_) return;
  tanMethodPopUpButton_->setMenu(new KvMenu());
  KvCOnlineManager* online = onlineManager();
  if (!online || !selectedAccount_) return;
  KvErrorPtr error;
  const auto methods = online->tanMethodsForAccountError(selectedAccount_, &error);
  // An error counts only when no methods came with it; if there are methods, the menu is filled
  // and the error is not shown.
  if (error && !methods) {
    showError(error);
    return;
  }
  if (!methods) return;
  // The bank's own order of its methods, when the manager knows it; the code order otherwise.
  QStringList codes = online->tanMethodCodesInBankOrderForAccount(selectedAccount_);
  // Methods the bank's order does not name are added at the end, so none gets lost. With the order
  // 921, 910 and the methods 910, 920, 921 the menu reads 921, 910, 920.
  for (auto it = methods->begin(); it != methods->end(); ++it)
    if (!codes.contains(it.key())) codes << it.key();
  for (const QString& code : codes) {
    // The bank's order may name a method that this account does not offer.
    if (!methods->contains(code)) continue;
    auto* item = new KvMenuItem(methods->value(code));
    item->setTag(code.toLongLong());
    tanMethodPopUpButton_->addItem(item);
  }
  // The method stored for this account is selected again. If the menu has no entry with that
  // number, the first one is taken.
  const qint64 preferred = kvp::UserDefaults::standardUserDefaults().integerForKey(
      KvHbciTransferGuiCtrl::tanMethodPrefKeyForAccount(selectedAccount_));
  if (!tanMethodPopUpButton_->selectItemWithTag(preferred))
    tanMethodPopUpButton_->selectItemAtIndex(0);
}

void KvHbciTransferView::updateTanMediumMenu() {
  if (!tanMediumPopUpButton_) return;
  tanMediumPopUpButton_->setMenu(new KvMenu());
  tanMedia_.clear();
  KvCOnlineManager* online = onlineManager();
  std::optional<KvCOnlineManager::TanMedia> media;
  KvErrorPtr error;
  if (online && selectedAccount_) media = online->tanMediaForAccountError(selectedAccount_, &error);
  // As with the methods, an error is shown only when no list came back. The code then goes on with
  // an empty list, which hides the row.
  if (error && !media) showError(error);
  for (const auto& medium : media.value_or(KvCOnlineManager::TanMedia())) {
    if (!medium) continue;
    QString title = medium->bezeichnung_des_tan_mediums().value_or(QString());
    const QString phone = medium->mobiltelefonnummer().value_or(QString());
    const QString hidden = medium->mobiltelefonnummer_verschleiert().value_or(QString());
    // The full phone number is preferred to the masked one; with neither, the title is just the
    // name of the medium.
    if (!phone.isEmpty())
      title = QStringLiteral("%1 (%2)").arg(title, phone);
    else if (!hidden.isEmpty())
      title = QStringLiteral("%1 (%2)").arg(title, hidden);
    auto* item = new KvMenuItem(title);
    // The tag is the index in tanMedia_ and is read before the append, so the first medium gets 0.
    // Null entries are skipped before this point, which keeps menu and list in step.
    item->setTag(tanMedia_.size());
    tanMedia_ << medium;
    tanMediumPopUpButton_->addItem(item);
  }
  // The row is shown only if there is a medium to choose, so a method without media takes up no
  // space.
  const bool any = !tanMedia_.isEmpty();
  tanMediumPopUpButton_->setVisible(any);
  tanMediumLabel_->setVisible(any);
  if (any) tanMediumPopUpButton_->selectItemAtIndex(0);
}

// ---- Purpose lines ----

bool KvHbciTransferView::plusAddsOrExplains() const {
  // Without an account the "+" stays: its click says why the form cannot take lines or send.
  return !selectedAccount_ || quint64(purposeLines_.size()) < maxPurposeLines_;
}

// Returns null once the limit is reached. The loops in build() and fillPurposeLines() rely on this
// to stop; a limit of 0 means that not even a first line is created.
KvMultiPartTextField* KvHbciTransferView::addVerwendungszweckZeileAndRelayout(bool relayoutNow) {
  if (quint64(purposeLines_.size()) >= maxPurposeLines_) return nullptr;
  auto* line = new KvMultiPartTextField(QRectF(), this);
  line->setControlType(3);
  line->setMaximumCharacters(layoutModeIsSEPA() || layoutMode_.isEmpty() ? 35 : 27);
  line->setFont(fontOr(QStringLiteral("Courier New"), 14));
  // The lines form a chain in both directions, which lets text and cursor pass from one to the
  // next. The link has to be made before the append, while last() is still the predecessor.
  if (!purposeLines_.isEmpty()) {
    purposeLines_.last()->setNextTextField(line);
    line->setPreviousTextField(purposeLines_.last());
  }
  purposeLines_ << line;
  line->setMultiPartDelegate(this);
  line->setDelegate(this);
  line->show();
  if (plusMinusControl_) {
    plusMinusControl_->buttonAtIndex(0)->setEnabled(plusAddsOrExplains());
    plusMinusControl_->buttonAtIndex(1)->setEnabled(true);
  }
  if (relayoutNow) {
    // The relayout moves the controls below the lines, so visibility is settled first. Callers
    // that add several lines pass false and do this once at the end.
    updateVisibleComponentsForLayoutMode();
    relayout();
  }
  return line;
}

void KvHbciTransferView::removeVerwendungszweckZeileAndRelayout(bool relayoutNow) {
  if (purposeLines_.isEmpty()) return;
  KvMultiPartTextField* line = purposeLines_.takeLast();
  // The new last line must not point to the one about to be deleted.
  if (!purposeLines_.isEmpty()) purposeLines_.last()->setNextTextField(nullptr);
  // The delegates are cut off first, so a dying line can no longer call back into the form.
  // Deletion is deferred because the removal can start inside a callback of this very line, from
  // lastCharacterWasDeletedFromTextField().
  line->setMultiPartDelegate(nullptr);
  line->setDelegate(nullptr);
  line->hide();
  line->deleteLater();
  if (plusMinusControl_) {
    // The minus button leaves at least one line. Only code that calls this method directly can
    // remove the last one, as happens when the limit drops to 0.
    plusMinusControl_->buttonAtIndex(1)->setEnabled(purposeLines_.size() >= 2);
    plusMinusControl_->buttonAtIndex(0)->setEnabled(plusAddsOrExplains());
  }
  if (relayoutNow) {
    updateVisibleComponentsForLayoutMode();
    relayout();
  }
}

void KvHbciTransferView::fillPurposeLines(const QStringList& texts) {
  // An order without purpose keeps one empty line to type into.
  const qsizetype wanted = std::max<qsizetype>(texts.size(), 1);
  while (purposeLines_.size() > wanted) removeVerwendungszweckZeileAndRelayout(false);
  while (purposeLines_.size() < wanted)
    if (!addVerwendungszweckZeileAndRelayout(false)) break;
  // Texts beyond the limit are dropped: with three texts and a limit of two, the loop above stops
  // at two lines and the third text has no field. Lines without a text are emptied, so nothing of
  // an earlier order remains.
  for (qsizetype i = 0; i < purposeLines_.size(); ++i)
    setTextThroughRule(purposeLines_[i], i < texts.size() ? texts[i] : QString());
  updateVisibleComponentsForLayoutMode();
  relayout();
}

// Returns the new line, already linked to its predecessor, or null when the job allows no further
// one.
KvMultiPartTextField* KvHbciTransferView::textFieldWantsNextTextField(KvMultiPartTextField&) {
  return addVerwendungszweckZeileAndRelayout(true);
}

// Only the last line disappears when it is emptied, and only if another one remains. Emptying a
// line in the middle keeps it, since removal works from the end of the chain.
void KvHbciTransferView::lastCharacterWasDeletedFromTextField(KvMultiPartTextField& field) {
  if (!purposeLines_.isEmpty() && purposeLines_.last() == &field && purposeLines_.size() > 1)
    removeVerwendungszweckZeileAndRelayout(true);
}

void KvHbciTransferView::textDidChangeInTextField(KvMultiPartTextField& field) {
  dataChanged();
  updateAllowedCharsForNormalTextTextfield(&field);
}

// ---- The character rule ----

QString KvHbciTransferView::createValidSepaStringFromString(const QString& text) const {
  // Special letters are rewritten before the filter, so one outside the bank's set can survive as
  // its replacement instead of vanishing. Umlauts are included unless the bank accepts them. The
  // result can be longer than the input, so callers with a length limit have to cut afterwards.
  const QString plain = KvCNSStringAdditions::
      stringByReplacingSpecialLanguageCharactersAllowingLengthChangeIncludeUmlauts(
          text, true, !sepaAllowsUmlauts_);
  QString kept;
  for (const QChar c : plain)
    if (sepaCharacters_.contains(c)) kept += c;
  return kept;
}

// An empty text is valid, as no character in it breaks the rule.
bool KvHbciTransferView::isValidSepaString(const QString& text) const {
  for (const QChar c : text)
    if (!sepaCharacters_.contains(c)) return false;
  return true;
}

QString KvHbciTransferView::replacementStringForText(const QString& text) const {
  return layoutModeIsSEPA() ? createValidSepaStringFromString(text)
                            : KvDTAUSConverter::stringToValidDtausString(text);
}

QString KvHbciTransferView::replacementStringForTextFieldWhenSettingString(KvMultiPartTextField&,
                                                                           const QString& piece) {
  return replacementStringForText(piece);
}

void KvHbciTransferView::setTextThroughRule(KvTextField* field, const QString& text) {
  if (!field) return;
  // Converted first and cut second, because the conversion can change the length; cutting first
  // could still leave a text beyond the field's limit. A missing maximum or one of 0 means no cut.
  QString converted = replacementStringForText(text);
  if (const auto maximum = field->maximumCharacters(); maximum && *maximum > 0)
    converted = KvTextField::cutText(converted, *maximum);
  field->setText(converted);
}

void KvHbciTransferView::updateAllowedCharsForNormalTextTextfield(KvTextField* field) {
  // The national branch below sets the field's text, which can report a change and lead straight
  // back here. The flag ends that second pass at once.
  if (!field || applyingRule_) return;
  applyingRule_ = true;
  if (layoutModeIsSEPA()) {
    // Characters outside the bank's set stay, each shown in red, until the user replaces them.
    QList<QTextLayout::FormatRange> marks;
    const QTextCharFormat red = KvTextField::invalidCharacterFormat();
    const QString text = field->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (sepaCharacters_.contains(text.at(i))) continue;
      // Neighbouring characters share one range: in "ab##c", with # outside the set, the first #
      // opens a range at 2 with length 1 and the second extends it to length 2.
      if (!marks.isEmpty() && marks.last().start + marks.last().length == i)
        ++marks.last().length;
      else
        marks.append({int(i), 1, red});
    }
    field->setMarkedCharacters(marks);
  } else {
    // National text is rewritten on the spot instead of marked. The text is set only if it
    // differs, so that typing valid characters does not disturb the field.
    const QString converted = KvDTAUSConverter::stringToValidDtausString(field->text());
    if (converted != field->text()) field->setText(converted);
  }
  applyingRule_ = false;
}

void KvHbciTransferView::reapplyCharacterRule() {
  // Can be reached by way of an account or job change before the fields exist.
  if (!empfaengerTextField_) return;
  updateAllowedCharsForNormalTextTextfield(empfaengerTextField_);
  for (KvMultiPartTextField* line : purposeLines_) updateAllowedCharsForNormalTextTextfield(line);
}

// The user's explicit request to clean a field: it applies the SEPA rule whatever the job, and the
// second call clears the red marks, as the remaining characters are all in the set.
void KvHbciTransferView::replaceInvalidSepaCharsForTextField(KvTextField* field) {
  if (!field) return;
  field->setText(createValidSepaStringFromString(field->text()));
  updateAllowedCharsForNormalTextTextfield(field);
}

// ---- Filling the payee ----

namespace {

QString cleanedName(QString name) {
  name = name.trimmed();
  // Separators are taken off both ends until a different character stands there: "; Stadtwerke
  // Nord -" ends up as "Stadtwerke Nord". Those inside the name stay.
  static const QString trimmed = QStringLiteral(",:;_-\r\n\t ");
  while (!name.isEmpty() && trimmed.contains(name.front())) name.remove(0, 1);
  while (!name.isEmpty() && trimmed.contains(name.back())) name.chop(1);
  // Repeated because one pass only shortens a run: four spaces become two, and the next pass makes
  // them one.
  while (name.contains(QStringLiteral("  ")))
    name.replace(QStringLiteral("  "), QStringLiteral(" "));
  return name;
}

}  // namespace

void KvHbciTransferView::setPayeeName(const QString& name) {
  const QString cleaned = cleanedName(name);
  if (cleaned.isEmpty()) {
    empfaengerTextField_->setText(QString());
    return;
  }
  // Unlike typed text, which keeps its invalid characters in red, a name set by code is converted
  // and cut at once. Under SEPA, characters that have no replacement in the set are lost.
  setTextThroughRule(empfaengerTextField_, cleaned);
  updateAllowedCharsForNormalTextTextfield(empfaengerTextField_);
}

void KvHbciTransferView::fillInPayeeDataFromAccRelObjChangeJobToSepaIfPossible(
    KvCDAccountRelationship* relation, bool changeJobToSepa) {
  if (!relation || !built_) return;
  QString name;
  if (KvCDContact* contact = relation->contact()) {
    // The contact's own name comes first. If it is empty, another name containing what the user
    // has typed is preferred, since that is probably the one searched for; failing that, the first
    // other name is used.
    name = contact->representation_name_no_nickname();
    if (name.isEmpty()) {
      const QString typed = empfaengerTextField_->text().toLower();
      const QList<KvCDContactOtherName*> others = contact->other_names();
      for (KvCDContactOtherName* other : others)
        if (other && !typed.isEmpty() && other->name().toLower().contains(typed)) {
          name = other->name();
          break;
        }
      if (name.isEmpty() && !others.isEmpty() && others.first()) name = others.first()->name();
    }
  }
  // Called without a contact as well; the empty name then clears the field, so the old payee's
  // name cannot stand beside the new account.
  setPayeeName(name);
  blzTextField_->setText(relation->bank_id_clean());
  empfKontoTextField_->setText(relation->account_id_clean());
  KvCOnlineManager* online = onlineManager();
  const qint64 country = relation->country();
  // A relation without a country, stored as 0, is treated as German like 280. Only then are bank
  // id and account number used to derive an IBAN or a BIC.
  const bool german = country == 0 || country == 280;
  if (layoutModeIsSEPA()) {
    // A missing IBAN empties the field first. If it can be calculated, it is offered as a
    // question, so it gets into the order only with the user's consent.
    ibanTextField_->setText(relation->iban_clean().toUpper());
    if (relation->iban_clean().isEmpty() && !relation->bank_id_clean().isEmpty() &&
        !relation->account_id_clean().isEmpty() && german &&
        KvIBANCreationManager::isIBANCreationSupportedForBankIDAndCountry(relation->bank_id_clean(),
                                                                          280)) {
      const QString iban = KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(
          relation->bank_id_clean(), relation->account_id_clean(), 280, nullptr);
      if (!iban.isEmpty())
        askToTakeIBAN(kvp::tr("_IBAN_QUESTION_GENERATE_GERMAN"),
                      kvp::tr("_IBAN_QUESTION_GENERATE_GERMAN_INFO"), iban, QString());
    }
    // The stored BIC wins. Without it the BIC is looked up from the bank id, and if that is
    // impossible the field is emptied rather than left with the previous payee's BIC.
    if (!relation->bic_clean().isEmpty())
      bicTextField_->setText(relation->bic_clean().toUpper());
    else if (relation->bank_id_clean().isEmpty() || !german || !online)
      bicTextField_->setText(QString());
    else
      bicTextField_->setText(online->bicForBankIDAndCountry(relation->bank_id_clean(), 280));
  } else {
    // These fields are hidden for a national job but are filled all the same, because the test at
    // the end reads them to decide whether a switch to SEPA is possible.
    ibanTextField_->setText(relation->iban_clean());
    bicTextField_->setText(relation->bic_clean());
  }
  updateBankNameTextField();
  checkIfIbanAndBicAreValidAndToggleWarningSigns();
  // The job changes only if the caller allows it, IBAN and BIC are both there and the account
  // supports HKCCS; otherwise the national order stays as filled in.
  if (changeJobToSepa && !layoutModeIsSEPA() && !ibanTextField_->text().isEmpty() &&
      !bicTextField_->text().isEmpty() && isJobSupportedForCurrentAccount(QStringLiteral("HKCCS")))
    selectJob(QStringLiteral("HKCCS"));
}

void KvHbciTransferView::fillInPayeeDataFromEntry(KvCDEntry* entry) {
  if (!entry || !built_) return;
  // An entry without a payee relation leaves the payee fields alone and just provides the amount.
  // With one, the form may switch from a national job to HKCCS.
  if (KvCDAccountRelationship* relation = entry->transfer_account_relation())
    fillInPayeeDataFromAccRelObjChangeJobToSepaIfPossible(relation, true);
  // Kept as callers rely on it: the amount's sign is dropped when the order is built.
  amountEditor_->setDecimalValue(entry->amount());
}

void KvHbciTransferView::userDidSelectAutocompletionObject(const QVariant& object) {
  KvCOnlineManager* online = onlineManager();
  // The types are tried in turn: a stored relation, a bank, then a bare set of account data. The
  // cast gives null for an object of another kind, which leads on to the next test.
  if (auto* relation =
          dynamic_cast<KvCDAccountRelationship*>(object.value<kvp::ManagedObject*>())) {
    // False keeps the chosen job: picking a suggestion while typing should not turn a national
    // order into a SEPA one.
    fillInPayeeDataFromAccRelObjChangeJobToSepaIfPossible(relation, false);
  } else if (object.canConvert<std::shared_ptr<KvBankInfoBank>>() &&
             object.value<std::shared_ptr<KvBankInfoBank>>()) {
    const auto bank = object.value<std::shared_ptr<KvBankInfoBank>>();
    // A bank fills both families at once, so its bank id and BIC match whichever fields are
    // visible. Payee name, account number and IBAN are not touched.
    blzTextField_->setText(bank->bank_id());
    bicTextField_->setText(bank->bic());
    bankNameTextField_->setText(bank->name());
    checkIfIbanAndBicAreValidAndToggleWarningSigns();
  } else if (object.canConvert<std::shared_ptr<KvDummyAccountRelationObject>>() &&
             object.value<std::shared_ptr<KvDummyAccountRelationObject>>()) {
    const auto dummy = object.value<std::shared_ptr<KvDummyAccountRelationObject>>();
    ibanTextField_->setText(dummy->iban.toUpper());
    blzTextField_->setText(dummy->bankID);
    bicTextField_->setText(dummy->bic.toUpper());
    empfKontoTextField_->setText(dummy->accountID);
    QString bankName;
    // The bank name is looked up by BIC if there is one, otherwise by bank id; with neither it is
    // emptied, so no name of an earlier bank remains.
    if (online && !dummy->bic.isEmpty())
      bankName = online->bankNameForBIC(dummy->bic);
    else if (online && !dummy->bankID.isEmpty())
      bankName = online->bankNameForBankIDAndCountry(dummy->bankID, 280);
    bankNameTextField_->setText(bankName);
    setPayeeName(dummy->accountHolderName);
    checkIfIbanAndBicAreValidAndToggleWarningSigns();
  }
  makeNextEmptyTextFieldFirstResponder();
}

void KvHbciTransferView::askToTakeIBAN(const QString& title, const QString& info,
                                       const QString& iban, const QString& bic) {
  KvErrorPtr question = KvError::questionWithInfoText(title, info);
  question
      ->addButtonWithNameTargetActionParameterObject(
          kvp::tr("_GENERATE"), this,
          [this, iban, bic](QObject*, const QVariant&) { takeAutoGeneratedIBANAndBIC(iban, bic); },
          QVariant())
      ->setKeyEquivalent(QStringLiteral("\r"));
  question->addCancelButton();
  showError(question);
}

// An empty argument leaves its field as it is; setLayoutMode() passes an empty BIC for this
// reason. A given IBAN replaces the old one, while a given BIC is used only if the field does not
// already hold a valid one.
void KvHbciTransferView::takeAutoGeneratedIBANAndBIC(const QString& iban, const QString& bic) {
  if (!iban.isEmpty()) ibanTextField_->setText(iban);
  if (!bic.isEmpty() && !KvBICChecker::isValidBIC(bicTextField_->text()))
    bicTextField_->setText(bic);
  checkIfIbanAndBicAreValidAndToggleWarningSigns();
}
