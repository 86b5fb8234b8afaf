/*
 * Drives the set-up wizard by choosing each step from the current one, the banking mode and the
 * shared wizard information, and by showing a newly made view for it. nextView first lets the
 * current step validate and store its values, then derives the mode from the country and hands
 * over to the HBCI or the OFX sequence. In the HBCI sequence, flags set by the directory lookups
 * record which questions the user had to answer, and the way back skips the others. With a chip
 * card, a new bank record may have to be written before the account selection; that part runs
 * through alerts and CardWriter and resumes when their answers arrive.
 */
#include "KvWizardCtrl.h"

#include "BreloraStats.h"
#include "KvAlert.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCOnlineImageManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCICardDDV.h"
#include "KvHBCICardDDVProtocol.h"
#include "KvWizardAccountSelectionView.h"
#include "KvWizardCountryView.h"
#include "KvWizardHBCIAccessMedium.h"
#include "KvWizardHBCIBankNumberView.h"
#include "KvWizardHBCIChipcardBankRecordSelection.h"
#include "KvWizardHBCIChipcardView.h"
#include "KvWizardHBCIServerURLView.h"
#include "KvWizardHBCIUserIDView.h"
#include "KvWizardHBCIVersionView.h"
#include "KvWizardImportSettingsView.h"
#include "KvWizardInformations.h"
#include "KvWizardOFXBankSearchView.h"
#include "KvWizardOFXBankSettingsView.h"
#include "KvWizardOFXServerURLView.h"
#include "KvWizardOFXUserIDView.h"
#include "KvWizardProtocol.h"
#include "KvWizardSummary.h"
#include "KvWizardTarget.h"
#include "KvWizardView.h"
#include "Localization.h"

#include <QtCore/QDebug>

// Hears the card's answer to the bank-record write for the controller, standing in for the card's
// own DDV delegate until then.
class KvWizardCtrl::CardWriter : public KvHBCICardDDVProtocol {
 public:
  // Takes over as the card's delegate for the lifetime of this object. The old delegate is read
  // through card_, because the parameter has been moved from by then; card_ must therefore stay
  // declared before previous_.
  CardWriter(KvWizardCtrl* owner, std::shared_ptr<KvHBCICardDDV> card, QList<QVariantMap> records)
      : owner_(owner),
        card_(std::move(card)),
        records_(std::move(records)),
        previous_(card_->ddvDelegate()) {
    card_->setDdvDelegate(this);
  }
  ~CardWriter() override {
    // Restores the old delegate only if this object is still installed, so a delegate set by
    // someone else in the meantime is kept.
    if (card_->ddvDelegate() == this) card_->setDdvDelegate(previous_);
  }
  CardWriter(const CardWriter&) = delete;
  CardWriter& operator=(const CardWriter&) = delete;

  const std::shared_ptr<KvHBCICardDDV>& card() const { return card_; }
  const QList<QVariantMap>& records() const { return records_; }

  // Answers for another card object are ignored. The call into the owner deletes this object, so
  // it has to remain the last statement.
  void ddvCardFinishedBankRecordReadWriteOperationSuccessfully(KvHBCICardDDV* card,
                                                               bool success) override {
    if (card == card_.get()) owner_->bankRecordWriteEnded(success, QString());
  }
  void ddvCardRequestFailedWithError(KvHBCICardDDV* card, const QString& error) override {
    if (card == card_.get()) owner_->bankRecordWriteEnded(false, error);
  }

 private:
  KvWizardCtrl* owner_;  // owns this object
  std::shared_ptr<KvHBCICardDDV> card_;
  QList<QVariantMap> records_;       // what is being written
  KvHBCICardDDVProtocol* previous_;  // not owned
};

// The delegate is called during construction, from wizardCtrlInit, before the creator holds the
// finished controller. That call comes last because it already builds the first step, which
// receives this controller.
KvWizardCtrl::KvWizardCtrl(KvCOnlineManager* onlineManager, int bankingMode,
                           KvWizardProtocol* delegate)
    : onlineManager_(onlineManager),
      openDBManager_(onlineManager ? onlineManager->openDatabaseManager() : nullptr),
      delegate_(delegate),
      bankingMode_(bankingMode) {
  // Without an online manager both lookups find nothing, which the HBCI sequence treats as unknown
  // and turns into a question to the user.
  directory_.serverURL = [this](const QString& bank, std::optional<qint64> country,
                                std::optional<qint64> medium) {
    return onlineManager_
               ? onlineManager_->serverURLForBankIDCountryHbciMedium(bank, country, medium)
               : QString();
  };
  directory_.hbciVersion = [this](const QString& bank, std::optional<qint64> country,
                                  std::optional<qint64> medium) -> std::optional<qint64> {
    if (!onlineManager_) return std::nullopt;
    return onlineManager_->hbciVersionForBankIDCountryHbciMedium(bank, country, medium);
  };
  if (onlineManager_) logoManager_ = KvCOnlineImageManager::sharedManager();
  target_ = std::make_shared<Target>(this);
  wizardCtrlInit();
}

KvWizardCtrl::~KvWizardCtrl() {
  // Later reports of a running test find no controller.
  if (target_) target_->forget();
  // A pending write's answer finds the card's own delegate again.
  writer_.reset();
  // The alerts are shared objects that can outlive the controller, and they must not report to it
  // afterwards.
  for (const auto& alert : {confirmWriteOnCardAlert_, selectBankRecordToOverwriteAlert_})
    if (alert) alert->setDelegate(nullptr);
  if (wizardInformations_) wizardInformations_->removeCachedPIN();
  // Does nothing after cancelWizard, which has already closed the view.
  closeWizardView();
}

// Either function may be empty: callers test it before use and take a missing one as nothing
// found.
void KvWizardCtrl::setDirectory(Directory directory) { directory_ = std::move(directory); }

QString KvWizardCtrl::directoryServerURL(const QString& bankID, std::optional<qint64> country,
                                         std::optional<qint64> medium) const {
  return directory_.serverURL ? directory_.serverURL(bankID, country, medium) : QString();
}

void KvWizardCtrl::setErrorPresenter(std::function<void(const KvErrorPtr&)> presenter) {
  errorPresenter_ = std::move(presenter);
}

// Null on every step but the summary, so callers must check the result.
KvWizardSummary* KvWizardCtrl::summaryView() const {
  return currentStep_ == Step::Summary ? dynamic_cast<KvWizardSummary*>(currentView_.data())
                                       : nullptr;
}

void KvWizardCtrl::wizardCtrlInit() {
  wizardInformations_ = std::make_shared<KvWizardInformations>();
  wizardMainView_ = new KvWizardView(this);
  wizardMainView_->setFrame(QRectF(0, 0, 800, 500));
  needServerURLFromUser_ = needHbciVersionFromUser_ = false;
  wizardMainView_->setIsFirstView(true);
  editOFXSettingManually_ = editOFXServerURLManually_ = false;
  // A mode of 0 means the country is still open and the user will be asked. This has to be set
  // before showCountryViewAsNextView, which decides by it.
  countryWasUserSelected_ = bankingMode_ == 0;
  if (delegate_) delegate_->showWizardView(wizardMainView_);
  showCountryViewAsNextView(true);
}

// Makes the step's view anew, so what a step must remember has to be in the shared information.
// Both directions come through here, and `forward` also decides whether the summary starts afresh.
void KvWizardCtrl::showStep(Step step, bool forward) {
  if (!wizardMainView_) return;
  // Entering the summary from the settings drops the accounts of an earlier pass; coming back to
  // it from the account selection keeps them.
  if (step == Step::Summary && forward) wizardInformations_->accountObjects.reset();
  if (step == Step::Summary && forward) wizardInformations_->ofxAccountObjects.reset();
  KvWizardContextView* view = nullptr;
  const auto infos = wizardInformations_;
  switch (step) {
    case Step::Country:
      view = KvWizardContextView::create<KvWizardCountryView>(this, infos);
      break;
    case Step::BankCode:
      view = KvWizardContextView::create<KvWizardHBCIBankNumberView>(this, infos);
      break;
    case Step::AccessMedium:
      view = KvWizardContextView::create<KvWizardHBCIAccessMedium>(this, infos);
      break;
    case Step::Chipcard:
      view = KvWizardContextView::create<KvWizardHBCIChipcardView>(this, infos);
      break;
    case Step::BankRecordSelection:
      view = KvWizardContextView::create<KvWizardHBCIChipcardBankRecordSelection>(this, infos);
      break;
    case Step::UserID:
      view = KvWizardContextView::create<KvWizardHBCIUserIDView>(this, infos);
      break;
    case Step::ServerURL:
      view = KvWizardContextView::create<KvWizardHBCIServerURLView>(this, infos);
      break;
    case Step::HBCIVersion:
      view = KvWizardContextView::create<KvWizardHBCIVersionView>(this, infos);
      break;
    case Step::OFXBankSearch:
      view = KvWizardContextView::create<KvWizardOFXBankSearchView>(this, infos);
      break;
    case Step::OFXBankSettings:
      view = KvWizardContextView::create<KvWizardOFXBankSettingsView>(this, infos);
      break;
    case Step::OFXServerURL:
      view = KvWizardContextView::create<KvWizardOFXServerURLView>(this, infos);
      break;
    case Step::OFXUserID:
      view = KvWizardContextView::create<KvWizardOFXUserIDView>(this, infos);
      break;
    case Step::ImportSettings:
      view = KvWizardContextView::create<KvWizardImportSettingsView>(this, infos);
      break;
    case Step::Summary:
      view = KvWizardContextView::create<KvWizardSummary>(this, infos);
      break;
    case Step::AccountSelection:
      view = KvWizardContextView::create<KvWizardAccountSelectionView>(this, infos);
      break;
  }
  currentView_ = view;
  currentStep_ = step;
  wizardMainView_->showViewWithAnimationForNextView(view, true, forward);
  // With a preset banking mode the country step never appears, so the bank step takes its place as
  // the first one.
  if ((step == Step::BankCode || step == Step::OFXBankSearch) && !countryWasUserSelected_) {
    wizardMainView_->setIsFirstView(true);
    wizardMainView_->setIsLastView(false);
  }
}

// With a preset mode the country follows from it, DE for 1 and US otherwise, and the bank step is
// shown at once; `forward` has no effect then. Testing the mode alone would not do: nextView sets
// it to 1 or 2 after the user's choice, and going back must still reach the country step in that
// case.
void KvWizardCtrl::showCountryViewAsNextView(bool forward) {
  if (bankingMode_ != 0 && !countryWasUserSelected_) {
    wizardInformations_->country = KvCCountryManager::sharedCountryForIsoCode(
        bankingMode_ == 1 ? QStringLiteral("DE") : QStringLiteral("US"));
    showStep(bankingMode_ == 1 ? Step::BankCode : Step::OFXBankSearch, true);
    return;
  }
  showStep(Step::Country, forward);
  wizardMainView_->setIsFirstView(true);
  wizardMainView_->setIsLastView(false);
}

void KvWizardCtrl::nextView() {
  if (!wizardMainView_) return;
  // Must come before the shared information is read below, since the step stores its values in
  // this call.
  if (currentView_ && !currentView_->canCloseForNextView()) return;
  wizardMainView_->setIsFirstView(false);
  if (wizardMainView_->isLastView()) {
    finish();
    return;
  }
  if (!wizardInformations_->country) {
    KvAlert::showWithTitleDescription(kvp::tr("_HBCI_WIZARD_ERROR_SELECTCOUNTRY_TITLE"),
                                      kvp::tr("_HBCI_WIZARD_ERROR_SELECTCOUNTRY_DESCRIPTION"));
    return;
  }
  const qint64 code = wizardInformations_->country->hbci_code();
  // 280 gives mode 1 and 840 gives mode 2. Any other code gives 0, and then neither sequence runs
  // and the current step stays.
  bankingMode_ = code == 280 ? 1 : code == 840 ? 2 : 0;
  if (bankingMode_ == 1) nextHBCIView();
  if (bankingMode_ == 2) nextOFXView();
}

void KvWizardCtrl::nextHBCIView() {
  KvWizardInformations& info = *wizardInformations_;
  // Without a current step the sequence starts as if leaving the country step.
  switch (currentStep_.value_or(Step::Country)) {
    case Step::Country:
      showStep(Step::BankCode, true);
      break;
    case Step::BankCode:
      if (!info.blz) {
        KvAlert::showWithTitleDescription(kvp::tr("_HBCI_WIZARD_ERROR_ENTERBANKID_TITLE"),
                                          kvp::tr("_HBCI_WIZARD_ERROR_ENTERBANKID_DESCRIPTION"));
        return;
      }
      showStep(Step::AccessMedium, true);
      break;
    case Step::AccessMedium:
      // Medium 1 is the chip card; any other medium, or none, goes straight to the user ID.
      showStep(info.medium.value_or(0) == 1 ? Step::Chipcard : Step::UserID, true);
      break;
    case Step::Chipcard:
      // The selection is shown only if the card already holds bank records. An empty card has
      // nothing to choose from.
      showStep(info.hbciCard && !info.hbciCard->bankRecordDicts().isEmpty()
                   ? Step::BankRecordSelection
                   : Step::UserID,
               true);
      break;
    case Step::BankRecordSelection:
      wizardMainView_->setIsLastView(false);
      showStep(Step::UserID, true);
      break;
    case Step::UserID:
      wizardMainView_->setIsLastView(false);
      // The version is looked up here only once the address is known; otherwise that happens on
      // leaving the address step. A known address with an unknown version leads to the version
      // step, and with both known the import settings follow directly.
      if (!lookupServerURL())
        showStep(Step::ServerURL, true);
      else if (lookupHbciVersion())
        showStep(Step::ImportSettings, true);
      else
        showStep(Step::HBCIVersion, true);
      break;
    case Step::ServerURL:
      showStep(lookupHbciVersion() ? Step::ImportSettings : Step::HBCIVersion, true);
      break;
    case Step::HBCIVersion:
      showStep(Step::ImportSettings, true);
      break;
    case Step::ImportSettings:
      showStep(Step::Summary, true);
      break;
    case Step::Summary:
      // A card without a chosen record gets a new one first. The summary stays in place meanwhile,
      // and the account selection is shown from bankRecordWriteEnded or from the overwrite alert's
      // answer.
      if (info.medium.value_or(0) == 1 && info.hbciCard && !info.ddvBankRecord) {
        beginWritingNewBankRecord();
        return;
      }
      showStep(Step::AccountSelection, true);
      // With this mark set, the following nextView call ends in finish instead of looking for
      // another step.
      wizardMainView_->setIsLastView(true);
      break;
    default:
      break;
  }
}

bool KvWizardCtrl::ofxSettingsInformationAvailable() const {
  const KvWizardInformations& info = *wizardInformations_;
  return info.ofxVersion && info.bankFID && info.bankORG;
}

void KvWizardCtrl::nextOFXView() {
  KvWizardInformations& info = *wizardInformations_;
  switch (currentStep_.value_or(Step::Country)) {
    case Step::Country:
      showStep(Step::OFXBankSearch, true);
      break;
    case Step::OFXBankSearch:
      // A bank without an identifier, or with -1, always needs its settings entered by hand. One
      // with an identifier skips that step only if version, FID and ORG are all present.
      editOFXSettingManually_ = info.bankDatabaseIdentifier && *info.bankDatabaseIdentifier != -1
                                    ? !ofxSettingsInformationAvailable()
                                    : true;
      showStep(editOFXSettingManually_ ? Step::OFXBankSettings : Step::OFXUserID, true);
      break;
    case Step::OFXBankSettings:
      // An address of up to five characters counts as missing: "https" alone still leads to the
      // address step.
      editOFXServerURLManually_ = !(info.serverURL && info.serverURL->size() > 5);
      showStep(editOFXServerURLManually_ ? Step::OFXServerURL : Step::OFXUserID, true);
      break;
    case Step::OFXServerURL:
      showStep(Step::OFXUserID, true);
      break;
    case Step::OFXUserID:
      wizardMainView_->setIsLastView(false);
      showStep(Step::ImportSettings, true);
      break;
    case Step::ImportSettings:
      showStep(Step::Summary, true);
      break;
    case Step::Summary:
      showStep(Step::AccountSelection, true);
      wizardMainView_->setIsLastView(true);
      break;
    default:
      break;
  }
}

// Going back does not ask canCloseForNextView, so a step with incomplete values can be left. The
// last-view mark is cleared in every case, as no step reached this way ends the wizard.
void KvWizardCtrl::previousView() {
  if (!wizardMainView_) return;
  if (bankingMode_ == 2) previousOFXView();
  if (bankingMode_ == 1) previousHBCIView();
  wizardMainView_->setIsLastView(false);
}

void KvWizardCtrl::previousHBCIView() {
  switch (currentStep_.value_or(Step::Country)) {
    case Step::BankCode:
      showCountryViewAsNextView(false);
      wizardMainView_->setIsFirstView(true);
      break;
    case Step::AccessMedium:
      showStep(Step::BankCode, false);
      break;
    case Step::Chipcard:
      showStep(Step::AccessMedium, false);
      break;
    case Step::BankRecordSelection:
      showStep(Step::Chipcard, false);
      break;
    case Step::UserID: {
      const KvWizardInformations& info = *wizardInformations_;
      // Has to mirror the choices made on leaving the medium and chip card steps, so that the user
      // returns to the step actually seen.
      if (info.medium.value_or(-1) == 1)
        showStep(info.hbciCard && !info.hbciCard->bankRecordDicts().isEmpty()
                     ? Step::BankRecordSelection
                     : Step::Chipcard,
                 false);
      else
        showStep(Step::AccessMedium, false);
      break;
    }
    case Step::ServerURL:
      showStep(Step::UserID, false);
      break;
    case Step::HBCIVersion:
      showStep(needServerURLFromUser_ ? Step::ServerURL : Step::UserID, false);
      break;
    case Step::ImportSettings:
      // Goes back to the latest question that was really asked. With the version found but the
      // address typed by the user, that is the address step; with both found it is the user ID.
      showStep(needHbciVersionFromUser_ ? Step::HBCIVersion
               : needServerURLFromUser_ ? Step::ServerURL
                                        : Step::UserID,
               false);
      break;
    case Step::Summary:
      showStep(Step::ImportSettings, false);
      break;
    case Step::AccountSelection:
      showStep(Step::Summary, false);
      break;
    default:
      break;
  }
}

void KvWizardCtrl::previousOFXView() {
  switch (currentStep_.value_or(Step::Country)) {
    case Step::OFXBankSearch:
      showCountryViewAsNextView(false);
      wizardMainView_->setIsFirstView(true);
      break;
    case Step::OFXBankSettings:
      showStep(Step::OFXBankSearch, false);
      break;
    case Step::OFXServerURL:
      showStep(Step::OFXBankSettings, false);
      break;
    case Step::OFXUserID:
      showStep(editOFXSettingManually_ ? Step::OFXServerURL : Step::OFXBankSearch, false);
      break;
    case Step::ImportSettings:
      showStep(Step::OFXUserID, false);
      break;
    case Step::Summary:
      showStep(Step::ImportSettings, false);
      break;
    case Step::AccountSelection:
      showStep(Step::Summary, false);
      break;
    default:
      break;
  }
}

// Returns true if the address step can be skipped. The directory's address wins over the one in
// the chosen card record. If both are empty the stored address is cleared as well, so one from an
// earlier bank or medium is not carried along.
bool KvWizardCtrl::lookupServerURL() {
  KvWizardInformations& info = *wizardInformations_;
  const QString url = directory_.serverURL ? directory_.serverURL(info.blz.value_or(QString()),
                                                                  info.countryCode(), info.medium)
                                           : QString();
  const QString recordAddress =
      info.ddvBankRecord ? info.ddvBankRecord->value(kRecordAddress).toString() : QString();
  if (!url.isEmpty())
    info.serverURL = url;
  else if (!recordAddress.isEmpty())
    info.serverURL = recordAddress;
  else
    info.serverURL.reset();
  needServerURLFromUser_ = url.isEmpty() && recordAddress.isEmpty();
  return !needServerURLFromUser_;
}

// Returns true if the version step can be skipped. Unlike the address, the version has no second
// source in the card record.
bool KvWizardCtrl::lookupHbciVersion() {
  KvWizardInformations& info = *wizardInformations_;
  const std::optional<qint64> version =
      directory_.hbciVersion
          ? directory_.hbciVersion(info.blz.value_or(QString()), info.countryCode(), info.medium)
          : std::nullopt;
  if (version) {
    info.hbciVersion = version;
    needHbciVersionFromUser_ = false;
  } else {
    info.hbciVersion.reset();
    needHbciVersionFromUser_ = true;
  }
  return !needHbciVersionFromUser_;
}

// Derives address and version again from the current bank, country and medium, and clears the
// user's identifiers, which belong to the former bank. In mode 2 nothing is changed. The address
// becomes an empty string here when none is found, not an unset value, so test its content as
// well.
void KvWizardCtrl::resetDict() {
  if (bankingMode_ == 2) return;
  KvWizardInformations& info = *wizardInformations_;
  const QString url = directory_.serverURL ? directory_.serverURL(info.blz.value_or(QString()),
                                                                  info.countryCode(), info.medium)
                                           : QString();
  info.serverURL = url;
  needServerURLFromUser_ = url.isEmpty();
  info.serverByUser = needServerURLFromUser_;
  const std::optional<qint64> version =
      directory_.hbciVersion
          ? directory_.hbciVersion(info.blz.value_or(QString()), info.countryCode(), info.medium)
          : std::nullopt;
  if (version) info.hbciVersion = version;
  needHbciVersionFromUser_ = !version;
  info.customerID.reset();
  info.userID.reset();
  info.filialnummer.reset();
  info.kontonummerDeutscheBankFormat.reset();
}

// A presenter that has been set takes the place of the database window. With neither of them the
// error is not shown.
void KvWizardCtrl::showError(const KvErrorPtr& error) const {
  if (!error) return;
  if (errorPresenter_) {
    errorPresenter_(error);
    return;
  }
  if (openDBManager_) openDBManager_->presentError(error);
}

void KvWizardCtrl::cancelWizard() {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("wizard_prov_cancel"));
  cancelOnlineConnectionTest();
  wizardInformations_->removeCachedPIN();
  closeWizardView();
  // The delegate is taken out first, so it hears of the cancellation at most once. Nothing of the
  // controller is used after the call, which lets the delegate release it there.
  if (KvWizardProtocol* delegate = std::exchange(delegate_, nullptr)) delegate->wizardWasCanceled();
}

void KvWizardCtrl::closeWizardView() {
  if (!wizardMainView_) return;
  wizardMainView_->showViewWithAnimationForNextView(nullptr, true, true);
  KvWizardView* view = wizardMainView_;
  // Cleared before the view is hidden and detached, so a nested or repeated close returns at once,
  // as do nextView, previousView and showStep.
  wizardMainView_ = nullptr;
  view->hide();
  view->setParent(nullptr);
  // The view may be the caller (its Cancel button): it goes on the next turn.
  view->deleteLater();
}

// ---- The new bank record on the chip card ----------------------------------------------------

QVariantMap KvWizardCtrl::createNewBankRecord() const {
  // Values not entered become empty strings, so every entry is present. The country can be fixed
  // because only the HBCI sequence, reached with code 280, writes records. The address stored here
  // is what lookupServerURL falls back to when the record is chosen later.
  const KvWizardInformations& info = *wizardInformations_;
  // Other programs read these seven entries from the card: the bank code stands in for the
  // bank's name, as they expect.
  return QVariantMap{
      {kRecordUserID, info.userID.value_or(QString())},
      {kRecordBankCode, info.blz.value_or(QString())},
      {QStringLiteral("Bankname"), info.blz.value_or(QString())},
      {kRecordAddress, info.serverURL.value_or(QString())},
      {QStringLiteral("CommunicationAddressAddition"), QString()},
      {QStringLiteral("CommunicationService"), 0},
      {QStringLiteral("CountryCode"), QStringLiteral("280")},
  };
}

void KvWizardCtrl::beginWritingNewBankRecord() {
  const auto& card = wizardInformations_->hbciCard;
  // One write at a time: while an alert is open or an answer is pending, another press on the
  // summary has no effect.
  if (!card || writer_ || confirmWriteOnCardAlert_ || selectBankRecordToOverwriteAlert_) return;
  // The notice comes first if the card will ask for verification; alertDidCloseWithResult then
  // continues with writeNewRecordOnCard.
  if (card->cardRequiresVerification()) {
    confirmWriteOnCardAlert_ = std::make_shared<KvAlert>(
        kvp::tr("_HBCI_WIZARD_CHIPCARD_WRITE_NOTICE_TITLE"),
        kvp::tr("_HBCI_WIZARD_CHIPCARD_WRITE_NOTICE_DESCRIPTION"), true, this, QVariant());
    confirmWriteOnCardAlert_->showForWindow(summaryWindow());
    return;
  }
  writeNewRecordOnCard();
}

// Adds the new record if the card has room, otherwise asks which old one to replace. Either way
// the whole list is written, not a single record.
void KvWizardCtrl::writeNewRecordOnCard() {
  const auto& card = wizardInformations_->hbciCard;
  if (!card) return;
  const QVariantMap record = createNewBankRecord();
  const QList<QVariantMap> records = card->bankRecordDicts();
  if (records.size() < kMaxBankRecords) {
    writeBankRecordsToCard(records + QList<QVariantMap>{record});
    return;
  }
  // The key is the record's position in the list. It comes back as the alert's input and is used
  // there as the index to replace.
  QMap<qint64, QString> items;
  for (qsizetype i = 0; i < records.size(); ++i) {
    const QVariantMap& old = records[i];
    items.insert(i,
                 QStringLiteral("%1: %2, %3: %4")
                     .arg(kvp::tr("_BANK_ID"), old.value(kRecordBankCode).toString(),
                          kvp::tr("_HBCI_SETTINGS_USER_ID"), old.value(kRecordUserID).toString()));
  }
  // The finished record travels along as the alert's context, so the answer needs no second build.
  selectBankRecordToOverwriteAlert_ =
      std::make_shared<KvAlert>(kvp::tr("_CHIPCARD_DDV_MAX_RECORDS_REACHED"), QString(), items,
                                qint64(0), this, QVariant(record));
  // OK overwrites the chosen record on the card.
  selectBankRecordToOverwriteAlert_->setRoleOfButton(selectBankRecordToOverwriteAlert_->okButton(),
                                                     KvErrorButtonDefinition::Destructive);
  selectBankRecordToOverwriteAlert_->showForWindow(summaryWindow());
}

// Expects the complete new content of the card, including the records that stay. The writer keeps
// the list, because the card object takes it over only after success.
void KvWizardCtrl::writeBankRecordsToCard(const QList<QVariantMap>& records) {
  const auto& card = wizardInformations_->hbciCard;
  if (!card || writer_) return;
  writer_ = std::make_unique<CardWriter>(this, card, records);
  // The answer may come at once (a card already gone): it finds the writer in place.
  card->writeBankRecordDicts(records);
}

void KvWizardCtrl::bankRecordWriteEnded(bool success, const QString& error) {
  // Without a writer no write is open, and a late or second answer is dropped.
  if (!writer_) return;
  // The writer is the caller and touches nothing after this call; the card's own delegate hears
  // its later answers again.
  const std::shared_ptr<KvHBCICardDDV> card = writer_->card();
  // Card and list are copied out, since the writer hands out references that end with it on the
  // next line.
  const QList<QVariantMap> records = writer_->records();
  writer_.reset();
  if (success) {
    // The card object shows what the card now holds, so its bank code is found for the
    // provider's jobs.
    card->setBankRecordDicts(records);
    showAccountSelectionAfterWrite();
    return;
  }
  if (!error.isEmpty()) qWarning().noquote() << "Wizard: the bank record was not written:" << error;
  // The wizard stays on the summary. As the writer is gone, the next press can start the write
  // again.
  showError(KvError::errorWithTitleDescription(
      kvp::tr("_HBCI_WIZARD_CHIPCARD_WRITE_FAILED_TITLE"),
      kvp::tr("_HBCI_WIZARD_CHIPCARD_WRITE_FAILED_DESCRIPTION")));
}

void KvWizardCtrl::showAccountSelectionAfterWrite() {
  // The wizard may have been closed while the card or an alert was still busy.
  if (!wizardMainView_) return;
  showStep(Step::AccountSelection, true);
  wizardMainView_->setIsLastView(true);
}

// Tells the two alerts apart by address and releases the one that closed, so that
// beginWritingNewBankRecord can run again. A result of 0 means the user agreed.
void KvWizardCtrl::alertDidCloseWithResult(KvAlert& alert, int32_t result,
                                           const QVariant& userInput, const QVariant& contextInfo) {
  if (&alert == confirmWriteOnCardAlert_.get()) {
    confirmWriteOnCardAlert_.reset();
    // Declining leaves the summary on screen with nothing written, unlike the overwrite alert
    // below, which moves on.
    if (result == 0) writeNewRecordOnCard();
    return;
  }
  if (&alert == selectBankRecordToOverwriteAlert_.get()) {
    selectBankRecordToOverwriteAlert_.reset();
    const auto& card = wizardInformations_->hbciCard;
    if (result == 0 && card && userInput.isValid()) {
      // The list is read again, as the card may have changed while the alert was open, and the
      // index is checked against it. Index 2 in a list of five replaces the third record and keeps
      // the other four.
      QList<QVariantMap> records = card->bankRecordDicts();
      const qint64 index = userInput.toLongLong();
      if (index >= 0 && index < records.size()) {
        records[index] = contextInfo.toMap();
        writeBankRecordsToCard(records);
        return;
      }
    }
    // Cancel writes nothing and goes on: the card keeps its records.
    showAccountSelectionAfterWrite();
  }
}
