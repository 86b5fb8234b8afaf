// The wizard controller's connection test and the creation of the provider on Done.
#include "KvWizardCtrl.h"

#include "BreloraStats.h"
#include "KvCCountry.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCICardDDV.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHelper.h"
#include "KvPasswordController.h"
#include "KvWizardInformations.h"
#include "KvWizardProtocol.h"
#include "KvWizardSummary.h"
#include "KvWizardTarget.h"
#include "KvWizardView.h"
#include "Localization.h"

#include <QtCore/QTimer>

namespace {

// A test that could not run (data missing without a reason of its own).
KvErrorPtr missingDataError() {
  // The fallback used when a test cannot start and no call supplied an error of its own, so the
  // summary is given a reason in those cases too.
  return KvError::errorWithTitleDescription(kvp::tr("_HBCI_WIZARD_ERROR_CONNECTION_NOT_SCESSFULL"),
                                            kvp::tr("_HBCI_WIZARD_ERROR_MISSING_DATA"));
}

// A text, or the masked PIN, that is there and not empty.
template <typename Text>
bool nonEmpty(const std::optional<Text>& text) {
  return text && !text->isEmpty();
}

}  // namespace

// The entries are used up from the front, one per attempt, and the one that succeeds is later
// written into the provider. Reordering them therefore changes which identity a new provider ends
// up with.
QStringList KvWizardCtrl::ofxApplicationIdentities() {
  return {QStringLiteral("BreloraOFX;1000"), QStringLiteral("QWIN;2200"),
          QStringLiteral("Money;1600"), QStringLiteral("QMOFX;1600")};
}

// Window for the password prompts; null when there is no summary view.
QWidget* KvWizardCtrl::summaryWindow() const {
  KvWizardSummary* summary = summaryView();
  return summary ? summary->window() : nullptr;
}

// The common end of a test that failed or could not start. Dropping the cached PIN keeps a later
// Done from starting a sync with it. jobID_ is not touched here, so callers that report on a
// running job reset it first.
void KvWizardCtrl::testFailed(const KvErrorPtr& error) {
  showError(error);
  wizardInformations_->removeCachedPIN();
  if (KvWizardSummary* summary = summaryView()) {
    summary->setProgress(1.0);
    summary->testFinishedSuccessfully(false, error);
  }
}

// A second call while a job runs acts as a cancel. Otherwise medium 0 asks for the PIN first,
// medium 1 starts the job at once, and anything else ends in the missing-data error.
void KvWizardCtrl::beginHBCITest() {
  if (!onlineManager_) {
    testFailed(missingDataError());
    return;
  }
  if (jobID_) {
    // jobID_ stays set, so the job's own cancel report still passes the check in jobCanceled and
    // reaches the summary. cancelOnlineConnectionTest resets it instead, which drops a report that
    // comes later.
    onlineManager_->cancelJobWithID(*jobID_);
    return;
  }
  KvWizardInformations& info = *wizardInformations_;
  // A PIN of an earlier test must not survive into this one; performHBCITestWithPIN stores a new
  // one only once a job has started with it.
  info.removeCachedPIN();
  if (KvWizardSummary* summary = summaryView()) summary->setProgress(0);
  const QString bank = info.blz.value_or(QString());
  const QString user = info.userID.value_or(QString());
  const std::optional<qint64> country = info.countryCode();
  // The -1 keeps a medium that was never chosen from counting as 0. It matches neither branch and
  // ends in the missing-data error, as does medium 0 without a bank code, user or country.
  if (info.medium.value_or(-1) == 0 && !bank.isEmpty() && !user.isEmpty() && country) {
    QString bankName = onlineManager_->bankNameForBankIDAndCountry(bank, int(*country));
    if (bankName.isEmpty()) bankName = bank;
    KvPasswordController::Answer answer;
    answer.target = this;
    // Only this answer starts the job; until then jobID_ stays empty and a cancelled prompt has no
    // job to stop.
    answer.result = [this](const QString& pin, const QVariant&) {
      performHBCITestWithPIN(kvp::SecureBuffer(pin));
    };
    answer.cancel = [this](const QVariant&) { cancelStartHBCITest(); };
    KvErrorPtr error;
    // No logo: fetching one could wait for a download on the main thread.
    KvPasswordController::startHbciPinForUserIDBankIDCountryID(
        user, bank, QString::number(*country), summaryWindow(), kvp::tr("_HBCI_ENTER_PIN_TITLE"),
        kvp::tr("_HBCI_ENTER_PIN_DESC").arg(user, bankName), QImage(), &error, answer);
    if (error) testFailed(error);
    return;
  }
  // The card asks for its PIN on the reader during the job.
  if (info.medium.value_or(-1) == 1) {
    // Without a PIN nothing is cached, so createHBCIProvider has to recognise this case by medium
    // 1 and not by cachedPIN.
    performHBCITestWithPIN(std::nullopt);
    return;
  }
  // Nothing can start: the summary shows why instead of waiting for ever.
  testFailed(missingDataError());
}

// Starts the job with whatever the steps have collected; absent texts go in as empty strings,
// while country, version and medium are passed on as optionals. The reports come back through
// target_ and are matched by the id stored here.
void KvWizardCtrl::performHBCITestWithPIN(const std::optional<kvp::SecureBuffer>& pin) {
  if (!onlineManager_) return;
  KvWizardInformations& info = *wizardInformations_;
  KvErrorPtr error;
  const std::optional<quint64> id =
      onlineManager_
          ->startGettingAccountInformationsForBankIDUserIDCustomerIDCountryIDHbciVersionHbciMediumHbciCardServerURLTargetPINError(
              info.blz.value_or(QString()), info.userID.value_or(QString()),
              info.customerID.value_or(QString()), info.countryCode(), info.hbciVersion,
              info.medium, info.hbciCard, info.serverURL.value_or(QString()), target_, pin, &error);
  if (id) {
    jobID_ = id;
    // Cached only after a job really started, because createHBCIProvider reuses it for the first
    // synchronisation.
    if (pin) info.cachedPIN = *pin;
    return;
  }
  testFailed(error ? error : missingDataError());
}

// The prompt was dismissed before any job existed, so there is no id to cancel and only the cached
// PIN and the summary need resetting.
void KvWizardCtrl::cancelStartHBCITest() {
  wizardInformations_->removeCachedPIN();
  if (KvWizardSummary* summary = summaryView()) summary->cancelConnectionTest();
}

// Unlike the HBCI test, a call during a running job is ignored and does not cancel it. One test
// can span several jobs, one for each identity, until one is accepted, the password is refused or
// the list is used up.
void KvWizardCtrl::beginOFXTest() {
  if (jobID_ || !onlineManager_) return;
  KvWizardInformations& info = *wizardInformations_;
  // Refilled for every test, since performOFXTestWithPin removes entries as it tries them. The
  // step is each attempt's share of the bar: four identities give 1 / 4 = 0.25.
  info.ofxAppIDArray = ofxApplicationIdentities();
  ofxProgressStep_ = 1.0f / float(info.ofxAppIDArray->size());
  info.removeCachedPIN();
  // The organisation must have text while the FID only has to be present, so an empty FID passes.
  if (nonEmpty(info.userID) && nonEmpty(info.bankORG) && info.bankFID && info.ofxVersion &&
      *info.ofxVersion > 0 && info.country && nonEmpty(info.bankName)) {
    // The OFX path has no bank code of its own, so FID and organisation are joined to identify the
    // bank to the prompt: FID "1234" and organisation "ABC" give "1234-ABC". Both values go into
    // one arg call, so a percent sign in the first is not taken for a placeholder.
    info.blz = QStringLiteral("%1-%2").arg(*info.bankFID, *info.bankORG);
    KvPasswordController::Answer answer;
    answer.target = this;
    answer.result = [this](const QString& password, const QVariant&) {
      performOFXTestWithPin(kvp::SecureBuffer(password));
    };
    answer.cancel = [this](const QVariant&) { cancelStartOFXTest(); };
    KvErrorPtr error;
    KvPasswordController::startOFXPinForUserIDBankIDCountryID(
        *info.userID, *info.blz, QString::number(info.country->hbci_code()), summaryWindow(),
        kvp::tr("_OFX_ENTER_PIN_TITLE"),
        kvp::tr("_OFX_ENTER_PIN_DESC").arg(*info.userID, *info.bankName), QImage(), &error, answer);
    if (error) testFailed(error);
    return;
  }
  testFailed(missingDataError());
}

// Runs one attempt with the next identity. It is called from the prompt for the first attempt and
// from the timer in ofxJobEndedWithError for the following ones.
void KvWizardCtrl::performOFXTestWithPin(const kvp::SecureBuffer& password) {
  if (!onlineManager_) return;
  KvWizardInformations& info = *wizardInformations_;
  QString identity;
  if (info.ofxAppIDArray && !info.ofxAppIDArray->isEmpty()) {
    // Taking the entry out makes the next attempt use the one after it. ofxAppID names the
    // identity being tried and keeps its value on success, which is where createOFXProvider reads
    // it.
    identity = info.ofxAppIDArray->takeFirst();
    info.ofxAppID = identity;
  }
  KvErrorPtr error;
  const std::optional<quint64> id =
      onlineManager_
          ->startGettingOFXAccountInformationsForUserIDFinancialInstituteOrganizationFinancialInstituteIDOfxVersionServerURLAppIDTargetPINError(
              info.userID.value_or(QString()), info.bankORG.value_or(QString()),
              info.bankFID.value_or(QString()), info.ofxVersion, info.serverURL.value_or(QString()),
              identity, target_, password, &error);
  if (id) {
    jobID_ = id;
    // The retry with the next identity reads the password from here, so the user is not asked
    // again for each attempt.
    if (!password.isEmpty()) info.cachedPIN = password;
    return;
  }
  testFailed(error ? error : missingDataError());
}

void KvWizardCtrl::cancelStartOFXTest() { cancelStartHBCITest(); }

// Stops the job and forgets it at once, without waiting for the cancel report. The id has to be
// passed on before the reset, and the banking mode decides which kind of job it names.
void KvWizardCtrl::cancelOnlineConnectionTest() {
  if (jobID_ && onlineManager_) {
    if (bankingMode_ == 2)
      onlineManager_->cancelOFXJobWithID(*jobID_);
    else if (bankingMode_ == 1)
      onlineManager_->cancelJobWithID(*jobID_);
  }
  jobID_.reset();
}

void KvWizardCtrl::jobProgressUpdate(float progress, quint64 jobID) {
  // An empty jobID_ equals no number, so this drops reports of jobs that are finished or were
  // given up. The other report methods depend on the same check.
  if (jobID_ != jobID) return;
  if (KvWizardSummary* summary = summaryView()) summary->setProgress(progress);
}

// The cached PIN is deliberately left in place here, unlike in the failing ends: Done needs it for
// the first synchronisation.
void KvWizardCtrl::jobFinishedSuccessfully(quint64 jobID) {
  if (jobID_ != jobID) return;
  jobID_.reset();
  if (KvWizardSummary* summary = summaryView()) {
    summary->setProgress(1.0);
    summary->testFinishedSuccessfully(true, nullptr);
  }
}

void KvWizardCtrl::ofxJobFinishedSuccessfully(quint64 jobID) { jobFinishedSuccessfully(jobID); }

void KvWizardCtrl::jobEndedWithError(const KvErrorPtr& error, quint64 jobID) {
  if (jobID_ != jobID) return;
  jobID_.reset();
  testFailed(error ? error : missingDataError());
}

// A cancel is not shown as an error: the summary is told of no success with a null error, and the
// PIN is dropped because the test proved nothing about it.
void KvWizardCtrl::jobCanceled(quint64 jobID) {
  if (jobID_ != jobID) return;
  jobID_.reset();
  wizardInformations_->removeCachedPIN();
  if (KvWizardSummary* summary = summaryView()) summary->testFinishedSuccessfully(false, nullptr);
}

void KvWizardCtrl::ofxJobWasCanceled(quint64 jobID) { jobCanceled(jobID); }

// A failed attempt is not yet a failed test. While identities remain and the password was not
// refused, the next one is tried, and only the last failure is shown to the user.
void KvWizardCtrl::ofxJobEndedWithError(quint64 jobID, const KvErrorPtr& error) {
  if (jobID_ != jobID) return;
  jobID_.reset();
  KvWizardInformations& info = *wizardInformations_;
  // The identity just refused must not reach the provider; the next attempt sets its own.
  info.ofxAppID.reset();
  // A refused password stops here: further tries could lock the user out.
  const bool authentication = error && error->domain() == QStringLiteral("AuthenticationError");
  if (!authentication && info.ofxAppIDArray && !info.ofxAppIDArray->isEmpty()) {
    if (KvWizardSummary* summary = summaryView())
      summary->setProgress(summary->progress() + ofxProgressStep_);
    // The controller is the timer's context, so nothing runs once it is destroyed. The conditions
    // are checked again when the timer fires, as another test may have started or the PIN may have
    // been dropped in the meantime.
    QTimer::singleShot(10, this, [this] {
      if (!jobID_ && wizardInformations_->cachedPIN)
        performOFXTestWithPin(*wizardInformations_->cachedPIN);
    });
    return;
  }
  testFailed(error ? error : missingDataError());
}

// Creates the provider and reports the end. With banking mode 0, or when creation fails, the
// delegate is given a null object.
void KvWizardCtrl::finish() {
  QPointer<KvWizardCtrl> guard(this);
  kvp::ManagedObject* provider = nullptr;
  if (bankingMode_ == 2)
    provider = createOFXProvider();
  else if (bankingMode_ == 1)
    provider = createHBCIProvider();
  // The controller can be destroyed while the provider is being created, for instance if showing
  // an error lets other events run. No member may be touched after that.
  if (!guard) return;
  wizardInformations_->removeCachedPIN();
  // Clearing delegate_ before the call keeps the end from being reported twice. The call must stay
  // last, because the delegate releases the controller in response.
  if (KvWizardProtocol* delegate = std::exchange(delegate_, nullptr))
    delegate->wizardDidFinishWithObject(provider);
}

// Copies the wizard's data into a new provider, connects the chosen accounts and starts their
// first synchronisation. An error while connecting or syncing is shown, but the provider is kept
// and returned.
KvCDHBCIProvider* KvWizardCtrl::createHBCIProvider() {
  if (!onlineManager_) return nullptr;
  BreloraStats::sharedStats().incrementCounterForStatsKey(
      QStringLiteral("wizard_prov_create_hbci"));
  KvCDHBCIProvider* provider = onlineManager_->addNewHBCIProvider();
  if (!provider) return nullptr;
  KvWizardInformations& info = *wizardInformations_;
  KvCOnlineManager& online = *onlineManager_;
  online.changeAccessMediumFor(info.medium.value_or(0), provider);
  online.changeBankIdFor(info.blz.value_or(QString()), provider);
  online.changeCustomerIdFor(info.customerID.value_or(QString()), provider);
  online.changeUserIdFor(info.userID.value_or(QString()), provider);
  online.changeHBCIVersionFor(info.hbciVersion, provider);
  online.changeServerURLFor(info.serverURL.value_or(QString()), provider);
  if (info.country) provider->setCountry_id(info.country->hbci_code());
  const QVariantMap settings = info.importSettings.value_or(QVariantMap());
  // A missing key reads as false, so without import settings all these options are switched off.
  const auto flag = [&](const char* key) { return settings.value(QLatin1String(key)).toBool(); };
  online.changeStdAutoAssignCategoriesFor(flag("auto_assign_categories"), provider);
  online.changeStdAutoAssignContactsFor(flag("auto_assign_contacts"), provider);
  online.changeStdAutoCreateContactsFor(flag("auto_create_contacts"), provider);
  if (info.reloadInterval)
    online.changeStdAutoLoadTimeIntervalFor(qint32(*info.reloadInterval), provider);
  online.changeStdFormatWordsFor(flag("format_words"), provider);
  online.changeStdMarkWithFlagFor(flag("mark_with_flag"), provider);
  online.changeStdKillSpacesFor(flag("kill_spaces"), provider);
  // Written only when present, since a missing key would read as 0 days and an invalid date.
  if (settings.contains(QStringLiteral("max_days_to_import")))
    online.changeStdMaxDaysToImportFor(
        settings.value(QStringLiteral("max_days_to_import")).toULongLong(), provider);
  if (settings.contains(QStringLiteral("min_import_date")))
    online.changeStdMinImportDateFor(settings.value(QStringLiteral("min_import_date")).toDateTime(),
                                     provider);
  online.changeStdPushToUserNotificationCenterFor(flag("push_to_user_notification_center"),
                                                  provider);
  if (!info.accountObjects || info.accountObjects->isEmpty()) return provider;
  QList<const KvHBCIUPDAccountObject*> accounts;
  for (const auto& account : *info.accountObjects)
    if (account) accounts << account.get();
  KvErrorPtr error;
  // Automatic sync is off because the sync below is started explicitly, with the PIN the user has
  // already entered.
  online.createConnectionsWithToUPDAccountsStartAutoSync(provider, accounts, false, &error);
  if (!error && (nonEmpty(info.cachedPIN) || info.medium.value_or(-1) == 1)) {
    QList<KvCDAccount*> synced;
    for (KvCDOnlineProviderRelation* relation : provider->account_relations()) {
      if (!relation || !relation->account()) continue;
      // Relations without an account are left out of both the date and the sync list.
      relation->setLast_import_try_date(KvHelper::actual_Kv_date());
      synced << relation->account();
    }
    if (info.medium.value_or(-1) == 0) {
      // Medium 0 gets past the outer condition only with a PIN that is not empty, so the optional
      // has a value here. The plain text is limited to this block.
      QString pin = info.cachedPIN->toString();
      const kvp::WipeOnExit wipePin(pin);
      online.startAccountSyncForAccountsPinError(synced, pin, &error);
    } else if (info.medium.value_or(-1) == 1) {
      online.startAccountSyncForAccountsPinError(synced, QString(), &error);
    }
  }
  if (error) showError(error);
  return provider;
}

// The OFX counterpart of createHBCIProvider: there is no medium, and the identity that passed the
// test is stored with the provider.
KvCDOFXProvider* KvWizardCtrl::createOFXProvider() {
  if (!onlineManager_) return nullptr;
  BreloraStats::sharedStats().incrementCounterForStatsKey(QStringLiteral("wizard_prov_create_ofx"));
  KvCDOFXProvider* provider = onlineManager_->addNewOFXProvider();
  if (!provider) return nullptr;
  KvWizardInformations& info = *wizardInformations_;
  KvCOnlineManager& online = *onlineManager_;
  online.changeFIDForOFXProvider(info.bankFID.value_or(QString()), provider);
  online.changeOrgForOFXProvider(info.bankORG.value_or(QString()), provider);
  online.changeServerURLForOFXProvider(info.serverURL.value_or(QString()), provider);
  online.changeOFXVersionForOFXProvider(info.ofxVersion, provider);
  online.changeUserIdForOFXProvider(info.userID.value_or(QString()), provider);
  online.changeAppIDForOFXProvider(info.ofxAppID.value_or(QString()), provider);
  // The password is saved under the country and the prompts and the pane name the bank: without
  // them every later sync would ask again.
  if (info.country) provider->setCountry_id(info.country->hbci_code());
  if (nonEmpty(info.bankName)) online.changeTitleForOnlineProvider(*info.bankName, provider);
  const QVariantMap settings = info.importSettings.value_or(QVariantMap());
  const auto flag = [&](const char* key) { return settings.value(QLatin1String(key)).toBool(); };
  online.changeStdAutoAssignCategoriesFor(flag("auto_assign_categories"), provider);
  online.changeStdAutoAssignContactsFor(flag("auto_assign_contacts"), provider);
  online.changeStdAutoCreateContactsFor(flag("auto_create_contacts"), provider);
  if (info.reloadInterval)
    online.changeStdAutoLoadTimeIntervalFor(qint32(*info.reloadInterval), provider);
  online.changeStdFormatWordsFor(flag("format_words"), provider);
  online.changeStdKillSpacesFor(flag("kill_spaces"), provider);
  online.changeStdMarkWithFlagFor(flag("mark_with_flag"), provider);
  if (settings.contains(QStringLiteral("max_days_to_import")))
    online.changeStdMaxDaysToImportFor(
        settings.value(QStringLiteral("max_days_to_import")).toULongLong(), provider);
  if (settings.contains(QStringLiteral("min_import_date")))
    online.changeStdMinImportDateFor(settings.value(QStringLiteral("min_import_date")).toDateTime(),
                                     provider);
  online.changeStdPushToUserNotificationCenterFor(flag("push_to_user_notification_center"),
                                                  provider);
  if (!info.ofxAccountObjects || info.ofxAccountObjects->isEmpty()) return provider;
  QList<const KvOFXAccount*> accounts;
  for (const auto& account : *info.ofxAccountObjects)
    if (account) accounts << account.get();
  KvErrorPtr error;
  online.createConnectionsWithToOFXAccountsStartAutoSync(provider, accounts, false, &error);
  // There is no card path here, so without a cached password the accounts are connected but not
  // synchronised.
  if (!error && nonEmpty(info.cachedPIN)) {
    QList<KvCDAccount*> synced;
    for (KvCDOnlineProviderRelation* relation : provider->account_relations()) {
      if (!relation || !relation->account()) continue;
      relation->setLast_import_try_date(KvHelper::actual_Kv_date());
      synced << relation->account();
    }
    QString pin = info.cachedPIN->toString();
    const kvp::WipeOnExit wipePin(pin);
    online.startAccountSyncForAccountsPinError(synced, pin, &error);
  }
  if (error) showError(error);
  return provider;
}
