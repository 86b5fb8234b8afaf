/*
 * Runs the Yahoo quote source against a local server and checks what it asks for, what it accepts
 * and how often it calls its delegate. The helpers recent() and history() set the server's answer,
 * start one request and run the event loop until the delegate is called. The two kinds deliver
 * differently: a recent quote is written into the stock and leaves the result empty, while history
 * comes back as a list of rows in the result. The service address has to be in the user defaults
 * first, so SetUp stores it.
 */
#include "StockTestSupport.h"

#include "../currency/QuoteServer.h"

#include "KvCStockDataSourceDelegateProtocol.h"
#include "KvCStockDataSourceYahoo.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

using namespace ledgertest;
using namespace stocktest;

namespace {

// Keeps the outcome of the last call and counts the calls, so that a test can tell one report from
// two or none.
class RecordingDelegate : public KvCStockDataSourceDelegateProtocol {
 public:
  int calls = 0;
  QVariantMap result;
  KvErrorPtr error;
  void dataSourceFinishedLoadingDataForStockResultDictError(KvCStockDataSource*, KvCDStock*,
                                                            const QVariantMap& dict,
                                                            const KvErrorPtr& e) override {
    ++calls;
    result = dict;
    error = e;
  }
};

// Runs the event loop until `done` holds or `ms` pass; true when it held.
class StockDataSourceTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    // Every test here starts with the local address and a stock that has a symbol, since without a
    // symbol no history request is sent.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        server.address(), QStringLiteral("KvQuoteServiceURLKey"));
    s = stocks->addNewStockToStockList(nullptr);
    s->setSymbol(QStringLiteral("ABC"));
  }
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
    StockFixture::TearDown();
  }
  // One recent-quote request answered with `raw`; the delegate's record.
  RecordingDelegate recent(const QByteArray& raw) {
    server.answer(raw);
    // Declared before the source, so it is destroyed after it and the source never holds a pointer
    // to a dead delegate. The caller gets the record by value.
    RecordingDelegate delegate;
    KvCStockDataSourceYahoo source(s);
    source.setDelegate(&delegate);
    source.getRecentData();
    // The request is still open when the call returns, and the delegate is called from the event
    // loop later.
    EXPECT_TRUE(source.isLoading());
    EXPECT_TRUE(runUntil([&] { return delegate.calls > 0; }));
    // By the time the wait ends the source must no longer count as loading, whether the quote was
    // taken or refused.
    EXPECT_FALSE(source.isLoading());
    return delegate;
  }
  // The answer is always sent with status 200, so an error in the record comes from the content.
  // The default period is June 2015, which the header tests rely on.
  RecordingDelegate history(const QByteArray& body, const QDateTime& start = day(2015, 6, 1),
                            const QDateTime& end = day(2015, 6, 30)) {
    server.answer(QuoteServer::http("200 OK", body));
    RecordingDelegate delegate;
    KvCStockDataSourceYahoo source(s);
    source.setDelegate(&delegate);
    source.getDataFromTo(start, end);
    EXPECT_TRUE(runUntil([&] { return delegate.calls > 0; }));
    return delegate;
  }
  static QVariantList rows(const RecordingDelegate& d) {
    return d.result.value(KvCStockDataSource::kResultData).toList();
  }

  QuoteServer server;
  KvCDStock* s = nullptr;
};

// 31 January 2015 must become a=0, b=31, c=2015 and 5 December d=11, e=5, f=2015: months count
// from zero, days from one. The end stands before the start in the address, and the recent quote
// uses another path without a period.
TEST_F(StockDataSourceTest, RequestAddressesCountMonthsFromZero) {
  history("Date,Open,Close\n", day(2015, 1, 31), day(2015, 12, 5));
  KvCStockDataSourceYahoo source(s);
  server.answer(QuoteServer::http("200 OK", "ABC,1,6/30/2015,4:00pm\n"));
  RecordingDelegate delegate;
  source.setDelegate(&delegate);
  source.getRecentData();
  ASSERT_TRUE(runUntil([&] { return delegate.calls > 0; }));
  const QList<QByteArray> requests = server.requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0],
            "GET /table.csv?s=ABC&d=11&e=5&f=2015&g=d&a=0&b=31&c=2015&ignore=.csv HTTP/1.1");
  EXPECT_EQ(requests[1], "GET /d/quotes.csv?s=ABC&f=sl1d1t1c1ohgv&e=.csv HTTP/1.1");
}

TEST_F(StockDataSourceTest, RecentQuotesAreReadStrictly) {
  struct Row {
    const char* name;
    const char* symbol;
    QByteArray raw;
    bool ok;
    const char* last;  // expected last_stock_rate when ok
    const char* high;  // "" = none
    qint64 volume;     // -1 = none
  };
  const auto ok = [](const QByteArray& body) { return QuoteServer::http("200 OK", body); };
  // A line with nine fields fills everything. The one with seven gives no day high, although a
  // value stands in that place. For the London symbol 250.5 becomes 2.505, while the day high
  // stays 251. The refused rows show that the price must be a plain positive number without
  // exponent or grouping, that the symbol must match, and that exactly one line is allowed. A 404
  // fails even with a good line in its body.
  const Row rows[] = {
      {"nine fields", "ABC",
       ok("\"ABC\",12.5,\"6/30/2015\",\"4:00pm\",-0.25,12.1,12.9,11.8,123456\r\n"), true, "12.5",
       "12.9", 123456},
      {"seven fields", "ABC", ok("ABC,12.5,6/30/2015,4:00pm,+0.25,12.1,12.9\n"), true, "12.5", "",
       -1},
      {"pence", "VOD.L", ok("VOD.L,250.5,6/30/2015,4:00pm,1,249,251,248,10\n"), true, "2.505",
       "251", 10},
      {"N/A volume", "ABC", ok("ABC,0.123456789,6/30/2015,4:00pm,N/A,N/A,N/A,N/A,N/A"), true,
       "0.123456789", "", -1},
      {"letters", "ABC", ok("ABC,abc,6/30/2015,4:00pm\n"), false, "", "", 0},
      {"negative price", "ABC", ok("ABC,-1,6/30/2015,4:00pm\n"), false, "", "", 0},
      {"exponent", "ABC", ok("ABC,1e3,6/30/2015,4:00pm\n"), false, "", "", 0},
      {"grouping", "ABC", ok("ABC,\"1,000.5\",6/30/2015,4:00pm\n"), false, "", "", 0},
      {"too small", "ABC", ok("ABC,0.0000001,6/30/2015,4:00pm\n"), false, "", "", 0},
      {"wrong symbol", "ABC", ok("XYZ,1,6/30/2015,4:00pm\n"), false, "", "", 0},
      {"two lines", "ABC", ok("ABC,1,6/30/2015,4:00pm\nABC,2,6/30/2015,4:00pm\n"), false, "", "",
       0},
      {"html", "ABC", ok("<html><body>Not found</body></html>"), false, "", "", 0},
      {"bad date", "ABC", ok("ABC,1,13/30/2015,4:00pm\n"), false, "", "", 0},
      {"not ascii", "ABC", ok("ABC,1,6/30/2015,4:00pm,\xc3\xa9\n"), false, "", "", 0},
      {"404", "ABC", QuoteServer::http("404 Not Found", "ABC,1,6/30/2015,4:00pm\n"), false, "", "",
       0},
      {"302", "ABC", QuoteServer::http("302 Found", "", "Location: http://127.0.0.1:1/\r\n"), false,
       "", "", 0},
      {"5 KB", "ABC", ok("ABC,1,6/30/2015,4:00pm," + QByteArray(5 * 1024, '1')), false, "", "", 0},
  };
  for (const Row& row : rows) {
    s->setSymbol(QString::fromLatin1(row.symbol));
    // All rows share one stock, so price and update time are set back first. The 7 then shows
    // whether a refused answer left the old price alone.
    s->setLast_stock_rate(dec("7"));
    s->setLast_update(QDateTime());
    const RecordingDelegate d = recent(row.raw);
    EXPECT_EQ(d.calls, 1) << row.name;
    EXPECT_EQ(d.error == nullptr, row.ok) << row.name;
    // A recent quote goes straight into the stock, so the result is empty on success as well as on
    // failure.
    EXPECT_TRUE(d.result.isEmpty()) << row.name;
    if (!row.ok) {
      EXPECT_EQ(storedDecimal(s, "last_stock_rate"), dec("7")) << row.name;
      EXPECT_FALSE(s->last_update().isValid()) << row.name;
      continue;
    }
    EXPECT_EQ(storedDecimal(s, "last_stock_rate"), dec(row.last)) << row.name;
    // The quote says 4:00pm on 30 June and is stored as 20:00 UTC, four hours later.
    EXPECT_EQ(s->last_stock_rate_date_time(), QDateTime(QDate(2015, 6, 30), QTime(20, 0), Qt::UTC))
        << row.name;
    EXPECT_TRUE(s->last_update().isValid()) << row.name;
    // Day high and volume are not set back between the rows. The first row leaves 12.9 and 123456
    // behind, so the null expected after the second one shows that a good quote clears the values
    // it lacks.
    if (*row.high)
      EXPECT_EQ(storedDecimal(s, "last_day_high_rate"), dec(row.high)) << row.name;
    else
      EXPECT_TRUE(s->valueForKey(QStringLiteral("last_day_high_rate")).isNull()) << row.name;
    if (row.volume >= 0)
      EXPECT_EQ(s->last_stock_volume(), row.volume) << row.name;
    else
      EXPECT_TRUE(s->valueForKey(QStringLiteral("last_stock_volume")).isNull()) << row.name;
  }
}

TEST_F(StockDataSourceTest, SilenceAndRefusedConnectionsFailOnce) {
  // The server takes the request but sends no answer, so the failure has to come from the source
  // itself.
  server.beSilent();
  RecordingDelegate delegate;
  {
    KvCStockDataSourceYahoo source(s);
    source.setDelegate(&delegate);
    source.getRecentData();
    ASSERT_TRUE(runUntil([&] { return delegate.calls > 0; }));
    EXPECT_TRUE(delegate.error);
    // The failed kind is used up: no second request, no second call.
    source.getRecentData();
    // Gives a wrongly queued second call the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
  }
  // Checked after the source is destroyed, so its end must not cause another call either.
  EXPECT_EQ(delegate.calls, 1);

  // Port 1 on loopback: nobody listens there.
  RecordingDelegate refused;
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("https://127.0.0.1:1"),
                                                            QStringLiteral("KvQuoteServiceURLKey"));
  KvCStockDataSourceYahoo source(s);
  source.setDelegate(&refused);
  source.getRecentData();
  ASSERT_TRUE(runUntil([&] { return refused.calls > 0; }));
  EXPECT_TRUE(refused.error);
  EXPECT_EQ(refused.calls, 1);
}

// A source can have a recent and a history request open at the same time, and one cancel must end
// both.
TEST_F(StockDataSourceTest, CancelledRequestsNeverCallBack) {
  server.beSilent();
  RecordingDelegate delegate;
  KvCStockDataSourceYahoo source(s);
  source.setDelegate(&delegate);
  source.getRecentData();
  source.getDataFromTo(day(2015, 6, 1), day(2015, 6, 30));
  // Waits until both requests have reached the server, so that the cancel meets requests under way
  // and not ones still to be sent.
  ASSERT_TRUE(runUntil([&] { return server.requestCount() == 2; }));
  source.cancelLoading();
  EXPECT_FALSE(source.isLoading());
  // The condition never holds, so this just runs the event loop for 300 ms to let a late call show
  // itself.
  runUntil([] { return false; }, 300);
  EXPECT_EQ(delegate.calls, 0);
}

// Without a symbol nothing is sent and the delegate hears nothing, so a caller must not wait for a
// report. The start date is kept all the same.
TEST_F(StockDataSourceTest, HistoryWithoutSymbolSendsNothing) {
  s->setSymbol(QString());
  RecordingDelegate delegate;
  KvCStockDataSourceYahoo source(s);
  source.setDelegate(&delegate);
  source.getDataFromTo(day(2015, 6, 1), day(2015, 6, 30));
  EXPECT_FALSE(source.isLoading());
  runUntil([] { return false; }, 200);
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_EQ(delegate.calls, 0);
  EXPECT_EQ(source.startDate(), day(2015, 6, 1));
}

TEST_F(StockDataSourceTest, HistoryHeadersLineEndsAndBadFields) {
  // Any letter case and order sets the positions; the London division covers the volume too.
  s->setSymbol(QStringLiteral("VOD.L"));
  RecordingDelegate d =
      history("Date,Open,High,Low,Close,Volume,Adj Close\n2015-06-30,1,2,0.5,1.5,1000,1.5\n");
  ASSERT_FALSE(d.error);
  ASSERT_EQ(rows(d).size(), 1);
  QVariantMap row = rows(d).first().toMap();
  EXPECT_EQ(row.value(KvCStockDataSource::kDataDate).toDateTime(),
            QDateTime(QDate(2015, 6, 30), QTime(0, 0), Qt::UTC));
  // Every number of a London row is divided by 100: open 1 becomes 0.01, low 0.5 becomes 0.005,
  // and the volume 1000 becomes 10.
  EXPECT_EQ(row.value(KvCStockDataSource::kDataOpen).value<kvp::Decimal>(), dec("0.01"));
  EXPECT_EQ(row.value(KvCStockDataSource::kDataHigh).value<kvp::Decimal>(), dec("0.02"));
  EXPECT_EQ(row.value(KvCStockDataSource::kDataLow).value<kvp::Decimal>(), dec("0.005"));
  EXPECT_EQ(row.value(KvCStockDataSource::kDataClose).value<kvp::Decimal>(), dec("0.015"));
  EXPECT_EQ(row.value(KvCStockDataSource::kDataVolume).value<kvp::Decimal>(), dec("10"));
  EXPECT_EQ(row.value(KvCStockDataSource::kDataAdjClose).value<kvp::Decimal>(), dec("0.015"));
  // The start in the result is that of the period asked for, not the date of the first row, which
  // is 30 June.
  EXPECT_EQ(d.result.value(KvCStockDataSource::kResultStartDate).toDateTime(), day(2015, 6, 1));

  s->setSymbol(QStringLiteral("ABC"));
  KvCStockDataSourceYahoo positions(s);
  // Called directly, without a request, to check the positions alone. The seven names are in
  // reverse order and mixed case, so date comes out as 6 and open as 5.
  positions.calculateIndexValues({"adj close", "VOLUME", "close", "Low", "high", "OPEN", "date"});
  EXPECT_EQ(positions.adj_close_index, 0);
  EXPECT_EQ(positions.date_index, 6);
  EXPECT_EQ(positions.open_index, 5);

  // CR LF is one line end; bad dates skip the line; non-numbers give no value.
  d = history(
      "CLOSE,open,DATE\r\n1,2,2015-06-30\r\n1,2,2015-02-30\r\n1,2,30.06.2015\r\nx,1e2,2015-06-"
      "29\r\n\r\n3,4,"
      "2015-06-01\r\n");
  ASSERT_FALSE(d.error);
  // Just 30 and 29 June remain. 30 February does not exist, 30.06.2015 has the wrong form, and the
  // line after the empty one gives no row.
  ASSERT_EQ(rows(d).size(), 2);
  EXPECT_EQ(rows(d)[0].toMap().value(KvCStockDataSource::kDataClose).value<kvp::Decimal>(),
            dec("1"));
  row = rows(d)[1].toMap();
  EXPECT_EQ(row.value(KvCStockDataSource::kDataDate).toDateTime(),
            QDateTime(QDate(2015, 6, 29), QTime(0, 0), Qt::UTC));
  // The fields x and 1e2 are no plain numbers. Their keys are left out of the row, so a reader
  // must test for the key and not expect a zero.
  EXPECT_FALSE(row.contains(KvCStockDataSource::kDataClose));
  EXPECT_FALSE(row.contains(KvCStockDataSource::kDataOpen));

  // Without the open column the request fails.
  d = history("Date,Close\n2015-06-30,1\n");
  EXPECT_TRUE(d.error);
  // An answer without a required column delivers nothing at all, not even the rows it could read.
  EXPECT_TRUE(d.result.isEmpty());
}

}  // namespace
