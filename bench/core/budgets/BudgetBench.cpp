// 50 monthly budgets over 100,000 entries of three accounts (two currencies) in a
// password-protected store, computed in the background by the budget manager ("Ours"), beside the
// same computation of each budget done directly on the main thread over the main context
// ("Direct", the base of the ratio) and the same sums added up plainly from the entries
// ("PlainOneThread"). While the background computation runs, a 2 ms timer on the main thread
// measures its longest lateness, the longest time the main thread could not serve its events
// (reported as the counter "pause_ms").

#include "BenchRatioReporter.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCBudgetWorkerThreadManager.h"
#include "KvCDAccount.h"
#include "KvCDBudget.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCLeastAnalyserFactory.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <ctime>
#include <random>

namespace {

// The application, timing the main thread's handling of every event while `measuring`: the
// longest in thread CPU time is the longest pause the main thread itself caused (the timer's
// lateness also counts the time other processes of a busy machine took the processor).
class TimingApplication : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (!measuring) return QCoreApplication::notify(receiver, event);
    const double before = cpuMs();
    const bool result = QCoreApplication::notify(receiver, event);
    longestCpuMs = std::max(longestCpuMs, cpuMs() - before);
    return result;
  }
  static double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
  }
  bool measuring = false;
  double longestCpuMs = 0;
};

TimingApplication* timingApp() {
  return static_cast<TimingApplication*>(QCoreApplication::instance());
}

// KV_BENCH_BUDGET_ENTRIES overrides the number of entries (quick runs on a busy machine).
int entryCount() {
  const int fromEnvironment = qEnvironmentVariableIntValue("KV_BENCH_BUDGET_ENTRIES");
  return fromEnvironment > 0 ? fromEnvironment : 100000;
}
constexpr int kBudgets = 50;
const QDateTime kFirstDay(QDate(2022, 1, 1), QTime(12, 0), Qt::UTC);

class Rates : public KvCLedgerServicesInterface {
 public:
  bool hasExchangeRateManager() override { return true; }
  kvp::Decimal currentExchangeRateFromTo(const QString& from, const QString& to) override {
    return from == to ? kvp::Decimal::one() : kvp::Decimal::fromString(u"0.5");
  }
};

class Factory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCBudgetManager>(manager);
  }
};

struct World {
  QTemporaryDir dir;
  std::shared_ptr<Rates> rates = std::make_shared<Rates>();
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCBudgetManager* bm = nullptr;
  QList<KvCDAccount*> accounts;
  QList<KvCDBudget*> budgets;

  World() {
    KvHelper::setCurrentDateProviderForTesting(
        [] { return QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC); });
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath("B3 - Budgets.kvdb")),
        std::make_shared<Factory>(rates));
    bool wrong = false;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QStringLiteral("bench pass"), &wrong);
    auto* am = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* tm = dynamic_cast<KvCTransactionsManager*>(am->transactionsManager());
    bm = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    for (const char* currency : {"EUR", "USD", "EUR"}) {
      KvCDAccount* account = am->addNewAccountToAccountList(nullptr);
      account->setCurrency(QString::fromLatin1(currency));
      am->changeIncludedInFundsForAccount(true, account);
      accounts << account;
    }
    std::mt19937 rng(11);
    tm->beginBatchImport();
    for (int i = 0, n = entryCount(); i < n; ++i)
      tm->addNewTransactionWithDateAmountToAccount(
          KvHelper::helper()->addOneDayRecurrences(kFirstDay, rng() % 1600),
          kvp::Decimal(qint64(rng() % 20001) - 10000).multiplyingByPowerOf10(-2),
          accounts[int(rng() % 3)]);
    tm->endBatchImportWithUpdatingBudgets(false);
    // Saved before the budgets come: their first computation then reads the store, not a
    // snapshot of 100,000 unsaved entries.
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
    for (int i = 0; i < kBudgets; ++i) {
      KvCDBudget* budget = bm->addNewBudgetToBudgetList(nullptr);
      budget->setBudget_type(i % 4);
      budget->setCurrency(QStringLiteral("EUR"));
      budget->setIs_auto_active_accounts(true);
      const QDateTime start = KvHelper::helper()->getFirstDayOfMonthForDate(
          KvHelper::helper()->addOneDayRecurrences(kFirstDay, quint64(i) * 31));
      budget->setStart_date(start);
      budget->setEnd_date(KvHelper::helper()->getLastDayTimeOfDay(
          KvHelper::helper()->getLastDayOfMonthForDate(start)));
      budgets << budget;
    }
    settle(nullptr);
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
  }
  // Drives the event loop until the manager is idle; the longest lateness of a 2 ms timer, in
  // milliseconds.
  double settle(double* pause) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const qint64 nowNs = clock.nsecsElapsed();
      worst = std::max(worst, nowNs - last - 2000000);
      last = nowNs;
    });
    timer.start();
    while (bm->isComputing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (pause) *pause = double(worst) / 1e6;
    return double(clock.elapsed());
  }
};

World& world() {
  static World w;
  return w;
}

void BM_Background(benchmark::State& state) {
  World& w = world();
  double pause = 0;
  double worstPause = 0;
  timingApp()->longestCpuMs = 0;
  for (auto _ : state) {
    timingApp()->measuring = true;
    const double before = TimingApplication::cpuMs();
    w.bm->updateAllBudgets();
    // The requests themselves run on the main thread too.
    timingApp()->longestCpuMs =
        std::max(timingApp()->longestCpuMs, TimingApplication::cpuMs() - before);
    w.settle(&pause);
    timingApp()->measuring = false;
    worstPause = std::max(worstPause, pause);
  }
  state.counters["pause_ms"] = worstPause;
  state.counters["main_cpu_ms"] = timingApp()->longestCpuMs;
}
BENCHMARK(BM_Background)->Name("Budgets50Over100000/Ours")->Unit(benchmark::kMillisecond);

// The worker's computation of each budget, called on the main thread over the main context.
void BM_Direct(benchmark::State& state) {
  World& w = world();
  KvCBudgetWorkerThreadManager worker;
  KvCBudgetWorkerThreadManager::Job job;
  job.analysers = std::make_shared<KvCLeastAnalyserFactory>();
  job.currentExchangeRateFromTo = [&w](const QString& from, const QString& to) {
    return w.rates->currentExchangeRateFromTo(from, to);
  };
  KvCBudgetWorkerThreadManager::Thread thread;
  for (auto _ : state) {
    kvp::Decimal grand = kvp::Decimal::zero();
    for (KvCDBudget* budget : w.budgets)
      if (const auto results = worker.backgroundUpdateForBackgroundBudget(budget, job, &thread))
        grand = grand + results->remainingAmount.value_or(kvp::Decimal::zero());
    benchmark::DoNotOptimize(grand);
  }
}
BENCHMARK(BM_Direct)->Name("Budgets50Over100000/Direct")->Unit(benchmark::kMillisecond);

void BM_Plain(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    kvp::Decimal grand = kvp::Decimal::zero();
    for (KvCDBudget* budget : w.budgets) {
      kvp::Decimal total = kvp::Decimal::zero();
      for (KvCDAccount* account : w.accounts) {
        const kvp::Decimal rate =
            w.rates->currentExchangeRateFromTo(account->currency(), budget->currency());
        for (KvCDDayBalance* day : account->day_balances()) {
          if (day->date() < budget->start_date() || day->date() > budget->end_date()) continue;
          for (KvCDEntry* entry : day->entries()) {
            if (!entry->is_active()) continue;
            const kvp::Decimal amount = entry->amount();
            if (budget->budget_type() == 0 && !(amount < kvp::Decimal::zero())) continue;
            if (budget->budget_type() == 2 && !(amount > kvp::Decimal::zero())) continue;
            total = total + (rate == kvp::Decimal::one() ? amount : amount.multiplyingBy(rate));
          }
        }
      }
      grand = grand + total;
    }
    benchmark::DoNotOptimize(grand);
  }
}
BENCHMARK(BM_Plain)->Name("Budgets50Over100000/PlainOneThread")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TimingApplication app(argc, argv);
  return kvbench::runWithRatios(argc, argv, "Direct");
}
