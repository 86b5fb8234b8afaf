// Selecting a 16 MiB log in the logs pane until its text is painted, beside reading the same
// file with QFile::readAll and QString::fromUtf8, in the same run. The goal: the pane takes at
// most three times as long as the plain reading.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "KvAppEntityManagerFactory.h"
#include "KvCHBCICommunicator.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvLogTextView.h"
#include "KvLogsPrefPane.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvView.h"

namespace {

// A database whose FinTS log folder holds one log just under the shown maximum.
struct LogWorld {
  // Declared first and so destroyed last: the folder is removed after the database object inside
  // it is gone.
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::unique_ptr<KvLogsPrefPane> pane;
  QWidget window;
  QString log;
  LogWorld() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Logs.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    const QString folder = online->hbciCommunicator()->hbciCommunicationLogsFolderPath();
    // The folder may not exist yet in a new database, and QFile would not create it.
    QDir().mkpath(folder);
    log =
        QDir(folder).filePath(QStringLiteral("KvHBCICommunicationLog_20260301_10_00_00_0000.log"));
    QFile file(log);
    if (file.open(QIODevice::WriteOnly)) {
      const QByteArray line = "HNHBK:1:3+000000000123+300+0+1'HKIDN:2:2+280:12030000+user1+0+0'\n";
      // The size is tested before each write, so the file ends less than one line below the
      // maximum and never above it. With 10-byte lines and a limit of 25 it would stop at 20.
      for (qint64 written = 0; written + line.size() <= KvLogsPrefPane::maxShownBytes();)
        written += file.write(line);
    }
    // Closing flushes QFile's buffer, so the whole log is on disk before the pane is created and
    // given the database.
    file.close();
    pane = std::make_unique<KvLogsPrefPane>();
    pane->setOpenDatabaseManager(db.get());
    window.resize(800, 700);
    pane->addAsSubViewToContainerView(&window);
    window.show();
    QApplication::processEvents();
  }
  ~LogWorld() {
    // The pane goes first, while the window that hosts it and the database it was given still
    // exist. Member order alone would destroy the window before the pane.
    pane.reset();
    QApplication::processEvents();
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
};

// Mean of the plain reading, left here for BM_SelectLogInPane. It stays 0 if that benchmark has
// not run, and the ratio is then reported as 0.
double plainSeconds = 0;

void BM_ReadLogPlainly(benchmark::State& state) {
  LogWorld world;
  double sum = 0;
  for (auto _ : state) {
    // The time covers opening, reading and decoding. Building the world happens before the loop
    // and is not counted.
    QElapsedTimer timer;
    timer.start();
    QFile file(world.log);
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    benchmark::DoNotOptimize(text.size());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  plainSeconds = sum / double(state.iterations());
}

void BM_SelectLogInPane(benchmark::State& state) {
  LogWorld world;
  KvOsxTableView* table = world.pane->logsTableView()->osxTableView();
  double sum = 0;
  for (auto _ : state) {
    // Clearing the selection before the timer starts makes the next selection of row 0 a real
    // change, so the log is loaded anew in each iteration.
    table->selectRowIndexes({}, false);
    world.pane->tableViewSelectionDidChange();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    // Row 0 is the one log written by LogWorld. The time then runs on through the loading loop,
    // which keeps handling events until the pane reports that it is done.
    table->selectRowIndexes({0}, false);
    world.pane->tableViewSelectionDidChange();
    while (world.pane->isLoadingLog()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    // repaint paints at once, whereas update would queue the painting beyond the end of the
    // measurement.
    world.pane->logTextView()->viewport()->repaint();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    sum += seconds;
  }
  const double pane = sum / double(state.iterations());
  // With 12 ms for the plain reading and 30 ms for the pane this gives 2.5, within the goal of
  // three.
  state.counters["pane/plain"] = plainSeconds > 0 ? pane / plainSeconds : 0;
}

// The order of these two registrations matters, as the second benchmark divides by the mean stored
// by the first. Manual time makes the library use the seconds passed to SetIterationTime.
BENCHMARK(BM_ReadLogPlainly)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectLogInPane)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
