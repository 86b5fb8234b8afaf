#pragma once

#include "../transactions/LedgerTestSupport.h"

#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockEntry.h"
#include "KvCDStockList.h"
#include "KvCStockChartFactory.h"
#include "KvCStockGuiProtocol.h"
#include "KvCStockManager.h"
#include "KvColor.h"

#include "TestEnvironment.h"

#include <QtGui/QColor>

#include <chrono>
#include <optional>
#include <vector>

namespace stocktest {

using namespace ledgertest;

// Runs the event loop until `done` holds or `ms` passes; returns whether it holds.
template <typename Done>
bool runUntil(Done done, int ms = 60000) {
  kvtest::waitUntil([&] { return done(); }, std::chrono::milliseconds(ms));
  // The condition is evaluated once more after the wait, so it must be repeatable and free of side
  // effects. A timeout gives false here and does not fail the test by itself.
  return done();
}

// A row of a chart as drawn: a price per column, or none where the line has a gap.
using ChartRow = std::vector<std::optional<float>>;
inline constexpr std::nullopt_t gap = std::nullopt;

// The chart data source of the tests: a plain matrix with its labels and settings.
class MatrixChart : public QObject {
 public:
  quint64 rows = 0;
  quint64 columns = 0;
  std::vector<ChartRow> cells;  // [row][column]
  QStringList rowLabels, columnLabels;
  std::vector<QColor> rowColors;
  QString title, valuesLabel, columnsLabel;
  bool autoMinMax = false, firstIsStart = false, lastIsEnd = false;
  std::shared_ptr<kvp::NumberFormatter> formatter;
  // Goes up even when the same count is set again, so a test can tell a refilled chart from an
  // untouched one.
  int fills = 0;  // how often the column count was set

  // Brings cells, colours and labels to the current counts. Values within the new size are kept,
  // and new cells start at 0, not as gaps, so a gap in a result was set on purpose.
  void resize() {
    cells.resize(rows);
    for (ChartRow& row : cells) row.resize(columns, 0.0f);
    rowColors.resize(rows);
    while (quint64(rowLabels.size()) < rows) rowLabels << QString();
    while (quint64(rowLabels.size()) > rows) rowLabels.removeLast();
    while (quint64(columnLabels.size()) < columns) columnLabels << QString();
    while (quint64(columnLabels.size()) > columns) columnLabels.removeLast();
  }
  // Returns a copy, and an empty row past the end, so a failed expectation does not turn into an
  // invalid access.
  ChartRow row(quint64 r) const { return r < rows ? cells[r] : ChartRow{}; }
};

class MatrixChartFactory : public KvCStockChartFactory {
 public:
  // The cast is unchecked: it holds because this factory creates nothing but `MatrixChart`
  // objects. A chart from another factory must not be passed in.
  static MatrixChart* m(QObject* o) { return static_cast<MatrixChart*>(o); }
  std::shared_ptr<QObject> newChartDataSourceWithRowsColumnsDataType(quint64 rows, quint64 columns,
                                                                     qint32 dataType) override {
    EXPECT_EQ(dataType, 0);
    auto chart = std::make_shared<MatrixChart>();
    chart->rows = rows;
    chart->columns = columns;
    chart->resize();
    ++made;
    return chart;
  }
  // The count is stored before `resize`, which reads it.
  void setRows(QObject* d, quint64 rows) override { m(d)->rows = rows, m(d)->resize(); }
  void setColumns(QObject* d, quint64 columns) override {
    m(d)->columns = columns, m(d)->resize(), ++m(d)->fills;
  }
  void setFloatValueForRowColumn(QObject* d, float value, quint64 row, quint64 column) override {
    // A failed ASSERT returns from the function, so an index out of range is reported and the
    // write below is skipped.
    ASSERT_LT(row, m(d)->rows);
    ASSERT_LT(column, m(d)->columns);
    m(d)->cells[row][column] = value;
  }
  void setValueMissingForRowColumn(QObject* d, quint64 row, quint64 column) override {
    ASSERT_LT(row, m(d)->rows);
    ASSERT_LT(column, m(d)->columns);
    // An empty optional is a gap in the line, distinct from a price of 0.
    m(d)->cells[row][column] = std::nullopt;
  }
  void setColorForRow(QObject* d, const QColor& color, quint64 row) override {
    ASSERT_LT(row, m(d)->rows);
    m(d)->rowColors[row] = color;
  }
  void setRowLabelStringAtIndex(QObject* d, const QString& label, quint64 row) override {
    ASSERT_LT(row, m(d)->rows);
    m(d)->rowLabels[qsizetype(row)] = label;
  }
  void setColumnLabelStringAtIndex(QObject* d, const QString& label, quint64 column) override {
    ASSERT_LT(column, m(d)->columns);
    m(d)->columnLabels[qsizetype(column)] = label;
  }
  void setNumberFormatter(QObject* d, std::shared_ptr<kvp::NumberFormatter> f) override {
    m(d)->formatter = f;
  }
  void setChartTitle(QObject* d, const QString& t) override { m(d)->title = t; }
  void setValuesLineLabel(QObject* d, const QString& t) override { m(d)->valuesLabel = t; }
  void setColumnsLineLabel(QObject* d, const QString& t) override { m(d)->columnsLabel = t; }
  void setUseAutoMinMaxValues(QObject* d, bool use) override { m(d)->autoMinMax = use; }
  void setFirstColumnIsStartValue(QObject* d, bool is) override { m(d)->firstIsStart = is; }
  void setLastColumnIsEndValue(QObject* d, bool is) override { m(d)->lastIsEnd = is; }
  int made = 0;
};

// A stock manager whose downloads the test says are running.
class TestStockManager : public KvCStockManager {
 public:
  using KvCStockManager::KvCStockManager;
  QSet<const KvCDStock*> loading;
  // Adds to the real state and does not replace it: a download that is actually running still
  // counts when `loading` is empty.
  bool isLoadingStock(const KvCDStock* stock) const override {
    return loading.contains(stock) || KvCStockManager::isLoadingStock(stock);
  }
};

class StockFactory : public KvCLedgerEntityManagerFactory {
 public:
  using KvCLedgerEntityManagerFactory::KvCLedgerEntityManagerFactory;
  // Has to be set before the database is opened, because it is handed over when the manager is
  // made.
  std::shared_ptr<KvCLedgerServicesInterface> rates;
  std::shared_ptr<MatrixChartFactory> charts = std::make_shared<MatrixChartFactory>();
  std::shared_ptr<KvCStockChartFactory> drawnCharts;  // set: used instead of `charts`
  std::unique_ptr<KvCStockManagerInterface> newStockManager(
      KvCOpenDatabaseManager* manager) override {
    // A drawing factory takes precedence when one is set. Otherwise the matrices are used, and
    // `charts` stays reachable for the test.
    return std::make_unique<TestStockManager>(
        manager, rates, drawnCharts ? drawnCharts : std::shared_ptr<KvCStockChartFactory>(charts));
  }
};

// Puts each notification into one list as kind and key path, for example "stock:stock_entries", so
// both order and number can be compared. The object concerned is not recorded.
class RecordingStockGui : public KvCStockGuiProtocol {
 public:
  QStringList calls;
  void stockListsUpdated() override { calls << "lists"; }
  void updateStockKeyPath(KvCDStock*, const QString& keyPath) override {
    calls << "stock:" + keyPath;
  }
  void updateStockListKeyPath(KvCDStockList*, const QString& keyPath) override {
    calls << "folder:" + keyPath;
  }
  void stockManagerWillDeallocate(KvCStockManager*) override { calls << "dealloc"; }
  void updateStockBuyKeyPath(KvCDStockBuy*, const QString& keyPath) override {
    calls << "buy:" + keyPath;
  }
  void updateStockEntryKeyPath(KvCDStockEntry*, const QString& keyPath) override {
    calls << "entry:" + keyPath;
  }
  void stockChartDataSourceUpdated(QObject* dataSource) override {
    calls << "chart";
    // Stores plain pointers without ownership, so they may be used only while the chart's owner
    // keeps it alive.
    charts << dataSource;
  }
  QList<QObject*> charts;
};

// Turns an unset value into NaN, which lets a test tell "no value" from a stored 0.
inline kvp::Decimal storedDecimal(const kvp::ManagedObject* object, const char* key) {
  const QVariant value = object->valueForKey(QString::fromLatin1(key));
  return value.isNull() ? kvp::Decimal::notANumber()
                        : object->decimalValue(QString::fromLatin1(key));
}

class StockFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The clock is fixed before the database opens, so whatever is created then already sees 15
    // March 2026, 10:00.
    KvHelper::setCurrentDateProviderForTesting([] { return day(2026, 3, 15, 10); });
    services = std::make_shared<RecordingServices>();
    services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("0.9");
    auto factory = std::make_shared<StockFactory>(services);
    // One object serves as both the factory's services and the source of rates, so changing
    // `services->currentRates` in a test reaches the manager's conversions.
    factory->rates = services;
    factory->drawnCharts = drawnChartFactory();
    charts = factory->charts;
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Depot.kvdb"))),
        factory);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    // The cast succeeds only if the database took its manager from this factory, and the check
    // below stops the test otherwise.
    stocks = dynamic_cast<TestStockManager*>(db->stockManager());
    ASSERT_NE(stocks, nullptr);
    stocks->addStockGuiController(&gui);
    root = stocks->mainStockList();
    ASSERT_NE(root, nullptr);
    // Fixes the currency in which the root is summed, as the expected totals are in euros.
    root->setCurrency(QStringLiteral("EUR"));
  }
  // The chart factory of a fixture whose charts are drawn; none: the plain matrices.
  virtual std::shared_ptr<KvCStockChartFactory> drawnChartFactory() { return nullptr; }
  void TearDown() override {
    // A test that has closed the database itself must set `stocks` to null, or this call would use
    // a destroyed manager. The controller is removed before closing because it need not hear about
    // the end.
    if (stocks) stocks->removeStockGuiController(&gui);
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  KvCDStockList* folder(KvCDStockList* parent, const QString& currency = QStringLiteral("EUR")) {
    KvCDStockList* list = stocks->addNewStockListToStockList(parent);
    list->setCurrency(currency);
    // Set directly on the object, so the manager sends no notification for it.
    list->setIncluded_in_funds(true);
    return list;
  }
  // A stock kept by hand holding `shares` at `price`.
  KvCDStock* stock(KvCDStockList* list, const QString& currency, const char* shares,
                   const char* price, const QString& name = QString()) {
    KvCDStock* s = stocks->addNewStockToStockList(list);
    s->setName(name);
    s->setCurrency(currency);
    s->setDatasource(0);
    KvCDStockBuy* buy = stocks->addNewStockBuyToStock(s);
    // Each share costs 1, so 2 shares at a price of 5 are worth 10 with a profit of 8.
    stocks->changeStockBuyPriceForStockBuy(dec("1"), buy);
    stocks->changeStockBuyQuantityForStockBuy(QString::fromLatin1(shares).toDouble(), buy);
    // Goes through the manager and comes last, when currency and quantity are in place, so value,
    // profit and folder amounts are calculated from complete data.
    stocks->changeStockLastStockRateForStock(dec(price), s);
    return s;
  }
  // Lists the direct members in their stored order, folders included, without going into them.
  static QStringList names(KvCDStockList* list) {
    QStringList result;
    for (KvCDStockListObject* member : list->list_objects()) result << member->name();
    return result;
  }

  QTemporaryDir dir;
  std::shared_ptr<RecordingServices> services;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  // Owned by `db` and gone once that is reset.
  TestStockManager* stocks = nullptr;
  KvCDStockList* root = nullptr;
  RecordingStockGui gui;
  std::shared_ptr<MatrixChartFactory> charts;
};

}  // namespace stocktest
