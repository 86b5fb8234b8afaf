// Automatic synchronisation and the PIN queue, with the clock of the ledger helpers injected, PIN
// prompts answered by the test and the HBCI communicator replaced by a recorder.

#include "../transactions/LedgerTestSupport.h"

#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCHBCICommunicator.h"
#include "KvCOFXCommunicator.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "UserDefaults.h"

#include "KvHBCIJobValues.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCI_HKKAZ_JobValues.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

using namespace ledgertest;

namespace {

// Tests when automatic sync comes due, which connections queue for a PIN, and how one answer
// serves them. The clock is the fixture's own variable, an HBCI double records account, PIN and
// start date of each statement job, and a manager subclass collects PIN prompts so that a test can
// call their stored result or cancel function. Connections get a load interval and a last attempt;
// -1 stands for at opening, 0 for manually and -2 for the user default. Prompts for queued
// connections come through the event loop, so tests wait for them, while an answer brings the next
// prompt within the same call.
class AutoSyncOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;
  bool parameterData = true;
  bool isUPDAvailableForHBCIProvider(KvCDHBCIProvider*) override { return parameterData; }
  bool isBPDAvailableForHBCIProvider(KvCDHBCIProvider*) override { return parameterData; }
};

class AutoSyncFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<AutoSyncOnlineManager>(manager);
  }
};

class AutoSyncStarts : public KvCHBCICommunicator {
 public:
  AutoSyncStarts() : KvCHBCICommunicator(QString()) {}
  std::optional<quint64> startBalanceAndTransactionsForTargetJobValuesError(
      const std::shared_ptr<Settings>& settings, const std::shared_ptr<Target>&,
      const std::shared_ptr<KvHBCI_HKKAZ_JobValues>& values, KvErrorPtr*) override {
    accounts << settings->account_id.value_or(QString());
    // A job started without a PIN object is written down as an empty string; the chip-card test
    // expects exactly that.
    pins << (settings->pin ? settings->pin->toString() : QString());
    // A job without a start date leaves an invalid QDateTime, so the three lists keep the same
    // length and index.
    minDates << (values->minDatum ? *values->minDatum : QDateTime());
    return ++next;
  }
  QStringList accounts, pins;
  QList<QDateTime> minDates;
  quint64 next = 0;
};

// The prompts of the window: written down, answered by the test.
class PromptingSyncManager : public KvCOnlineAccountSyncManager {
 public:
  using KvCOnlineAccountSyncManager::KvCOnlineAccountSyncManager;
  struct Prompt {
    KvCDOnlineProvider* provider;
    // Tells prompts apart: a prompt for missing parameter data carries the provider itself here,
    // one for a synchronisation doesn't.
    kvp::ManagedObject* userInfo;
    std::function<void(const QString&)> result;
    std::function<void()> cancel;
  };
  QList<Prompt> prompts;

 protected:
  bool requestPINForProvider(KvCDOnlineProvider* provider, kvp::ManagedObject* userInfo,
                             const std::function<void(const QString&)>& result,
                             const std::function<void()>& cancel, KvErrorPtr*) override {
    // Returning true without calling either function leaves the prompt open, so the manager keeps
    // waiting until the test answers.
    prompts.append({provider, userInfo, result, cancel});
    return true;
  }
};

class AutomaticSyncTest : public LedgerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The default is stored outside the test database, so it is removed before and after a test; a
    // leftover value would change what interval -2 means.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("StandardOnlineLoadIntervall");
    // Reads the member at each call, so a test moves time by assigning to it. The lambda holds the
    // fixture's address, which is why TearDown has to replace it.
    KvHelper::setCurrentDateProviderForTesting([this] { return now; });
    services = std::make_shared<RecordingServices>();
    db = std::make_unique<KvCOpenDatabaseManager>(url(),
                                                  std::make_shared<AutoSyncFactory>(services));
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    online = dynamic_cast<AutoSyncOnlineManager*>(db->onlineManager());
    ASSERT_TRUE(accounts && online);
    first = provider("10020030", "user1");
    second = provider("20030040", "user2");
    sync = std::make_shared<PromptingSyncManager>(db.get(), online, &hbci, &ofx);
  }
  void TearDown() override {
    // The manager points to the database and the doubles, so it must go before the database
    // closes.
    sync.reset();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("StandardOnlineLoadIntervall");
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
    p->setCountry_id(280);
    return p;
  }
  // A connected account with its interval and last attempt (seconds before now; none: never).
  KvCDOnlineProviderRelation* connection(const QString& number, KvCDHBCIProvider* p,
                                         qint64 interval, std::optional<qint64> attemptAgo) {
    KvCDAccount* account = newAccount("Account " + number, QStringLiteral("EUR"));
    account->setBank_id(p->bank_id());
    account->setAccount_id(number);
    KvErrorPtr error;
    // The false keeps connecting from starting a sync before interval and last attempt are set
    // below.
    online->createConnectionWithToDBAccountStartAutoSync(p, account, false, &error);
    KvCDOnlineProviderRelation* relation = account->online_relation();
    relation->setAuto_load_time_interval(interval);
    if (attemptAgo) relation->setLast_import_try_date(now.addSecs(-*attemptAgo));
    return relation;
  }
  // Runs the event loop until the condition holds or five seconds have passed. The last check
  // gives the result, so a timeout returns false and doesn't hang.
  bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }

  QDateTime now = ledgertest::day(2026, 6, 15, 10);
  AutoSyncOnlineManager* online = nullptr;
  KvCDHBCIProvider *first = nullptr, *second = nullptr;
  AutoSyncStarts hbci;
  KvCOFXCommunicator ofx{QString(), nullptr};
  std::shared_ptr<PromptingSyncManager> sync;
};

TEST_F(AutomaticSyncTest, TheTimerPointsAtTheNextDueConnection) {
  // One row is one connection with its settings and the timer and queue length that must follow
  // from them.
  struct Row {
    const char* name;
    std::optional<qint64> standard;  // the user default; none: unset
    qint64 interval;
    std::optional<qint64> attemptAgo;
    bool parameterData;
    std::optional<qint64> timerSeconds;  // none: no timer
    int queued;
  };
  // The timer is the interval minus the time since the attempt: 3600 - 3000 = 600. Interval -2
  // without a default counts as 7200, as 7200 - 7000 = 200 shows, and with a default of 600 it
  // gives 600 - 500 = 100. Forty days are cut to one day, 86400. A connection without any attempt
  // is due at once and goes into the queue.
  const Row rows[] = {
      {"3600, attempt 3000 s ago", std::nullopt, 3600, 3000, true, 600, 0},
      {"never synchronised", std::nullopt, 3600, std::nullopt, true, std::nullopt, 1},
      {"standard -2 without default", std::nullopt, -2, 7000, true, 200, 0},
      {"standard -2 with default -1", -1, -2, 7000, true, std::nullopt, 0},
      {"standard -2 with default 600", 600, -2, 500, true, 100, 0},
      {"at opening only", std::nullopt, -1, 10, true, std::nullopt, 0},
      {"manually only", std::nullopt, 0, std::nullopt, true, std::nullopt, 0},
      {"40 days", std::nullopt, 40 * 86400, 0, true, 86400, 0},
      {"missing parameter data", std::nullopt, 3600, std::nullopt, false, 21, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    if (row.standard)
      defaults.setIntegerForKey(*row.standard, "StandardOnlineLoadIntervall");
    else
      defaults.removeObjectForKey("StandardOnlineLoadIntervall");
    online->parameterData = row.parameterData;
    // The row's position gives the account number, 100 for the first row, so the numbers differ
    // between rows.
    KvCDOnlineProviderRelation* relation =
        connection(QString::number(qint64(&row - rows) + 100), first, row.interval, row.attemptAgo);
    // Timer, queue and prompts belong to the manager, so a new one keeps a row from seeing those
    // of the row before.
    sync = std::make_shared<PromptingSyncManager>(db.get(), online, &hbci, &ofx);
    sync->updateAutomaticOnlineAccountSyncing();
    EXPECT_EQ(sync->autoJobsTimerInterval(),
              row.timerSeconds ? std::optional<qint64>(*row.timerSeconds * 1000) : std::nullopt);
    EXPECT_EQ(sync->pinQueue().size(), row.queued);
    if (!row.parameterData) {
      // Due again in 20 s; the due synchronisation asked for the provider's parameter data,
      // once.
      EXPECT_EQ(relation->last_import_try_date(), now.addSecs(20 - 3600));
      ASSERT_EQ(sync->prompts.size(), 1);
      EXPECT_EQ(sync->prompts.first().userInfo, first);
      sync->updateAutomaticOnlineAccountSyncing();
      EXPECT_EQ(sync->autoJobsTimerInterval(), std::optional<qint64>(20000));
      EXPECT_EQ(sync->prompts.size(), 1);
    }
    // Removes the connection so that it can't set the next row's timer. The account goes first,
    // because it is reached through the relation.
    db->managedObjectContext()->deleteObject(relation->account());
    db->managedObjectContext()->deleteObject(relation);
  }
}

TEST_F(AutomaticSyncTest, OnePinServesEveryQueuedConnectionOfItsProvider) {
  KvCDOnlineProviderRelation* a = connection("111", first, 3600, std::nullopt);
  KvCDOnlineProviderRelation* b = connection("222", first, 3600, std::nullopt);
  KvCDOnlineProviderRelation* c = connection("333", first, 3600, std::nullopt);
  KvCDOnlineProviderRelation* other = connection("444", second, 3600, std::nullopt);
  // Only this connection has an earlier import, so only its job gets a start date; the other two
  // show the case without one.
  a->setLast_import_date(now.addDays(-1));
  sync->updateAutomaticOnlineAccountSyncing();
  EXPECT_EQ(sync->pinQueue().size(), 4);
  // The update has only filled the queue; the prompt comes once the event loop runs.
  ASSERT_TRUE(runUntil([&] { return !sync->prompts.isEmpty(); }));
  ASSERT_EQ(sync->prompts.size(), 1);
  EXPECT_EQ(sync->prompts.first().provider, first);
  EXPECT_TRUE(sync->isAkingForPIN());
  // This one call starts all three jobs of the provider and then asks for the other provider's
  // PIN.
  sync->prompts.first().result("1234");
  EXPECT_EQ(hbci.accounts, (QStringList{"111", "222", "333"}));
  EXPECT_EQ(hbci.pins, (QStringList{"1234", "1234", "1234"}));
  // Three days before the last import.
  EXPECT_EQ(hbci.minDates.first(), now.addDays(-1).addSecs(-259200));
  EXPECT_FALSE(hbci.minDates.at(1).isValid());
  // The other provider is asked next.
  ASSERT_EQ(sync->prompts.size(), 2);
  EXPECT_EQ(sync->prompts.at(1).provider, second);
  // The queue is already empty while the second prompt is open: a connection leaves it when its
  // PIN is asked for, not when the answer comes.
  EXPECT_EQ(sync->pinQueue().size(), 0);
  for (auto* relation : {a, b, c}) EXPECT_EQ(relation->last_import_try_date(), now);
  // Cancelling leaves the attempt date set: not due before the interval.
  sync->prompts.at(1).cancel();
  EXPECT_FALSE(sync->isAkingForPIN());
  EXPECT_EQ(other->last_import_try_date(), now);
  EXPECT_EQ(hbci.accounts.size(), 3);
}

TEST_F(AutomaticSyncTest, ACancelRemovesTheProvidersQueueAndChipCardsNeedNoPrompt) {
  KvCDOnlineProviderRelation* a = connection("111", first, 3600, std::nullopt);
  KvCDOnlineProviderRelation* b = connection("222", first, 3600, std::nullopt);
  connection("333", second, 3600, std::nullopt);
  sync->updateAutomaticOnlineAccountSyncing();
  ASSERT_TRUE(runUntil([&] { return !sync->prompts.isEmpty(); }));
  // Moves the clock so that a date set by the cancel differs from one set when the prompt
  // appeared.
  now = now.addSecs(5);
  sync->prompts.first().cancel();
  EXPECT_EQ(a->last_import_try_date(), now);
  // This connection had no prompt of its own. The cancel stamps it too, so the same provider
  // doesn't ask again straight away.
  EXPECT_EQ(b->last_import_try_date(), now);
  ASSERT_EQ(sync->prompts.size(), 2);
  EXPECT_EQ(sync->prompts.at(1).provider, second);
  EXPECT_TRUE(hbci.accounts.isEmpty());

  // Chip-card connections start one after another without a prompt.
  online->changeAccessMediumFor(1, first);
  // A new manager leaves the second provider's open prompt behind, which would otherwise still
  // count as being asked.
  sync = std::make_shared<PromptingSyncManager>(db.get(), online, &hbci, &ofx);
  EXPECT_TRUE(sync->startOptimizedOnlineSyncForRelationError(a, nullptr));
  EXPECT_TRUE(sync->startOptimizedOnlineSyncForRelationError(b, nullptr));
  ASSERT_TRUE(runUntil([&] { return hbci.accounts.size() == 2; }));
  EXPECT_TRUE(sync->prompts.isEmpty());
  EXPECT_EQ(hbci.pins, (QStringList{"", ""}));
}

TEST_F(AutomaticSyncTest, AtOpeningTheConnectionsOfOpeningAreAskedAtOnce) {
  connection("111", first, -1, std::nullopt);
  connection("222", first, -2, std::nullopt);
  connection("333", first, 3600, 100);
  sync->startAutomaticOnlineAccountSyncing();
  // The prompt is there without running the event loop: at opening the manager asks directly. The
  // connection at -2 is overdue by the standard interval and waits in the queue behind it.
  EXPECT_EQ(sync->prompts.size(), 1);
  // The queued connection of the same provider starts with the same PIN.
  sync->prompts.first().result("1234");
  EXPECT_EQ(hbci.accounts, (QStringList{"111", "222"}));
  // The third connection was tried 100 seconds ago, so 3600 - 100 = 3500 seconds remain.
  EXPECT_EQ(sync->autoJobsTimerInterval(), std::optional<qint64>(3500 * 1000));
  // With the standard at -1, connections that follow it are synchronised at opening too.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(-1, "StandardOnlineLoadIntervall");
  sync = std::make_shared<PromptingSyncManager>(db.get(), online, &hbci, &ofx);
  sync->startAutomaticOnlineAccountSyncing();
  // Both connections now count as synchronised at opening, and each is asked for directly, so the
  // same provider gives two prompts.
  EXPECT_EQ(sync->prompts.size(), 2);
  // Missing parameter data of a PIN/TAN provider are fetched after a prompt of their own, only
  // for a provider whose synchronisation the user scheduled: none for the provider without
  // connections, none for one synchronised manually only.
  connection("444", second, 0, std::nullopt);
  online->parameterData = false;
  // Opening asks only for the synchronisations of opening: no dialog of its own for the data.
  sync = std::make_shared<PromptingSyncManager>(db.get(), online, &hbci, &ofx);
  sync->startAutomaticOnlineAccountSyncing();
  // The same two prompts as before: the missing parameter data adds none, and the check below
  // makes sure that neither of them is for that data.
  EXPECT_EQ(sync->prompts.size(), 2);
  for (const auto& prompt : sync->prompts) EXPECT_NE(prompt.userInfo, first);
  sync = std::make_shared<PromptingSyncManager>(db.get(), online, &hbci, &ofx);
  sync->makeUPDAndBPDAvailable();
  // Both providers lack the data, but the second has only a connection with interval 0, so just
  // the first is asked.
  ASSERT_EQ(sync->prompts.size(), 1);
  EXPECT_EQ(sync->prompts.first().userInfo, first);
  // Suspension stops the timer.
  sync->updateAutomaticOnlineAccountSyncing();
  sync->suspendStartingNewJobs();
  EXPECT_FALSE(sync->autoJobsTimerInterval());
}

}  // namespace
