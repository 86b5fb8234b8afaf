/*
 * Checks the price charts that the stock manager builds for one stock or a list of stocks over a
 * period. A test stores closing prices and a latest quote, asks for a chart and compares its rows,
 * labels and colours. The manager caches its charts, so asking again refills the same object.
 * Where history is lacking it asks the local quote server first, and the test must run the event
 * loop until the gui recorder holds a "chart" call before reading the rows. The server's answer
 * has to be set before the chart is asked for.
 */
#include "StockTestSupport.h"

#include "../currency/QuoteServer.h"

#include "KvCDateFormatter.h"
#include "KvCStockChartDataSourceInfo.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

using namespace ledgertest;
using namespace stocktest;

namespace {

// The periods are built in UTC, like the price dates, so the time zone of the machine cannot move
// a price into another column.
QDateTime midnight(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); }
// An end at 23:59:59 keeps the last day inside the period without touching the next one. From
// midnight on 1 March to the last second of 3 March a chart has five columns: the value before,
// the three days, and 4 March.
QDateTime lastSecond(int y, int m, int d) {
  return QDateTime(QDate(y, m, d), QTime(23, 59, 59), Qt::UTC);
}

class StockChartTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    stocks->databaseWillBeClosed();  // no refresh of its own while a test drives the event loop
    // The address goes into the user defaults before a test adds a stock or asks for a chart,
    // because it decides whether a download is possible at all.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        server.address(), QStringLiteral("KvQuoteServiceURLKey"));
  }
  void TearDown() override {
    StockFixture::TearDown();
    // The user defaults are shared by the whole process, so an address left here would send later
    // tests to a server that is gone.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
  }
  // Data source 0 means the stock is kept by hand. Its charts are filled during the call, so tests
  // with such stocks need no event loop.
  KvCDStock* manual(const QString& name) {
    KvCDStock* s = stocks->addNewStockToStockList(nullptr);
    s->setName(name);
    s->setDatasource(0);
    return s;
  }
  // Leaves the data source as the manager sets it and adds a symbol, which together with a service
  // address lets the stock download its history.
  KvCDStock* online(const QString& symbol) {
    KvCDStock* s = stocks->addNewStockToStockList(nullptr);
    s->setSymbol(symbol);
    return s;
  }
  void price(KvCDStock* s, const QDate& d, const char* close) {
    KvCDStockEntry* e = KvCDStockEntry::insertNewObjectInContext(s->managedObjectContext());
    e->setStock(s);
    // Prices lie at noon. A period that starts at midnight therefore counts a price of its first
    // day on that day, while one that starts at 13:00 already finds it in the column before.
    e->setDate(QDateTime(d, QTime(12, 0), Qt::UTC));
    e->setClose_amount(dec(close));
  }
  static MatrixChart* matrix(const std::shared_ptr<QObject>& o) {
    // The cast is unchecked and relies on the fixture's chart factory making nothing but
    // MatrixChart objects. The result does not own the chart, so the shared pointer must outlive
    // it.
    return static_cast<MatrixChart*>(o.get());
  }
  static QString label(const QDate& d) {
    return KvCDateFormatter::standardDateFormatter()->stringFromDate(
        QDateTime(d, QTime(0, 0), Qt::UTC));
  }
  // GoogleTest builds a new fixture for each test, so the request count covers the requests of one
  // test.
  QuoteServer server;
};

// Today is 15 March 2026, 10:00; the latest quote is 9.
TEST_F(StockChartTest, ColumnsCarryTheLastCloseAndShowTheQuoteFromToday) {
  KvCDStock* s = manual(QStringLiteral("Plain"));
  s->setLast_stock_rate(dec("9"));
  price(s, QDate(2026, 2, 2), "3");
  price(s, QDate(2026, 2, 27), "4");
  price(s, QDate(2026, 3, 2), "6");
  price(s, QDate(2026, 3, 12), "5");
  price(s, QDate(2026, 3, 13), "7");
  struct Case {
    const char* what;
    QDateTime start, end;
    ChartRow values;
  };
  // Column 0 holds the last close before the start, then comes one column per day, and one more
  // after the end. In the first case column 0 is 4 from 27 February, 1 March carries it on, and
  // the 6 of 2 March fills the rest. In the third, 12 March gives 5, 13 and 14 March give 7, and
  // the quote 9 takes over from 15 March.
  const Case cases[] = {
      {"1 to 3 March: the value before, 1, 2, 3 and 4 March",
       midnight(2026, 3, 1),
       lastSecond(2026, 3, 3),
       {4, 4, 6, 6, 6}},
      {"nothing before the period: a gap until the first close, never 0",
       midnight(2026, 2, 1),
       lastSecond(2026, 2, 3),
       {gap, gap, 3, 3, 3}},
      {"today and later show the latest quote",
       midnight(2026, 3, 13),
       lastSecond(2026, 3, 16),
       {5, 7, 7, 9, 9, 9}},
      {"a period in the future starts from the latest quote",
       midnight(2026, 3, 20),
       lastSecond(2026, 3, 22),
       {9, 9, 9, 9, 9}},
      {"a start within its day",
       QDateTime(QDate(2026, 3, 2), QTime(13, 0), Qt::UTC),
       lastSecond(2026, 3, 3),
       {6, 6, 6, 6}},
      {"a start at a price's own time counts that price on its day",
       QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC),
       lastSecond(2026, 3, 3),
       {4, 6, 6, 6}},
  };
  // Keeps the chart of the first case alive, so that the later cases can be compared with the same
  // object.
  std::shared_ptr<QObject> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::shared_ptr<QObject> chart =
        stocks->chartDataSourceForStockStartDateEndDate(s, c.start, c.end);
    ASSERT_NE(chart, nullptr);
    if (!first) first = chart;
    EXPECT_EQ(chart, first);  // one cached chart per stock
    EXPECT_EQ(matrix(chart)->rows, 1u);
    EXPECT_EQ(matrix(chart)->row(0), c.values);
    // Column 0 has no label; the others are their days, the first one the start itself.
    QStringList labels{QString()};
    // Column 1 is labelled with the start including its time of day, the later ones with midnight
    // of their day. For a start on 2 March at 13:00, column 2 is 3 March at 00:00.
    for (size_t i = 1; i < c.values.size(); ++i)
      labels << KvCDateFormatter::standardDateFormatter()->stringFromDate(
          i == 1 ? c.start
                 : QDateTime(c.start.date().addDays(qint64(i) - 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(matrix(chart)->columnLabels, labels);
    KvCStockChartDataSourceInfo* info = stocks->existingChartDataSourceInfoForStock(s);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->chartStartDate(), c.start);
    EXPECT_EQ(info->chartEndDate(), c.end);
  }
  // Six periods for one stock still mean one call to the factory and one cache entry.
  EXPECT_EQ(charts->made, 1);
  EXPECT_EQ(stocks->chartDataSourceCount(), 1);
  // The depot chart's settings; a single-stock row has no legend but the stock's colour.
  MatrixChart* m = matrix(first);
  EXPECT_TRUE(m->autoMinMax && m->firstIsStart && m->lastIsEnd);
  EXPECT_NE(m->formatter, nullptr);
  EXPECT_EQ(m->rowLabels, QStringList{QString()});
  EXPECT_EQ(m->rowColors[0], s->colorObject()->systemColor());
  // The last case ends on 3 March, so its extra column after the end is labelled 4 March.
  EXPECT_EQ(label(QDate(2026, 3, 4)), m->columnLabels.last());
}

TEST_F(StockChartTest, SeveralStocksGetOneRowEachWithNameAndColour) {
  KvCDStock* a = manual(QStringLiteral("Alpha"));
  KvCDStock* b = manual(QStringLiteral("Beta"));
  a->setLast_stock_rate(dec("1"));
  b->setLast_stock_rate(dec("2"));
  // Both closes are exact in binary floating point, so the rows can be compared for equality. The
  // latest quotes 1 and 2 must not show up, since the period ends well before today.
  price(a, QDate(2026, 3, 1), "10.5");
  price(b, QDate(2026, 3, 2), "20.25");
  const QList<KvCDStock*> both{a, b};
  const std::shared_ptr<QObject> chart = stocks->chartDataSourceForStocksStartDateEndDate(
      both, midnight(2026, 3, 1), lastSecond(2026, 3, 2));
  ASSERT_NE(chart, nullptr);
  MatrixChart* m = matrix(chart);
  EXPECT_EQ(m->rows, 2u);
  EXPECT_EQ(m->row(0), (ChartRow{gap, 10.5f, 10.5f, 10.5f}));
  EXPECT_EQ(m->row(1), (ChartRow{gap, gap, 20.25f, 20.25f}));
  EXPECT_EQ(m->rowLabels, (QStringList{"Alpha", "Beta"}));
  EXPECT_EQ(m->rowColors[1], b->colorObject()->systemColor());
  EXPECT_EQ(stocks->existingChartDataSourceInfoForStocks(both)->chartDataSource(), chart);
  EXPECT_EQ(stocks->existingChartDataSourceInfoForStocks({b, a}), nullptr);  // order matters
  EXPECT_EQ(stocks->existingMultiStockChartDataSourceIncludingStock(b)->chartDataSource(), chart);
  // A chart for a list does not count as the chart of a single stock in it.
  EXPECT_EQ(stocks->existingChartDataSourceInfoForStock(a), nullptr);
  // The same list again is the same chart, refilled for the new period.
  EXPECT_EQ(stocks->chartDataSourceForStocksStartDateEndDate(both, midnight(2026, 3, 2),
                                                             lastSecond(2026, 3, 2)),
            chart);
  // The pointer taken earlier is still good because the chart was refilled in place. The new
  // period has three columns, and the close of 1 March now fills the one before the start as well.
  EXPECT_EQ(m->row(0), (ChartRow{10.5f, 10.5f, 10.5f}));
  // The local shared pointer still holds the chart object; what goes is the manager's knowledge of
  // it.
  stocks->deleteCachedChartDataSources();
  EXPECT_EQ(stocks->existingMultiStockChartDataSourceIncludingStock(b), nullptr);
}

// If the deleted prices counted, 77 would appear in column 0 through 28 February and in column 1
// through 1 March. The row must instead carry the 4 of 27 February up to the 6 of 2 March, and the
// undated 99 must not appear in it.
TEST_F(StockChartTest, DeletedAndUndatedPricesAreNotCharted) {
  KvCDStock* a = manual(QStringLiteral("Alpha"));
  KvCDStock* b = manual(QStringLiteral("Beta"));
  price(a, QDate(2026, 2, 27), "4");
  price(a, QDate(2026, 3, 2), "6");
  price(b, QDate(2026, 3, 1), "2");
  KvCDStockEntry* undated = KvCDStockEntry::insertNewObjectInContext(a->managedObjectContext());
  undated->setStock(a);
  undated->setClose_amount(dec("99"));
  // Deleted while the context has not processed it yet, once before and once inside the period.
  for (const QDate& d : {QDate(2026, 2, 28), QDate(2026, 3, 1)}) {
    price(a, d, "77");
    KvCDStockEntry* gone = nullptr;
    // The undated entry is passed over here, because an invalid date never equals d.
    for (KvCDStockEntry* e : a->stock_entries())
      if (e->date().date() == d) gone = e;
    ASSERT_NE(gone, nullptr);
    a->managedObjectContext()->deleteObject(gone);
  }
  const std::shared_ptr<QObject> chart = stocks->chartDataSourceForStocksStartDateEndDate(
      {a, b}, midnight(2026, 3, 1), lastSecond(2026, 3, 2));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(matrix(chart)->row(0), (ChartRow{4, 4, 6, 6}));
  EXPECT_EQ(matrix(chart)->row(1), (ChartRow{gap, 2, 2, 2}));
}

// A period needs a valid start that lies before its end: the same moment for both is refused just
// like a reversed period. A refused call must also leave nothing in the cache, which the count of
// 0 confirms.
TEST_F(StockChartTest, MissingArgumentsGiveNoChart) {
  KvCDStock* s = manual(QStringLiteral("Plain"));
  EXPECT_EQ(stocks->chartDataSourceForStockStartDateEndDate(nullptr, midnight(2026, 3, 1),
                                                            midnight(2026, 3, 2)),
            nullptr);
  EXPECT_EQ(stocks->chartDataSourceForStockStartDateEndDate(s, QDateTime(), midnight(2026, 3, 2)),
            nullptr);
  EXPECT_EQ(stocks->chartDataSourceForStockStartDateEndDate(s, midnight(2026, 3, 2),
                                                            midnight(2026, 3, 2)),
            nullptr);
  EXPECT_EQ(stocks->chartDataSourceForStocksStartDateEndDate({}, midnight(2026, 3, 1),
                                                             midnight(2026, 3, 2)),
            nullptr);
  EXPECT_EQ(stocks->chartDataSourceForStocksStartDateEndDate({s}, midnight(2026, 3, 3),
                                                             midnight(2026, 3, 2)),
            nullptr);
  EXPECT_EQ(stocks->chartDataSourceCount(), 0);
  // Without a chart factory there are no charts.
  KvCStockManager bare(nullptr, nullptr);
  EXPECT_EQ(
      bare.chartDataSourceForStockStartDateEndDate(s, midnight(2026, 3, 1), midnight(2026, 3, 2)),
      nullptr);
}

TEST_F(StockChartTest, AChartWithoutStoredHistoryIsFilledWhenItArrives) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  s->setLast_stock_rate(dec("9"));
  server.answer(QuoteServer::http("200 OK", "Date,Open,Close\n2026-03-02,1,6\n"));
  // Adding the stock may already have left calls in the recorder, and an old "chart" entry would
  // end the wait below too early.
  gui.calls.clear();
  const std::shared_ptr<QObject> chart = stocks->chartDataSourceForStockStartDateEndDate(
      s, midnight(2026, 3, 1), lastSecond(2026, 3, 3));
  ASSERT_NE(chart, nullptr);
  // The chart object is handed out at once but stays unfilled, so the caller can show it and is
  // told through the gui when the rows are there.
  EXPECT_EQ(matrix(chart)->fills, 0);  // waits for the download
  ASSERT_TRUE(runUntil([&] { return gui.calls.contains("chart"); }));
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(gui.charts, QList<QObject*>{chart.get()});
  // The value comes from the Close column of the answer, 6, and not from Open, 1. The quote 9
  // stays out because it applies from 15 March.
  EXPECT_EQ(matrix(chart)->row(0), (ChartRow{gap, gap, 6, 6, 6}));
}

TEST_F(StockChartTest, ChartsDownloadOnlyBeyondTheStoredPeriod) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  // These two dates tell the manager which history it already has: 1 February 12:00 to the end of
  // 10 March.
  s->setData_start_date(QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC));
  s->setData_end_date(lastSecond(2026, 3, 10));
  price(s, QDate(2026, 2, 27), "4");
  // No rows: the chart that waited shows what is stored.
  server.answer(QuoteServer::http("200 OK", "Date,Open,Close\n"));
  struct Case {
    const char* what;
    QDateTime start, end;
    const char* request;  // the widened period asked for, or none
  };
  // A period that ends today asks for nothing, although the stored history stops on 10 March,
  // while one that ends on 12 March does ask. In the request a, b and c are month, day and year of
  // the start, and d, e and f those of the end, with months counted from zero: a=11, b=27, c=2025
  // is 27 December 2025.
  const Case cases[] = {
      {"inside the stored period", midnight(2026, 2, 20), lastSecond(2026, 3, 5), nullptr},
      {"ending today", midnight(2026, 2, 20), lastSecond(2026, 3, 15), nullptr},
      // 15 January to 1 February 12:00 (17 days) widened by 19 days on each side.
      {"earlier than the stored period", midnight(2026, 1, 15), lastSecond(2026, 3, 5),
       "&d=1&e=20&f=2026&g=d&a=11&b=27&c=2025&"},
      // 10 March 23:59:59 to 12 March (2 days) widened by 4 days, capped at now.
      {"later than the stored period", midnight(2026, 2, 20), lastSecond(2026, 3, 12),
       "&d=2&e=15&f=2026&g=d&a=2&b=6&c=2026&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The server counts over all cases, so the check needs the count from before this one.
    const int before = server.requestCount();
    gui.calls.clear();
    const std::shared_ptr<QObject> chart =
        stocks->chartDataSourceForStockStartDateEndDate(s, c.start, c.end);
    ASSERT_NE(chart, nullptr);
    // Read before the event loop runs, so it shows what the call itself filled.
    const int fills = matrix(chart)->fills;
    if (!c.request) {
      EXPECT_FALSE(stocks->isLoadingStock(s));
      EXPECT_GT(fills, 0);
      continue;
    }
    ASSERT_TRUE(runUntil([&] { return gui.calls.contains("chart"); }));
    ASSERT_EQ(server.requestCount(), before + 1);
    EXPECT_TRUE(server.requests().last().contains(c.request))
        << server.requests().last().toStdString();
    // Besides the days between start and end, there are columns for the first day, the value
    // before and the day after. From 20 February to 12 March that is 20 + 3 = 23.
    EXPECT_EQ(matrix(chart)->columns,
              quint64(KvHelper::helper()->getDaysBeetweenDate1AndDate2(c.start, c.end) + 3));
    // The price of 27 February sits one column further than its distance from the start, because
    // of column 0. For a start on 20 February that is column 7 + 1 = 8.
    EXPECT_EQ(matrix(chart)->row(0)[size_t(c.start.date().daysTo(QDate(2026, 2, 27)) + 1)], 4.0f);
  }
}

TEST_F(StockChartTest, FailedDownloadsAndStocksThatCannotDownloadShowTheStoredPrices) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  price(s, QDate(2026, 3, 2), "6");
  server.answer(QuoteServer::http("404 Not Found", "gone"));
  gui.calls.clear();
  const std::shared_ptr<QObject> chart = stocks->chartDataSourceForStockStartDateEndDate(
      s, midnight(2026, 3, 1), lastSecond(2026, 3, 3));
  ASSERT_TRUE(runUntil([&] { return gui.calls.contains("chart"); }));
  EXPECT_EQ(matrix(chart)->row(0), (ChartRow{gap, gap, 6, 6, 6}));
  // A failed download must not mark the period as stored, or later charts would take the missing
  // history for present.
  EXPECT_FALSE(s->data_start_date().isValid());

  // Without a quote service address nothing can arrive: the chart is filled at once.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("KvQuoteServiceURLKey"));
  KvCDStock* offline = online(QStringLiteral("DEF"));
  price(offline, QDate(2026, 3, 1), "2");
  const std::shared_ptr<QObject> now = stocks->chartDataSourceForStockStartDateEndDate(
      offline, midnight(2026, 3, 1), lastSecond(2026, 3, 2));
  EXPECT_EQ(matrix(now)->row(0), (ChartRow{gap, 2, 2, 2}));
  EXPECT_FALSE(stocks->isLoadingStock(offline));
}

TEST_F(StockChartTest, ColourAndManualModeReachTheCachedChart) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  // Without the address the chart is filled during the call, and no download can change the rows
  // later.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("KvQuoteServiceURLKey"));
  s->setLast_stock_rate(dec("3"));
  const std::shared_ptr<QObject> chart = stocks->chartDataSourceForStockStartDateEndDate(
      s, midnight(2026, 3, 14), lastSecond(2026, 3, 15));
  ASSERT_NE(chart, nullptr);
  const KvColor red = KvColor::redColor();
  ASSERT_TRUE(stocks->changeStockColorForStock(red, s));
  // The new colour must reach the chart that is already handed out, without asking for the chart
  // again.
  EXPECT_EQ(matrix(chart)->rowColors[0], red.systemColor());
  // Kept by hand, the latest price comes from the newest entry up to today.
  price(s, QDate(2026, 3, 15), "8");
  gui.calls.clear();
  ASSERT_TRUE(stocks->changeDataSourceForStock(0, s));
  EXPECT_TRUE(gui.calls.contains("chart"));
  // The quote was 3, but the entry of 15 March replaces it with 8 from that day on. The entry is
  // dated noon and counts although the test's clock stands at 10:00, so the whole of today is
  // included. There is no price for 13 and 14 March, hence the two gaps.
  EXPECT_EQ(matrix(chart)->row(0), (ChartRow{gap, gap, 8, 8}));
}

}  // namespace
