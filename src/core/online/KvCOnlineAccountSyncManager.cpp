/*
 * Fetches transactions and order lists for accounts over FinTS or OFX and tells a delegate how
 * each job goes. A start method runs the start tests, builds the job's values, hands the job to a
 * communicator and files it in running_ under a text identifier. A job for an account that is
 * already busy goes to waiting_ instead. The communicators report back by job ID; every end looks
 * up the running entry, routes the result or the error, and then calls afterJobEnd, which starts
 * waiting jobs. An account has at most one job running through this path, and entry->target hears
 * the start before the progress and the end.
 */
#include "KvCOnlineAccountSyncManager.h"

#include "KvAccountSyncManagerDataObject.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncDelegateProtocol.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"
#include "KvKeychainController.h"

#include "KvHBCIJobValues.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultObject.h"
#include "KvHBCI_HKCDB_JobValues.h"
#include "KvHBCI_HKCSB_JobValues.h"
#include "KvHBCI_HKDAB_JobValues.h"
#include "KvHBCI_HKKAZ_JobValues.h"
#include "KvHBCI_HKTUB_JobValues.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvHBCIKeys.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvOFXAccount.h"
#include "KvOFXJobGetBalanceAndTransactions.h"
#include "KvOFXUserSettings.h"

#include "Localization.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <any>
#include <utility>

namespace {

// Looks up a text and turns its "%@" placeholders into "%1" so that QString::arg can fill them. A
// text with "%@" twice gets "%1" twice, and a single arg() call then fills both with the same
// value.
QString syncText(const char* key, const char* english) {
  QString text = kvp::Localization::localizedString(
      QString::fromLatin1(key), QStringLiteral("KvCoreLocalizable"), QString::fromUtf8(english));
  return text.replace(QStringLiteral("%@"), QStringLiteral("%1"));
}

void syncInformation(KvErrorPtr* error, const char* titleKey, const char* title,
                     const char* descKey, const char* description, const QString& value) {
  // A caller that passes no error pointer wants no text, so nothing is looked up. Otherwise the
  // information is chained to an error already held there and does not overwrite it.
  if (!error) return;
  KvError::chainError(
      error, KvError::informationWithTitleDescription(syncText(titleKey, title),
                                                      syncText(descKey, description).arg(value)));
}

QString accountTitleText(const KvCDAccount* account) {
  const QString title = account->title();
  return title.isEmpty() ? syncText("_ACCOUNT_WITHOUT_TITLE", "Account without title") : title;
}

// An account counts as gone when it is null, deleted or no longer in a managed object context. The
// null test has to come first, as the other two call the account.
bool isGone(const KvCDAccount* account) {
  return !account || account->isDeleted() || !account->managedObjectContext();
}

// Null covers a gone account as well as one without online access. Callers may pass the result
// straight to dynamic_cast, which turns null into null.
KvCDOnlineProvider* providerOf(const KvCDAccount* account) {
  if (isGone(account) || !account->online_relation()) return nullptr;
  return account->online_relation()->online_provider();
}

// One row ties a list job's type to its FinTS code, the class of its job values and the key of its
// result. A further list kind needs a row here and its own cache branch in routeHBCIResult, whose
// last branch takes whatever the others leave.
struct StockKind {
  QString jobType;
  QString jobCode;
  std::function<std::shared_ptr<KvHBCIJobValues>(std::shared_ptr<KvHBCIParameterObject>)> make;
  QString resultKey;
  bool recurring;  // standing orders rather than scheduled transfers
};

const QList<StockKind>& stockKinds() {
  // The list is static and never changed after its first use, so the pointers handed out by
  // stockKindOf stay valid.
  static const QList<StockKind> kinds = {
      {KvCOnlineAccountSyncManager::recurringStockSync(), QStringLiteral("HKDAB"),
       [](auto p) { return std::make_shared<KvHBCI_HKDAB_JobValues>(p); },
       QStringLiteral("recurringTransactions"), true},
      {KvCOnlineAccountSyncManager::recurringSepaStockSync(), QStringLiteral("HKCDB"),
       [](auto p) { return std::make_shared<KvHBCI_HKCDB_JobValues>(p); }, QStringLiteral("result"),
       true},
      {KvCOnlineAccountSyncManager::dateBasedTransactionsStockSync(), QStringLiteral("HKTUB"),
       [](auto p) { return std::make_shared<KvHBCI_HKTUB_JobValues>(p); },
       QStringLiteral("dateBasedTransactions"), false},
      {KvCOnlineAccountSyncManager::dateBasedSepaTransactionsStockSync(), QStringLiteral("HKCSB"),
       [](auto p) { return std::make_shared<KvHBCI_HKCSB_JobValues>(p); }, QStringLiteral("result"),
       false},
  };
  return kinds;
}

// Null means the type is not a list job, which includes the normal sync. finished() and
// startJobOfType() use this as a test and not just as a lookup.
const StockKind* stockKindOf(const QString& jobType) {
  for (const StockKind& kind : stockKinds())
    if (kind.jobType == jobType) return &kind;
  return nullptr;
}

// The orders of a list job's result, each a QVariant holding a std::shared_ptr<const T> of its
// exact kind (KvHBCI_ResultObject_HIDAB, KvHBCI_ResultObject_HITUB, KvHBCISegmentHICDB,
// KvHBCISegmentHICSB). The banking library answers the domestic lists as lists of result
// objects and the SEPA lists as parsed segments holding their segment object.
QVariantList resultList(const std::shared_ptr<KvHBCIResultObject>& result, const QString& key) {
  if (!result) return {};
  // The std::any is kept in a local because the pointers taken from it below point into it.
  // any_cast on a pointer gives null unless the held type matches exactly, so the possible list
  // types are tried one after the other.
  const std::any value = result->objectForKey(key);
  if (const auto* list = std::any_cast<QVariantList>(&value)) return *list;
  QVariantList orders;
  if (const auto* standing =
          std::any_cast<QList<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>>(&value)) {
    // Null orders are left out. The conversion to a pointer to const matters: a QVariant gives
    // back a shared_ptr<const T> only if that very type was stored, so readers must ask for the
    // same one.
    for (const auto& order : *standing)
      if (order)
        orders.append(QVariant::fromValue(std::shared_ptr<const KvHBCI_ResultObject_HIDAB>(order)));
  } else if (const auto* scheduled =
                 std::any_cast<QList<std::shared_ptr<KvHBCI_ResultObject_HITUB>>>(&value)) {
    for (const auto& order : *scheduled)
      if (order)
        orders.append(QVariant::fromValue(std::shared_ptr<const KvHBCI_ResultObject_HITUB>(order)));
  } else if (const auto* segments = std::any_cast<QList<QVariantMap>>(&value)) {
    for (const QVariantMap& segment : *segments) {
      // The map holds the parsed segment object under the library's key. A segment that is neither
      // of the two expected classes is skipped, and the rest of the list is still read.
      const QVariant object = segment.value(KV_HBCI_KEY(MessageParserResultSegment));
      if (const auto hicdb = object.value<std::shared_ptr<KvHBCISegmentHICDB>>())
        orders.append(QVariant::fromValue(std::shared_ptr<const KvHBCISegmentHICDB>(hicdb)));
      else if (const auto hicsb = object.value<std::shared_ptr<KvHBCISegmentHICSB>>())
        orders.append(QVariant::fromValue(std::shared_ptr<const KvHBCISegmentHICSB>(hicsb)));
    }
  }
  // A held value of some other type ends here with an empty list, the same answer as for a missing
  // result.
  return orders;
}

// Keeps a missing number apart from a stored 0. Callers that do not need the difference use
// value_or(0).
std::optional<qint64> numberOfProvider(const KvCDOnlineProvider* provider, const char* key) {
  const QVariant value = provider->valueForKey(QString::fromLatin1(key));
  return value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

}  // namespace

// The prefix keeps the number ranges of the two communicators apart in running_: job 7 of each
// gives "hbci_7" and "ofx_7".
std::optional<QString> KvCOnlineAccountSyncManager::jobIDIdentifier_HBCI(
    std::optional<quint64> jobID) {
  if (!jobID) return std::nullopt;
  return QStringLiteral("hbci_%1").arg(*jobID);
}

std::optional<QString> KvCOnlineAccountSyncManager::jobIDIdentifier_OFX(
    std::optional<quint64> jobID) {
  if (!jobID) return std::nullopt;
  return QStringLiteral("ofx_%1").arg(*jobID);
}

std::optional<QString> KvCOnlineAccountSyncManager::jobIDIdentifier_OFXFILE(quint64 number) {
  // 0 is not a valid number here and gives no identifier, while 3 gives "ofxfile_3".
  if (number == 0) return std::nullopt;
  return QStringLiteral("ofxfile_%1").arg(number);
}

// The communicators and managers are held as plain pointers and not owned. A negative tick
// interval is raised to 0, so -5 becomes 0.
KvCOnlineAccountSyncManager::KvCOnlineAccountSyncManager(
    KvCOpenDatabaseManager* openDatabaseManager, KvCOnlineManager* onlineManager,
    KvCHBCICommunicator* hbci, KvCOFXCommunicator* ofx, int importTickInterval)
    : openDatabaseManager_(openDatabaseManager),
      onlineManager_(onlineManager),
      hbci_(hbci),
      ofx_(ofx),
      timerContext_(std::make_unique<QObject>()),
      importTickInterval_(std::max(0, importTickInterval)) {}

KvCOnlineAccountSyncManager::~KvCOnlineAccountSyncManager() = default;

void KvCOnlineAccountSyncManager::databaseWillBeClosed() {
  // Scheduled calls and the timer stop; waiting jobs go with the database.
  autoJobsTimer_ = nullptr;
  // Destroying the old context object cancels the calls scheduled on it, since Qt drops a call
  // whose context is gone. The new object keeps timerContext_ from being null afterwards.
  timerContext_ = std::make_unique<QObject>();
  waiting_.clear();
  pinQueue_.clear();
  // The database refuses to close while an import runs; what is left goes without a word.
  importTimerExists_ = false;
  if (transactionImportTimer_) transactionImportTimer_->stop();
  transactionsToImportArray_.reset();
  databaseClosed_ = true;
}

// ---- Start tests.

bool KvCOnlineAccountSyncManager::performStartTestsForImidiatlyAccountSync(
    KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target,
    const kvp::SecureBuffer& pin, const QString& jobType, KvErrorPtr* error,
    const std::optional<QDateTime>& specialMinDate, bool queueJobIfNecessary,
    bool checkInWaitingQueue) {
  // True means the job may start now. False has several meanings: refused with an error, refused
  // silently because the account is gone or the same job is already known, or put into the queue.
  // Callers therefore cannot read false as a failure.
  if (jobType.isEmpty() || isGone(account)) return false;
  if (account->account_id().isEmpty()) {
    syncInformation(error, "_ONLINE_SYNC_MISSING_ACCOUNTID", "Account number missing",
                    "_ONLINE_SYNC_MISSING_ACCOUNTID_INFO",
                    "The account \u201c%1\u201d has no account number.", accountTitleText(account));
    return false;
  }
  KvCDOnlineProvider* provider = providerOf(account);
  auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider);
  // A missing hbci_medium counts as 0, and 0 requires a PIN. With any other value the PIN test
  // below is passed over.
  const bool chipcard =
      hbciProvider && numberOfProvider(hbciProvider, "hbci_medium").value_or(0) != 0;
  if (hbciProvider || dynamic_cast<KvCDOFXProvider*>(provider)) {
    if (!chipcard && pin.isEmpty()) {
      // The static_cast holds because the enclosing condition leaves only an OFX provider when
      // hbciProvider is null.
      const QString user = hbciProvider ? hbciProvider->user_id()
                                        : static_cast<KvCDOFXProvider*>(provider)->user_id();
      syncInformation(error, "_ONLINE_SYNC_MISSING_PIN", "PIN missing",
                      "_ONLINE_SYNC_MISSING_PIN_INFO", "The PIN of the user %1 is missing.", user);
      return false;
    }
  } else {
    syncInformation(error, "_NO_ACCOUNT_ONLINE_PROVIDER", "No online access",
                    "_NO_ACCOUNT_ONLINE_PROVIDER_INFO",
                    "The account \u201c%1\u201d is not connected to an online access.",
                    accountTitleText(account));
    return false;
  }
  // The pass over the queue has to switch this test off: the entry it examines is still in
  // waiting_, so it would find itself and never start.
  if (checkInWaitingQueue)
    for (const Entry& waiting : waiting_)
      if (waiting->account == account && waiting->jobType == jobType) return false;
  if (running_.empty()) return true;
  for (const auto& [identifier, running] : running_) {
    if (running->account != account) continue;
    // The same job already running for the account makes this one a duplicate, so it is refused
    // and not queued.
    if (running->jobType == jobType) return false;
    // A different job of the same account makes this one wait. If a list job is requested while a
    // normal sync runs, it is filed with all it needs to start later. Without queueJobIfNecessary
    // a different running job does not refuse the start; the queue pass uses that and leaves the
    // decision to the start method's own test.
    if (queueJobIfNecessary) {
      auto entry = std::make_shared<KvAccountSyncManagerDataObject>();
      entry->account = account;
      entry->jobType = jobType;
      // The waiting entry needs the PIN until its start, because nobody is asked again.
      // startJobOfType takes it out of the entry.
      entry->pin = pin;
      entry->specialMinDate = specialMinDate;
      entry->target = target;
      waiting_.append(entry);
      return false;
    }
  }
  return true;
}

// ---- Starting jobs.

void KvCOnlineAccountSyncManager::fileRunning(const QString& identifier, KvCDAccount* account,
                                              const QString& jobType,
                                              KvCOnlineAccountSyncDelegateProtocol* target) {
  // The running entry holds neither PIN nor minimum date, which matter only while a job waits. It
  // is filed before importStartsFor, so a target that asks isImportingForAccount during that call
  // already gets true.
  auto entry = std::make_shared<KvAccountSyncManagerDataObject>();
  entry->account = account;
  entry->jobType = jobType;
  entry->target = target;
  running_[identifier] = entry;
  if (target) target->importStartsFor(account);
}

void KvCOnlineAccountSyncManager::startAccountSyncForTargetPinErrorSpecialMinDate(
    KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
    KvErrorPtr* error, const std::optional<QDateTime>& specialMinDate) {
  startAccountSync(account, target, kvp::SecureBuffer(pin), error, specialMinDate);
}

void KvCOnlineAccountSyncManager::startAccountSync(KvCDAccount* account,
                                                   KvCOnlineAccountSyncDelegateProtocol* target,
                                                   const kvp::SecureBuffer& pin, KvErrorPtr* error,
                                                   const std::optional<QDateTime>& specialMinDate) {
  if (!account) return;
  // The last argument allows queueing, so a return at this point may mean that the job now waits
  // in waiting_.
  if (!performStartTestsForImidiatlyAccountSync(account, target, pin, normalSync(), error,
                                                specialMinDate, true))
    return;
  KvCDOnlineProvider* provider = providerOf(account);
  if (!provider || !onlineManager_) return;
  // The relation can be used without a test because providerOf returned a provider, which it does
  // only through an existing relation.
  const std::optional<QVariantMap> settings =
      account->online_relation()->importSettingsDictionary();
  const QVariant minImportDate =
      settings ? settings->value(QStringLiteral("min_import_date")) : QVariant();
  const QVariant maxDays =
      settings ? settings->value(QStringLiteral("max_days_to_import")) : QVariant();

  if (auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider)) {
    auto values = std::make_shared<KvHBCI_HKKAZ_JobValues>(
        onlineManager_->parameterForJobAccountError(QStringLiteral("HKKAZ"), account, error));
    values->fallbackIBAN = account->iban();
    values->fallbackBIC = account->bic();
    // A special date of 1 March and a min_import_date of 10 March give 10 March; if just one of
    // them is set, that one is used.
    if (specialMinDate) values->minDatum = specialMinDate;
    // The later of the two dates wins.
    if (minImportDate.isValid() &&
        (!values->minDatum || *values->minDatum < minImportDate.toDateTime()))
      values->minDatum = minImportDate.toDateTime();
    // FinTS gets the day limit as a number next to the date, whereas the OFX branch has to turn it
    // into a start date itself.
    if (maxDays.isValid()) values->maxTageInVergangenheit = maxDays.toLongLong();
    const auto hbciSettings =
        onlineManager_->onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
            hbciProvider, account->account_id(), pin, 0, std::nullopt, error);
    const auto id = hbci_->startBalanceAndTransactionsForTargetJobValuesError(
        hbciSettings, shared_from_this(), values, error);
    // Only a started job has an ID and gets filed. The communicator's reports find the job by this
    // identifier, so one that came before this line would meet no entry.
    if (id) fileRunning(*jobIDIdentifier_HBCI(id), account, normalSync(), target);
  } else if (auto* ofxProvider = dynamic_cast<KvCDOFXProvider*>(provider)) {
    const auto ofxSettings = onlineManager_->ofxUserSettingsFromOFXProviderAccountIDPINError(
        ofxProvider, account->account_id(), pin, error);
    const auto ofxAccount = onlineManager_->ofxAccountForDBAccount(account);
    const auto bankAccount = ofxAccount ? ofxAccount->bankAccount() : nullptr;
    // The OFX job is built from the bank account itself, so without settings or that account
    // nothing is started and nothing is filed.
    if (!ofxSettings || !bankAccount) return;
    auto job = std::make_shared<KvOFXJobGetBalanceAndTransactions>(bankAccount);
    if (specialMinDate) job->setStartDateForTranscations(*specialMinDate);
    // Applies the same rule of the later date as the FinTS branch. An invalid start date means
    // that none has been set yet.
    if (minImportDate.isValid() && (!job->startDateForTranscations().isValid() ||
                                    job->startDateForTranscations() < minImportDate.toDateTime()))
      job->setStartDateForTranscations(minImportDate.toDateTime());
    // The day count is raised to at least 0 before the cast to an unsigned type, which would turn
    // -1 into a huge number of days. A value of 30 gives a start 30 days before now.
    if (maxDays.isValid())
      job->setStartDateForTranscations(KvHelper::helper()->subOneDayRecurrences(
          QDateTime::currentDateTime(), quint64(std::max<qint64>(0, maxDays.toLongLong()))));
    const auto id =
        ofx_->startJobForUserSettingsTargetJobError(ofxSettings, shared_from_this(), job, error);
    if (id) fileRunning(*jobIDIdentifier_OFX(id), account, normalSync(), target);
  }
}

void KvCOnlineAccountSyncManager::startStockSync(const QString& jobType, KvCDAccount* account,
                                                 KvCOnlineAccountSyncDelegateProtocol* target,
                                                 const kvp::SecureBuffer& pin, KvErrorPtr* error) {
  if (!account) return;
  if (!performStartTestsForImidiatlyAccountSync(account, target, pin, jobType, error, std::nullopt,
                                                true))
    return;
  // Order lists exist only for FinTS accounts. For an OFX account the cast gives null and the
  // method ends without a job.
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(providerOf(account));
  const StockKind* kind = stockKindOf(jobType);
  if (!provider || !kind || !onlineManager_) return;
  // The factory of the table row creates the matching job values, so the rest of the method is the
  // same for all list kinds.
  auto values =
      kind->make(onlineManager_->parameterForJobAccountError(kind->jobCode, account, error));
  values->fallbackIBAN = account->iban();
  values->fallbackBIC = account->bic();
  const auto settings =
      onlineManager_->onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
          provider, account->account_id(), pin, 0, std::nullopt, error);
  const auto id = hbci_->startJobForAccountSettingsTargetJobValuesError(
      settings, shared_from_this(), values, error);
  if (id) fileRunning(*jobIDIdentifier_HBCI(id), account, jobType, target);
}

void KvCOnlineAccountSyncManager::startRecurringTransactionsStockSyncForTargetPinError(
    KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
    KvErrorPtr* error) {
  startStockSync(recurringStockSync(), account, target, kvp::SecureBuffer(pin), error);
}

void KvCOnlineAccountSyncManager::startRecurringSepaTransactionsStockSyncForTargetPinError(
    KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
    KvErrorPtr* error) {
  startStockSync(recurringSepaStockSync(), account, target, kvp::SecureBuffer(pin), error);
}

void KvCOnlineAccountSyncManager::startDateBasedTransactionsStockSyncForTargetPinError(
    KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
    KvErrorPtr* error) {
  startStockSync(dateBasedTransactionsStockSync(), account, target, kvp::SecureBuffer(pin), error);
}

void KvCOnlineAccountSyncManager::startDateBasedSepaTransactionsStockSyncForTargetPinError(
    KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
    KvErrorPtr* error) {
  startStockSync(dateBasedSepaTransactionsStockSync(), account, target, kvp::SecureBuffer(pin),
                 error);
}

void KvCOnlineAccountSyncManager::startAccountOrdersSyncForTargetPinError(
    KvCDAccount* account, KvCOnlineAccountSyncDelegateProtocol* target, const QString& pin,
    KvErrorPtr* error) {
  // Requests every order list the bank supports for the account. If the account is idle and the
  // bank knows HKCDB and HKDAB, the first starts at once and the second is queued by the start
  // tests, to follow when the first has ended.
  if (!account) return;
  const std::pair<const char*, QString> order[] = {
      {"HKCDB", recurringSepaStockSync()},
      {"HKCSB", dateBasedSepaTransactionsStockSync()},
      {"HKDAB", recurringStockSync()},
      {"HKTUB", dateBasedTransactionsStockSync()},
  };
  // One buffer serves all the calls, and each queued job makes its own copy of it.
  const kvp::SecureBuffer held(pin);
  for (const auto& [code, jobType] : order)
    if (isHBCIJobSupportedForAccount(QString::fromLatin1(code), account))
      startStockSync(jobType, account, target, held, error);
}

void KvCOnlineAccountSyncManager::startJobOfType(const Entry& entry, KvErrorPtr* error) {
  // Moves the PIN out of the entry so that it does not linger there after the start. If the start
  // tests queue the job again, they file a new entry with its own copy.
  const kvp::SecureBuffer pin = std::exchange(entry->pin, kvp::SecureBuffer());
  if (entry->jobType == normalSync())
    startAccountSync(entry->account, entry->target, pin, error, entry->specialMinDate);
  else if (stockKindOf(entry->jobType))
    startStockSync(entry->jobType, entry->account, entry->target, pin, error);
}

// ---- Queue and state.

void KvCOnlineAccountSyncManager::startWaitingJobsFromQueue() {
  if (waiting_.isEmpty() || suspendCount_ > 0) return;
  KvErrorPtr collected;
  // `count` is the number of old entries still to be looked at. Take B, C with count 2: B is
  // removed, count falls to 1, and its start files it again, giving C, B. C is handled next, count
  // reaches 0 and the pass ends with B still waiting. Without this limit such a job could keep the
  // loop running.
  qsizetype count = waiting_.size();
  qsizetype index = 0;
  while (index < count && index < waiting_.size()) {
    // A copy of the shared pointer, since removeAt below would otherwise take the entry away while
    // it is still in use.
    const Entry entry = waiting_.at(index);
    // A job whose account was deleted meanwhile is dropped without touching the account.
    if (isGone(entry->account)) {
      waiting_.removeAt(index);
      --count;
      continue;
    }
    // Neither queueing nor the search of the queue is allowed here. An entry that fails the test,
    // for instance because the same job of its account is running, keeps its place for a later
    // pass.
    if (!performStartTestsForImidiatlyAccountSync(entry->account, entry->target, entry->pin,
                                                  entry->jobType, &collected, entry->specialMinDate,
                                                  false, false)) {
      ++index;
      continue;
    }
    waiting_.removeAt(index);
    --count;
    // Another job of the account may have started meanwhile: then this one goes back to the
    // end of the queue, beyond `count`, and waits for the next pass.
    startJobOfType(entry, &collected);
  }
  // Errors of all entries are collected and shown once after the pass, so several failed starts do
  // not each bring up a message.
  if (collected && openDatabaseManager_) openDatabaseManager_->presentError(collected);
}

void KvCOnlineAccountSyncManager::suspendStartingNewJobs() {
  // Suspensions are counted, so nested callers do not undo each other: after two suspends, the
  // first resume leaves the queue stopped and the second starts it.
  ++suspendCount_;
  stopAutoJobsTimer();
}

void KvCOnlineAccountSyncManager::resumeStartingNewJobsWithOption(bool option) {
  // A resume without a matching suspend does not push the counter below 0, which would swallow the
  // next suspend.
  if (suspendCount_ > 0) --suspendCount_;
  if (suspendCount_ > 0) return;
  startWaitingJobsFromQueue();
  if (option)
    startAutomaticOnlineAccountSyncing();
  else
    updateAutomaticOnlineAccountSyncing();
}

// Waiting jobs count as importing as well, and so does an import whose bank job is already over.
// Entries without an account are passed over.
bool KvCOnlineAccountSyncManager::isImportingForAnyAccount() const {
  for (const auto& [identifier, entry] : running_)
    if (entry->account) return true;
  for (const Entry& entry : waiting_)
    if (entry->account) return true;
  return isImportingTransactionsOrOtherData();
}

bool KvCOnlineAccountSyncManager::isImportingForAccount(const KvCDAccount* account) const {
  if (!account) return false;
  for (const auto& [identifier, entry] : running_)
    if (entry->account == account) return true;
  for (const Entry& entry : waiting_)
    if (entry->account == account) return true;
  return false;
}

bool KvCOnlineAccountSyncManager::isHBCIJobSupportedForAccount(const QString& jobCode,
                                                               KvCDAccount* account) {
  if (jobCode.isEmpty() || !onlineManager_ || !hbci_) return false;
  auto* provider = dynamic_cast<KvCDHBCIProvider*>(providerOf(account));
  if (!provider) return false;
  // The settings are built without a PIN, and errors are discarded, because support is only looked
  // up and no job is sent. If no settings can be built, the answer is false.
  const auto settings =
      onlineManager_->onlineSettingsFromHBCIProviderAccountIDPINTAN_methodTAN_mediumError(
          provider, account->account_id(), std::nullopt, 0, std::nullopt, nullptr);
  return settings && hbci_->isJobSupportedForOnlineSettings(jobCode, settings.get());
}

// ---- Job ends.

KvCOnlineAccountSyncManager::Entry KvCOnlineAccountSyncManager::liveEntry(
    const QString& identifier) {
  // An identifier without an entry gives null. All ends and progress reports look up their entry
  // here, so a report for a job that already ended has no effect on any target.
  const auto it = running_.find(identifier);
  if (it == running_.end()) return nullptr;
  if (it->second->account && isGone(it->second->account)) {
    // The account was deleted while its job ran: its entry goes, nobody is told about it.
    running_.erase(it);
    return nullptr;
  }
  return it->second;
}

// The date is that of the last try and not of the last success: failed and cancelled jobs set it
// too.
void KvCOnlineAccountSyncManager::noteImportTry(KvCDAccount* account) const {
  if (account && account->online_relation())
    account->online_relation()->setLast_import_try_date(KvHelper::actual_Kv_date());
}

void KvCOnlineAccountSyncManager::finishEntry(const QString& identifier) {
  const auto it = running_.find(identifier);
  if (it == running_.end()) return;
  // The copy keeps the entry alive past the erase. Erasing before the call to the target means
  // that a target starting the same job again from importFinishedFor is not refused as a
  // duplicate.
  const Entry entry = it->second;
  running_.erase(it);
  if (entry->target && entry->account && !isGone(entry->account))
    entry->target->importFinishedFor(entry->account);
}

// Runs after every end, even one whose entry was unknown or whose account was deleted, because the
// end may have cleared the way for a waiting job. The timer is updated afterwards, when the queue
// has had its turn.
void KvCOnlineAccountSyncManager::afterJobEnd() {
  startWaitingJobsFromQueue();
  updateAutomaticOnlineAccountSyncing();
}

void KvCOnlineAccountSyncManager::finished(const std::optional<QString>& identifier, bool hasResult,
                                           const std::function<void(const QString&)>& route) {
  if (identifier) {
    if (const Entry entry = liveEntry(*identifier)) {
      if (entry->target && entry->account) {
        noteImportTry(entry->account);
        // This is the value a bank progress of 1.0 gives as well; the remaining two thirds belong
        // to the steps after the bank exchange.
        entry->target->progressUpdateForAccount(1.0f / 3.0f, entry->account);
      }
      // Without a result there is nothing to import, but the target still hears the end:
      // otherwise the account would stay "importing".
      if (hasResult || stockKindOf(entry->jobType))
        route(*identifier);
      else
        finishEntry(*identifier);
    }
  }
  afterJobEnd();
}

// Needs an existing entry, since at() throws for an unknown key. finished() has looked it up just
// before.
void KvCOnlineAccountSyncManager::routeHBCIResult(const std::shared_ptr<KvHBCIResultObject>& result,
                                                  const QString& identifier) {
  const Entry entry = running_.at(identifier);
  if (entry->jobType == normalSync()) {
    // Returns without finishEntry, so the account still counts as importing. The import gets the
    // identifier to find the entry by.
    importBalanceAndTransactionsResultObjectForHBCIJobID(result, identifier);
    return;
  }
  if (const StockKind* kind = stockKindOf(entry->jobType); kind && entry->account) {
    // A list job that succeeded without a result found no orders: the cache holds an empty
    // list then, so the account counts as loaded.
    const QVariantList values = resultList(result, kind->resultKey);
    KvCDAccount* account = entry->account;
    // Domestic and SEPA lists have separate caches, so loading one kind does not overwrite the
    // other. The list replaces the old cache as a whole.
    if (entry->jobType == recurringStockSync())
      account->cached_HBCI_RecurringTransactions = values;
    else if (entry->jobType == recurringSepaStockSync())
      account->cached_HBCI_SepaRecurringTransactions = values;
    else if (entry->jobType == dateBasedTransactionsStockSync())
      account->cached_HBCI_DateBasedTransactions = values;
    else
      account->cached_HBCI_SepaDateBasedTransactions = values;
    if (entry->target) {
      // Two list kinds share each of these calls, so the target has to look at the domestic and
      // the SEPA cache to see what changed. It hears this before importFinishedFor.
      if (kind->recurring)
        entry->target->updatedHBCIRecurringTransactionsForAccount(account);
      else
        entry->target->updatedHBCIDateBasedTransactionsForAccount(account);
    }
  }
  finishEntry(identifier);
}

void KvCOnlineAccountSyncManager::removeWaitingJobsOfLogin(KvCDAccount* account,
                                                           KvCDOnlineProvider* provider, bool ofx) {
  // Waiting jobs of the same login would go to the bank with a login that was just refused, so
  // they have to leave the queue. Jobs of the account itself go in any case, even if its provider
  // can no longer be read.
  const auto sameLogin = [&](const Entry& waiting) {
    if (waiting->account == account) return true;
    KvCDOnlineProvider* other = providerOf(waiting->account);
    if (!other || !provider) return false;
    // A missing country counts as 0, so two providers without one match each other, while a
    // missing one does not match 280.
    const bool sameCountry = numberOfProvider(other, "country_id").value_or(0) ==
                             numberOfProvider(provider, "country_id").value_or(0);
    if (!ofx) {
      // Two provider objects can stand for one login: accounts under different objects match if
      // user, bank and country agree.
      auto* a = dynamic_cast<KvCDHBCIProvider*>(provider);
      auto* b = dynamic_cast<KvCDHBCIProvider*>(other);
      return a && b && a->user_id() == b->user_id() && a->bank_id() == b->bank_id() && sameCountry;
    }
    if (other == provider) return true;
    auto* a = dynamic_cast<KvCDOFXProvider*>(provider);
    auto* b = dynamic_cast<KvCDOFXProvider*>(other);
    return a && b && a->user_id() == b->user_id() && a->fid() == b->fid() && a->org() == b->org() &&
           sameCountry;
  };
  // The entries are dropped without a call to their targets; only the target of the failed job
  // hears the error.
  waiting_.removeIf(sameLogin);
}

void KvCOnlineAccountSyncManager::endedWithError(const std::optional<QString>& identifier,
                                                 const KvErrorPtr& error, bool ofx) {
  // Null for an unknown job or a deleted account. Nobody is told then, no password is deleted, and
  // just the queue goes on.
  const Entry entry = identifier ? liveEntry(*identifier) : nullptr;
  if (entry) {
    KvCDAccount* account = entry->account;
    KvCDOnlineProvider* provider = providerOf(account);
    // The information about the online access is put in front of the other sub-errors. It is added
    // to the shared error object itself, so any other holder of that error sees it too.
    if (error && provider)
      if (const KvErrorPtr info = KvCOnlineManager::onlineProviderInfoAsErrorFor(provider))
        error->addSubErrorOnFirstPlace(info);
    // Deleting the password and clearing the queue must come before afterJobEnd, which would
    // otherwise start the next job of the refused login. A provider without a country is looked up
    // in the keychain under "0".
    if (error && error->domain() == QStringLiteral("AuthenticationError")) {
      if (auto* hbciProvider = dynamic_cast<KvCDHBCIProvider*>(provider))
        KvKeychainController::deleteHBCIPasswordForUserIDBankIDCountryID(
            hbciProvider->user_id(), hbciProvider->bank_id(),
            QString::number(numberOfProvider(hbciProvider, "country_id").value_or(0)));
      else if (auto* ofxProvider = dynamic_cast<KvCDOFXProvider*>(provider))
        KvKeychainController::deleteOFXPasswordForUserIDBankIDCountryID(
            ofxProvider->user_id(), ofxProvider->bankIDIdentifier(),
            QString::number(numberOfProvider(ofxProvider, "country_id").value_or(0)));
      removeWaitingJobsOfLogin(account, provider, ofx);
    }
    // The entry goes before the target is called, so the account is no longer held busy by this
    // job during those calls. The local shared pointer keeps target and account readable.
    running_.erase(*identifier);
    if (entry->target) {
      if (account) {
        noteImportTry(account);
        entry->target->importFinishedFor(account);
      }
      // The error is also delivered for an entry without an account, where no importFinishedFor
      // can precede it.
      entry->target->importError(error);
    }
  }
  afterJobEnd();
}

// A cancelled job ends for the target like a finished one, with importFinishedFor and no error.
void KvCOnlineAccountSyncManager::canceled(const std::optional<QString>& identifier) {
  if (identifier)
    if (const Entry entry = liveEntry(*identifier)) {
      if (entry->target && entry->account) noteImportTry(entry->account);
      finishEntry(*identifier);
    }
  afterJobEnd();
}

void KvCOnlineAccountSyncManager::jobFinishedSuccessfullyWithResultJobID(
    const std::shared_ptr<KvHBCIResultObject>& result, quint64 jobID) {
  // The lambda captures the result by reference, which works because finished() calls it before it
  // returns.
  finished(jobIDIdentifier_HBCI(jobID), result != nullptr,
           [&](const QString& identifier) { routeHBCIResult(result, identifier); });
}

void KvCOnlineAccountSyncManager::jobProgressUpdateJobID(float progress, quint64 jobID) {
  // A progress of 0.6 from the bank reaches the target as 0.2. Progress of a job whose account was
  // deleted also removes its entry.
  const Entry entry = liveEntry(*jobIDIdentifier_HBCI(jobID));
  // The bank exchange is the first third of the whole job.
  if (entry && entry->target && entry->account)
    entry->target->progressUpdateForAccount(progress / 3.0f, entry->account);
}

void KvCOnlineAccountSyncManager::jobEndedWithErrorResultJobID(
    const KvErrorPtr& error, const std::shared_ptr<KvHBCIResultObject>&, quint64 jobID) {
  endedWithError(jobIDIdentifier_HBCI(jobID), error, false);
}

void KvCOnlineAccountSyncManager::jobCanceledWithJobID(quint64 jobID) {
  canceled(jobIDIdentifier_HBCI(jobID));
}

bool KvCOnlineAccountSyncManager::
    presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
        const QString&, const std::optional<QByteArray>&, std::function<void(const QString&)>,
        std::function<void()>, quint64) {
  // Neither of the two actions is kept or called, because returning false promises no answer. A
  // sync that needs a TAN therefore cannot succeed through this class.
  return false;
}

void KvCOnlineAccountSyncManager::ofxJobFinishedSuccessfullyWithResult(
    quint64 jobID, const std::shared_ptr<KvOFXResult>& result) {
  finished(jobIDIdentifier_OFX(jobID), result != nullptr, [&](const QString& identifier) {
    // An OFX entry is filed here as a normal sync only; another type would have no result to
    // import and is simply finished.
    if (running_.at(identifier)->jobType == normalSync())
      importOFXBalanceAndTransactionsResultObjectForOFXJobID(result, identifier);
    else
      finishEntry(identifier);
  });
}

void KvCOnlineAccountSyncManager::ofxJobProgressUpdate(quint64 jobID, float progress) {
  const Entry entry = liveEntry(*jobIDIdentifier_OFX(jobID));
  if (entry && entry->target && entry->account)
    entry->target->progressUpdateForAccount(progress / 3.0f, entry->account);
}

void KvCOnlineAccountSyncManager::ofxJobEndedWithErrorResult(quint64 jobID, const KvErrorPtr& error,
                                                             const std::shared_ptr<KvOFXResult>&) {
  // The flag makes removeWaitingJobsOfLogin compare the OFX institute fields instead of the FinTS
  // bank.
  endedWithError(jobIDIdentifier_OFX(jobID), error, true);
}

void KvCOnlineAccountSyncManager::ofxJobWasCanceled(quint64 jobID) {
  canceled(jobIDIdentifier_OFX(jobID));
}
