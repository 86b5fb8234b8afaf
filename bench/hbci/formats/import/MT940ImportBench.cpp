// The MT940 file import of a generated 50,000-line statement file (seeded) into an account of
// 100,000 entries: reading, duplicate look-ups, batches of 13 and the save.
//  VsAqbanking/… beside `aqbanking-cli import` of the same file as a child process; goal ≤ 0.2.
//  VsLedger/…    beside the ledger's batch import of the same lines with save; goal ≤ 1.5.
// Run from the source root, optimised. KV_BENCH_MT940_LINES and KV_BENCH_MT940_EXISTING lower
// the counts for quick runs.

#include "BenchImportLedger.h"
#include "BenchImportRun.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCImportMT940GuiCtrlProtocol.h"
#include "KvCImportMT940Manager.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCMT940DataObject.h"
#include "KvCMT940FileReader.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHBCIFormats.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <random>

namespace {

// Times one import of a generated statement file in two pairs of benchmarks, each pair sharing a
// function whose bool picks the side. The file is written and parsed once into a static fixture
// that both functions use. importOurs serves both pairs: it builds a new database with the clock
// paused, drives the import manager through a delegate without a window, pumps events until the
// import reports its end, then saves and checks the line count. The other sides add the parsed
// records straight to a ledger or run an external importer on the same file.
int lineCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_MT940_LINES")
             ? qEnvironmentVariableIntValue("KV_BENCH_MT940_LINES")
             : 50000;
}
// A variable that is set wins even when its text is no number: qEnvironmentVariableIntValue then
// gives 0, not the default.
int existingCount() {
  return qEnvironmentVariableIsSet("KV_BENCH_MT940_EXISTING")
             ? qEnvironmentVariableIntValue("KV_BENCH_MT940_EXISTING")
             : 100000;
}

class NoWindow : public KvCImportMT940GuiCtrlProtocol {
 public:
  // Turns true when the manager dismisses its progress display, which is what the wait loop in
  // importOurs polls for.
  bool done = false;
  void showMT940ImportGuiSettings() override {}
  void dismissMT940ImportGuiSettings() override {}
  void updateGUIWithSettings(const QVariantMap&) override {}
  void showImportProgress() override {}
  void dismissImportProgress() override { done = true; }
  void updateProgressWithInfo(const QVariantMap&) override {}
  QVariantMap importSettings() override {
    // The double-entry filter stays on so that the existing entries weigh on the time; automatic
    // categories stay off, as the ledger loop assigns none either.
    return {{"auto_categories_mt940_import", false}, {"filter_double_entries_mt940_import", true}};
  }
  void dataObjectsChanged() override {}
  void split86FieldModusChanged() override {}
  std::optional<QStringList> mappingKeys() override { return std::nullopt; }
  std::optional<QVariantList> mappingNumbers() override { return std::nullopt; }
};

struct Fixture {
  // QTemporaryDir deletes its folder when destroyed, so the statement file lasts only as long as
  // the fixture.
  QTemporaryDir dir;
  QString file;
  KvCMT940FileReader::Records records;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    made.file = QDir(made.dir.path()).filePath(QStringLiteral("statements.sta"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KV_MT940_SCRIPT), made.file, QStringLiteral("--transactions"),
                  QString::number(lineCount()), QStringLiteral("--seed"), QStringLiteral("112")});
    python.waitForFinished(-1);
    QFile in(made.file);
    if (in.open(QIODevice::ReadOnly))
      made.records = KvCMT940FileReader::installed()
                         ->recordsFromMT940Data(in.readAll(), true, nullptr)
                         .value_or(KvCMT940FileReader::Records());
    return made;
  }();
  return f;
}

using Ledger = kvbench::ImportLedger;

// A database with one account of `existing` entries, saved.
std::unique_ptr<Ledger> ledgerWithAccount(KvCDAccount** account) {
  return kvbench::importLedgerWithAccount("C6 - MT940.kvdb", existingCount(), account);
}

void importOurs(benchmark::State& state) {
  Fixture& f = fixture();
  state.PauseTiming();
  KvCDAccount* account = nullptr;
  // Each call needs a new ledger: lines left from an earlier import would meet the filter as
  // double entries.
  std::unique_ptr<Ledger> ledger = ledgerWithAccount(&account);
  state.ResumeTiming();
  NoWindow window;
  KvCImportMT940Manager manager(QUrl::fromLocalFile(f.file), account, ledger->db.get());
  manager.setGuiCtrlProvider([&window](KvCImportMT940Manager*) { return &window; });
  manager.importMT940File();
  // Takes the place of a user confirming the settings; the loop below then processes events until
  // the progress display is dismissed.
  manager.acceptImportSettings();
  while (!window.done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ledger->db->saveChanges(nullptr);
  // Waited for while the clock still runs, so that the save is timed to its end.
  ledger->db->waitForCryptAndSyncThread();
  state.PauseTiming();
  if (manager.dataObjects().size() != lineCount()) state.SkipWithError("not every line read");
  ledger->db->closeDatabase();
  ledger.reset();
  state.ResumeTiming();
}

void BM_VsLedger(benchmark::State& state, bool ours) {
  // Fetched before the loop, so generating and parsing the file stay out of the timed part.
  Fixture& f = fixture();
  for (auto _ : state) {
    if (ours) {
      importOurs(state);
      continue;
    }
    state.PauseTiming();
    KvCDAccount* account = nullptr;
    std::unique_ptr<Ledger> ledger = ledgerWithAccount(&account);
    state.ResumeTiming();
    ledger->tm->beginBatchImport();
    for (const auto& record : f.records) {
      KvCDEntry* e = ledger->tm->addNewTransactionWithDateAmountToAccount(
          *record->date(), *record->amount(), account);
      ledger->tm->setTitleForTransaction(record->strings_dict()->value(QStringLiteral("all")), e);
    }
    ledger->tm->endBatchImport();
    kvbench::saveThenRemove(state, ledger);
  }
}

void BM_VsAqbanking(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (ours) {
      importOurs(state);
      continue;
    }
    // A new folder for each pass keeps the configuration and context of one run out of the next.
    QTemporaryDir dir;
    QProcess import;
    import.start(
        QStringLiteral("aqbanking-cli"),
        {QStringLiteral("-D"), dir.filePath("aqconfig"), QStringLiteral("import"),
         QStringLiteral("-c"), dir.filePath("aqcontext"), QStringLiteral("--importer=swift"),
         QStringLiteral("--profile=SWIFT-MT940"), QStringLiteral("-f"), f.file});
    import.waitForFinished(-1);
    if (import.exitCode() != 0) state.SkipWithError("aqbanking-cli failed");
  }
}

// The bool arrives as `ours`, and the capture name ends the benchmark name, giving
// BM_VsLedger/Ours and BM_VsLedger/Base.
BENCHMARK_CAPTURE(BM_VsLedger, Ours, true)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_VsLedger, Base, false)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_VsAqbanking, Ours, true)->Apply(kvbench::wholeImport);
BENCHMARK_CAPTURE(BM_VsAqbanking, Base, false)->Apply(kvbench::wholeImport);

}  // namespace

int main(int argc, char** argv) {
  return kvbench::runImportBenchmarks(argc, argv, [] { KvHBCIFormats::install(); });
}
