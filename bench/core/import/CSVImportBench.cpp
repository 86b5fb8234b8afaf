// A generated CSV file of 50,000 rows (seeded: dates, amounts, texts with quotes):
//  Load/…   loading it, finding the separator and reading the date and amount of every row,
//           beside python3 reading the same file with csv.reader and decimal.Decimal per
//           amount (a child process in the same run); goal ≤ 0.5.
//  Import/… the whole import into an account of 100,000 entries (duplicate look-ups, batches
//           of 100, save), beside the ledger's batch import of the same entries with save;
//           goal ≤ 1.5.
// KV_BENCH_CSV_ROWS and KV_BENCH_CSV_EXISTING lower the counts for quick runs.

#include "BenchCSVRows.h"
#include "BenchImportLedger.h"
#include "BenchCSVImportWindow.h"
#include "BenchImportRun.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportCSVDataSource.h"
#include "KvCImportCSVManager.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

int rowCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_CSV_ROWS")
             ? qEnvironmentVariableIntValue("KV_BENCH_CSV_ROWS")
             : 50000;
}
int existingCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_CSV_EXISTING")
             ? qEnvironmentVariableIntValue("KV_BENCH_CSV_EXISTING")
             : 100000;
}

using Row = kvbench::CSVRow;

struct Fixture {
  QTemporaryDir dir;
  QString file;
  std::vector<Row> rows;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    made.rows = kvbench::makeCSVRows(rowCount());
    made.file = kvbench::writeCSVRowsFile(made.dir.path(), made.rows);
    return made;
  }();
  return f;
}

void BM_Load(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (ours) {
      // The controller's data source and interpreter, without window and store.
      KvCImportCSVManager manager(QUrl::fromLocalFile(f.file), nullptr);
      KvCImportCSVDataSource source(QUrl::fromLocalFile(f.file), nullptr, nullptr);
      source.setCsvManager(&manager);
      QElapsedTimer phase;
      phase.start();
      source.loadFile();
      const qint64 loaded = phase.restart();
      source.updateColumnSelections({0, 1, 5});
      KvCImportCSVDataInterpreter* interpreter = manager.interpreter();
      interpreter->setNewDateFormat(QStringLiteral("d.M.y"));
      interpreter->setNewNumberFormat(1);
      qint64 dated = 0;
      for (const QStringList& row : source.dataArray()) {
        if (interpreter->dateFromString(row[0])) ++dated;
        benchmark::DoNotOptimize(interpreter->amountForCSVRowFromData(row));
      }
      if (dated != qint64(f.rows.size())) state.SkipWithError("rows not read");
      if (qEnvironmentVariableIsSet("KV_BENCH_PHASES"))
        std::fprintf(stderr, "load %lld ms, rows %lld ms\n", loaded, phase.elapsed());
    } else {
      QProcess python;
      python.start(
          QStringLiteral("/usr/bin/python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import csv, decimal, io, sys\n"
                          "n = 0\n"
                          "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                          "    for row in csv.reader(f, delimiter=';'):\n"
                          "        decimal.Decimal(row[1].replace('.', '').replace(',', '.'))\n"
                          "        n += 1\n"
                          "print(n)\n"),
           f.file});
      python.waitForFinished(-1);
      if (python.readAllStandardOutput().trimmed().toLongLong() != qint64(f.rows.size()))
        state.SkipWithError("python read another count");
    }
  }
}

using Ledger = kvbench::ImportLedger;

// A database with one account of `existing` entries, saved.
std::unique_ptr<Ledger> ledgerWithAccount(KvCDAccount** account) {
  return kvbench::importLedgerWithAccount("C5 - Import.kvdb", existingCount(), account);
}

void BM_Import(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    KvCDAccount* account = nullptr;
    std::unique_ptr<Ledger> ledger = ledgerWithAccount(&account);
    state.ResumeTiming();
    if (ours) {
      kvbench::CSVImportWindow window(QList<qint64>{0, 1, 5},
                                      {{"NumberFormat", 1}, {"DateFormat", 1}});
      KvCImportCSVManager manager(QUrl::fromLocalFile(f.file), account);
      manager.setOpenDatabaseManager(ledger->db.get());
      manager.setGuiCtrlProvider([&window](KvCImportCSVManager*) { return &window; });
      manager.importCSVFile();
      manager.columnDidChangeSelection();
      manager.acceptImportSettings();
      while (!window.done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (manager.entriesImported().size() != qsizetype(f.rows.size()))
        state.SkipWithError("not every row imported");
    } else {
      ledger->tm->beginBatchImport();
      for (const Row& row : f.rows) {
        KvCDEntry* e = ledger->tm->addNewTransactionWithDateAmountToAccount(
            QDateTime(row.date, QTime(0, 0), Qt::UTC),
            kvp::Decimal(row.cents).multiplyingByPowerOf10(-2), account);
        ledger->tm->setTitleForTransaction(row.text, e);
      }
      ledger->tm->endBatchImport();
    }
    kvbench::saveThenRemove(state, ledger);
  }
}

BENCHMARK_CAPTURE(BM_Load, Ours, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Load, Base, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, Ours, true)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_Import, Base, false)->Apply(kvbench::wholeImport);

}  // namespace

int main(int argc, char** argv) {
  // "Base" is python for the load and the ledger's batch import for the import.
  return kvbench::runImportBenchmarks(argc, argv);
}
