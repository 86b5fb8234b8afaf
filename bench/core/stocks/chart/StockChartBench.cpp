// Filling the price chart of 10 stocks over 5 years (one column per day, on the chart library's
// data source) beside fetching the same price entries alone: walking the days and carrying
// values must cost no more than the fetch it needs.

#include "BenchHome.h"
#include "BenchRatioReporter.h"

#include "BRChartStockChartFactory.h"
#include "KvCDStock.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockDataSource.h"
#include "KvCStockManager.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <memory>

namespace {

// Sets both how many stocks depot() creates and the entry count the fetch case demands, so the two
// move together.
constexpr int kStocks = 10;
const QDateTime kStart(QDate(2021, 7, 1), QTime(0, 0), Qt::UTC);
const QDateTime kEnd(QDate(2026, 6, 30), QTime(23, 59, 59), Qt::UTC);

// Gives the database a KvCStockManager that holds a chart factory. depot() relies on this override
// when it casts the stock manager to that concrete type.
class StockFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCStockManagerInterface> newStockManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCStockManager>(manager, nullptr,
                                             std::make_shared<BRChartStockChartFactory>());
  }
};

// Members are destroyed in reverse order, so db is gone before dir deletes the folder its file
// lies in. The raw pointers come from db and must not be used after it.
struct Depot {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCStockManager* stocks = nullptr;
  QList<KvCDStock*> list;
};

std::unique_ptr<Depot>& depotSlot() {
  static std::unique_ptr<Depot> slot;
  return slot;
}

// Weekday prices from a little before the period to its end.
QVariantMap historyOf(int stock) {
  const QDateTime first = kStart.addDays(-30);
  QVariantList data;
  // Starts 30 days early, on 1 June 2021, so the first charted day already has prices before it.
  for (QDateTime date = first; date <= kEnd; date = date.addDays(1)) {
    // Qt counts Monday as 1 and Sunday as 7, so this drops Saturday and Sunday.
    if (date.date().dayOfWeek() > 5) continue;
    QVariantMap row;
    row.insert(KvCStockDataSource::kDataDate, date);
    // Built in whole cents and then shifted two places. Stock 3 on day 1000 gets 10000 + 300 +
    // 1000 % 997 = 10303, which becomes 103.03.
    const kvp::Decimal price = kvp::Decimal(10000 + stock * 100 + int(first.daysTo(date) % 997))
                                   .multiplyingByPowerOf10(-2);
    row.insert(KvCStockDataSource::kDataOpen, QVariant::fromValue(price));
    row.insert(KvCStockDataSource::kDataClose, QVariant::fromValue(price));
    data.append(row);
  }
  QVariantMap result;
  result.insert(KvCStockDataSource::kResultStartDate, first);
  result.insert(KvCStockDataSource::kResultEndDate, kEnd);
  result.insert(KvCStockDataSource::kResultData, data);
  return result;
}

// Fills the database on the first call and hands out the same one afterwards, so both cases read
// identical prices and neither times the filling.
Depot& depot() {
  std::unique_ptr<Depot>& slot = depotSlot();
  if (!slot) {
    slot = std::make_unique<Depot>();
    Depot* d = slot.get();
    d->db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(d->dir.path()).filePath("B4 - Depot.kvdb")),
        std::make_shared<StockFactory>());
    d->db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    d->db->managedObjectContext()->undoManager()->disableUndoRegistration();
    d->stocks = dynamic_cast<KvCStockManager*>(d->db->stockManager());
    d->stocks->databaseWillBeClosed();  // no quote refresh
    for (int i = 0; i < kStocks; ++i) {
      KvCDStock* stock = d->stocks->addNewStockToStockList(nullptr);
      stock->setDatasource(0);  // filled from the stored prices, never downloading
      d->stocks->importStockDataFromResultDictForStock(historyOf(i), stock);
      d->list.append(stock);
    }
    // Settles the changes left by the import here, outside the timed loops.
    d->db->managedObjectContext()->processPendingChanges();
  }
  return *slot;
}

void BM_Chart10Stocks5Years(benchmark::State& state, bool chart) {
  Depot& d = depot();
  // The fetch is bounded by the start of the following day, while the chart call takes kEnd
  // itself.
  const QDateTime afterEnd = KvHelper::helper()->getFirstDayTimeOfNextDay(kEnd);
  for (auto _ : state) {
    if (chart) {
      const std::shared_ptr<QObject> data =
          d.stocks->chartDataSourceForStocksStartDateEndDate(d.list, kStart, kEnd);
      benchmark::DoNotOptimize(data.get());
    } else {
      qsizetype count = 0;
      for (KvCDStock* stock : d.list)
        count += d.stocks->getEntriesOfStockFromTo(stock, kStart, afterEnd).size();
      // Guards against a fetch that looks fast because it found little. The period has 1,304
      // weekdays, so ten stocks give about 13,040 entries against the 12,000 demanded.
      if (count < kStocks * 1200) state.SkipWithError("too few entries");
      benchmark::DoNotOptimize(count);
    }
  }
}

BENCHMARK_CAPTURE(BM_Chart10Stocks5Years, Ours, true)->Unit(benchmark::kMillisecond);
// The case name must stay equal to the string main passes to runWithRatios.
BENCHMARK_CAPTURE(BM_Chart10Stocks5Years, FetchOnly, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrivateHome home;
  // The chart data source takes its fonts from the GUI module; no window is shown.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 7, 5), QTime(10, 0), Qt::UTC); });
  const int result = kvbench::runWithRatios(argc, argv, "FetchOnly");
  // The slot is static and would otherwise outlive main's locals. Resetting it here closes the
  // database while the application object and the private home still exist.
  depotSlot().reset();
  return result;
}
