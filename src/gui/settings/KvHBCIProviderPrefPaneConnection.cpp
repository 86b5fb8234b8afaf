// The FinTS provider pane's connection test and the buttons of the bank's accounts.
#include "KvHBCIProviderPrefPane.h"

#include <QtCore/QTimer>
#include <QtWidgets/QProgressBar>

#include "KvAccountRepresentationButton.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCDateFormatter.h"
#include "KvHelper.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvLabel.h"
#include "KvPasswordController.h"
#include "KvProviderPaneJobTarget.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "Localization.h"
#include "SecureBuffer.h"

namespace {

// The refresh after a test's end waits this long.
constexpr int kRefreshDelayMs = 250;

// Both arguments are translation keys, not finished text; they are looked up here, so callers pass
// the raw key names.
KvErrorPtr missingError(const char* title, const char* description) {
  return KvError::errorWithTitleDescription(kvp::tr(title), kvp::tr(description));
}

}  // namespace

// One button both starts and cancels the test. The checks run in a fixed order and the first that
// fails shows its own error and ends the attempt, so a job is only started with a bank ID, a user
// ID, a country and a known access medium at hand.
void KvHBCIProviderPrefPane::testHBCIConnection() {
  if (jobID_) {
    // jobID_ stays set here; only the job's own reports clear it. Until one arrives, another click
    // asks for cancellation again and no second job can start.
    if (onlineManager_ && hbciProvider_) onlineManager_->cancelJobWithID(*jobID_);
    return;
  }
  if (!canEdit()) return;
  // A field being edited stores its text first.
  if (KvView* content = paneContentView())
    if (QWidget* window = content->window(); window && KvView::firstResponderOfView(window))
      KvView::finishFirstResponderOfView(window);
  // Storing the edited field above can run that field's own action, so the provider is checked
  // again and its values are read only from here on.
  if (!hbciProvider_) return;
  setProgress(0);
  KvCDHBCIProvider* provider = hbciProvider_;
  if (provider->bank_id().isEmpty()) {
    showError(missingError("_HBCI_MISSING_BANK_ID", "_HBCI_MISSING_BANK_ID_DESC"));
    return;
  }
  if (provider->user_id().isEmpty()) {
    showError(missingError("_HBCI_MISSING_USER_ID", "_HBCI_MISSING_USER_ID_DESC"));
    return;
  }
  // A test that cannot start says why rather than doing nothing.
  const std::optional<qint64> country = providerCountry();
  if (!country) {
    showError(missingError("_SETTINGS_TEST_NO_COUNTRY", "_SETTINGS_TEST_NO_COUNTRY_DESC"));
    return;
  }
  const qint64 medium = provider->hbci_medium();
  // Medium 1 starts at once without a PIN, medium 0 goes on to the PIN prompt below, and every
  // other value is refused.
  if (medium == 1) {
    startTestHBCIConnectionWithPINForHBCIProvider(std::nullopt, provider);
    return;
  }
  if (medium != 0) {
    showError(missingError("_SETTINGS_TEST_UNKNOWN_MEDIUM", "_SETTINGS_TEST_UNKNOWN_MEDIUM_DESC"));
    return;
  }
  QString bankName = provider->title();
  // The prompt names the bank by the provider's title, else by the name the online manager finds,
  // else by the bank ID. The ID was checked above, so the text never has an empty name.
  if (bankName.isEmpty())
    bankName = onlineManager_->bankNameForBankIDAndCountry(provider->bank_id(), int(*country));
  if (bankName.isEmpty()) bankName = provider->bank_id();
  KvPasswordController::Answer answer;
  answer.target = this;
  // The PIN only passes through: the pane keeps none.
  answer.result = [this, provider](const QString& pin, const QVariant&) {
    // The captured provider is the one the prompt was opened for. The start method compares it
    // with the pane's current provider, so a PIN entered after the pane was switched to another
    // one is dropped.
    startTestHBCIConnectionWithPINForHBCIProvider(pin, provider);
  };
  answer.cancel = [this, provider](const QVariant&) {
    cancelTestHBCIConnectionForHBCIProvider(provider);
  };
  KvErrorPtr error;
  QWidget* window = paneContentView() ? paneContentView()->window() : nullptr;
  KvPasswordController::startHbciPinForUserIDBankIDCountryID(
      provider->user_id(), provider->bank_id(), QString::number(*country), window,
      kvp::tr("_HBCI_ENTER_PIN_TITLE"),
      kvp::tr("_HBCI_ENTER_PIN_DESC").arg(provider->user_id(), bankName), icon(), &error, answer);
  if (error) showError(error);
}

// Both ways to a test end here: medium 1 directly, medium 0 through the PIN answer. Time may have
// passed since the prompt opened, so a running job, a missing manager or a changed provider is
// checked again. The given pointer is only compared, never read, and a mismatch ends the call
// without a message.
void KvHBCIProviderPrefPane::startTestHBCIConnectionWithPINForHBCIProvider(
    const std::optional<QString>& pin, KvCDHBCIProvider* provider) {
  if (jobID_ || !onlineManager_ || provider != hbciProvider_ || !providerIsLive()) return;
  KvErrorPtr error;
  const std::optional<quint64> id =
      onlineManager_->startGettingAccountInformationsForTargetPINError(
          hbciProvider_, target_, kvp::SecureBuffer::fromText(pin), &error);
  // An ID means the job runs: it is kept to match the later reports, and the button now cancels.
  // Without one jobID_ stays empty, so the button can start a new attempt after the error.
  if (id) {
    jobID_ = id;
    if (progressBar_) progressBar_->show();
    if (testHBCIConnectionButton_) testHBCIConnectionButton_->setText(kvp::tr("_CANCEL"));
    return;
  }
  showError(error);
}

// Nothing has to be undone when the prompt is cancelled, because jobID_ is set only once a job has
// really started.
void KvHBCIProviderPrefPane::cancelTestHBCIConnectionForHBCIProvider(KvCDHBCIProvider*) {}

void KvHBCIProviderPrefPane::jobProgressUpdate(float progress, quint64 jobID) {
  // Reports of another job are dropped. An empty jobID_ equals no ID, so a late report after the
  // end is ignored as well.
  if (jobID_ != jobID) return;
  setProgress(progress);
}

void KvHBCIProviderPrefPane::jobFinishedSuccessfully(quint64 jobID) {
  if (jobID_ != jobID) return;
  setProgress(1);
  // Cleared before the delayed refresh, which reads jobID_ to hide the progress bar, to name the
  // button and to allow account buttons at all.
  jobID_.reset();
  updateBankInfoLabel();
  // The number in the message comes from the manager's cached accounts and stays 0 when the
  // provider or the manager is gone.
  qsizetype accounts = 0;
  if (hbciProvider_ && onlineManager_)
    accounts = onlineManager_
                   ->cachedAccountInfosForUserIDBankIDAndCountry(
                       hbciProvider_->user_id(), hbciProvider_->bank_id(), providerCountry())
                   .size();
  showUpdateResult(
      kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION_DONE").arg(updateTime()).arg(accounts));
  // The pane is the timer's context object, so the refresh is dropped if the pane is destroyed
  // within the delay.
  QTimer::singleShot(kRefreshDelayMs, this, [this] { updateFromHBCIProvider(); });
}

QString KvHBCIProviderPrefPane::updateTime() {
  return KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(
      KvHelper::actual_Kv_date());
}

void KvHBCIProviderPrefPane::showUpdateResult(const QString& text) {
  if (!testHBCIConnectionDescLabel_) return;
  testHBCIConnectionDescLabel_->setText(text);
  // The new text may need another height than the old one, so the pane is laid out again.
  layoutSubviews();
}

void KvHBCIProviderPrefPane::jobEndedWithError(const KvErrorPtr& error, quint64 jobID) {
  if (jobID_ != jobID) return;
  setProgress(1);
  jobID_.reset();
  // Both values go in with one arg call, which fills the markers in a single pass; a percent
  // marker inside an error title is therefore not replaced by mistake. Without an error or a title
  // a general failure text is used.
  showUpdateResult(kvp::tr("_HBCI_SETTINGS_UPDATE_CONNECTION_FAILED")
                       .arg(updateTime(), error && !error->title().isEmpty()
                                              ? error->title()
                                              : kvp::tr("_HBCI_JOB_FAILED")));
  // Without an error object or a provider, the line set above is the only report of the failure.
  if (error && hbciProvider_) {
    // The provider's description goes first; a PIN never appears in it.
    if (KvErrorPtr info = KvCOnlineManager::onlineProviderInfoAsErrorFor(hbciProvider_))
      error->addSubErrorOnFirstPlace(info);
    showError(error);
  }
  QTimer::singleShot(kRefreshDelayMs, this, [this] { updateAccountInformations(); });
}

// A cancelled job writes no result text and leaves the progress value alone; the bar itself
// disappears with the delayed refresh, as jobID_ is then empty.
void KvHBCIProviderPrefPane::jobCanceled(quint64 jobID) {
  if (jobID_ != jobID) return;
  jobID_.reset();
  QTimer::singleShot(kRefreshDelayMs, this, [this] { updateAccountInformations(); });
}

// Rebuilds the account part from the manager's cache without contacting the bank. The list is
// emptied first, so with no provider or manager the placeholder shows instead of the accounts of
// an earlier provider.
void KvHBCIProviderPrefPane::updateAccountInformations() {
  accountObjects_.clear();
  if (hbciProvider_ && onlineManager_)
    accountObjects_ = onlineManager_->cachedAccountInfosForUserIDBankIDAndCountry(
        hbciProvider_->user_id(), hbciProvider_->bank_id(), providerCountry());
  if (progressBar_) progressBar_->setVisible(jobID_.has_value());
  const bool known = !accountObjects_.isEmpty();
  if (availableAccountsPlaceholderLabel_) availableAccountsPlaceholderLabel_->setVisible(!known);
  // A running job wins over everything else. With three cached accounts the button offers an
  // update, with none a first test, and in both cases it says cancel while jobID_ is set.
  if (testHBCIConnectionButton_)
    testHBCIConnectionButton_->setText(kvp::tr(jobID_  ? "_CANCEL"
                                               : known ? "_HBCI_SETTINGS_UPDATE_CONNECTION"
                                                       : "_HBCI_SETTINGS_TEST_CONNECTION"));
  updateAccountButtons();
}

// The buttons are thrown away and built anew on each call rather than adjusted, so their order and
// state follow accountObjects_ and the current connections.
void KvHBCIProviderPrefPane::updateAccountButtons() {
  for (const QPointer<KvAccountRepresentationButton>& button : accountButtonsArray_)
    if (button) {
      // A button may be the caller.
      button->hide();
      // Deletion waits for the event loop, because accountButtonAction gets here from a click on
      // one of these very buttons. Hiding comes first, as the old button would otherwise stay
      // visible beside its successor until then.
      button->deleteLater();
    }
  accountButtonsArray_.clear();
  // During a job no account buttons are shown, so no connection can be changed from here while the
  // account data is being fetched.
  if (!jobID_ && !accountObjects_.isEmpty() && scrollView_ && availableAccountsLabel_) {
    for (const std::shared_ptr<KvHBCIUPDAccountObject>& account : accountObjects_) {
      auto* button = new KvAccountRepresentationButton(QRectF(0, 0, 100, 20));
      accountButtonsArray_.append(button);
      addScrollable(button);
      button->setAccountObj(account);
      // An account that cannot be connected still gets a button, only a disabled one.
      button->setEnabled(KvCOnlineManager::isUPDAccountConnectSupportedFor(account.get()));
      // The state is read once while building; a changed connection shows only after another
      // rebuild.
      button->setActive(isUPDAccountStateActiveFor(account.get()));
      button->setActionForTarget(
          this, [this](KvAccountRepresentationButton& sender) { accountButtonAction(sender); });
      button->show();
    }
  }
  layoutSubviews();
}

// Active means that at least one database account is connected to this bank account. The manager
// is asked each time and nothing is remembered here.
bool KvHBCIProviderPrefPane::isUPDAccountStateActiveFor(
    const KvHBCIUPDAccountObject* account) const {
  if (!account || !onlineManager_ || !hbciProvider_) return false;
  const auto connected = onlineManager_->connectedAccountsForBankAccount(hbciProvider_, account);
  return connected && !connected->isEmpty();
}

void KvHBCIProviderPrefPane::accountButtonAction(KvAccountRepresentationButton& sender) {
  // This copy of the shared pointer keeps the account alive during the change, even if the button
  // or the list lets go of it meanwhile.
  const std::shared_ptr<KvHBCIUPDAccountObject> account = sender.accountObj();
  if (!account) return;
  perfomUPDAccountStateChangeWith(account);
  updateAccountButtons();
}

// Works as a toggle. An account without connections is connected at once; a connected one is
// changed only after a question, whose answers call deleteAccounts or
// removeOnlineConnectionsForAccounts later.
void KvHBCIProviderPrefPane::perfomUPDAccountStateChangeWith(
    const std::shared_ptr<KvHBCIUPDAccountObject>& account) {
  if (!account || !canEdit()) return;
  const auto connected =
      onlineManager_->connectedAccountsForBankAccount(hbciProvider_, account.get());
  if (!connected || connected->isEmpty()) {
    const auto candidates =
        onlineManager_->possibleAccountsToConnectToForBankAccount(hbciProvider_, account.get());
    KvErrorPtr error;
    // Of several possible database accounts the first is taken; with no candidate a null pointer
    // is passed in its place.
    onlineManager_->createConnectionWithToUPDAccountAndDBAccountStartAutoSync(
        hbciProvider_, account.get(),
        candidates && !candidates->isEmpty() ? candidates->first() : nullptr, true, &error);
    showError(error);
    return;
  }
  QString info = kvp::tr("_HBCI_SETTINGS_DELETE_ACCOUNTS_QUESTION_INFO") + QLatin1Char('\n');
  for (KvCDAccount* db : *connected) {
    // Each connected account gets its own line, so the user sees what a deletion would hit; an
    // untitled one is listed with a substitute title.
    const QString title = db->title().isEmpty() ? kvp::tr("_NO_TITLE") : db->title();
    info += QStringLiteral("\n%1, \"%2\"").arg(db->account_id(), title);
  }
  info += QStringLiteral("\n\n") + kvp::tr("_HBCI_SETTINGS_ONLY_REMOVE_CONNECTIONS_INFO")
                                       .arg(kvp::tr("_HBCI_SETTINGS_ONLY_REMOVE_CONNECTIONS"));
  KvErrorPtr question =
      KvError::questionWithInfoText(kvp::tr("_HBCI_SETTINGS_DELETE_ACCOUNTS_QUESTION"), info);
  // The answers come after this method's locals may be gone, so both lambdas hold their own copy
  // of the list. Only the pointers are copied, not the accounts.
  const QList<KvCDAccount*> accounts = *connected;
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [accounts](QObject* target, const QVariant&) {
        if (auto* pane = dynamic_cast<KvHBCIProviderPrefPane*>(target))
          pane->deleteAccounts(accounts);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_HBCI_SETTINGS_ONLY_REMOVE_CONNECTIONS"), this,
      [accounts](QObject* target, const QVariant&) {
        if (auto* pane = dynamic_cast<KvHBCIProviderPrefPane*>(target))
          pane->removeOnlineConnectionsForAccounts(accounts);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  auto alert = std::make_shared<KvAlert>(question);
  alert->show();
}

void KvHBCIProviderPrefPane::deleteAccounts(const QList<KvCDAccount*>& accounts) {
  // The question may have been open for a while, so whether the provider can be edited is asked
  // again before anything is deleted.
  if (accounts.isEmpty() || !canEdit()) return;
  KvCOpenDatabaseManager* database = onlineManager_->openDatabaseManager();
  auto* manager =
      database ? dynamic_cast<KvCAccountsManager*>(database->accountsManager()) : nullptr;
  if (!manager) return;
  KvErrorPtr error;
  // The buttons are rebuilt after a failed deletion too, so they show the connections as they are
  // now.
  if (!manager->deleteAccountsError(accounts, &error)) showError(error);
  updateAccountButtons();
}

void KvHBCIProviderPrefPane::removeOnlineConnectionsForAccounts(
    const QList<KvCDAccount*>& accounts) {
  if (accounts.isEmpty() || !canEdit()) return;
  for (KvCDAccount* account : accounts)
    onlineManager_->removeOnlineProviderConnectionForAccount(account);
}
