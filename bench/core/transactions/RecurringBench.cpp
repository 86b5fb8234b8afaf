// A daily recurring rule that creates its 999 entries ahead (future_days 999) beside adding the
// same 999 entries in one batch; and the same rule with a calendar reminder on every entry, the
// calendar commit included, beside writing 999 event files with QSaveFile alone. The program's
// main (LedgerBench.cpp) pins today.

#include "BenchHome.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCDUser.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "CalendarStore.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <memory>

namespace {

// Serves as the days the user looks ahead, the size of the baseline batch and the number of event
// files, so the cases stay comparable.
constexpr int entries = 999;

// A fresh database with an account, its user looking 999 days ahead; a calendar folder.
struct RuleLedger {
  QTemporaryDir dir;
  QTemporaryDir calendars;
  // Declared after the two folders and therefore destroyed before they are deleted.
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* account = nullptr;

  RuleLedger() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath("R1 - Rules.kvdb")),
        std::make_shared<KvCLedgerEntityManagerFactory>());
    bool wrong = false;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    db->managedObjectContext()->undoManager()->setGroupsByEvent(false);
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
    // Must be set before a rule is created, because it decides how far ahead the rule fills in
    // entries.
    dynamic_cast<KvCDUser*>(db->currentUser())->setFuture_days(entries);
    QDir(calendars.path()).mkpath("bills");
    // This setting belongs to the whole process, so the calendar store follows the RuleLedger
    // built last. The subfolder bills is the calendar that the reminder settings name.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(calendars.path(),
                                                              kvp::CalendarStore::folderKey());
    newAccount();
  }
  // Lets the background thread finish before the database is closed; the members and their folders
  // go after that.
  ~RuleLedger() {
    db->waitForCryptAndSyncThread();
    db->closeDatabase();
  }
  // Replaces account with an empty one. The benchmarks call it in each iteration, so entries from
  // earlier iterations lie on other accounts and do not lengthen the one being measured.
  void newAccount() {
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setCurrency("EUR");
  }
};

const QDateTime today() {
  return KvHelper::helper()->getMiddayTimeOfDay(KvHelper::actual_Kv_date());
}

// Times the creation of the rule alone. The account and the entry the rule starts from are made
// while the clock is paused.
void BM_DailyRuleCreates999Entries_Ours(benchmark::State& state) {
  RuleLedger ledger;
  for (auto _ : state) {
    state.PauseTiming();
    ledger.newAccount();
    KvCDEntry* first = ledger.tm->addNewTransactionWithDateAmountToAccount(
        today(), kvp::Decimal(-12), ledger.account);
    first->setTitle("Rent");
    state.ResumeTiming();
    // Repeat modus 1 with factor 1 is the daily rule.
    KvCDRecurringRule* rule =
        ledger.tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
            first, 1, 1, nullptr);
    // The rule counts the entry it was made from, so 1 + 999 = 1,000 are expected. A rule that
    // stopped early would otherwise pass as a fast one.
    if (!rule || rule->countOfEntries() != entries + 1)
      state.SkipWithError("the rule did not create its entries");
  }
}
BENCHMARK(BM_DailyRuleCreates999Entries_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DailyRuleCreates999Entries_Baseline(benchmark::State& state) {
  RuleLedger ledger;
  for (auto _ : state) {
    state.PauseTiming();
    ledger.newAccount();
    state.ResumeTiming();
    ledger.tm->beginBatchImport();
    QDateTime date = today();
    for (int i = 0; i < entries; ++i) {
      // Moves on before adding, so the batch starts on 6 July 2026 and ends on 30 March 2029, 999
      // days after today. The rule's starting entry on today itself has no counterpart here.
      date = KvHelper::helper()->addOneDay(date);
      ledger.tm->addNewTransactionWithDateAmountToAccount(date, kvp::Decimal(-12), ledger.account);
    }
    ledger.tm->endBatchImport();
  }
}
BENCHMARK(BM_DailyRuleCreates999Entries_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DailyRuleWithReminders_Ours(benchmark::State& state) {
  RuleLedger ledger;
  const QVariantMap settings{{"RecurringCalendarReminderCalendarIdentifier", "bills"},
                             {"hasAlarm", true},
                             {"RecurringCalendarReminderDayInterval", -86400}};
  for (auto _ : state) {
    state.PauseTiming();
    ledger.newAccount();
    KvCDEntry* first = ledger.tm->addNewTransactionWithDateAmountToAccount(
        today(), kvp::Decimal(-12), ledger.account);
    first->setTitle("Rent");
    // The reminder on the first entry is added, committed and waited for before the clock runs, so
    // the timed part starts from a settled calendar.
    ledger.tm->addCalendarReminderWithSettingsToTransaction(settings, first);
    ledger.tm->saveEventStore();
    ledger.db->waitForCryptAndSyncThread();
    state.ResumeTiming();
    KvCDRecurringRule* rule =
        ledger.tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
            first, 1, 1, nullptr);
    // Commits the reminders of the new entries, and is timed because the baseline writes its files
    // too.
    ledger.tm->saveEventStore();
    // Neither the check nor the wait for the background thread counts towards the result.
    state.PauseTiming();
    if (!rule || rule->countOfEntries() != entries + 1)
      state.SkipWithError("the rule did not create its entries");
    ledger.db->waitForCryptAndSyncThread();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DailyRuleWithReminders_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

// Builds the event text and writes one file per entry with no ledger involved. This is the file
// work that the case with reminders is measured against.
void BM_DailyRuleWithReminders_Baseline(benchmark::State& state) {
  QTemporaryDir folder;
  const kvp::CalendarEvent event{QString(), "bills",           "Kavaro: Rent, -12.00 €",
                                 QString(), QDate(2026, 7, 5), -86400};
  for (auto _ : state) {
    for (int i = 0; i < entries; ++i) {
      kvp::CalendarEvent one = event;
      // A new identifier for each event gives each file its own name, so later iterations add
      // files and do not replace earlier ones.
      one.externalIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
      // QSaveFile writes to a temporary file and puts it in place on commit, so without the commit
      // below no event file would appear.
      QSaveFile file(QDir(folder.path()).filePath(one.externalIdentifier + ".ics"));
      if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write");
      file.write(kvp::CalendarStore::icsForNewEvent(one));
      file.commit();
    }
  }
}
BENCHMARK(BM_DailyRuleWithReminders_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
