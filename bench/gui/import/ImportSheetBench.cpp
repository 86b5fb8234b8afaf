// A generated CSV file of 100,000 rows and 12 columns (seeded):
//  Show/…   the CSV sheet shown (preview set, first paint at 1000 × 700) beside the importer's
//           own reading and validation of the file in the same run; goal ≤ 1.5.
//  Type/…   one column-type change chosen in the sheet (importer, preview, warnings, repaint)
//           beside the importer's re-validation alone; goal ≤ 1.2.
// KV_BENCH_CSV_ROWS lowers the count for quick runs.

#include "BenchCSVImportWindow.h"
#include "BenchHome.h"
#include "BenchRatioReporter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <memory>
#include <random>

#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCImportCSVManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImportCSVDataView.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportSheetWindow.h"

namespace {

// Measures what the CSV import sheet adds to the importer's own work on one generated file.
// fixture() builds the file, a database and an account on first use, and both benchmarks share
// them. Each benchmark is registered twice: with `ours` the importer's provider hands out the real
// sheet, otherwise a plain object that answers without drawing. BM_Show builds importer and sheet
// anew in each iteration, while BM_Type keeps one importer and switches a single column back and
// forth. The application must exist before a sheet is made, and main closes the database before it
// goes.
int rowCount() {
  // A variable that is set but holds no number reads as 0, which leaves a file with only its
  // header line.
  return qEnvironmentVariableIsSet("KV_BENCH_CSV_ROWS")
             ? qEnvironmentVariableIntValue("KV_BENCH_CSV_ROWS")
             : 100000;
}

struct Fixture {
  // Declared first so that it is destroyed last: the database lies in this directory and has to be
  // released before the directory is removed.
  QTemporaryDir dir;
  QUrl file;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCDAccount* account = nullptr;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    // The fixed seed makes every run of the same build read the same rows, so that times can be
    // compared between runs.
    std::mt19937 rng(90);
    QByteArray text = "Date;Amount;Title;Payee;Note1;Note2;Note3;Note4;Tags;Kind;Value;Code\n";
    for (int i = 0; i < rowCount(); ++i) {
      const QDate date = QDate(2015, 1, 1).addDays(int(rng() % 3000));
      // The draw covers -100000 to 99999 cents. It is widened to a signed type before the
      // subtraction, since an unsigned value could not go below zero. 12305 is written as
      // "123,05"; without the padding the 5 cents would read as ",5".
      const qint64 cents = qint64(rng() % 200000) - 100000;
      text += date.toString(QStringLiteral("dd.MM.yyyy")).toUtf8() + ';' +
              QByteArray::number(cents / 100) + ',' +
              QByteArray::number(qAbs(cents % 100)).rightJustified(2, '0') + ";Title " +
              QByteArray::number(i) + ";Payee " + QByteArray::number(rng() % 500) +
              ";a;b;c;d;tag;SEPA;" + date.toString(QStringLiteral("dd.MM.yyyy")).toUtf8() + ";" +
              QByteArray::number(rng() % 100000) + "\n";
    }
    const QString path = QDir(made.dir.path()).filePath(QStringLiteral("rows.csv"));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    // Closing flushes the buffered rows to disk before an importer opens the path.
    out.close();
    made.file = QUrl::fromLocalFile(path);
    made.db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(made.dir.path()).filePath(QStringLiteral("0A1B - Bench.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    made.db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(made.db->accountsManager());
    made.account = accounts->addNewAccountToAccountList(nullptr);
    made.account->setCurrency(QStringLiteral("EUR"));
    return made;
  }();
  return f;
}

// The sheet of `manager` with its first paint at 1000 × 700.
void paintSheet(KvImportCSVGuiCtrl& sheet) {
  KvImportSheetWindow* window = sheet.window();
  if (!window) return;
  window->resize(1000, 700);
  // render() paints at once into the image, so the paint falls into the measured time instead of
  // waiting for the event loop.
  QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
  window->render(&image);
}

void BM_Show(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto manager = std::make_unique<KvCImportCSVManager>(f.file, f.account);
    manager->setOpenDatabaseManager(f.db.get());
    // The importer's side alone: the answers a sheet gives, nothing drawn.
    kvbench::CSVImportWindow plain;
    std::unique_ptr<KvImportCSVGuiCtrl> sheet;
    if (ours) {
      // The local unique_ptr keeps ownership and the importer gets only the raw pointer, so the
      // control has to outlive the importer.
      manager->setGuiCtrlProvider([&](KvCImportCSVManager* m) {
        sheet = std::make_unique<KvImportCSVGuiCtrl>(m);
        return sheet.get();
      });
    } else {
      manager->setGuiCtrlProvider([&](KvCImportCSVManager*) { return &plain; });
    }
    manager->importCSVFile();
    if (sheet) paintSheet(*sheet);
    state.PauseTiming();
    // Reset by hand because scope order would be wrong: sheet and plain are declared after the
    // importer and would be destroyed before it. Events still queued run here too, so they do not
    // count in the next iteration.
    manager.reset();
    sheet.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_Type(benchmark::State& state, bool ours) {
  Fixture& f = fixture();
  auto manager = std::make_unique<KvCImportCSVManager>(f.file, f.account);
  manager->setOpenDatabaseManager(f.db.get());
  kvbench::CSVImportWindow plain;
  // One type per file column: column 0 gets type 0, column 1 type 1, column 2 type 5, and -1 fills
  // the other nine.
  plain.columns = QList<qint64>{0, 1, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::unique_ptr<KvImportCSVGuiCtrl> sheet;
  if (ours) {
    manager->setGuiCtrlProvider([&](KvCImportCSVManager* m) {
      sheet = std::make_unique<KvImportCSVGuiCtrl>(m);
      return sheet.get();
    });
  } else {
    manager->setGuiCtrlProvider([&](KvCImportCSVManager*) { return &plain; });
  }
  manager->importCSVFile();
  // Both sides read the same column layout (the sheet starts from what the importer guessed).
  if (sheet)
    for (int column = 0; column < plain.columns->size(); ++column)
      sheet->dataView()->chooseColumnType(column, plain.columns->at(column));
  if (sheet) paintSheet(*sheet);
  bool title = false;
  for (auto _ : state) {
    // Flipping makes each iteration a real change: column 3 starts at -1, becomes 6 in the first
    // iteration, -1 in the second, and so on.
    title = !title;
    if (sheet) {
      sheet->dataView()->chooseColumnType(3, title ? 6 : -1);
      paintSheet(*sheet);
    } else {
      (*plain.columns)[3] = title ? 6 : -1;
      // The plain object has no view to pass the choice on, so the importer is told directly that
      // its columns changed.
      manager->columnDidChangeSelection();
    }
  }
  manager.reset();
  sheet.reset();
  QApplication::processEvents();
}

BENCHMARK_CAPTURE(BM_Show, Ours, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Show, Base, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Type, Ours, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Type, Base, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrivateHome home;
  // Qt picks its platform plugin while QApplication is constructed, so this has to be set before.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int result = kvbench::runWithRatios(argc, argv, "Base");
  // The fixture is static and outlives main, so the database is closed here, while the application
  // still exists.
  if (fixture().db) fixture().db->closeDatabase();
  return result;
}
