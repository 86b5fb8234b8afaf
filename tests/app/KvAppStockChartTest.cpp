// The depot's price charts as the application makes them: the stock manager fills the chart
// library's own data sources, which the chart layers draw.
#include "../chart/ChartTestSupport.h"

#include "BRChartDataSource.h"
#include "KvAppEntityManagerFactory.h"
#include "KvCDStock.h"
#include "KvCDStockEntry.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "TestDecimal.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kvtest::dec;
// Times are UTC so that day boundaries don't shift with the machine's time zone.
QDateTime at(int y, int m, int d, int h = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

// Each test gets its own database in a temporary directory and a clock that stands still, so chart
// columns and values that depend on today come out the same on every run.
class AppStockChartTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Set before the database opens, so that whatever asks for today while opening already gets 15
    // March 2026.
    KvHelper::setCurrentDateProviderForTesting([] { return at(2026, 3, 15, 10); });
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Depot.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    stocks = dynamic_cast<KvCStockManager*>(db->stockManager());
    ASSERT_NE(stocks, nullptr);
    stocks->databaseWillBeClosed();  // no quote refresh during the test
  }
  // Also runs when SetUp stopped at a failed assertion, hence the check for a missing database.
  // The date provider is global and must be cleared, or later tests would keep the fixed day.
  void TearDown() override {
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  KvCDStock* stock(const QString& name, const char* latest) {
    KvCDStock* s = stocks->addNewStockToStockList(nullptr);
    s->setName(name);
    s->setDatasource(0);
    s->setLast_stock_rate(dec(latest));
    return s;
  }
  // Closes are dated at noon, inside the day whether a range ends at midnight or at 23:00.
  void price(KvCDStock* s, const QDate& d, const char* close) {
    KvCDStockEntry* e = KvCDStockEntry::insertNewObjectInContext(s->managedObjectContext());
    e->setStock(s);
    e->setDate(QDateTime(d, QTime(12, 0), Qt::UTC));
    e->setClose_amount(dec(close));
  }

  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  // Borrowed from the database manager; not to be used once db is reset.
  KvCStockManager* stocks = nullptr;
};

TEST_F(AppStockChartTest, ChartsAreTheChartLibrarysDataSources) {
  KvCDStock* a = stock(QStringLiteral("Alpha"), "12");
  KvCDStock* b = stock(QStringLiteral("Beta"), "7");
  ASSERT_TRUE(stocks->changeStockColorForStock(KvColor::blueColor(), a));
  // Integer division gives closes of 8, 9, 10, 11 and 12 on 1, 4, 7, 10 and 13 March.
  for (int d = 1; d <= 14; d += 3)
    price(a, QDate(2026, 3, d), QByteArray::number(8 + d / 3).constData());
  // The latest quote of 7 differs from both closes, so a column's value tells which of the three
  // it came from.
  price(b, QDate(2026, 2, 27), "5");
  price(b, QDate(2026, 3, 9), "6");

  // Three days give five columns, 28 February to 4 March, one extra on each side. Alpha has no
  // price before 1 March, so column 0 holds 0.
  const std::shared_ptr<QObject> single =
      stocks->chartDataSourceForStockStartDateEndDate(a, at(2026, 3, 1), at(2026, 3, 3, 23));
  auto* data = qobject_cast<BRChartDataSource*>(single.get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->rows(), 1u);
  EXPECT_EQ(data->columns(), 5u);
  // The 4 March column lies after the end day: it carries 3 March's value.
  const float expected[] = {0, 8, 8, 8, 8};
  for (quint64 c = 0; c < 5; ++c) EXPECT_EQ(data->floatValueAtRowColumn(0, c), expected[c]) << c;
  EXPECT_EQ(data->columnLabelAtIndex(0), QString());
  EXPECT_EQ(data->columnLabelAtIndex(4),
            KvCDateFormatter::standardDateFormatter()->stringFromDate(at(2026, 3, 4)));
  EXPECT_TRUE(data->useAutoMinMaxValues() && data->firstColumnIsStartValue() &&
              data->lastColumnIsEndValue());
  EXPECT_EQ(data->colorForRow(0), KvColor::blueColor().systemColor());
  EXPECT_NE(data->numberFormatter(), nullptr);

  // 25 February to 20 March is 24 days, plus the two outer columns makes 26. Column c is 24
  // February plus c days, so column 12 is 8 March.
  const std::shared_ptr<QObject> both =
      stocks->chartDataSourceForStocksStartDateEndDate({a, b}, at(2026, 2, 25), at(2026, 3, 20));
  auto* two = qobject_cast<BRChartDataSource*>(both.get());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->rows(), 2u);
  EXPECT_EQ(two->columns(), 26u);
  EXPECT_EQ(two->rowLabelAtIndex(1), QStringLiteral("Beta"));
  EXPECT_EQ(two->floatValueAtRowColumn(1, 25), 7.0f);  // 21 March: the latest quote
  EXPECT_EQ(two->floatValueAtRowColumn(1, 12), 5.0f);  // 8 March carries 27 February's close
  EXPECT_EQ(two->floatValueAtRowColumn(1, 13), 6.0f);  // 9 March

  // The line chart draws it: something besides the white ground, in the first stock's blue.
  const auto layer =
      charttest::makeChart(2, qobject_pointer_cast<BRChartDataSource>(both), 640, 360);
  const QImage image = charttest::renderLayersAfter(*layer, 10.0);
  // The picture is written only on request and has no effect on the result; the ratio in its name
  // keeps runs at different ratios apart.
  if (qEnvironmentVariableIsSet("KV_CHART_PNG_DIR"))
    image.save(qEnvironmentVariable("KV_CHART_PNG_DIR") +
               QStringLiteral("/stock_chart_r%1.png").arg(image.devicePixelRatio()));
  int blue = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      // White fails on its red and green parts, and so do pale pixels blended at a line's edge.
      if (p.blue() > 180 && p.red() < 90 && p.green() < 90) ++blue;
    }
  EXPECT_GT(blue, 100);
}

}  // namespace
