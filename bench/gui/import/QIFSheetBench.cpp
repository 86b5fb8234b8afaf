// A generated QIF file of 3 accounts × 15,000 lines (seeded), its sheet shown at 900 × 700:
//  QIFDateFormat/Ours  another date format chosen in the sheet's pop-up (the file read again
//                      and the sheet shown again, painted)
//  QIFDateFormat/Base  the same change given to an importer without a sheet (its re-read
//                      alone), the same run; goal ≤ 1.3.
// KV_BENCH_QIF_LINES lowers the count of lines per account for quick runs.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <memory>
#include <random>

#include "KvAppEntityManagerFactory.h"
#include "KvCImportQIFManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvImportQIFFormatEncodingSettingsView.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvImportSheetWindow.h"

namespace {

// Times a change of date format in the QIF sheet against the same change in an importer that has
// no sheet. qifFixture() writes one file and loads it into two importers that share a database:
// `manager` drives the sheet, `alone` works without one. BM_QIFDateFormat then switches between
// two formats, through the sheet's settings view plus a render, or directly on `alone`. The
// fixture is built on first use, needs a running application and is taken down when that
// application is destroyed.
constexpr int kQIFAccounts = 3;

int qifLinesPerAccount() {
  return qEnvironmentVariableIsSet("KV_BENCH_QIF_LINES")
             ? qEnvironmentVariableIntValue("KV_BENCH_QIF_LINES")
             : 15000;
}

QByteArray qifFile() {
  std::mt19937 rng(26);
  QByteArray text;
  for (int account = 0; account < kQIFAccounts; ++account) {
    // In QIF an account record, ended by a caret line, names the account to which the following
    // transaction list belongs.
    text += "!Account\nNAccount " + QByteArray::number(account + 1) + "\nTBank\n^\n!Type:Bank\n";
    for (int line = 0; line < qifLinesPerAccount(); ++line) {
      const qint64 cents = qint64(rng() % 2000000) - 1000000;
      const QDate day = QDate(2020, 1, 1).addDays(int(rng() % 2200));
      // Each field is a line led by its letter: D date, T amount, P payee, M memo, L category; the
      // caret ends the record. The sign is written apart from the digits, so -12305 cents become
      // "T-123.05" and -5 cents "T-0.05".
      text += "D" + day.toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + "\nT" +
              (cents < 0 ? "-" : "") + QByteArray::number(qAbs(cents) / 100) + '.' +
              QByteArray::number(qAbs(cents) % 100).rightJustified(2, '0') + "\nPPayee " +
              QByteArray::number(rng() % 700) + "\nMLine " + QByteArray::number(line) +
              "\nLFood:Groceries\n^\n";
    }
  }
  return text;
}

struct QIFFixture {
  // Destroyed after the members below it, so the directory with the file and the database goes
  // last.
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::unique_ptr<KvCImportQIFManager> manager;
  std::unique_ptr<KvCImportQIFManager> alone;
  QPointer<KvImportQIFGuiCtrl> sheet;
};

QIFFixture& qifFixture() {
  static QIFFixture f;
  // A set manager means the fixture is complete, so the file is written and read in only on the
  // first call.
  if (f.manager) return f;
  f.path = QDir(f.dir.path()).filePath(QStringLiteral("three.qif"));
  QFile out(f.path);
  out.open(QIODevice::WriteOnly);
  out.write(qifFile());
  out.close();
  f.db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(f.dir.path()).filePath(QStringLiteral("0A1B - QIF.kvdb"))),
      std::make_shared<KvAppEntityManagerFactory>());
  bool wrong = true;
  f.db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
  f.manager = std::make_unique<KvCImportQIFManager>(QUrl::fromLocalFile(f.path));
  f.manager->setOpenDatabaseManager(f.db.get());
  f.manager->setGuiCtrlProvider([&](KvCImportQIFManager* importer) {
    f.sheet = new KvImportQIFGuiCtrl(importer);
    return f.sheet.data();
  });
  f.manager->importQIFFile();
  if (f.sheet && f.sheet->window()) f.sheet->window()->resize(900, 700);
  // The same file in an importer without a sheet.
  f.alone = std::make_unique<KvCImportQIFManager>(QUrl::fromLocalFile(f.path));
  f.alone->setOpenDatabaseManager(f.db.get());
  // importQIFFile() is not called for this importer, so testing the encodings and reading the file
  // are done by hand. Both happen here, which leaves only the re-read for the timed loop.
  f.alone->testFileForAvailableEncodings(QUrl::fromLocalFile(f.path));
  f.alone->readDataFromFile();
  // Handles what showing the sheet has queued, so it does not run inside the first measured
  // iteration.
  QApplication::processEvents();
  qAddPostRoutine([] {
    // A post routine is a plain function pointer and its lambda can capture nothing, so the
    // fixture is fetched anew. This has to happen before the manager is reset, or the call would
    // build it again.
    QIFFixture& made = qifFixture();
    if (made.sheet) made.sheet->cancelImportSettings();
    // Both importers were given the raw database pointer, so both go before the database is closed
    // and released.
    made.manager.reset();
    made.alone.reset();
    delete made.sheet.data();
    if (made.db) made.db->closeDatabase();
    made.db.reset();
  });
  return f;
}

void BM_QIFDateFormat(benchmark::State& state, bool ours) {
  QIFFixture& f = qifFixture();
  if (!f.sheet || !f.sheet->window() || !f.sheet->formatEncodingSettingsView()) {
    state.SkipWithError("the QIF sheet did not open");
    return;
  }
  KvImportQIFFormatEncodingSettingsView* formats = f.sheet->formatEncodingSettingsView();
  QImage image(f.sheet->window()->size(), QImage::Format_ARGB32_Premultiplied);
  // Between two day.month.year formats: both read every date of the file.
  const qint64 codes[] = {1, 2};
  int turn = 0;
  for (auto _ : state) {
    // Gives 1, 2, 1, 2 and so on, so within a run each iteration asks for another format than the
    // one before.
    const qint64 code = codes[turn++ % 2];
    if (ours) {
      formats->dateFormatChanged(code);
      f.sheet->window()->render(&image);
    } else {
      // Passes the code under the DateFormat key straight to the importer, with no view and no
      // paint in the time.
      f.alone->updateImportSettingsFromGUI({{QStringLiteral("DateFormat"), code}});
    }
  }
}

BENCHMARK_CAPTURE(BM_QIFDateFormat, Ours, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_QIFDateFormat, Base, false)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
