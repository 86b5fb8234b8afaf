// Importing 10 years of daily history (2,500 rows) into a stock that already has an entry for
// every one of those days beside importing it into a stock without entries: finding a day's
// entry must not grow with the number of entries.

#include "BenchHome.h"
#include "BenchRatioReporter.h"

#include "KvCDStock.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockDataSource.h"
#include "KvCStockManager.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

constexpr int kRows = 2500;

class StockFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCStockManagerInterface> newStockManager(
      KvCOpenDatabaseManager* manager) override {
    // depot() casts the database's stock manager to this class to call the import directly.
    return std::make_unique<KvCStockManager>(manager, nullptr);
  }
};

// The folder is declared before the database and so deleted after it.
struct Depot {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCStockManager* stocks = nullptr;
  KvCDStock* filled = nullptr;
  QVariantMap history;
};

// Gives main access to the one depot, so that it can release it before the application object
// goes.
std::unique_ptr<Depot>& depotSlot() {
  static std::unique_ptr<Depot> slot;
  return slot;
}

// Builds a result in the form the import expects, with a start date, an end date and one map per
// day.
QVariantMap historyOf(int rows) {
  const QDateTime first(QDate(2016, 1, 4), QTime(0, 0), Qt::UTC);
  QVariantList data;
  for (int i = 0; i < rows; ++i) {
    // Weekdays only, as the service answers.
    const QDateTime date = first.addDays(i / 5 * 7 + i % 5);
    QVariantMap row;
    row.insert(KvCStockDataSource::kDataDate, date);
    // Prices rise by a cent per row, from 100.00 to 124.99 for 2,500 rows, in exact decimals.
    const kvp::Decimal price = kvp::Decimal(10000 + i).multiplyingByPowerOf10(-2);
    for (const QString& key : {KvCStockDataSource::kDataOpen, KvCStockDataSource::kDataClose,
                               KvCStockDataSource::kDataHigh, KvCStockDataSource::kDataLow,
                               KvCStockDataSource::kDataAdjClose, KvCStockDataSource::kDataVolume})
      row.insert(key, QVariant::fromValue(price));
    data.append(row);
  }
  QVariantMap result;
  result.insert(KvCStockDataSource::kResultStartDate, first);
  // For 2,500 rows this is day 3507, ten days after the last row, so the range covers them all.
  result.insert(KvCStockDataSource::kResultEndDate, first.addDays(rows / 5 * 7 + 7));
  result.insert(KvCStockDataSource::kResultData, data);
  return result;
}

// On the first call it opens the database and imports the history once into the filled stock. From
// then on, each import into that stock finds an entry for every day.
Depot& depot() {
  std::unique_ptr<Depot>& slot = depotSlot();
  if (!slot) {
    slot = std::make_unique<Depot>();
    Depot* d = slot.get();
    d->db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(d->dir.path()).filePath("B3 - Depot.kvdb")),
        std::make_shared<StockFactory>());
    d->db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    d->db->managedObjectContext()->undoManager()->disableUndoRegistration();
    d->stocks = dynamic_cast<KvCStockManager*>(d->db->stockManager());
    d->history = historyOf(kRows);
    d->filled = d->stocks->addNewStockToStockList(nullptr);
    d->stocks->importStockDataFromResultDictForStock(d->history, d->filled);
  }
  return *slot;
}

void BM_Import2500Rows(benchmark::State& state, bool existing) {
  Depot& d = depot();
  for (auto _ : state) {
    KvCDStock* stock = d.filled;
    // An import fills the stock, so the empty case needs a new one each time, made with the clock
    // stopped. These stocks stay in the database until the end.
    if (!existing) {
      state.PauseTiming();
      stock = d.stocks->addNewStockToStockList(nullptr);
      state.ResumeTiming();
    }
    d.stocks->importStockDataFromResultDictForStock(d.history, stock);
    // Holds for both cases: importing again must update the existing entries, and a single
    // duplicate day would give 2,501.
    if (stock->countOfStock_entries() != kRows) state.SkipWithError("wrong number of entries");
  }
}

// Ours imports over existing entries. Empty is the baseline, and main passes its name to the ratio
// report.
BENCHMARK_CAPTURE(BM_Import2500Rows, Ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import2500Rows, Empty, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  // Fixes the current date after the last row of the history, so the result does not depend on the
  // day of the run.
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 7, 5), QTime(10, 0), Qt::UTC); });
  const int result = kvbench::runWithRatios(argc, argv, "Empty");
  // Releases the database while the application object and the private home still exist. The
  // static slot would otherwise keep it until after main has returned.
  depotSlot().reset();
  return result;
}
