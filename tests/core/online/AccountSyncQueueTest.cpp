// The account-sync job queue with communicator doubles that record starts; the test ends jobs in
// any order through the queue's target callbacks.

#include "../database/PasswordMemoryScan.h"
#include "../transactions/LedgerTestSupport.h"

#include "KvAccountSyncManagerDataObject.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncDelegateProtocol.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvKeychainController.h"

#include "KvHBCIJobValues.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultObject.h"
#include "KvHBCI_HKKAZ_JobValues.h"

#include <QtCore/QRandomGenerator>

#include <map>

using namespace ledgertest;

namespace {

// Drives the account-sync job queue without a bank: a factory gives the database an online manager
// that reports parameter data as present, and an HBCI double records job starts under rising IDs.
// The fixture opens a database with four accounts on two logins and builds the queue over these
// doubles. Tests end jobs by passing an ID to the queue's callbacks, then read the target's event
// lines, the waiting list and the accounts' caches. IDs count from 1 in start order, so a literal
// ID in a test depends on the starts before it. The last test compares random actions with a small
// model of the queue.
class SyncQueueOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  bool parameterData = true;
  bool isUPDAvailableForHBCIProvider(KvCDHBCIProvider*) override { return parameterData; }
  bool isBPDAvailableForHBCIProvider(KvCDHBCIProvider*) override { return parameterData; }

 protected:
  // The accounts of these tests are connected to HBCI providers, so no OFX job starts and no
  // controller is needed.
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

// The queue works on the manager that the opened database returns, so the double has to come in
// through the factory; it can't be swapped in afterwards.
class SyncQueueFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<SyncQueueOnlineManager>(manager);
  }
};

// Starts nothing at the bank: records each start and answers the next job ID.
class HBCIStartRecorder : public KvCHBCICommunicator {
 public:
  // Holds the shared objects the queue handed over, not copies. The settings with their PIN
  // therefore stay alive after the start, and the memory test scans while they still exist.
  struct Start {
    quint64 id;
    QString code;
    std::shared_ptr<KvHBCIJobValues> values;
    std::shared_ptr<KvHBCIOnlineAccountSettings> settings;
  };
  HBCIStartRecorder() : KvCHBCICommunicator(QString()) {}
  std::optional<quint64> startBalanceAndTransactionsForTargetJobValuesError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>&,
      const std::shared_ptr<KvHBCI_HKKAZ_JobValues>& values, KvErrorPtr*) override {
    // Statement jobs have their own entry point, so the code is written in here; the other jobs
    // bring theirs in the values.
    starts.append({next, QStringLiteral("HKKAZ"), values, settings});
    // The post-increment returns the same number that was recorded, so the first start is job 1
    // and the second job 2.
    return next++;
  }
  std::optional<quint64> startJobForAccountSettingsTargetJobValuesError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>&,
      const std::shared_ptr<KvHBCIJobValues>& values, KvErrorPtr*) override {
    starts.append({next, values ? values->jobCode() : QString(), values, settings});
    return next++;
  }
  // Stands in for the bank's list of supported jobs; the order sync starts only the kinds whose
  // code is in it.
  bool isJobSupportedForOnlineSettings(const QString& code, const Settings*) const override {
    return supported.contains(code);
  }
  QStringList codes() const {
    QStringList out;
    for (const Start& start : starts) out << start.code;
    return out;
  }
  QList<Start> starts;
  QStringList supported;
  // Not reset when the random test clears the starts, so IDs go on rising from seed to seed and
  // are then no longer the position in the list plus one.
  quint64 next = 1;
};

// The queue's constructor takes an OFX communicator as well; this one only fills that place.
class OFXStartRecorder : public KvCOFXCommunicator {
 public:
  OFXStartRecorder() : KvCOFXCommunicator(QString(), nullptr) {}
};

// Writes down what the queue tells the starter, one line a message.
class SyncTarget : public KvCOnlineAccountSyncDelegateProtocol {
 public:
  void importStartsFor(KvCDAccount* account) override {
    events << "starts " + account->title();
    // Counted besides the event line, so that the random test can check that starts and finishes
    // balance for an account without parsing text.
    ++starts[account];
  }
  void importFinishedFor(KvCDAccount* account) override {
    events << "finished " + account->title();
    ++finishes[account];
  }
  void progressUpdateForAccount(float progress, KvCDAccount* account) override {
    // Four fixed decimals make the text comparable: a third is written as 0.3333 whatever the last
    // bits of the float are.
    events << QStringLiteral("progress %1 %2").arg(account->title()).arg(progress, 0, 'f', 4);
  }
  void importError(const KvErrorPtr& error) override { errors << error; }
  void updatedHBCIRecurringTransactionsForAccount(KvCDAccount* account) override {
    events << "recurring " + account->title();
  }
  void updatedHBCIDateBasedTransactionsForAccount(KvCDAccount* account) override {
    events << "dated " + account->title();
  }
  QStringList events;
  QList<KvErrorPtr> errors;
  // Reading with [] creates a zero entry, so a test may ask for an account that had no event and
  // gets 0.
  std::map<KvCDAccount*, int> starts;
  std::map<KvCDAccount*, int> finishes;
};

class AccountSyncQueueTest : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The date provider is global state, so TearDown has to set it back to an empty function or
    // the fixed day would leak into later tests.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(),
                                                  std::make_shared<SyncQueueFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_NE(online, nullptr);
    first = provider("10020030", "user1");
    second = provider("20030040", "user2");
    // A and B share the first login, C and D the second. The refused-PIN test and the model's
    // loginOf both rely on this grouping and order.
    a = connected("A", "111", first);
    b = connected("B", "222", first);
    c = connected("C", "333", second);
    d = connected("D", "444", second);
    hbci.supported = {"HKCDB", "HKCSB", "HKDAB", "HKTUB"};
    // The queue gets plain pointers to the database, the online manager and both doubles, so all
    // of them must outlive it.
    sync = std::make_shared<KvCOnlineAccountSyncManager>(db.get(), online, &hbci, &ofx);
  }
  void TearDown() override {
    // The queue goes first because it points into the database. The background thread is waited
    // for before the database closes, and the checks for null cover a SetUp that stopped early.
    sync.reset();
    if (db) db->waitForCryptAndSyncThread();
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  KvCDHBCIProvider* provider(const QString& bank, const QString& user) {
    KvCDHBCIProvider* p = online->addNewHBCIProvider();
    online->changeBankIdFor(bank, p);
    online->changeUserIdFor(user, p);
    online->changeServerURLFor("https://bank.example/fints", p);
    // The country is part of the keychain account string: the refused-PIN test looks the PIN up
    // under user1, 10020030 and 280.
    p->setCountry_id(280);
    return p;
  }
  // Takes the bank ID from the provider so that account and login belong to the same bank. An
  // empty number is allowed and gives a connected account that the start test refuses.
  KvCDAccount* connected(const QString& title, const QString& number, KvCDHBCIProvider* p) {
    KvCDAccount* account = newAccount(title, QStringLiteral("EUR"));
    account->setBank_id(p->bank_id());
    account->setAccount_id(number);
    KvErrorPtr error;
    // The false keeps connecting from starting a sync of its own, which would use up job 1 and
    // shift the IDs the tests name.
    online->createConnectionWithToDBAccountStartAutoSync(p, account, false, &error);
    EXPECT_FALSE(error);
    return account;
  }
  // Maps a kind string to its start method, so that tests can choose kinds from a list. The
  // special date reaches only the statement sync, and a string that matches none of the four
  // compared kinds starts the date-based SEPA sync.
  void startKind(const QString& kind, KvCDAccount* account, const QString& pin = "1234",
                 KvErrorPtr* error = nullptr,
                 const std::optional<QDateTime>& special = std::nullopt) {
    if (kind == KvCOnlineAccountSyncManager::normalSync())
      sync->startAccountSyncForTargetPinErrorSpecialMinDate(account, &target, pin, error, special);
    else if (kind == KvCOnlineAccountSyncManager::recurringStockSync())
      sync->startRecurringTransactionsStockSyncForTargetPinError(account, &target, pin, error);
    else if (kind == KvCOnlineAccountSyncManager::recurringSepaStockSync())
      sync->startRecurringSepaTransactionsStockSyncForTargetPinError(account, &target, pin, error);
    else if (kind == KvCOnlineAccountSyncManager::dateBasedTransactionsStockSync())
      sync->startDateBasedTransactionsStockSyncForTargetPinError(account, &target, pin, error);
    else
      sync->startDateBasedSepaTransactionsStockSyncForTargetPinError(account, &target, pin, error);
  }
  // Lists the waiting jobs in queue order, so a comparison checks their sequence as well as their
  // content.
  QStringList waitingKinds() const {
    QStringList out;
    for (const auto& entry : sync->waitingJobs())
      out << entry->account->title() + ":" + entry->jobType;
    return out;
  }
  // A result that is there but carries no lists, as opposed to the null result that other tests
  // pass.
  static std::shared_ptr<KvHBCIResultObject> someResult() {
    return std::make_shared<KvHBCIResultObject>();
  }

  KvCOnlineManager* online = nullptr;
  KvCDHBCIProvider *first = nullptr, *second = nullptr;
  KvCDAccount *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  // The doubles are declared before the queue, and members are destroyed in reverse order, so the
  // queue is gone before them even when TearDown didn't reset it.
  HBCIStartRecorder hbci;
  OFXStartRecorder ofx;
  SyncTarget target;
  std::shared_ptr<KvCOnlineAccountSyncManager> sync;
};

TEST_F(AccountSyncQueueTest, ADuplicateIsRefusedAndAnotherKindWaitsForTheRunningJob) {
  startKind(KvCOnlineAccountSyncManager::normalSync(), a);
  ASSERT_EQ(hbci.starts.size(), 1);
  EXPECT_EQ(target.events, QStringList{"starts A"});
  // A running job is filed under "hbci_" and the communicator's job ID; the random test cuts the
  // ID out of this key again.
  EXPECT_EQ(sync->runningJobs().count("hbci_1"), 1u);
  // Once a job has started, its queue entry no longer holds the PIN; from then on it is in the
  // settings passed to the communicator.
  EXPECT_TRUE(sync->runningJobs().at("hbci_1")->pin.isEmpty());
  // The same kind for the same account is dropped while it runs: neither a second start nor a
  // waiting entry.
  startKind(KvCOnlineAccountSyncManager::normalSync(), a);
  EXPECT_EQ(hbci.starts.size(), 1);
  EXPECT_TRUE(sync->waitingJobs().isEmpty());
  // Another kind waits. The second request for it comes with PIN 1234 and is dropped as a
  // duplicate, so the first entry stays with its 9876.
  startKind(KvCOnlineAccountSyncManager::recurringStockSync(), a, "9876");
  startKind(KvCOnlineAccountSyncManager::recurringStockSync(), a);
  EXPECT_EQ(waitingKinds(), QStringList{"A:recurringStockSync"});
  EXPECT_TRUE(sync->waitingJobs().first()->pin.equals(u"9876"));
  EXPECT_TRUE(sync->isImportingForAccount(a));
  EXPECT_FALSE(sync->isImportingForAccount(c));

  // 0.9 of the bank exchange is 0.3 of the whole job; its end is a third.
  sync->jobProgressUpdateJobID(0.9f, 1);
  // Ending job 1 also starts the waiting job before the call returns, so "starts A" follows
  // "finished A" and the new job has ID 2.
  sync->jobFinishedSuccessfullyWithResultJobID(someResult(), 1);
  EXPECT_EQ(target.events, (QStringList{"starts A", "progress A 0.3000", "progress A 0.3333",
                                        "finished A", "starts A"}));
  EXPECT_EQ(hbci.codes(), (QStringList{"HKKAZ", "HKDAB"}));
  ASSERT_TRUE(hbci.starts.last().settings->pin);
  // The waiting job starts with the PIN it was queued with, not with the one of the job before it.
  EXPECT_TRUE(hbci.starts.last().settings->pin->equals(u"9876"));
  EXPECT_TRUE(a->online_relation()->last_import_try_date().isValid());

  // The standing orders land in the account's cache.
  auto result = someResult();
  result->setObjectForKey(QVariantList{QVariantMap{{"x", 1}}}, "recurringTransactions");
  sync->jobFinishedSuccessfullyWithResultJobID(result, 2);
  ASSERT_TRUE(a->cached_HBCI_RecurringTransactions);
  EXPECT_EQ(a->cached_HBCI_RecurringTransactions->size(), 1);
  // The first five events were checked above. For this job the cache notice comes before the
  // finish, so a starter that reacts to the finish already finds the new list.
  EXPECT_EQ(target.events.mid(5), (QStringList{"progress A 0.3333", "recurring A", "finished A"}));
  EXPECT_FALSE(sync->isImportingForAnyAccount());
}

// A job that waits behind another of its account keeps the PIN it was started with until its
// turn: only masked, so that no copy of it stands in memory while it waits or after it started.
TEST_F(AccountSyncQueueTest, AWaitingJobHoldsItsPinOnlyMasked) {
  using passwordscan::MaskedPassword;
  const MaskedPassword pin(MaskedPassword::kAlphanumeric);
  startKind(KvCOnlineAccountSyncManager::normalSync(), a);
  // This is the plain copy the test itself makes; it has to be wiped before the scan, which would
  // otherwise report it as a find.
  QString text = pin.text();
  startKind(KvCOnlineAccountSyncManager::recurringStockSync(), a, text);
  kvp::SecureBuffer::wipe(text);
  ASSERT_EQ(waitingKinds(), QStringList{"A:recurringStockSync"});
  // First scan: the job is still waiting, so the PIN has to exist somewhere in the queue, but not
  // in readable form.
  QStringList places = passwordscan::placesOf(pin);
  EXPECT_TRUE(places.isEmpty()) << "waiting\n" << places.join(QLatin1Char('\n')).toStdString();

  sync->jobFinishedSuccessfullyWithResultJobID(someResult(), 1);
  ASSERT_EQ(hbci.codes(), (QStringList{"HKKAZ", "HKDAB"}));
  ASSERT_TRUE(hbci.starts.last().settings->pin);
  // Compares the length only. Reading the PIN as text here would make a plain copy just before the
  // second scan.
  EXPECT_EQ(hbci.starts.last().settings->pin->size(), passwordscan::kPasswordLength);
  places = passwordscan::placesOf(pin);
  EXPECT_TRUE(places.isEmpty()) << "started\n" << places.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AccountSyncQueueTest, OrderJobsRunOneAfterAnotherInTheirFixedOrder) {
  // The codes stand in reverse on purpose: the starts below must follow the queue's own order, not
  // the order of this list.
  hbci.supported = {"HKTUB", "HKDAB", "HKCSB", "HKCDB"};
  sync->startAccountOrdersSyncForTargetPinError(a, &target, "1234", nullptr);
  // One call files four jobs for the same account; the first starts and the other three wait
  // behind it.
  EXPECT_EQ(hbci.codes(), QStringList{"HKCDB"});
  // Ending a job starts the next one, so IDs 1 to 4 exist one after another and have to be ended
  // in this order.
  for (quint64 id = 1; id <= 4; ++id)
    sync->jobFinishedSuccessfullyWithResultJobID(someResult(), id);
  EXPECT_EQ(hbci.codes(), (QStringList{"HKCDB", "HKCSB", "HKDAB", "HKTUB"}));
  EXPECT_EQ(target.starts[a], 4);
  EXPECT_EQ(target.finishes[a], 4);
  // Each list that succeeded is loaded, also one that ended without a result (the bank holds no
  // orders of that kind); the lists of another account stay not loaded.
  for (const auto* cache :
       {&a->cached_HBCI_SepaRecurringTransactions, &a->cached_HBCI_SepaDateBasedTransactions,
        &a->cached_HBCI_RecurringTransactions, &a->cached_HBCI_DateBasedTransactions})
    EXPECT_TRUE(*cache && (*cache)->isEmpty());
  EXPECT_FALSE(b->cached_HBCI_RecurringTransactions);
  // The orders as the banking library answers them: domestic lists of result objects, SEPA
  // lists of parsed segments holding their segment; each lands as its exact kind.
  sync->startAccountOrdersSyncForTargetPinError(a, &target, "1234", nullptr);
  // The second round has IDs 5 to 8 in the same order: 5 HKCDB, 6 HKCSB, 7 HKDAB, 8 HKTUB. The
  // results below must match the kind behind their ID.
  auto sepa = someResult();
  auto hicdb = std::make_shared<KvHBCISegmentHICDB>();
  // SEPA lists come under "result" as maps around a segment, while domestic lists have a key for
  // their kind and hold the objects directly.
  sepa->setObjectForKey(
      QList<QVariantMap>{{{"MessageParserResultSegment", QVariant::fromValue(hicdb)}}}, "result");
  sync->jobFinishedSuccessfullyWithResultJobID(sepa, 5);
  ASSERT_EQ(a->cached_HBCI_SepaRecurringTransactions->size(), 1);
  // The cache holds the segment itself, taken out of its map, as a pointer to const. Asking a
  // QVariant for a type it neither holds nor can convert to yields a null pointer, so this also
  // pins down the stored type.
  EXPECT_EQ(a->cached_HBCI_SepaRecurringTransactions->first()
                .value<std::shared_ptr<const KvHBCISegmentHICDB>>(),
            hicdb);
  sync->jobFinishedSuccessfullyWithResultJobID(someResult(), 6);
  auto domestic = someResult();
  auto hidab = std::make_shared<KvHBCI_ResultObject_HIDAB>();
  // The same object stands in the list twice and both entries must arrive: the cache doesn't merge
  // equal orders.
  domestic->setObjectForKey(QList<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>{hidab, hidab},
                            "recurringTransactions");
  sync->jobFinishedSuccessfullyWithResultJobID(domestic, 7);
  ASSERT_EQ(a->cached_HBCI_RecurringTransactions->size(), 2);
  EXPECT_EQ(a->cached_HBCI_RecurringTransactions->first()
                .value<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>(),
            hidab);
  auto scheduled = someResult();
  scheduled->setObjectForKey(
      QList<std::shared_ptr<KvHBCI_ResultObject_HITUB>>{
          std::make_shared<KvHBCI_ResultObject_HITUB>()},
      "dateBasedTransactions");
  sync->jobFinishedSuccessfullyWithResultJobID(scheduled, 8);
  ASSERT_EQ(a->cached_HBCI_DateBasedTransactions->size(), 1);
  EXPECT_TRUE(a->cached_HBCI_DateBasedTransactions->first()
                  .value<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>());
  sync->startAccountOrdersSyncForTargetPinError(a, &target, "1234", nullptr);
  // Job 9 is HKCDB again. Its list still holds the segment from job 5, and a success without a
  // result must replace it with an empty list instead of leaving the old orders.
  sync->jobFinishedSuccessfullyWithResultJobID(nullptr, 9);
  EXPECT_TRUE(a->cached_HBCI_SepaRecurringTransactions &&
              a->cached_HBCI_SepaRecurringTransactions->isEmpty());
  // Ends the rest of the third round, so that no job of account A is left over.
  for (quint64 id = 10; id <= 12; ++id) sync->jobFinishedSuccessfullyWithResultJobID(nullptr, id);
  // Only what the bank supports.
  hbci.supported = {"HKDAB"};
  sync->startAccountOrdersSyncForTargetPinError(b, &target, "1234", nullptr);
  EXPECT_EQ(hbci.codes().last(), "HKDAB");
  // Three rounds of four jobs for A are 12 starts; B adds one, because HKDAB is its only supported
  // code.
  EXPECT_EQ(hbci.starts.size(), 13);
}

// Goes through the combinations of the date given at the start and the two values in the
// connection's import settings, and reads what arrives in the job values.
TEST_F(AccountSyncQueueTest, TheStatementWindowTakesTheLaterDateAndTheDayLimit) {
  const QDateTime early = ledgertest::day(2026, 1, 1);
  const QDateTime late = ledgertest::day(2026, 3, 1);
  // The first three fields are input, the last two what the job must carry; nullopt there means
  // the job has no such limit.
  struct Row {
    std::optional<QDateTime> special;
    QVariant minImport;
    QVariant maxDays;
    std::optional<QDateTime> minDatum;
    std::optional<qint64> maxTage;
  };
  const Row rows[] = {
      {std::nullopt, {}, {}, std::nullopt, std::nullopt},
      {early, {}, {}, early, std::nullopt},
      {early, late, {}, late, std::nullopt},
      {late, early, {}, late, std::nullopt},
      {std::nullopt, early, 30, early, 30},
  };
  // Each row starts exactly one job, so this counter is both the expected number of starts and the
  // ID to cancel.
  quint64 id = 0;
  for (const Row& row : rows) {
    QVariantMap settings;
    // An unset value leaves its key out of the dictionary, which is the case to test, rather than
    // storing an invalid entry.
    if (row.minImport.isValid()) settings.insert("min_import_date", row.minImport);
    if (row.maxDays.isValid()) settings.insert("max_days_to_import", row.maxDays);
    a->online_relation()->setImportSettingsDictionary(settings);
    startKind(KvCOnlineAccountSyncManager::normalSync(), a, "1234", nullptr, row.special);
    ASSERT_EQ(hbci.starts.size(), qsizetype(++id));
    const auto values =
        std::dynamic_pointer_cast<KvHBCI_HKKAZ_JobValues>(hbci.starts.last().values);
    ASSERT_TRUE(values);
    // With both dates present the later one wins from either source: January with March in the
    // settings gives March, and March with January in the settings does too.
    EXPECT_EQ(values->minDatum, row.minDatum) << id;
    // The day limit travels beside the date and isn't worked into it: the last row passes on both
    // 1 January and 30.
    EXPECT_EQ(values->maxTageInVergangenheit, row.maxTage) << id;
    EXPECT_EQ(hbci.starts.last().settings->account_id.value_or(QString()), "111");
    // The account has to be free again, or the next row's start would be refused as a duplicate of
    // the running job.
    sync->jobCanceledWithJobID(id);
  }
  // A cancelled job counts as finished for its target: five rows, five finishes.
  EXPECT_EQ(target.finishes[a], 5);
}

TEST_F(AccountSyncQueueTest, StartTestsRefuseWithTheirInformation) {
  KvErrorPtr error;
  // An HBCI login with PIN refuses an empty one before anything reaches the communicator.
  startKind(KvCOnlineAccountSyncManager::normalSync(), a, "", &error);
  ASSERT_TRUE(error);
  // This account has a number but no connection; the next one has a connection but no number.
  // Either gap is enough to refuse the start.
  KvCDAccount* loose = newAccount("Loose", "EUR");
  loose->setAccount_id("999");
  startKind(KvCOnlineAccountSyncManager::normalSync(), loose, "1234", &error);
  KvCDAccount* numberless = connected("N", "", first);
  startKind(KvCOnlineAccountSyncManager::normalSync(), numberless, "1234", &error);
  // The same error pointer went through all three refusals without a reset; afterwards it is an
  // information that holds two sub-errors.
  EXPECT_EQ(error->type(), KvError::Information);
  EXPECT_EQ(error->subErrors().size(), 2);
  EXPECT_TRUE(hbci.starts.isEmpty());
  // A chip-card access needs no PIN.
  online->changeAccessMediumFor(1, first);
  // The same call with the same empty PIN was refused at the top of this test; only the provider's
  // access medium has changed.
  startKind(KvCOnlineAccountSyncManager::normalSync(), a, "", nullptr);
  EXPECT_EQ(hbci.starts.size(), 1);
}

TEST_F(AccountSyncQueueTest, ResultlessSuccessDoubleSuspensionAndRefusedPin) {
  startKind(KvCOnlineAccountSyncManager::normalSync(), a);
  startKind(KvCOnlineAccountSyncManager::recurringStockSync(), a);
  // Suspensions are counted, so two calls need two resumes before a waiting job may start.
  sync->suspendStartingNewJobs();
  sync->suspendStartingNewJobs();
  // A success without result still ends the job for its target.
  sync->jobFinishedSuccessfullyWithResultJobID(nullptr, 1);
  // Ends are still delivered during a suspension; only the start of the next waiting job is held
  // back.
  EXPECT_EQ(target.finishes[a], 1);
  EXPECT_EQ(waitingKinds(), QStringList{"A:recurringStockSync"});
  sync->resumeStartingNewJobsWithOption(false);
  // One suspension is still open after the first resume, so the number of starts stays at one.
  EXPECT_EQ(hbci.starts.size(), 1);
  sync->resumeStartingNewJobsWithOption(false);
  EXPECT_EQ(hbci.starts.size(), 2);

  // A refused PIN drops the waiting jobs of the same login without notice and forgets the PIN.
  const QString account = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      "user1", "10020030", "280");
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      KvKeychainController::hbciPinServiceName(), account, "1234"));
  // Job 2 of account A is running at this point. B's statement job gets ID 3 and C's gets ID 4,
  // and the other three requests wait behind the running job of their account.
  startKind(KvCOnlineAccountSyncManager::normalSync(), b);
  startKind(KvCOnlineAccountSyncManager::normalSync(), a);  // waits for A's job
  startKind(KvCOnlineAccountSyncManager::normalSync(), c);
  startKind(KvCOnlineAccountSyncManager::recurringStockSync(), b);  // waits for B
  startKind(KvCOnlineAccountSyncManager::recurringStockSync(), c);  // waits for C
  EXPECT_EQ(waitingKinds(),
            (QStringList{"A:normalSync", "B:recurringStockSync", "C:recurringStockSync"}));
  auto refused = KvError::errorWithTitleDescription("PIN", "refused");
  // The domain is what marks the error as a refused PIN. An error without it ends its own job but
  // leaves the waiting jobs of the login alone, as the random test shows.
  refused->setDomain("AuthenticationError");
  sync->jobEndedWithErrorResultJobID(refused, nullptr, 3);  // B's statement job
  // A and B share the refused login, so both of their waiting jobs go, though only B's job failed.
  // C is on the other login and keeps its place.
  EXPECT_EQ(waitingKinds(), QStringList{"C:recurringStockSync"});
  // One error for the job that failed; the two dropped jobs report none.
  ASSERT_EQ(target.errors.size(), 1);
  EXPECT_EQ(target.errors.first()->subErrors().first()->type(), KvError::Information);
  EXPECT_TRUE(KvKeychainController::getPasswordForServiceAccount(
                  KvKeychainController::hbciPinServiceName(), account)
                  .isEmpty());
  // Job 2 is still running here, and the queue answers false to a TAN challenge for it.
  EXPECT_FALSE(
      sync->presentTanChallengeGuiForChallengeHHD_UC_ChallengeDataTargetActionCancelActionJobID(
          "c", std::nullopt, [](const QString&) {}, [] {}, 2));
}

TEST_F(AccountSyncQueueTest, JobsOfADeletedAccountAreDroppedWithoutTouchingIt) {
  startKind(KvCOnlineAccountSyncManager::normalSync(), a);
  startKind(KvCOnlineAccountSyncManager::recurringStockSync(), a);
  startKind(KvCOnlineAccountSyncManager::normalSync(), b);
  // Account A is deleted with job 1 running and another job waiting; B's job has ID 2.
  db->managedObjectContext()->deleteObject(a);
  // The result arrives after its account is gone. The queue must drop the waiting job and start
  // nothing, while B's job runs on.
  sync->jobFinishedSuccessfullyWithResultJobID(someResult(), 1);
  EXPECT_TRUE(sync->waitingJobs().isEmpty());
  EXPECT_EQ(sync->runningJobs().size(), 1u);
  // The target gets no finish for the deleted account, since the callback would pass it a pointer
  // to that account.
  EXPECT_EQ(target.finishes[a], 0);
  EXPECT_EQ(hbci.starts.size(), 2);
  // B's job still ends normally, which shows that dropping A's jobs left the rest of the queue
  // intact.
  sync->jobCanceledWithJobID(2);
  EXPECT_EQ(target.finishes[b], 1);
  EXPECT_FALSE(sync->isImportingForAnyAccount());
}

// ---- The property test: random starts, ends, suspensions and settings changes against a
// model of the queue written from its description.

struct ModelJob {
  // An index into the list a, b, c, d of the random test, not an account number.
  int account;
  QString kind;
};

// Keeps at most one running kind per account and a waiting list without duplicates in order of
// arrival. The methods mirror the queue's calls, so a test makes each call on both and compares.
class QueueModel {
 public:
  // Login of each account: accounts 0 and 1 share one, 2 and 3 the other.
  static int loginOf(int account) { return account / 2; }

  // The start test with queueing; true when the job starts.
  bool start(const ModelJob& job, bool checkWaiting = true) {
    // A job taken from the waiting list must be removed before it is passed in here, or it would
    // find itself and be lost as a duplicate.
    if (checkWaiting)
      for (const ModelJob& w : waiting)
        if (w.account == job.account && w.kind == job.kind) return false;
    const auto it = running.find(job.account);
    // A busy account drops the kind it is running and puts another kind at the end of the list.
    // Suspension isn't checked here: a direct start for a free account goes through even then.
    if (it != running.end()) {
      if (it->second == job.kind) return false;
      waiting.append(job);
      return false;
    }
    running[job.account] = job.kind;
    return true;
  }
  // The end of the account's running job; `refused` drops the waiting jobs of its login.
  void end(int account, bool refused) {
    // The account has to be free before the walk, otherwise its own waiting jobs would go straight
    // back into the list.
    running.erase(account);
    if (refused)
      waiting.removeIf([&](const ModelJob& w) { return loginOf(w.account) == loginOf(account); });
    walk();
  }
  void walk() {
    if (suspended > 0) return;
    // The walk covers the entries present at its start. With x and y waiting for a free account, x
    // starts, then y is taken out and appended again by start; the lowered n keeps the loop from
    // reaching y a second time.
    qsizetype n = waiting.size();
    qsizetype i = 0;
    while (i < n) {
      const ModelJob job = waiting.at(i);
      const auto it = running.find(job.account);
      // Passing such an entry to start would lose it, since start refuses the running kind without
      // queueing it; so it stays in its place.
      if (it != running.end() && it->second == job.kind) {
        ++i;
        continue;
      }
      waiting.removeAt(i);
      --n;
      start(job);
    }
  }
  std::map<int, QString> running;
  QList<ModelJob> waiting;
  int suspended = 0;
};

TEST_F(AccountSyncQueueTest, RandomStartsAndEndsFollowTheModel) {
  // The positions must fit loginOf: 0 and 1 are A and B on the first login, 2 and 3 are C and D on
  // the second.
  const QList<KvCDAccount*> accountsByIndex{a, b, c, d};
  const QStringList kinds{KvCOnlineAccountSyncManager::normalSync(),
                          KvCOnlineAccountSyncManager::recurringStockSync(),
                          KvCOnlineAccountSyncManager::recurringSepaStockSync(),
                          KvCOnlineAccountSyncManager::dateBasedTransactionsStockSync(),
                          KvCOnlineAccountSyncManager::dateBasedSepaTransactionsStockSync()};
  QList<quint32> seeds{1, 2, 3, 4, 5, 6, 7, 8};
  // An unset variable reads as 0 and adds no seeds; a value of 3 adds 1000, 1001 and 1002 for a
  // longer run.
  const int extra = qEnvironmentVariableIntValue("KV_SYNC_QUEUE_SEEDS");
  for (int i = 0; i < extra; ++i) seeds << quint32(1000 + i);
  for (const quint32 seed : seeds) {
    // The seed fixes the whole sequence, so a failure can be repeated from the seed and step in
    // its trace.
    QRandomGenerator random(seed);
    // Queue, starts, target and model all begin anew for a seed; the balance at the end only adds
    // up if none of them carries anything over.
    sync = std::make_shared<KvCOnlineAccountSyncManager>(db.get(), online, &hbci, &ofx);
    hbci.starts.clear();
    target = SyncTarget();
    QueueModel model;
    std::map<int, quint64> runningIDs;  // account → job ID of the double
    int started = 0;
    for (int step = 0; step < 200; ++step) {
      SCOPED_TRACE(QStringLiteral("seed %1 step %2").arg(seed).arg(step).toStdString());
      // Out of ten values, 0 to 4 start a job, 5 to 7 end one, 8 suspends or resumes and 9 changes
      // settings.
      const int action = int(random.bounded(10));
      const int account = int(random.bounded(4));
      if (action < 5) {
        const QString kind = kinds.at(int(random.bounded(5)));
        const qsizetype before = hbci.starts.size();
        startKind(kind, accountsByIndex.at(account));
        const bool modelStarted = model.start({account, kind});
        // Checks the moment of the start too: a job that the model queues must not reach the
        // communicator during this call.
        ASSERT_EQ(hbci.starts.size() > before, modelStarted);
      } else if (action < 8) {
        const auto it = runningIDs.find(account);
        // Nothing runs for this account, so nothing changes and the comparison below can be
        // skipped.
        if (it == runningIDs.end()) continue;
        const quint64 id = it->second;
        const int outcome = int(random.bounded(5));
        bool refused = false;
        if (outcome == 0) {
          sync->jobFinishedSuccessfullyWithResultJobID(someResult(), id);
        } else if (outcome == 1) {
          sync->jobFinishedSuccessfullyWithResultJobID(nullptr, id);
        } else if (outcome == 2) {
          sync->jobEndedWithErrorResultJobID(KvError::errorWithTitleDescription("x", "y"), nullptr,
                                             id);
        } else if (outcome == 3) {
          // Of the five outcomes only this one drops the waiting jobs of the login; the plain
          // error above must leave them.
          auto error = KvError::errorWithTitleDescription("PIN", "refused");
          error->setDomain("AuthenticationError");
          sync->jobEndedWithErrorResultJobID(error, nullptr, id);
          refused = true;
        } else {
          sync->jobCanceledWithJobID(id);
        }
        model.end(account, refused);
      } else if (action == 8) {
        // With no suspension open the step has to suspend, so a resume is never sent without a
        // matching suspension.
        if (random.bounded(2) == 0 || model.suspended == 0) {
          sync->suspendStartingNewJobs();
          ++model.suspended;
        } else {
          sync->resumeStartingNewJobsWithOption(false);
          --model.suspended;
          // Returns at once while another suspension is open, just as the queue must.
          model.walk();
        }
      } else {
        // A settings change of the connection: the queue reads it at the next start.
        QVariantMap settings;
        // The model has no counterpart for this step: changing settings must leave running and
        // waiting jobs as they were.
        settings.insert("max_days_to_import", qint64(random.bounded(100)));
        accountsByIndex.at(account)->online_relation()->setImportSettingsDictionary(settings);
      }
      // Which job of the double runs for which account, as the queue files them.
      runningIDs.clear();
      std::map<int, QString> actual;
      for (const auto& [identifier, entry] : sync->runningJobs()) {
        const int index = int(accountsByIndex.indexOf(entry->account));
        ASSERT_EQ(actual.count(index), 0u) << "two running jobs for one account";
        actual[index] = entry->jobType;
        // Cuts off the five characters of "hbci_": "hbci_12" gives 12.
        runningIDs[index] = identifier.mid(5).toULongLong();
        EXPECT_TRUE(entry->pin.isEmpty());
      }
      ASSERT_EQ(actual, model.running);
      QStringList expectedWaiting;
      // Order counts here as well, so a job that went back into the list must stand where the
      // model puts it.
      for (const ModelJob& job : model.waiting)
        expectedWaiting << accountsByIndex.at(job.account)->title() + ":" + job.kind;
      ASSERT_EQ(waitingKinds(), expectedWaiting);
    }
    // Deliver every end: nothing runs or waits afterwards.
    while (model.suspended > 0) {
      sync->resumeStartingNewJobsWithOption(false);
      --model.suspended;
      model.walk();
    }
    const auto readRunning = [&] {
      runningIDs.clear();
      for (const auto& [identifier, entry] : sync->runningJobs())
        runningIDs[int(accountsByIndex.indexOf(entry->account))] = identifier.mid(5).toULongLong();
    };
    readRunning();
    // Each cancel ends one job and may start the next. The limit turns a queue that doesn't drain
    // into a failed check below instead of an endless loop.
    for (int guard = 0; guard < 1000 && !runningIDs.empty(); ++guard) {
      // Copies the pair, because the map it comes from is cleared before the next round.
      const auto [account, id] = *runningIDs.begin();
      sync->jobCanceledWithJobID(id);
      model.end(account, false);
      readRunning();
    }
    EXPECT_TRUE(sync->runningJobs().empty()) << "seed " << seed;
    EXPECT_TRUE(sync->waitingJobs().isEmpty()) << "seed " << seed;
    started = int(hbci.starts.size());
    int starts = 0, finishes = 0;
    for (KvCDAccount* account : accountsByIndex) {
      // Jobs dropped while waiting were not announced, so the starts and finishes of an account
      // must match even after refused PINs.
      EXPECT_EQ(target.starts[account], target.finishes[account]) << "seed " << seed;
      starts += target.starts[account];
      finishes += target.finishes[account];
    }
    // The target hears of as many starts as the communicator made, no more and no fewer.
    EXPECT_EQ(starts, started) << "seed " << seed;
    EXPECT_EQ(finishes, started) << "seed " << seed;
  }
}

}  // namespace
