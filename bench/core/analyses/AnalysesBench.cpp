// Charts over a saved database with a password (100,000 entries over 1,100 days, 3 accounts,
// 10% split, transfers, tags), opened fresh for every run, beside an accounting program reading
// the same data as a journal and beside plain prepared SQL on the same store file.
// The report dictionaries are measured from a fresh reports manager (no cache), again from the
// cache, and along the object-list path, against the same program and plain SQL: beside the
// program from the file on (opening counted), beside plain SQL both with and without opening
// (a database just opened against a connection just opened).
// KV_BENCH_ANALYSES_ENTRIES overrides the number of entries (quick runs on a busy machine).

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "CryptStoreConnection.h"
#include "CryptStoreStatement.h"
#include "KvAnalyserUserObjectProtocol.h"
#include "KvCAccountBalanceAnalyser.h"
#include "KvCAccountsManager.h"
#include "KvCAnalyserManager.h"
#include "KvCAnalyserEntryWrapper.h"
#include "KvCChartDataMatrixInterface.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDChart.h"
#include "KvCDReport.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCExpensesAnalyser.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReportInfoBuilder.h"
#include "KvCReportsManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "Bundle.h"
#include "ManagedObjectContext.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <random>

namespace {

int entryCount() {
  const int fromEnvironment = qEnvironmentVariableIntValue("KV_BENCH_ANALYSES_ENTRIES");
  return fromEnvironment > 0 ? fromEnvironment : 100000;
}
const QDate kFirstDay(2023, 1, 1);
constexpr int kDays = 1100;
const QString kPassword = QStringLiteral("bench password");

class User : public KvAnalyserUserObjectProtocol {};

QString money(qint64 cents) {
  const qint64 magnitude = cents < 0 ? -cents : cents;
  return QStringLiteral("%1%2.%3")
      .arg(cents < 0 ? "-" : "")
      .arg(magnitude / 100)
      .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The ledger's managers plus the analyser and reports managers, as the application has them.
class ReportsFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  std::unique_ptr<KvCAnalyserManagerInterface> newAnalyserManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCAnalyserManager>(manager);
  }
  std::unique_ptr<KvCReportsManagerInterface> newReportsManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCReportsManager>(manager);
  }
};

struct World {
  kvbench::PrivateHome home;
  QTemporaryDir dir;
  QString journal;
  QUrl url;

  World() {
    KvHelper::setCurrentDateProviderForTesting(
        [] { return QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC); });
    url = QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("B4 - Analyses.kvdb")));
    auto db = open();
    auto* am = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    auto* tm = dynamic_cast<KvCTransactionsManager*>(am->transactionsManager());
    QList<KvCDAccount*> accounts;
    QString text;
    for (const char* title : {"A", "B", "C"}) {
      KvCDAccount* account = am->addNewAccountToAccountList(nullptr);
      account->setTitle(QString::fromLatin1(title));
      account->setCurrency(QStringLiteral("EUR"));
      am->changeIncludedInFundsForAccount(true, account);
      accounts << account;
    }
    std::mt19937 rng(36);
    tm->beginBatchImport();
    for (int i = 0, n = entryCount(); i < n; ++i) {
      const QDate date = kFirstDay.addDays(rng() % kDays);
      const int from = int(rng() % 3);
      const qint64 cents = qint64(rng() % 20001) - 12000;
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          QDateTime(date, QTime(12, 0), Qt::UTC), kvp::Decimal(cents).multiplyingByPowerOf10(-2),
          accounts[from]);
      text += QStringLiteral("%1 Payee ; :tag%2:\n").arg(date.toString(Qt::ISODate)).arg(i % 5);
      if (i % 5 == 0) tm->changeTagsForTransaction(QStringLiteral("tag%1").arg(i % 5), entry);
      if (i % 50 == 0) {
        KvErrorPtr error;
        const int to = (from + 1) % 3;
        tm->transferEntryToAccountError(entry, accounts[to], &error);
        text +=
            QStringLiteral("    Assets:%1  %2\n    Assets:%3  %4\n\n")
                .arg(accounts[from]->title(), money(cents), accounts[to]->title(), money(-cents));
        continue;
      }
      qint64 rest = cents;
      if (i % 10 == 1 && (cents > 300 || cents < -300)) {
        const qint64 part = (cents < 0 ? -cents : cents) / 3;
        KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
        tm->changeAmountToForSplit(kvp::Decimal(part).multiplyingByPowerOf10(-2), split);
        const qint64 signedPart = cents < 0 ? -part : part;
        rest -= signedPart;
        text += QStringLiteral("    %1:Split  %2\n")
                    .arg(signedPart < 0 ? "Expenses" : "Income", money(-signedPart));
      }
      text += QStringLiteral("    %1:Cat%2  %3\n    Assets:%4  %5\n\n")
                  .arg(rest < 0 ? "Expenses" : "Income")
                  .arg(i % 7)
                  .arg(money(-rest), accounts[from]->title(), money(cents));
    }
    tm->endBatchImportWithUpdatingBudgets(false);
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
    db->closeDatabase();
    journal = QDir(dir.path()).filePath(QStringLiteral("data.journal"));
    QFile file(journal);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
  }
  std::unique_ptr<KvCOpenDatabaseManager> open(bool withReports = false) const {
    auto services = std::make_shared<KvCLedgerServicesInterface>();
    auto db = std::make_unique<KvCOpenDatabaseManager>(
        url, withReports ? std::make_shared<ReportsFactory>(services)
                         : std::make_shared<KvCLedgerEntityManagerFactory>(services));
    bool wrong = false;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong);
    return db;
  }
  QString storeFile() const {
    return KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  }
};

World& world() {
  static World w;
  return w;
}

KvCDAccount* accountTitled(kvp::ManagedObjectContext* context, const QString& title) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Account"));
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    if (auto* account = dynamic_cast<KvCDAccount*>(object); account && account->title() == title)
      return account;
  return nullptr;
}

void runChild(benchmark::State& state, const QStringList& arguments) {
  const QString ledger = QStandardPaths::findExecutable(QStringLiteral("ledger"));
  if (ledger.isEmpty()) {
    state.SkipWithError("ledger is not installed");
    return;
  }
  for (auto _ : state) {
    QProcess process;
    process.start(ledger, QStringList{QStringLiteral("-f"), world().journal} + arguments);
    process.waitForFinished(-1);
    benchmark::DoNotOptimize(process.readAllStandardOutput());
  }
}

void BM_ExpensesChartByMonth(benchmark::State& state) {
  World& w = world();
  User user;
  for (auto _ : state) {
    auto db = w.open();
    KvCAnalyserManager manager(db.get());
    auto* chart = db->managedObjectContext()->insertNewObject<KvCDChart>(QStringLiteral("Chart"));
    chart->setCurrency(QStringLiteral("EUR"));
    chart->setIs_auto_active_accounts(true);
    chart->setTransfer_entry_option(2);
    chart->setChart_pack_data_modus(2);
    chart->setChart_result_mode(1);
    chart->setStart_date(QDateTime(kFirstDay, QTime(0, 0), Qt::UTC));
    chart->setEnd_date(QDateTime(kFirstDay.addDays(kDays), QTime(23, 59, 59), Qt::UTC));
    const auto analyser = manager.addExpensesAnalyserForAnalyserObject(chart, &user);
    benchmark::DoNotOptimize(analyser->chartDataSource()->floatValueAtRowColumn(0, 1));
    db->closeDatabase();
  }
}

// The same chart's columns from the analyser's lines (read from the rows by column).
void BM_ExpensesObjectPathByMonth(benchmark::State& state) {
  World& w = world();
  User user;
  for (auto _ : state) {
    auto db = w.open();
    KvCAnalyserManager manager(db.get());
    auto* chart = db->managedObjectContext()->insertNewObject<KvCDChart>(QStringLiteral("Chart"));
    chart->setCurrency(QStringLiteral("EUR"));
    chart->setIs_auto_active_accounts(true);
    chart->setTransfer_entry_option(2);
    chart->setChart_pack_data_modus(2);
    chart->setChart_result_mode(1);
    chart->setStart_date(QDateTime(kFirstDay, QTime(0, 0), Qt::UTC));
    chart->setEnd_date(QDateTime(kFirstDay.addDays(kDays), QTime(23, 59, 59), Qt::UTC));
    const auto analyser = manager.addExpensesAnalyserForAnalyserObject(chart, &user);
    QDateTime start, end;
    analyser->mainRange(&start, &end);
    QList<KvCAnalyserEntryWrapper> lines;
    analyser->updateAnalyseWithStartDateEndDateAndTargetArray(start, end, &lines);
    benchmark::DoNotOptimize(
        analyser->structuredDataFromRelevantObjectsOfArray(&lines, start, end));
    db->closeDatabase();
  }
}

// The same chart's lines from every entry read as an object: the path the lines took before they
// were read from the rows by column (kept as the reference the rows are tested against).
void BM_ExpensesObjectReferenceByMonth(benchmark::State& state) {
  World& w = world();
  User user;
  for (auto _ : state) {
    auto db = w.open();
    KvCAnalyserManager manager(db.get());
    auto* chart = db->managedObjectContext()->insertNewObject<KvCDChart>(QStringLiteral("Chart"));
    chart->setCurrency(QStringLiteral("EUR"));
    chart->setIs_auto_active_accounts(true);
    chart->setTransfer_entry_option(2);
    chart->setChart_pack_data_modus(2);
    chart->setChart_result_mode(1);
    chart->setStart_date(QDateTime(kFirstDay, QTime(0, 0), Qt::UTC));
    chart->setEnd_date(QDateTime(kFirstDay.addDays(kDays), QTime(23, 59, 59), Qt::UTC));
    const auto analyser = manager.addExpensesAnalyserForAnalyserObject(chart, &user);
    QDateTime start, end;
    analyser->mainRange(&start, &end);
    QList<KvCAnalyserEntryWrapper> lines;
    analyser->objectLinesWithStartDateEndDate(start, end, &lines);
    benchmark::DoNotOptimize(
        analyser->structuredDataFromRelevantObjectsOfArray(&lines, start, end));
    db->closeDatabase();
  }
}

// One unsaved edit (an entry's amount), as after typing in the register: the saved rows no longer
// answer alone, so the analysers read the lines (every split, transfer and tag) with the edited
// entry from its object.
void editOneEntry(KvCOpenDatabaseManager* db) {
  auto* am = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* tm = dynamic_cast<KvCTransactionsManager*>(am->transactionsManager());
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  request.setFetchLimit(1);
  const auto found = db->managedObjectContext()->executeFetchRequest(request);
  if (found && !found->isEmpty())
    tm->changeAmountToForTransaction(kvp::Decimal(-4321).multiplyingByPowerOf10(-2),
                                     dynamic_cast<KvCDEntry*>(found->first()));
}

// From the file to the chart after one unsaved edit, with a tag filter on top.
void BM_ExpensesChartAfterEdit(benchmark::State& state, bool tagFilter) {
  World& w = world();
  User user;
  for (auto _ : state) {
    auto db = w.open();
    editOneEntry(db.get());
    KvCAnalyserManager manager(db.get());
    auto* chart = db->managedObjectContext()->insertNewObject<KvCDChart>(QStringLiteral("Chart"));
    chart->setCurrency(QStringLiteral("EUR"));
    chart->setIs_auto_active_accounts(true);
    chart->setTransfer_entry_option(2);
    chart->setChart_pack_data_modus(2);
    chart->setChart_result_mode(1);
    chart->setStart_date(QDateTime(kFirstDay, QTime(0, 0), Qt::UTC));
    chart->setEnd_date(QDateTime(kFirstDay.addDays(kDays), QTime(23, 59, 59), Qt::UTC));
    if (tagFilter) {
      chart->setUse_tags(true);
      chart->setTags(QStringLiteral("tag0"));
    }
    const auto analyser = manager.addExpensesAnalyserForAnalyserObject(chart, &user);
    benchmark::DoNotOptimize(analyser->chartDataSource()->floatValueAtRowColumn(0, 1));
    db->closeDatabase();
  }
}

void BM_BalanceChartByDay(benchmark::State& state) {
  World& w = world();
  User user;
  for (auto _ : state) {
    auto db = w.open();
    KvCAnalyserManager manager(db.get());
    const auto analyser = manager.addAccountBalanceAnalyserForAccounts(
        {accountTitled(db->managedObjectContext(), QStringLiteral("A"))},
        QDateTime(kFirstDay, QTime(0, 0), Qt::UTC),
        QDateTime(kFirstDay.addDays(kDays), QTime(23, 59, 59), Qt::UTC), QStringLiteral("EUR"),
        false, &user);
    benchmark::DoNotOptimize(analyser->chartDataSource()->floatValueAtRowColumn(0, 1));
    db->closeDatabase();
  }
}

// A report of `type` over the whole range, every account, all rows kept.
KvCDReport* newReport(kvp::ManagedObjectContext* context, qint64 type) {
  auto* report = context->insertNewObject<KvCDReport>(QStringLiteral("Report"));
  report->setReport_type(type);
  report->setCurrency(QStringLiteral("EUR"));
  report->setIs_auto_active_accounts(true);
  report->setTransfer_entry_option(2);
  report->setStart_date(QDateTime(kFirstDay, QTime(0, 0), Qt::UTC));
  report->setEnd_date(QDateTime(kFirstDay.addDays(kDays), QTime(23, 59, 59), Qt::UTC));
  report->setGui_settings_dict(
      QVariantMap{{"top_cats_count", 10}, {"top_tags_count", 10}, {"top_contacts_count", 10}});
  return report;
}

// How many entries (transactions and splits) the context holds with their values loaded: the
// aggregate path reads sums and day balances from the store and leaves the entries alone.
int loadedEntries(kvp::ManagedObjectContext* context) {
  int count = 0;
  for (kvp::ManagedObject* object : context->registeredObjects())
    if (!object->isFault() && dynamic_cast<KvCDBasisEntry*>(object)) ++count;
  return count;
}

// The first request of one report from the fresh reports manager of a database opened fresh.
// With `timeOpening` the opening counts too (as reading the journal counts for the accounting
// program); without, it is set-up, as the plain SQL's connection is.
void BM_ReportFresh(benchmark::State& state, qint64 type, bool timeOpening) {
  World& w = world();
  int loaded = 0;
  for (auto _ : state) {
    if (!timeOpening) state.PauseTiming();
    auto db = w.open(true);
    auto* reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    KvCDReport* report = newReport(db->managedObjectContext(), type);
    if (!timeOpening) state.ResumeTiming();
    const QVariantMap info = reports->reportInfoDictForReport(report);
    state.PauseTiming();
    if (info.isEmpty()) state.SkipWithError("the report has no data");
    benchmark::DoNotOptimize(info);
    loaded = loadedEntries(db->managedObjectContext());
    if (timeOpening) state.ResumeTiming();
    db->closeDatabase();
    if (!timeOpening) state.ResumeTiming();
  }
  state.counters["entriesLoaded"] = loaded;
}

// The second request of an unchanged report.
void BM_ReportCached(benchmark::State& state, qint64 type) {
  auto db = world().open(true);
  auto* reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
  KvCDReport* report = newReport(db->managedObjectContext(), type);
  reports->reportInfoDictForReport(report);
  for (auto _ : state) benchmark::DoNotOptimize(reports->reportInfoDictForReport(report));
  db->closeDatabase();
}

// From the file to a report's dictionary after one unsaved edit: every kind of report (the balance
// report reads day balances and is left out).
void BM_ReportAfterEdit(benchmark::State& state, qint64 type) {
  World& w = world();
  for (auto _ : state) {
    auto db = w.open(true);
    editOneEntry(db.get());
    auto* reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    KvCDReport* report = newReport(db->managedObjectContext(), type);
    const QVariantMap info = reports->reportInfoDictForReport(report);
    if (info.isEmpty()) state.SkipWithError("the report has no data");
    benchmark::DoNotOptimize(info);
    db->closeDatabase();
  }
}

// The expenses dictionary from the analyser's lines.
void BM_ExpensesReportObjectPath(benchmark::State& state, bool timeOpening) {
  World& w = world();
  int loaded = 0;
  for (auto _ : state) {
    if (!timeOpening) state.PauseTiming();
    auto db = w.open(true);
    auto* reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    KvCDReport* report = newReport(db->managedObjectContext(), 0);
    if (!timeOpening) state.ResumeTiming();
    const auto analyser = reports->analyserObjectForReport(report);
    benchmark::DoNotOptimize(KvCReportInfoBuilder::createExpensesOrIncomeInfosDict(
        KvCReportInfoBuilder::linesOfEntryWrappers(analyser->relevantDataObjects()), report, true));
    state.PauseTiming();
    loaded = loadedEntries(db->managedObjectContext());
    if (timeOpening) state.ResumeTiming();
    db->closeDatabase();
    if (!timeOpening) state.ResumeTiming();
  }
  state.counters["entriesLoaded"] = loaded;
}

void BM_OpenOnly(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    auto db = w.open(true);
    benchmark::DoNotOptimize(db->reportsManager());
    db->closeDatabase();
  }
}

// A prepared statement on a freshly opened connection to the store file; with `timeOpening` the
// opening (keying the file) counts too.
void runSQL(benchmark::State& state, const QString& sql, bool timeOpening = true) {
  World& w = world();
  for (auto _ : state) {
    if (!timeOpening) state.PauseTiming();
    CryptStoreConnection connection;
    if (!connection.open(w.storeFile(), kPassword)) {
      state.SkipWithError("the store file did not open");
      return;
    }
    // The key is derived at the first page read: without `timeOpening` that belongs to the
    // opening, as it does for the database the reports are made from.
    if (!timeOpening &&
        !connection.execute(QStringLiteral("SELECT count(*) FROM sqlite_master;"))) {
      state.SkipWithError("the store file did not open");
      return;
    }
    if (!timeOpening) state.ResumeTiming();
    {
      CryptStoreStatement statement = connection.prepare(sql);
      if (!statement.isValid()) {
        state.SkipWithError("the statement did not prepare");
        return;
      }
      double sum = 0;
      while (statement.next()) sum += statement.columnDouble(statement.columnCount() - 1);
      benchmark::DoNotOptimize(sum);
    }
    if (!timeOpening) state.PauseTiming();
    connection.close();
    if (!timeOpening) state.ResumeTiming();
  }
}

const QString kMonthlySQL = QStringLiteral(
    "SELECT d.RACCOUNT, strftime('%Y-%m', d.ZDATE, 'unixepoch') AS month, SUM(e.ZAMOUNT) FROM "
    "TE_BASISENTRY e "
    "JOIN TE_DAYBALANCE d ON e.RDAY_BALANCE = d.Z_PK WHERE e.ZIS_ACTIVE = 1 AND e.ZAMOUNT < 0 "
    "GROUP BY d.RACCOUNT, month");
const QString kDayBalancesSQL = QStringLiteral(
    "SELECT d.ZDATE, d.ZEND_BALANCE FROM TE_DAYBALANCE d JOIN TE_ACCOUNTLISTOBJECT a ON d.RACCOUNT "
    "= a.Z_PK "
    "WHERE a.ZTITLE = 'A' ORDER BY d.ZDATE");

// The category sums of a report's side: expenses below zero, income above, both sides apart.
QString categorySumsSQL(qint64 type) {
  const QString filter = type == 0   ? QStringLiteral("e.ZAMOUNT < 0")
                         : type == 1 ? QStringLiteral("e.ZAMOUNT > 0")
                                     : QStringLiteral("e.ZAMOUNT <> 0");
  const QString sides = type == 0 || type == 1 ? QString() : QStringLiteral(", e.ZAMOUNT < 0");
  return QStringLiteral(
             "SELECT e.RCATEGORY%2, SUM(e.ZAMOUNT) FROM TE_BASISENTRY e WHERE e.ZIS_ACTIVE = 1 "
             "AND %1 GROUP BY e.RCATEGORY%2")
      .arg(filter, sides);
}
const QString kAllDayBalancesSQL = QStringLiteral(
    "SELECT d.RACCOUNT, d.ZDATE, d.ZSTART_BALANCE, d.ZEND_BALANCE FROM TE_DAYBALANCE d ORDER BY "
    "d.RACCOUNT, d.ZDATE");
// The day balances and the number of entries of each, counted in one grouped statement: what the
// balance report needs, as its rows and totals give every day's number of entries (sorting the
// 3,300 rows afterwards costs little beside reading them).
const QString kAllDayBalancesWithCountsSQL = QStringLiteral(
    "SELECT d.Z_PK, d.RACCOUNT, d.ZDATE, d.ZSTART_BALANCE, d.ZEND_BALANCE, NULL FROM "
    "TE_DAYBALANCE d UNION ALL SELECT RDAY_BALANCE, NULL, NULL, NULL, NULL, COUNT(*) FROM "
    "TE_BASISENTRY WHERE RDAY_BALANCE IS NOT NULL GROUP BY RDAY_BALANCE");

void registerAll() {
  auto ms = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(3);
  };
  ms(benchmark::RegisterBenchmark("ExpensesByMonth_vs_ledger/Ours", BM_ExpensesChartByMonth));
  ms(benchmark::RegisterBenchmark("ExpensesByMonth_vs_ledger/Baseline", [](benchmark::State& s) {
    runChild(s, {QStringLiteral("balance")});
  }));
  ms(benchmark::RegisterBenchmark("ExpensesByMonth_vs_rawSQL/Ours", BM_ExpensesChartByMonth));
  ms(benchmark::RegisterBenchmark("ExpensesByMonth_vs_rawSQL/Baseline",
                                  [](benchmark::State& s) { runSQL(s, kMonthlySQL); }));
  ms(benchmark::RegisterBenchmark("ExpensesObjectPath_vs_ledger/Ours",
                                  BM_ExpensesObjectPathByMonth));
  ms(benchmark::RegisterBenchmark("ExpensesObjectPath_vs_ledger/Baseline", [](benchmark::State& s) {
    runChild(s, {QStringLiteral("balance")});
  }));
  ms(benchmark::RegisterBenchmark("ExpensesObjectReference_vs_ledger/Ours",
                                  BM_ExpensesObjectReferenceByMonth));
  ms(benchmark::RegisterBenchmark(
      "ExpensesObjectReference_vs_ledger/Baseline",
      [](benchmark::State& s) { runChild(s, {QStringLiteral("balance")}); }));
  ms(benchmark::RegisterBenchmark("ExpensesChartAfterEdit_vs_ledger/Ours", [](benchmark::State& s) {
    BM_ExpensesChartAfterEdit(s, false);
  }));
  ms(benchmark::RegisterBenchmark(
      "ExpensesChartAfterEdit_vs_ledger/Baseline",
      [](benchmark::State& s) { runChild(s, {QStringLiteral("balance")}); }));
  ms(benchmark::RegisterBenchmark("ExpensesChartAfterEditTagged_vs_ledger/Ours",
                                  [](benchmark::State& s) { BM_ExpensesChartAfterEdit(s, true); }));
  ms(benchmark::RegisterBenchmark(
      "ExpensesChartAfterEditTagged_vs_ledger/Baseline", [](benchmark::State& s) {
        runChild(s, {QStringLiteral("balance"), QStringLiteral("tag:tag0")});
      }));
  for (const auto& [name, type] : {std::pair<const char*, qint64>{"Expenses", 0},
                                   {"Income", 1},
                                   {"IncomeExpenses", 2},
                                   {"ProfitLoss", 5}}) {
    const qint64 kind = type;
    ms(benchmark::RegisterBenchmark((std::string(name) + "ReportAfterEdit_vs_ledger/Ours").c_str(),
                                    [kind](benchmark::State& s) { BM_ReportAfterEdit(s, kind); }));
    ms(benchmark::RegisterBenchmark(
        (std::string(name) + "ReportAfterEdit_vs_ledger/Baseline").c_str(),
        [](benchmark::State& s) { runChild(s, {QStringLiteral("balance")}); }));
  }
  ms(benchmark::RegisterBenchmark("BalanceByDay_vs_ledger/Ours", BM_BalanceChartByDay));
  ms(benchmark::RegisterBenchmark("BalanceByDay_vs_ledger/Baseline", [](benchmark::State& s) {
    runChild(s,
             {QStringLiteral("register"), QStringLiteral("Assets:A"), QStringLiteral("--daily")});
  }));
  ms(benchmark::RegisterBenchmark("BalanceByDay_vs_rawSQL/Ours", BM_BalanceChartByDay));
  ms(benchmark::RegisterBenchmark("BalanceByDay_vs_rawSQL/Baseline",
                                  [](benchmark::State& s) { runSQL(s, kDayBalancesSQL); }));

  // Report dictionaries: the balance report against the day register and the day balances read,
  // the others against the balance and the category sums grouped in one statement.
  const struct {
    const char* name;
    qint64 type;
  } reportKinds[] = {{"ExpensesReport", 0},
                     {"IncomeReport", 1},
                     {"IncomeExpensesReport", 2},
                     {"ProfitLossReport", 5},
                     {"BalanceReport", 6}};
  for (const auto& kind : reportKinds) {
    const qint64 type = kind.type;
    const std::string name = kind.name;
    const bool balance = type == 6;
    const QString rawSQL = balance ? kAllDayBalancesSQL : categorySumsSQL(type);
    // From the file to the dictionary, beside the accounting program reading its journal.
    ms(benchmark::RegisterBenchmark(
        (name + "_vs_ledger/Ours").c_str(),
        [type](benchmark::State& s) { BM_ReportFresh(s, type, true); }));
    ms(benchmark::RegisterBenchmark(
        (name + "_vs_ledger/Baseline").c_str(), [balance](benchmark::State& s) {
          runChild(s, balance ? QStringList{QStringLiteral("register"), QStringLiteral("Assets"),
                                            QStringLiteral("--daily")}
                              : QStringList{QStringLiteral("balance")});
        }));
    // The request alone on a database just opened, beside the statement alone on a connection
    // just opened.
    ms(benchmark::RegisterBenchmark(
        (name + "_vs_rawSQL/Ours").c_str(),
        [type](benchmark::State& s) { BM_ReportFresh(s, type, false); }));
    ms(benchmark::RegisterBenchmark((name + "_vs_rawSQL/Baseline").c_str(),
                                    [rawSQL](benchmark::State& s) { runSQL(s, rawSQL, false); }));
    // Both with their opening.
    ms(benchmark::RegisterBenchmark(
        (name + "WithOpening_vs_rawSQL/Ours").c_str(),
        [type](benchmark::State& s) { BM_ReportFresh(s, type, true); }));
    ms(benchmark::RegisterBenchmark((name + "WithOpening_vs_rawSQL/Baseline").c_str(),
                                    [rawSQL](benchmark::State& s) { runSQL(s, rawSQL, true); }));
    if (balance) {
      ms(benchmark::RegisterBenchmark(
          (name + "_vs_rawSQLWithCounts/Ours").c_str(),
          [type](benchmark::State& s) { BM_ReportFresh(s, type, false); }));
      ms(benchmark::RegisterBenchmark(
          (name + "_vs_rawSQLWithCounts/Baseline").c_str(),
          [](benchmark::State& s) { runSQL(s, kAllDayBalancesWithCountsSQL, false); }));
    }
    benchmark::RegisterBenchmark((name + "Cached").c_str(), [type](benchmark::State& s) {
      BM_ReportCached(s, type);
    })->Unit(benchmark::kMicrosecond);
  }
  ms(benchmark::RegisterBenchmark(
      "ExpensesReportObjectPath_vs_ledger/Ours",
      [](benchmark::State& s) { BM_ExpensesReportObjectPath(s, true); }));
  ms(benchmark::RegisterBenchmark(
      "ExpensesReportObjectPath_vs_ledger/Baseline",
      [](benchmark::State& s) { runChild(s, {QStringLiteral("balance")}); }));
  ms(benchmark::RegisterBenchmark(
      "ExpensesReportObjectPath_vs_rawSQL/Ours",
      [](benchmark::State& s) { BM_ExpensesReportObjectPath(s, false); }));
  ms(benchmark::RegisterBenchmark(
      "ExpensesReportObjectPath_vs_rawSQL/Baseline",
      [](benchmark::State& s) { runSQL(s, categorySumsSQL(0), false); }));
  ms(benchmark::RegisterBenchmark("OpenDatabaseOnly", BM_OpenOnly));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  registerAll();
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
