/*
 * Turns bank results and OFX files into import jobs and works them off in short ticks on the event
 * loop. A result first updates the online amount and, for an empty account, the start amount; its
 * transactions are then sorted and queued as a job, which shares its ID with an entry in running_.
 * Each tick takes the first job and imports small batches, transactions before day balances, while
 * helper threads prepare import data ahead. Imports can ask the user and so let other events in,
 * which is why job, account and database are checked again after each batch. A finished job
 * informs its target, and an empty queue lets waiting bank jobs start.
 */
#include "KvAccountSyncManagerDataObject.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDateFormatter.h"
#include "KvCImportAhead.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCMainAppManager.h"
#include "KvCNumberFormatter.h"
#include "KvCOnlineAccountSyncDelegateProtocol.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCUserNotificationCenter.h"
#include "KvHelper.h"

#include "KvHBCIDKKKUTransaction.h"
#include "KvHBCIResultObject.h"
#include "KvHBCIResult_AccountBalance.h"
#include "KvMT940Balance.h"
#include "KvMT940Transaction.h"
#include "KvOFXBankAccount.h"
#include "KvOFXResult.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatementTransaction.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <algorithm>
#include <limits>
#include <vector>

// One queued import: the bank transactions and day balances still to import (taken from the
// end), how many there were, and the run's working set.
struct KvCOnlineAccountSyncManager::ImportJob {
  QString jobID;
  // Shrinks as batches are taken from its end. Unset differs from empty: a job with neither
  // transactions nor day balances set is finished at its first tick.
  std::optional<QList<std::any>> transactions;
  // The count at queueing, kept because the list shrinks; progress is worked out from both.
  std::optional<qint64> startCount;
  std::optional<QList<std::shared_ptr<KvMT940Balance>>> dayBalances;
  std::optional<qint64> startCountDayBalances;
  // Not just input: the batches get it by reference, and the count for the closing notification is
  // read from it.
  QVariantMap importSettings;
  // Made at the job's first tick and handed to each batch, so what one batch records is there for
  // the next.
  std::optional<Doubles> doubleEntriesFound;
  std::optional<QList<KvCDEntry*>> newImportedTransactions;
  // The transactions in the order the tick takes them, read by the helpers that make their
  // import data; `ahead` goes first, so no helper outlives them.
  std::vector<std::any> pending;
  // Has the same indexes as `pending`. It gets its full size before the helpers start, so no
  // element moves while one is being written.
  std::vector<PreparedImportData> prepared;
  std::unique_ptr<KvCImportAhead> ahead;
};

namespace {

// The most transactions or day balances taken between two looks at the clock and at the state of
// the import.
constexpr qsizetype kBatchSize = 5;
// The work of one import tick: batches follow each other until this much time has passed, so
// the window is painted and answers between ticks whatever one batch costs.
constexpr qint64 kTickWorkMilliseconds = 8;

// Online amounts, start amounts and day balances pass through this one rounding, so a comparison
// of old and new is not upset by further digits.
kvp::Decimal roundedToCents(const kvp::Decimal& value) {
  return value.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler());
}

// True also for an account that was deleted or has lost its context while a job held its pointer.
bool accountIsGone(const KvCDAccount* account) {
  return !account || account->isDeleted() || !account->managedObjectContext();
}

// The bank transactions of a statement result as a uniform list of shared pointers.
QList<std::any> bankTransactionsOf(const std::any& value) {
  // A list that already holds std::any is taken as it is. A value of another type gives an empty
  // list, which is then treated as a statement without transactions.
  QList<std::any> out;
  if (const auto* mt940 = std::any_cast<QList<std::shared_ptr<KvMT940Transaction>>>(&value)) {
    out.reserve(mt940->size());
    for (const auto& t : *mt940) out.append(t);
  } else if (const auto* any = std::any_cast<QList<std::any>>(&value)) {
    out = *any;
  } else if (const auto* ofx =
                 std::any_cast<QList<std::shared_ptr<KvOFXStatementTransaction>>>(&value)) {
    out.reserve(ofx->size());
    for (const auto& t : *ofx) out.append(t);
  }
  return out;
}

// Gives null if the value holds another type, so callers can try the types one after another. The
// pointer is valid as long as the list keeps the value.
template <class T>
const T* bankTransaction(const std::any& value) {
  if (const auto* shared = std::any_cast<std::shared_ptr<T>>(&value)) return shared->get();
  return nullptr;
}

// The text the statement is ordered by: the value date of a statement line, the booking date
// of a card transaction, the posting date (ISO) of an OFX transaction.
QString sortDateOf(const std::any& value) {
  // The results are compared as text. The OFX time is brought to UTC first, so that the order of
  // the texts is the order of time; an unknown type gives an empty text and sorts first.
  if (const auto* t = bankTransaction<KvMT940Transaction>(value)) return t->sort_date();
  if (const auto* t = bankTransaction<KvHBCIDKKKUTransaction>(value)) return t->sort_date();
  if (const auto* t = bankTransaction<KvOFXStatementTransaction>(value))
    return t->datePosted().toUTC().toString(Qt::ISODateWithMs);
  return {};
}

QString coreText(const char* key) { return kvp::tr(key); }

}  // namespace

// Null once the database is closed. Fetch it again after anything that may have asked the user,
// instead of keeping the old pointer.
KvCTransactionsManager* KvCOnlineAccountSyncManager::transactionsManager() const {
  if (!openDatabaseManager_ || databaseClosed_) return nullptr;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(openDatabaseManager_->accountsManager());
  return accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())
                  : nullptr;
}

int KvCOnlineAccountSyncManager::askUserIfEntriesAreEqualEntryB(const QString& htmlA,
                                                                const QString& htmlB) {
  KvCMainAppManager* app = KvCMainAppManager::defaultManager();
  return app ? app->askUserIfEntriesAreEqualEntryB(htmlA, htmlB) : 0;
}

// Translates the connection's setting names into those the import reads. Missing settings and
// missing keys count as false.
QVariantMap KvCOnlineAccountSyncManager::importSettingsFromConnectionSettings(
    const std::optional<QVariantMap>& settings, bool fileImport) {
  const QVariantMap given = settings.value_or(QVariantMap());
  const auto flag = [&](const char* key) { return given.value(QString::fromLatin1(key)).toBool(); };
  QVariantMap out;
  out.insert(QStringLiteral("autoMerge"), false);
  out.insert(QStringLiteral("killUselessSpaces"), flag("kill_spaces"));
  out.insert(QStringLiteral("formatWords"), flag("format_words"));
  // A file import gets neither this key nor the one for notifications, so a later lookup of them
  // reads false.
  if (!fileImport) out.insert(QStringLiteral("markNewTransactionsRed"), flag("mark_with_flag"));
  out.insert(QStringLiteral("autoAssignCategories"), flag("auto_assign_categories"));
  out.insert(QStringLiteral("autoAssignContact"), flag("auto_assign_contacts"));
  out.insert(QStringLiteral("autoCreateContact"), flag("auto_create_contacts"));
  if (!fileImport)
    out.insert(QStringLiteral("pushUserNotification"), flag("push_to_user_notification_center"));
  // Set only for a valid date, since its presence alone makes the import skip older transactions.
  const QDateTime minDate = given.value(QStringLiteral("min_import_date")).toDateTime();
  if (minDate.isValid()) out.insert(QStringLiteral("ignoreDate"), minDate);
  // The default; queueStatementImport() turns it off for the first statement of an empty account.
  out.insert(QStringLiteral("markAsNew"), true);
  return out;
}

qsizetype KvCOnlineAccountSyncManager::importQueueCount() const {
  return transactionsToImportArray_ ? transactionsToImportArray_->size() : 0;
}

bool KvCOnlineAccountSyncManager::isImportingTransactionsOrOtherData() const {
  return importQueueCount() > 0;
}

// ---- Preparing results.

void KvCOnlineAccountSyncManager::importBalanceAndTransactionsResultObjectForHBCIJobID(
    const std::shared_ptr<KvHBCIResultObject>& result, const QString& identifier) {
  if (identifier.isEmpty() || !result) return;
  // A job cancelled meanwhile is no longer in running_, so its late result is dropped here, as is
  // one for a deleted account.
  const auto it = running_.find(identifier);
  if (it == running_.end() || accountIsGone(it->second->account)) return;
  const auto balance = result->accountBalance();
  std::optional<QList<std::shared_ptr<KvMT940Balance>>> dayBalances;
  // Stays unset when the result has no day balances, which also keeps them out of the progress
  // count.
  if (const auto list =
          result->valueForKey<QList<std::shared_ptr<KvMT940Balance>>>(QStringLiteral("balances")))
    dayBalances = *list;
  // The bank's account data may name no currency, and the account made from it then has none:
  // the statement names the one its balances are in.
  QString bankCurrency = balance ? balance->currency() : QString();
  if (bankCurrency.isEmpty() && dayBalances)
    for (const auto& day : *dayBalances)
      if (day && !day->currency().isEmpty()) {
        bankCurrency = day->currency();
        break;
      }
  adoptCurrencyOfStatementForAccount(bankCurrency, it->second->account);
  // Whether there was a balance object is passed apart from its amount, because an object without
  // an amount and no object at all are treated differently.
  queueStatementImport(identifier, it->second->account, balance ? balance->amount() : std::nullopt,
                       balance != nullptr,
                       bankTransactionsOf(result->objectForKey(QStringLiteral("transactions"))),
                       dayBalances, false);
}

void KvCOnlineAccountSyncManager::importOFXBalanceAndTransactionsResultObjectForOFXJobID(
    const std::shared_ptr<KvOFXResult>& result, const QString& identifier) {
  if (identifier.isEmpty() || !result) return;
  const auto it = running_.find(identifier);
  if (it == running_.end() || accountIsGone(it->second->account)) return;
  // With neither this account's statement nor another's, the call below goes on without balance
  // and transactions, which clears the online amount and ends the entry.
  const auto statement = result->balance();
  if (!statement) {
    if (const auto other = result->statementOfAnotherAccount()) {
      // The server answered with another account's statement: booking its balance and
      // transactions here would falsify this account, so nothing is booked and the user hears.
      const auto* from = other->bankAccountFrom().get();
      const KvErrorPtr error = KvError::errorWithTitleDescription(
          coreText("_OFX_STATEMENT_OF_OTHER_ACCOUNT_TITLE"),
          coreText("_OFX_STATEMENT_OF_OTHER_ACCOUNT_DESC")
              .arg(from ? from->accountID().trimmed() : QString(),
                   it->second->account->title_for_gui()));
      // The copy keeps the entry alive while its target is called, whatever happens to running_
      // meanwhile.
      const Entry entry = it->second;
      if (entry->target) entry->target->importError(error);
      finishEntry(identifier);
      return;
    }
  }
  QList<std::any> transactions;
  if (const auto list = result->transactions()) transactions = bankTransactionsOf(*list);
  queueStatementImport(identifier, it->second->account,
                       statement ? statement->ledgerBalanceAmount() : std::nullopt,
                       statement != nullptr, transactions, std::nullopt, true);
}

// Fills in a currency where the account has none and never replaces one. A code the services
// cannot translate leaves the account unchanged.
void KvCOnlineAccountSyncManager::adoptCurrencyOfStatementForAccount(const QString& code,
                                                                     KvCDAccount* account) {
  if (code.isEmpty() || !account || !account->currency().isEmpty()) return;
  auto* accounts = openDatabaseManager_
                       ? dynamic_cast<KvCAccountsManager*>(openDatabaseManager_->accountsManager())
                       : nullptr;
  if (!accounts || !accounts->services()) return;
  const QString iso = accounts->services()->currencyIsoCodeForCode(code);
  if (!iso.isEmpty()) accounts->changeCurrencyForAccount(iso, account);
}

// Books the bank's balance on the connection and queues the transactions. The account must exist.
// Where nothing is left to import it finishes the entry itself, so each way through either ends
// the entry or leaves a job that will.
void KvCOnlineAccountSyncManager::queueStatementImport(
    const QString& identifier, KvCDAccount* account, const std::optional<kvp::Decimal>& balance,
    bool hasBalanceObject, QList<std::any> transactions,
    const std::optional<QList<std::shared_ptr<KvMT940Balance>>>& balances, bool ofx) {
  // What was committed before the statement's rows come is saved apart from them: the save on
  // its own waits for the import's end, and a kill meanwhile loses only the import.
  if (openDatabaseManager_ && !databaseClosed_)
    openDatabaseManager_->saveCommittedChangesBeforeImport();
  auto* accounts = openDatabaseManager_
                       ? dynamic_cast<KvCAccountsManager*>(openDatabaseManager_->accountsManager())
                       : nullptr;
  // An amount that is not a number counts as none.
  const bool hasBalance = balance.has_value() && !balance->isNaN();
  if (KvCDOnlineProviderRelation* relation = account->online_relation()) {
    const kvp::Decimal previous = relation->online_amount();
    bool changed = true;
    // Three cases: an amount is stored and the windows are refreshed if it differs; a balance
    // object without an amount keeps the old value and refreshes nothing; no object clears the
    // value and refreshes. A stored 10.00 followed by 10.00 therefore costs no update.
    if (hasBalanceObject) {
      changed = false;
      if (hasBalance) {
        const kvp::Decimal rounded = roundedToCents(*balance);
        relation->setOnline_amount(rounded);
        changed = previous.isNaN() || previous != rounded;
      }
    } else {
      relation->setOnline_amount(kvp::Decimal::notANumber());
    }
    if (changed && accounts) {
      accounts->guiUpdateAccountKeyPath(account, QStringLiteral("balance"));
      accounts->updateAccountListBalancesDownFromWithGUIUpdates(account->list(), true);
    }
  }
  // Empty means no balance and no days yet. Just then may the start amount be set, as it would
  // shift the balances of an account already in use.
  const kvp::Decimal computed = account->computedBalance();
  const bool empty = (computed.isNaN() || computed.isZero()) && account->day_balances().isEmpty();
  if (transactions.isEmpty()) {
    // With nothing to add up, the bank's balance is itself the start amount.
    if (hasBalance && empty && accounts) accounts->changeStartAmountForAccount(*balance, account);
    finishEntry(identifier);
    return;
  }
  const std::optional<QVariantMap> connection =
      account->online_relation() ? account->online_relation()->importSettingsDictionary()
                                 : std::nullopt;
  QVariantMap settings = importSettingsFromConnectionSettings(
      connection && !connection->isEmpty() ? connection : std::nullopt, false);
  if (empty) {
    // Without the bank's balance the start amount cannot be worked out, so the entry ends here and
    // none of the transactions is imported.
    if (!hasBalance) {
      finishEntry(identifier);
      return;
    }
    // The start amount makes the account's balance the bank's once the import is done, so only
    // the transactions the import will create count: those it skips would leave a difference
    // that never goes away.
    const QDateTime ignoreDate = settings.value(QStringLiteral("ignoreDate")).toDateTime();
    const KvHelper* helper = KvHelper::helper();
    kvp::Decimal sum;
    for (const std::any& value : transactions) {
      QDateTime date;
      std::optional<kvp::Decimal> amount;
      if (const auto* t = bankTransaction<KvMT940Transaction>(value)) {
        const QString booked = KvMT940Transaction::completeBookingDateFromMT940Transaction(*t);
        if (!booked.isEmpty()) date = mt940DateFormatter()->dateFromString(booked);
        amount = t->amount();
      } else if (const auto* t = bankTransaction<KvHBCIDKKKUTransaction>(value)) {
        if (!t->buchungsdatum().isEmpty())
          date = KvCDateFormatter::standardHBCIDateFormatter()->dateFromString(t->buchungsdatum());
        amount = t->buchungsBetrag();
      } else if (const auto* t = bankTransaction<KvOFXStatementTransaction>(value)) {
        date = t->datePosted();
        amount = t->amount();
      }
      // Transactions without a readable date or amount are left out of the sum.
      if (!date.isValid() || !amount || amount->isNaN()) continue;
      if (ignoreDate.isValid() && helper->date1SmallerDate2Date2(date, ignoreDate)) continue;
      sum = sum + roundedToCents(*amount);
    }
    // With a bank balance of 100 and transactions of +30 and -10 the sum is 20 and the start
    // amount 80, and 80 + 20 gives 100 again. If the -10 lies before ignoreDate, the sum is 30 and
    // the start amount 70.
    if (accounts) accounts->changeStartAmountForAccount(roundedToCents(*balance - sum), account);
    // On the first filling the whole history would otherwise be marked as new.
    settings.insert(QStringLiteral("markAsNew"), false);
  }
  // Oldest last, so that the tick, which takes from the end, imports the oldest first; a day's
  // transactions keep the statement's order.
  QList<std::pair<QString, qsizetype>> keys;
  keys.reserve(transactions.size());
  for (qsizetype i = 0; i < transactions.size(); ++i)
    keys.append({sortDateOf(transactions.at(i)), i});
  // Stable, so equal dates stay in statement order. With a on the 2nd, b on the 1st and c on the
  // 2nd the keys become b, a, c; the list is then filled backwards as c, a, b, and taking from its
  // end gives b, a, c.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<std::any> sorted;
  sorted.reserve(transactions.size());
  for (auto it = keys.crbegin(); it != keys.crend(); ++it)
    sorted.append(transactions.at(it->second));
  Q_UNUSED(ofx);

  auto job = std::make_shared<ImportJob>();
  job->jobID = identifier;
  // Counted before the list is moved away in the next step.
  job->startCount = sorted.size();
  job->transactions = std::move(sorted);
  if (balances && !balances->isEmpty()) {
    job->dayBalances = *balances;
    job->startCountDayBalances = balances->size();
  }
  job->importSettings = settings;
  // Comes after the transactions are in place, as the helpers work on a reversed copy of them.
  prepareImportDataAhead(*job);
  if (!transactionsToImportArray_) transactionsToImportArray_.emplace();
  transactionsToImportArray_->append(job);
  startBatchTransactionImport();
}

void KvCOnlineAccountSyncManager::importOFXTransactionsFromFileImportToAccountWithImportSettings(
    const QList<std::shared_ptr<KvOFXStatementTransaction>>& transactions, KvCDAccount* account,
    const std::optional<QVariantMap>& settings) {
  if (transactions.isEmpty() || !account) return;
  // A file has no bank job behind it, so an ID is made from a running number and an entry is
  // registered by hand. Without that entry the tick would find no account and drop the job.
  const QString identifier = *jobIDIdentifier_OFXFILE(ofxFileImportFreeJobID_);
  ++ofxFileImportFreeJobID_;
  auto entry = std::make_shared<KvAccountSyncManagerDataObject>();
  entry->account = account;
  // The tick recognises a file import by this type: it shows progress over the full scale and
  // leaves the connection's import dates alone.
  entry->jobType = fileImportSyncType();
  entry->target = openDatabaseManager_ ? dynamic_cast<KvCOnlineAccountSyncDelegateProtocol*>(
                                             openDatabaseManager_->accountsManager())
                                       : nullptr;
  running_[identifier] = entry;
  auto job = std::make_shared<ImportJob>();
  job->jobID = identifier;
  // Oldest last, as for statements: the tick takes from the end, and entries that come in date
  // order add each new day after the others instead of shifting every later day; a day's
  // transactions keep the file's order. Each posting time is read once, as an instant; a
  // missing one goes first, as an invalid date does.
  std::vector<std::pair<qint64, qsizetype>> byDate;
  byDate.reserve(size_t(transactions.size()));
  for (qsizetype i = 0; i < transactions.size(); ++i) {
    const QDateTime posted = transactions.at(i) ? transactions.at(i)->datePosted() : QDateTime();
    byDate.emplace_back(
        posted.isValid() ? posted.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i);
  }
  std::stable_sort(byDate.begin(), byDate.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<std::any> list;
  list.reserve(transactions.size());
  for (auto it = byDate.crbegin(); it != byDate.crend(); ++it)
    list.append(transactions.at(it->second));
  job->transactions = std::move(list);
  job->startCount = transactions.size();
  job->importSettings = importSettingsFromConnectionSettings(settings, true);
  prepareImportDataAhead(*job);
  if (!transactionsToImportArray_) transactionsToImportArray_.emplace();
  transactionsToImportArray_->append(job);
  // The user has just accepted the import and waits for it: the first tick follows at once,
  // its work bounded by time like every other.
  startBatchTransactionImport(0);
}

// Fills `pending` in the order the tick takes the transactions and lets helpers prepare each one.
// The tick does not depend on them: what is not ready in time is made during the import.
void KvCOnlineAccountSyncManager::prepareImportDataAhead(ImportJob& job) const {
  if (!job.transactions || job.transactions->isEmpty()) return;
  // Archiving the import data costs about as much as the rest of an entry: helpers make it
  // while the ticks create the entries before.
  job.pending.assign(job.transactions->crbegin(), job.transactions->crend());
  job.prepared.resize(job.pending.size());
  // The helpers hold the job by reference, so it must keep its address; it does, because jobs live
  // behind a shared pointer and are never copied.
  job.ahead = std::make_unique<KvCImportAhead>(
      qsizetype(job.pending.size()), [this, &job](qsizetype begin, qsizetype end) {
        // Formatters are not shared between threads: each chunk writes with its own.
        const std::unique_ptr<KvCDateFormatter> usDate =
            KvCDateFormatter::createStandard_US_Formatter();
        const std::unique_ptr<KvCNumberFormatter> usNumber =
            KvCNumberFormatter::standard_US_Formatter();
        // Each chunk writes just its own elements, so the vector needs no lock.
        for (qsizetype i = begin; i < end; ++i)
          job.prepared[size_t(i)] = prepareImportData(job.pending[size_t(i)], *usDate, *usNumber);
      });
}

// ---- The queue and its tick.

void KvCOnlineAccountSyncManager::armImportTick(std::optional<int> interval) {
  if (!transactionImportTimer_) {
    transactionImportTimer_ = std::make_unique<QTimer>();
    transactionImportTimer_->setSingleShot(true);
    std::weak_ptr<KvCOnlineAccountSyncManager> weak = weak_from_this();
    QObject::connect(transactionImportTimer_.get(), &QTimer::timeout, [weak] {
      if (const auto self = weak.lock()) self->importNextTransactions();
    });
  }
  // Stays set while a tick is running, too, so that a job queued meanwhile arms nothing; the
  // running tick sees it at its end and arms the next one.
  importTimerExists_ = true;
  transactionImportTimer_->start(interval.value_or(importTickInterval_));
}

void KvCOnlineAccountSyncManager::startBatchTransactionImport(std::optional<int> interval) {
  // A job added to a working queue needs no tick of its own, as the chain of ticks reaches it in
  // turn.
  if (importQueueCount() == 0 || importTimerExists_) return;
  armImportTick(interval);
}

// Also used on an empty queue, where it merely stops the timer and clears the flag so that the
// next job can arm it again.
void KvCOnlineAccountSyncManager::cancelAllTransactionImports() {
  importTimerExists_ = false;
  if (transactionImportTimer_) transactionImportTimer_->stop();
  if (!transactionsToImportArray_) return;
  // The queue is emptied before the first target is called, so a target that queues a new import
  // finds a fresh queue and its job is not cancelled with the old ones.
  const QList<std::shared_ptr<ImportJob>> jobs = *transactionsToImportArray_;
  transactionsToImportArray_.reset();
  for (const auto& job : jobs) {
    const auto it = running_.find(job->jobID);
    if (it == running_.end()) continue;
    const Entry entry = it->second;
    // Removed before the target hears of it, so the job no longer counts as running during the
    // call.
    running_.erase(it);
    if (entry->target && !accountIsGone(entry->account))
      entry->target->importFinishedFor(entry->account);
  }
}

// Says whether the running tick may go on using its job and account. A cancelled job shows by its
// absence from the queue, even though the tick still holds it.
bool KvCOnlineAccountSyncManager::isCurrentImportAlive(KvCDAccount* account) const {
  if (databaseClosed_) return false;
  // Outside a tick (a single import called directly) only the account matters.
  if (!currentImportJob_) return !accountIsGone(account);
  if (!transactionsToImportArray_) return false;
  if (!transactionsToImportArray_->contains(currentImportJob_)) return false;
  return !accountIsGone(account);
}

void KvCOnlineAccountSyncManager::importNextTransactions() {
  // A question to the user runs the event loop; a tick due meanwhile waits for this one.
  if (importTickRunning_) {
    // Armed with the usual interval, not 0, so the event loop is not kept busy while a question
    // stays open.
    armImportTick();
    return;
  }
  // Keeps the manager alive to the end of the tick even if a callback gives up the last other
  // reference.
  const auto self = shared_from_this();
  if (importQueueCount() == 0) {
    cancelAllTransactionImports();
    return;
  }
  importTickRunning_ = true;
  const std::shared_ptr<ImportJob> job = transactionsToImportArray_->first();
  currentImportJob_ = job;
  importAborted_ = false;
  // Entry and job leave together, since each would be useless without the other. The queue is
  // tested because it may have been reset during the tick.
  const auto removeJob = [this, &job] {
    identifierIndex_.reset();
    running_.erase(job->jobID);
    if (transactionsToImportArray_) transactionsToImportArray_->removeOne(job);
  };

  const auto found = running_.find(job->jobID);
  const Entry entry = found == running_.end() ? nullptr : found->second;
  KvCDAccount* account = entry && !accountIsGone(entry->account) ? entry->account : nullptr;
  KvCOnlineAccountSyncDelegateProtocol* target = entry ? entry->target : nullptr;
  const bool fileImport = entry && entry->jobType == fileImportSyncType();

  // The entry or its account has gone, so there is nobody to inform and the job is dropped
  // silently.
  if (!account) {
    removeJob();
  } else if (!job->transactions && !job->dayBalances) {
    if (target) target->importFinishedFor(account);
    removeJob();
  } else {
    if (!job->doubleEntriesFound) {
      job->doubleEntriesFound.emplace();
      job->doubleEntriesFound->reserve(8);
    }
    if (!job->newImportedTransactions) {
      job->newImportedTransactions.emplace();
      job->newImportedTransactions->reserve(8);
    }
    QElapsedTimer clock;
    clock.start();
    // One batch import spans the tick: closing it (balances, day index, window updates) costs
    // about as much as a whole batch of entries.
    KvCTransactionsManager* tickTransactions = transactionsManager();
    // The batch functions open and close a batch import of their own inside this one.
    if (tickTransactions) tickTransactions->beginBatchImport();
    bool more = true;
    while (more) {
      std::optional<double> progress;
      QList<std::any> batch;
      // Where the batch starts among the transactions the helpers prepare.
      const qsizetype first =
          job->transactions ? qsizetype(job->pending.size()) - job->transactions->size() : 0;
      while (job->transactions && !job->transactions->isEmpty() && batch.size() < kBatchSize)
        batch.append(job->transactions->takeLast());
      if (!batch.isEmpty()) {
        // Import data not made yet is made here rather than waited for.
        QList<const PreparedImportData*> prepared;
        // All or nothing: if one item of the batch is not ready, the list stays empty and the
        // whole batch is prepared during the import.
        if (job->ahead && first >= 0 && job->ahead->isPrepared(first + batch.size()))
          for (qsizetype i = 0; i < batch.size(); ++i)
            prepared.append(&job->prepared[size_t(first + i)]);
        importTransactionsToAccountDoublesNewEntriesImportSettings(
            batch, account, *job->doubleEntriesFound, &*job->newImportedTransactions,
            job->importSettings, prepared);
        // The entries share what they keep of it.
        for (qsizetype i = 0; i < prepared.size(); ++i)
          job->prepared[size_t(first + i)] = PreparedImportData();
        // Day balances count as steps of the same job. With 10 transactions and 5 day balances,
        // the first batch of five gives (10 - 5) / 15, one third.
        if (job->startCount) {
          const double started = *job->startCount > 0 ? double(*job->startCount) : 1.0;
          const double whole = job->startCountDayBalances
                                   ? double(*job->startCountDayBalances) + started
                                   : double(*job->startCount);
          const double left = job->transactions ? double(job->transactions->size()) : 0.0;
          if (whole > 0) progress = (started - left) / whole;
        }
      } else if (job->dayBalances) {
        // Reached only when the transactions are used up: a day balance is attached to a day and
        // its entries, and these have to exist first.
        QList<std::shared_ptr<KvMT940Balance>> balances;
        while (!job->dayBalances->isEmpty() && balances.size() < kBatchSize)
          balances.append(job->dayBalances->takeLast());
        importDayBalancesNewEntriesToAccount(balances, &*job->newImportedTransactions, account);
        if (job->startCountDayBalances) {
          const double started = double(job->startCount.value_or(0));
          const double whole = started + double(*job->startCountDayBalances);
          const double left = double(job->dayBalances->size());
          // The transactions count as done in full: with 10 of them and all 5 day balances taken,
          // (10 + 5 - 0) / 15 is 1.
          if (whole > 0) progress = (started + double(*job->startCountDayBalances) - left) / whole;
        }
      }
      // Each batch reports its progress, however many batches a tick holds.
      const bool alive = isCurrentImportAlive(account);
      if (alive && progress && target) {
        // An online import starts at one third of the scale, so a progress of 0.5 shows as two
        // thirds. A file import uses the whole scale.
        const float shown =
            fileImport ? float(*progress) : float(*progress * 2.0 / 3.0 + 1.0 / 3.0);
        target->progressUpdateForAccount(shown, account);
      }
      const bool left = (job->transactions && !job->transactions->isEmpty()) ||
                        (job->dayBalances && !job->dayBalances->isEmpty());
      // The clock is read after the batch, so a tick always makes some headway, even if one batch
      // takes longer than the limit.
      more = left && alive && clock.elapsed() < kTickWorkMilliseconds;
    }
    // The database may have gone while a question was open.
    if (tickTransactions && transactionsManager() == tickTransactions)
      tickTransactions->endBatchImport();
    if (!isCurrentImportAlive(account)) {
      // Cancelled, or the account deleted, while the user was asked: the job is no longer
      // ours to finish.
      if (transactionsToImportArray_ && transactionsToImportArray_->contains(job)) removeJob();
    } else {
      const bool noTransactions = !job->transactions || job->transactions->isEmpty();
      const bool noBalances = !job->dayBalances || job->dayBalances->isEmpty();
      if (noTransactions && noBalances) {
        if (target) target->importFinishedFor(account);
        notifyImportedEntries(*job, account);
        // A file says nothing about the connection, so just bank imports move these dates. The
        // import date sets how far the next synchronisation reaches back, the try date when it is
        // due.
        if (!fileImport && !accountIsGone(account))
          if (KvCDOnlineProviderRelation* relation = account->online_relation()) {
            const QDateTime now = KvHelper::actual_Kv_date();
            relation->setLast_import_date(now);
            relation->setLast_import_try_date(now);
          }
        removeJob();
      }
    }
  }
  currentImportJob_.reset();
  importTickRunning_ = false;

  // The order matters: the flag is cleared first so that new jobs can arm a tick, then waiting
  // bank jobs start, and planning comes last.
  if (importQueueCount() == 0) {
    cancelAllTransactionImports();
    startWaitingJobsFromQueue();
    updateAutomaticOnlineAccountSyncing();
  } else {
    // The next tick follows as soon as the events that came meanwhile are handled.
    armImportTick(0);
  }
}

void KvCOnlineAccountSyncManager::notifyImportedEntries(const ImportJob& job,
                                                        KvCDAccount* account) const {
  // A count that was never written reads as 0, and then no notification is sent.
  const qint64 count =
      job.importSettings.value(QStringLiteral("countOfImportedTransactions")).toLongLong();
  KvCUserNotificationCenter* center = KvCUserNotificationCenter::defaultUserNotificationCenter();
  if (count <= 0 || !center || !center->isAvailable() ||
      !job.importSettings.value(QStringLiteral("pushUserNotification")).toBool())
    return;
  QString name = account->title();
  if (name.isEmpty()) name = QStringLiteral("(%1)").arg(coreText("_ACCOUNT_WITHOUT_TITLE"));
  const QString text =
      count == 1
          ? coreText("_ENTRY_NEW_IMPORTED_ENTRIES_INFO_ONE").arg(name)
          : coreText("_ENTRY_NEW_IMPORTED_ENTRIES_INFO_MORE").arg(QString::number(count), name);
  center->deliverNotificationWithTitleInformativeText(
      coreText("_ENTRY_NEW_IMPORTED_ENTRIES_HEADER"), text);
}

// ---- Batches.

void KvCOnlineAccountSyncManager::importTransactionsToAccountDoublesNewEntriesImportSettings(
    const QList<std::any>& objects, KvCDAccount* account, Doubles& doubles,
    QList<KvCDEntry*>* newEntries, QVariantMap& importSettings,
    const QList<const PreparedImportData*>& prepared) {
  if (!account) return;
  KvCTransactionsManager* transactions = transactionsManager();
  if (!transactions) return;
  transactions->beginBatchImport();
  // Left unset when categories are not wanted. Otherwise the new entries are gathered and assigned
  // in one call after the loop.
  std::optional<QList<KvCDBasisEntry*>> categorise;
  if (importSettings.value(QStringLiteral("autoAssignCategories")).toBool()) categorise.emplace();
  for (qsizetype i = 0; i < objects.size(); ++i) {
    const std::any& value = objects.at(i);
    // Null when the list is empty or shorter, which tells the import to make the data itself.
    const PreparedImportData* data = prepared.value(i, nullptr);
    KvCDEntry* made = nullptr;
    // A value of none of these types is passed over and makes no entry.
    if (const auto* t = bankTransaction<KvMT940Transaction>(value))
      made = importSingleMT940TransactionToAccountDoublesNewEntriesImportSettings(
          t, account, doubles, newEntries, importSettings, data);
    else if (const auto* t = bankTransaction<KvHBCIDKKKUTransaction>(value))
      made = importSingleDKKKUTransactionToAccountDoublesNewEntriesImportSettings(
          t, account, doubles, newEntries, importSettings, data);
    else if (const auto* t = bankTransaction<KvOFXStatementTransaction>(value))
      made = importSingleOFXTransactionToAccountDoublesNewEntriesImportSettings(
          t, account, doubles, newEntries, importSettings, data);
    if (made && categorise) categorise->append(made);
    // Can be set while an entry is imported; the rest of the batch is then left and no categories
    // are assigned.
    if (importAborted_) break;
  }
  // The database may have gone while a question was open.
  transactions = transactionsManager();
  if (!transactions) return;
  if (categorise && !categorise->isEmpty() && !importAborted_ && openDatabaseManager_)
    if (auto* categories =
            dynamic_cast<KvCCategoryManager*>(openDatabaseManager_->categoryManager()))
      categories->autoCategoryForTransactions(*categorise);
  transactions->endBatchImport();
}

void KvCOnlineAccountSyncManager::importDayBalancesNewEntriesToAccount(
    const QList<std::shared_ptr<KvMT940Balance>>& balances, QList<KvCDEntry*>* newEntries,
    KvCDAccount* account) {
  if (!account) return;
  KvCTransactionsManager* transactions = transactionsManager();
  if (!transactions) return;
  transactions->beginBatchImport();
  for (const auto& balance : balances)
    importSingleMT940BalanceNewEntriesToAccount(balance.get(), newEntries, account);
  transactions->endBatchImport();
}

// Adds the bank's end balance and number of bookings to a day the account already has; it never
// creates a day. If both are given, the order of the day's entries is checked as well.
void KvCOnlineAccountSyncManager::importSingleMT940BalanceNewEntriesToAccount(
    const KvMT940Balance* balance, QList<KvCDEntry*>*, KvCDAccount* account) {
  if (!account || !balance || !account->managedObjectContext()) return;
  // MT940 marks the final booked closing balance with 62F. Other balance types are ignored, except
  // for COUNT.
  if (balance->mt940_type() != QLatin1String("62F") &&
      balance->mt940_type() != QLatin1String("COUNT"))
    return;
  KvCTransactionsManager* transactions = transactionsManager();
  if (!transactions) return;
  const QDateTime date = balance->date().isEmpty()
                             ? QDateTime()
                             : mt940DateFormatter()->dateFromString(balance->date());
  const std::optional<kvp::Decimal> amount =
      balance->amount() && !balance->amount()->isNaN() ? balance->amount() : std::nullopt;
  // A negative number stands for no count given.
  const qint64 count = balance->countOfTransactions();
  if (!date.isValid() || (!amount && count < 0)) return;

  // The account's day balance of that day, read from the account's days; two of one day are
  // left alone.
  const KvHelper* helper = KvHelper::helper();
  const QDateTime dayStart = helper->getFirstDayTimeOfDay(date);
  const QDateTime dayEnd = helper->getLastDayTimeOfDay(date);
  KvCDDayBalance* day = nullptr;
  int found = 0;
  for (KvCDDayBalance* candidate : account->day_balances())
    if (candidate && !candidate->isDeleted() && candidate->date() > dayStart &&
        candidate->date() < dayEnd) {
      day = candidate;
      ++found;
    }
  // Goes on with exactly one matching day; if the import made none for this date, there is nothing
  // to attach the balance to.
  if (found != 1 || !helper->sameDateDate2(day->date(), date)) return;

  // The last two days may still change at the bank.
  if (amount && date <= KvHelper::actual_Kv_date().addSecs(-172800))
    transactions->changeOnlineEndBalanceForDayBalance(roundedToCents(*amount), day);
  // Stored for recent days as well, unlike the balance; a missing count clears the earlier one.
  transactions->changeOnlineEntriesCountForDayBalance(
      count >= 0 ? std::optional<qint64>(count) : std::nullopt, day);

  const QList<KvCDEntry*> entries = day->entries();
  if (count < 0 || entries.size() < 2) return;
  std::optional<qint64> smallest;
  bool outOfOrder = false;
  for (KvCDEntry* entry : entries) {
    const auto data = entry->importDataDictionaryForDataSource(QStringLiteral("hbci_mt940"));
    // One entry without an index, such as one that did not come from this source, leaves the order
    // of the whole day untouched.
    if (!data || !data->contains(QStringLiteral("sort_index"))) return;
    const qint64 index = data->value(QStringLiteral("sort_index")).toLongLong();
    // Indexes are expected to fall from entry to entry. 3, 2, 1 is in order; in 3, 1, 2 the last
    // exceeds the smallest so far, 1, and the day is sorted.
    if (smallest && index > *smallest) outOfOrder = true;
    smallest = smallest ? std::min(*smallest, index) : index;
  }
  if (outOfOrder) transactions->sortEntriesForDayBalance(day);
}
