// The organizer over 500 accounts in 50 folders:
// - an import of 1,000 entries spread over the accounts in one batch, from the batch's end to
//   the sidebar repainted ("Import/Ours"), against the ledger's own update of the same batch
//   with no sidebar attached ("Import/Baseline"). Every batch goes into a new store, so both
//   runs import the very same entries into stores alike: in one store a later batch costs the
//   ledger more (more days to shift), which the run measured second would pay;
// - a full updateStructure building every row ("Structure/Ours") against creating and placing
//   as many bare layers as that updateStructure adds to the tree, every row's parts included
//   ("Structure/Baseline");
// - one update of a row drag over the tree (hit test, indicators, repaint: "Drag/Ours")
//   against a plain hit test and the same repaint ("Drag/Baseline").
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QDrag>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvAccountSectionCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvLayer.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerMainLayer.h"
#include "Layer.h"
#include "Transaction.h"

namespace {

constexpr int kFolders = 50;
constexpr int kAccountsPerFolder = 10;
constexpr int kEntries = 1000;

struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  QList<KvCDAccount*> all;
  std::mt19937 random{56};
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Organizer.kvdb"))),
        std::make_shared<KvCLedgerEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    for (int f = 0; f < kFolders; ++f) {
      KvCDAccountList* folder = accounts->addNewAccountListToAccountList(nullptr);
      accounts->changeTitleForAccountList(QStringLiteral("Folder %1").arg(f), folder);
      for (int a = 0; a < kAccountsPerFolder; ++a) {
        KvCDAccount* account = accounts->addNewAccountToAccountList(folder);
        accounts->changeTitleForAccount(QStringLiteral("Account %1.%2").arg(f).arg(a), account);
        all.append(account);
      }
    }
  }
  ~World() {
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
  // Adds one batch; returns the seconds from the batch's end through `after`.
  template <typename After>
  double importBatch(After after) {
    tm->beginBatchImport();
    for (int i = 0; i < kEntries; ++i) {
      KvCDAccount* account = all[int(random() % all.size())];
      tm->addNewTransactionWithDateAmountToAccount(
          QDateTime(QDate(2026, 1, 1).addDays(qint64(random() % 150)), QTime(12, 0)),
          kvp::Decimal(qint64(random() % 20000) - 10000), account);
    }
    QElapsedTimer timer;
    timer.start();
    tm->endBatchImport();
    after();
    return double(timer.nsecsElapsed()) / 1e9;
  }
};

World* theWorld = nullptr;

std::unique_ptr<KvOrganizerGuiCtrl> shownOrganizer(World& world = *theWorld) {
  auto ctrl = std::make_unique<KvOrganizerGuiCtrl>(nullptr);
  ctrl->organizerView()->resize(260, 800);
  ctrl->organizerView()->setClockTime(0);
  ctrl->setOpenDatabaseManager(world.db.get());
  ctrl->updateStructure();
  ctrl->updateLayout();
  return ctrl;
}

void repaint(KvOrganizerMacView* view) {
  QImage image(QSize(260, 800), QImage::Format_ARGB32_Premultiplied);
  view->render(&image, QPoint(), QRegion(0, 0, 260, 800));
}

void BM_ImportOurs(benchmark::State& state) {
  double events = 0, painting = 0;
  for (auto _ : state) {
    World world;
    auto ctrl = shownOrganizer(world);
    repaint(ctrl->organizerView());  // shown: painted once before the import
    const double seconds = world.importBatch([&] {
      QElapsedTimer timer;
      timer.start();
      QApplication::processEvents();
      events += double(timer.nsecsElapsed()) / 1e6;
      timer.restart();
      repaint(ctrl->organizerView());
      painting += double(timer.nsecsElapsed()) / 1e6;
    });
    state.SetIterationTime(seconds);
    ctrl->setOpenDatabaseManager(nullptr);
  }
  // Where the time goes: the queued work after the batch and the repaint (the rest is the
  // batch's end itself, with the rows' synchronous callbacks).
  state.counters["events_ms"] = benchmark::Counter(events, benchmark::Counter::kAvgIterations);
  state.counters["repaint_ms"] = benchmark::Counter(painting, benchmark::Counter::kAvgIterations);
}

void BM_ImportLedger(benchmark::State& state) {
  for (auto _ : state) {
    World world;
    const double seconds = world.importBatch([] { QApplication::processEvents(); });
    state.SetIterationTime(seconds);
  }
}

void BM_StructureOurs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto ctrl = std::make_unique<KvOrganizerGuiCtrl>(nullptr);
    ctrl->organizerView()->resize(260, 800);
    ctrl->setOpenDatabaseManager(theWorld->db.get());
    state.ResumeTiming();
    ctrl->updateStructure();
    state.PauseTiming();
    benchmark::DoNotOptimize(ctrl->accountSectionCtrl()->countOfDisplayedObjects());
    ctrl->setOpenDatabaseManager(nullptr);
    ctrl.reset();
    state.ResumeTiming();
  }
}

// The layers of a tree, masks included.
qsizetype countLayers(const kvp::Layer& layer) {
  qsizetype count = 1;
  if (layer.mask()) count += countLayers(*layer.mask());
  for (const auto& sublayer : layer.sublayers()) count += countLayers(*sublayer);
  return count;
}

// How many layers a full updateStructure of the world's tree adds to the organizer's layer
// tree: every row with all its parts (texts, icons, amounts, badges, marks).
qsizetype layersOfOneStructure() {
  auto ctrl = std::make_unique<KvOrganizerGuiCtrl>(nullptr);
  ctrl->organizerView()->resize(260, 800);
  ctrl->setOpenDatabaseManager(theWorld->db.get());
  const qsizetype before = countLayers(*ctrl->mainLayer());
  ctrl->updateStructure();
  const qsizetype added = countLayers(*ctrl->mainLayer()) - before;
  ctrl->setOpenDatabaseManager(nullptr);
  return added;
}

void BM_StructureBareLayers(benchmark::State& state) {
  const qsizetype layers = layersOfOneStructure();
  for (auto _ : state) {
    auto section = std::make_shared<KvLayer>();
    const kvp::Transaction noActions(true);
    for (qsizetype i = 0; i < layers; ++i) {
      auto layer = std::make_shared<kvp::Layer>();
      layer->setFrame(QRectF(0, 20.0 * double(i), 200, 20));
      section->addSublayer(layer);
    }
    benchmark::DoNotOptimize(section->sublayers().size());
  }
  state.counters["layers"] = double(layers);
}

// Points over the upper and lower halves of the first shown rows, so every step moves the
// insertion line or the folder highlight.
QList<QPointF> dragPoints(KvOrganizerGuiCtrl& ctrl) {
  QList<QPointF> points;
  for (kvp::ManagedObject* element : ctrl.accountSectionCtrl()->representedElements()) {
    const QRectF frame = ctrl.frameOfElement(element);
    if (frame.bottom() > 790) break;
    points << QPointF(frame.center().x(), frame.y() + frame.height() * 0.25)
           << QPointF(frame.center().x(), frame.y() + frame.height() * 0.75);
  }
  return points;
}

// Starts a row drag of the first row and runs `during` while it lasts.
template <typename During>
void whileDragging(KvOrganizerGuiCtrl& ctrl, During during) {
  KvOrganizerMacView* view = ctrl.organizerView();
  view->setDragBeginHandler([&](QDrag&) { during(); });
  const QPointF point =
      ctrl.frameOfElement(ctrl.accountSectionCtrl()->representedElements().front()).center();
  const auto send = [&](QEvent::Type type, const QPointF& at, quint64 time) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, point, 1000);
  send(QEvent::MouseMove, point, 1010);
  send(QEvent::MouseMove, point, 1500);
  view->setDragBeginHandler({});
}

void BM_DragOurs(benchmark::State& state) {
  auto ctrl = shownOrganizer();
  const QList<QPointF> points = dragPoints(*ctrl);
  whileDragging(*ctrl, [&] {
    qsizetype i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          ctrl->organizerView()->updateDraggingWithLocalPoint(points[i++ % points.size()]));
      repaint(ctrl->organizerView());
    }
  });
  ctrl->setOpenDatabaseManager(nullptr);
}

void BM_DragBaseline(benchmark::State& state) {
  auto ctrl = shownOrganizer();
  const QList<QPointF> points = dragPoints(*ctrl);
  qsizetype i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ctrl->elementAtPoint(points[i++ % points.size()]));
    repaint(ctrl->organizerView());
  }
  ctrl->setOpenDatabaseManager(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  World world;
  theWorld = &world;
  benchmark::RegisterBenchmark("Import/Baseline", BM_ImportLedger)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Import/Ours", BM_ImportOurs)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Structure/Ours", BM_StructureOurs)
      ->Iterations(20)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Structure/Baseline", BM_StructureBareLayers)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Drag/Baseline", BM_DragBaseline)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Drag/Ours", BM_DragOurs)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kvbench::RatioReporter reporter("Baseline");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  theWorld = nullptr;
  return 0;
}
