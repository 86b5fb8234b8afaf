// The entry inspector while the user arrows down the list: selecting the next entry and painting
// the inspector, beside painting the same inspector unchanged; and a selection of 1,000 entries
// (every field in its multiple-values state) beside a selection of one, both painted.
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "Bundle.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

namespace {

// One InspectorWorld, a local of main, holds the database, the entries, the inspector and the
// target image, and the benchmark functions reach it through theWorld. Each timed round changes
// the selection or requests an update, then calls paint() to draw the inspector into that image.
// The cases share the inspector, so each sets the selection it needs instead of relying on what an
// earlier case left.
constexpr int kEntries = 2000;

struct InspectorWorld {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCTransactionsManager* tm = nullptr;
  QList<KvCDBasisEntry*> entries;
  std::unique_ptr<KvEntryInspectorGuiCtrl> inspector;
  QImage picture;

  InspectorWorld() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("0B1C - Inspector.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    auto* categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    // Off before the account, categories and entries are made, so none of these changes is
    // recorded for undo.
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
    KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    giro->setCurrency(QStringLiteral("EUR"));
    QList<KvCDCategory*> kinds;
    for (const char* name : {"Food", "Rent", "Car", "Salary", "Leisure"}) {
      KvCDCategory* made =
          categories->addNewCategoryWithNameSuperCategory(QString::fromLatin1(name), nullptr);
      made->setName(QString::fromLatin1(name));
      kinds << made;
    }
    const QStringList titles = {QStringLiteral("Groceries Müller"), QStringLiteral("Rent"),
                                QStringLiteral("Fuel"), QStringLiteral("Salary"),
                                QStringLiteral("Cinema")};
    const QDateTime first(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    tm->beginBatchImport();
    for (int i = 0; i < kEntries; ++i) {
      // Dates repeat after 300 days, so entry 300 is back on 1 January. The amount is made in
      // cents and shifted two places: entry 7 gives 55433 - 50000 = 5433, or 54.33. As 7919 shares
      // no factor with 100000, no two of the 2,000 entries have the same amount.
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          first.addDays(i % 300),
          kvp::Decimal(qint64((i * 7919) % 100000 - 50000)).multiplyingByPowerOf10(-2), giro);
      // Titles and categories step together through five values, so neighbours differ in both;
      // entry 7 becomes "Fuel7" in category Car.
      entry->setTitle(titles[i % titles.size()] + QString::number(i % 13));
      entry->setComment(i % 3 ? QString() : QStringLiteral("paid by card"));
      entry->setCategory(kinds[i % kinds.size()]);
      entries << entry;
    }
    tm->endBatchImport();
    inspector = std::make_unique<KvEntryInspectorGuiCtrl>(QRectF(0, 0, 332, 700));
    inspector->setTransactionsManager(tm);
    inspector->resize(332, 700);
    // Must follow resize(): the image takes its size here and keeps it for every later paint.
    picture = QImage(inspector->size(), QImage::Format_ARGB32_Premultiplied);
    inspector->setTransactions({entries.first()});
    paint();
  }
  // The inspector drops the manager and is destroyed while the database is still open, as tm comes
  // from that database. Declared first, dir is destroyed last, so its folder outlives db.
  ~InspectorWorld() {
    inspector->setTransactionsManager(nullptr);
    inspector.reset();
    db->closeDatabase();
  }
  // Queued events are delivered first, so work that a new selection has posted is done before the
  // picture is drawn and counts towards the timing.
  void paint() {
    QApplication::processEvents();
    picture.fill(Qt::white);
    QPainter painter(&picture);
    inspector->render(&painter);
  }
};

InspectorWorld* theWorld = nullptr;

void BM_NextEntry(benchmark::State& state) {
  InspectorWorld& w = *theWorld;
  int next = 0;
  for (auto _ : state) {
    next = (next + 1) % kEntries;
    w.inspector->setTransactions({w.entries[next]});
    w.paint();
  }
}

void BM_Unchanged(benchmark::State& state) {
  InspectorWorld& w = *theWorld;
  w.inspector->setTransactions({w.entries.first()});
  for (auto _ : state) {
    w.inspector->update();
    w.paint();
  }
}

// Needs twice `size` entries, as mid() shortens a list that would run past the end: 1000 takes
// entries 0 to 999 and 1000 to 1999, just filling kEntries, and 1 takes entries 0 and 1.
void BM_Selection(benchmark::State& state) {
  InspectorWorld& w = *theWorld;
  const qsizetype size = state.range(0);
  // Two selections of the same size alternate, so every round is a real change.
  const QList<KvCDBasisEntry*> a = w.entries.mid(0, size), b = w.entries.mid(size, size);
  bool flip = false;
  for (auto _ : state) {
    w.inspector->setTransactions(flip ? a : b);
    flip = !flip;
    w.paint();
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  kvbench::PrivateHome home;
  QApplication app(argc, argv);
  kvp::Bundle::setResourcesFolderForTesting(QStringLiteral(KV_RESOURCES_DIR));
  InspectorWorld world;
  theWorld = &world;
  benchmark::RegisterBenchmark("NextEntry_vs_unchanged/Ours", BM_NextEntry)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("NextEntry_vs_unchanged/Baseline", BM_Unchanged)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Thousand_vs_one/Ours", BM_Selection)
      ->Arg(1000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Thousand_vs_one/Baseline", BM_Selection)
      ->Arg(1)
      ->Unit(benchmark::kMillisecond);
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
