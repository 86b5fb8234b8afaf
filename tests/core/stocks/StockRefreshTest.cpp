/*
 * Runs price downloads against a local quote server and checks both the requests sent and the
 * entries stored. SetUp makes the server's address the quote service, so stocks created afterwards
 * use it; a test then sets the server's answer, starts a refresh and turns the event loop with
 * `runUntil` until the download ends. Downloads are asynchronous, so results may be read only
 * after that wait. The fixture's fixed clock decides where periods are cut off and which stocks
 * are due, while delays and timers run in real time.
 */
#include "StockTestSupport.h"

#include "../currency/QuoteServer.h"

#include "KvCStockDataSource.h"
#include "UserDefaults.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>

using namespace ledgertest;
using namespace stocktest;
using namespace std::chrono_literals;

namespace {

class StockRefreshTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    // The stocks a new database starts with stay out of the refresh counts.
    for (KvCDStock* existing : stocks->allStocks()) existing->setIncluded_in_funds(false);
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        server.address(), QStringLiteral("KvQuoteServiceURLKey"));
  }
  // The database closes first, while the server still exists. The address is removed afterwards
  // because the defaults outlive the fixture and would change the data source of new stocks in
  // other tests.
  void TearDown() override {
    StockFixture::TearDown();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
  }
  // Relies on the address set in SetUp for the new stock to use the service. The symbol is set on
  // the object itself, which avoids the currency switch and the clearing that the manager's symbol
  // change brings.
  KvCDStock* online(const QString& symbol) {
    KvCDStock* s = stocks->addNewStockToStockList(nullptr);
    s->setSymbol(symbol);
    return s;
  }
  QList<KvCDStockEntry*> entriesOf(KvCDStock* s) {
    return stocks->getEntriesOfStockFromTo(s, day(1990, 1, 1), day(2100, 1, 1));
  }
  QuoteServer server;
};

TEST_F(StockRefreshTest, HistoryRequestsAreWidenedAndCappedAtNow) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  // A header without rows ends the download normally and stores nothing.
  server.answer(QuoteServer::http("200 OK", "Date,Open,Close\n"));
  // 10 whole days: 12 days more on each side.
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(
      s, QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC),
      QDateTime(QDate(2025, 3, 20), QTime(23, 59, 59), Qt::UTC));
  // Without this wait the second request would be queued behind the first instead of being sent on
  // its own.
  ASSERT_TRUE(runUntil([&] { return !stocks->isLoadingStock(s); }));
  // Now is 15 March 2026: the end is capped there.
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(
      s, QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC),
      QDateTime(QDate(2026, 3, 20), QTime(23, 59, 59), Qt::UTC));
  ASSERT_TRUE(runUntil([&] { return !stocks->isLoadingStock(s); }));
  const QList<QByteArray> requests = server.requests();
  ASSERT_EQ(requests.size(), 2);
  // Months count from 0 in the request: d=3, e=1 is 1 April and a=1, b=26 is 26 February, which
  // are 20 March plus 12 days and 10 March less 12 days.
  EXPECT_TRUE(requests[0].contains("&d=3&e=1&f=2025&g=d&a=1&b=26&c=2025&"))
      << requests[0].toStdString();
  EXPECT_TRUE(requests[1].contains("&d=2&e=15&f=2026&g=d&a=1&b=26&c=2026&"))
      << requests[1].toStdString();
  // A reversed period asks nothing.
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(s, day(2025, 3, 20),
                                                                   day(2025, 3, 10));
  EXPECT_FALSE(stocks->isLoadingStock(s));
}

TEST_F(StockRefreshTest, WithoutQuoteServiceNothingIsRequested) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  EXPECT_TRUE(stocks->dataSourceIsSyncableOfStock(s));
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QStringLiteral("KvQuoteServiceURLKey"));
  // The address is looked up on each question, so removing it also affects a stock that already
  // has data source 1.
  EXPECT_FALSE(stocks->dataSourceIsSyncableOfStock(s));
  stocks->refreshRecentStockDataFromDataSource(s);
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(s, day(2026, 3, 1),
                                                                   day(2026, 3, 5));
  EXPECT_FALSE(stocks->isLoadingStock(s));
  s->setDatasource(0);
  EXPECT_EQ(stocks->dataSourceObjectForStock(s), nullptr);
}

TEST_F(StockRefreshTest, ASecondHistoryRequestWaitsAndIsWidenedAgain) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  server.answer(QuoteServer::http("200 OK", "Date,Open,Close\n2026-03-02,1,2\n"));
  const QDateTime start = QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC);
  const QDateTime end = QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC);
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(s, start, end);
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(s, start, end);
  EXPECT_EQ(stocks->queuedHistoryRequestCount(), 1);
  // Both conditions are needed: the stock may be idle for a moment between the first download and
  // the queued one.
  ASSERT_TRUE(runUntil([&] { return server.requestCount() == 2 && !stocks->isLoadingStock(s); }));
  EXPECT_EQ(stocks->queuedHistoryRequestCount(), 0);
  const QList<QByteArray> requests = server.requests();
  // 1 day + 2 on each side: 1 to 8 March capped at 15 March; the queued 1–8 March (7 days)
  // widens by 9 more days: 20 February to 15 March.
  EXPECT_TRUE(requests[0].contains("&d=2&e=8&f=2026&g=d&a=2&b=1&c=2026&"))
      << requests[0].toStdString();
  EXPECT_TRUE(requests[1].contains("&d=2&e=15&f=2026&g=d&a=1&b=20&c=2026&"))
      << requests[1].toStdString();
  // Both deliveries wrote the one entry of 2 March.
  ASSERT_EQ(entriesOf(s).size(), 1);
  EXPECT_EQ(entriesOf(s).first()->date(), QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
  // The stored period follows the data that arrived, not the one requested: from noon of 2 March
  // to the last second of that day.
  EXPECT_EQ(s->data_start_date(), QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(s->data_end_date(), QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59), Qt::UTC));
}

TEST_F(StockRefreshTest, ImportMatchesDaysAcrossTheWholeHistory) {
  KvCDStock* s = online(QStringLiteral("ABC"));
  // An entry outside the result's period, at an odd hour of its day.
  KvCDStockEntry* old = KvCDStockEntry::insertNewObjectInContext(s->managedObjectContext());
  old->setStock(s);
  old->setDate(QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC));
  // An empty string leaves the field out of the row, so the import sees a missing value and not 0.
  const auto row = [](const QDate& d, const char* open, const char* close) {
    QVariantMap r;
    r.insert(KvCStockDataSource::kDataDate, QDateTime(d, QTime(0, 0), Qt::UTC));
    if (*open) r.insert(KvCStockDataSource::kDataOpen, QVariant::fromValue(dec(open)));
    if (*close) r.insert(KvCStockDataSource::kDataClose, QVariant::fromValue(dec(close)));
    return QVariant(r);
  };
  QVariantMap result;
  result.insert(KvCStockDataSource::kResultStartDate, day(2026, 3, 1));
  result.insert(KvCStockDataSource::kResultEndDate, day(2026, 3, 10));
  // Four rows lead to two entries. 5 January updates the existing entry although it lies outside
  // the stated period, the second row for 2 March overwrites the first, and 3 March is dropped
  // because it has no opening price.
  result.insert(KvCStockDataSource::kResultData,
                QVariantList{row(QDate(2026, 1, 5), "1", "2"), row(QDate(2026, 3, 2), "3", "4"),
                             row(QDate(2026, 3, 2), "5", "6"), row(QDate(2026, 3, 3), "", "6")});
  stocks->importStockDataFromResultDictForStock(result, s);
  const QList<KvCDStockEntry*> entries = entriesOf(s);
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0], old);
  // Matching goes by day, so the entry from 8:00 is reused and its time moves to noon. Comparing
  // exact times would have created a second entry for that day.
  EXPECT_EQ(old->date(), QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(storedDecimal(old, "close_amount"), dec("2"));
  EXPECT_EQ(storedDecimal(entries[1], "close_amount"), dec("6"));
  EXPECT_TRUE(entries[1]->valueForKey(QStringLiteral("high_amount")).isNull());
}

TEST_F(StockRefreshTest, OpeningRefreshesOnlyStocksDueForIt) {
  server.answer(QuoteServer::http("200 OK", "Date,Open,Close\n"));
  const QDateTime now = KvHelper::actual_Kv_date();
  KvCDStock* recent = online(QStringLiteral("TEN"));
  recent->setLast_update(now.addSecs(-10 * 60));
  KvCDStock* due = online(QStringLiteral("FORTY"));
  due->setLast_update(now.addSecs(-40 * 60));
  online(QStringLiteral("NEVER"));
  KvCDStock* excluded = online(QStringLiteral("OUT"));
  excluded->setIncluded_in_funds(false);
  // The first value is the delay after opening, the second the interval of the repeating timer. An
  // hour keeps the timer out of this test.
  stocks->setRefreshIntervals(50ms, 1h);
  stocks->onOpenDatabase();
  EXPECT_EQ(server.requestCount(), 0);  // not before the delay
  // Two stocks are due, the one updated 40 minutes ago and the one without any update, and each
  // sends two requests. Ten minutes is too recent.
  ASSERT_TRUE(runUntil([&] { return server.requestCount() == 4; }));
  // Keeps the loop turning for another 200 ms so that surplus requests would arrive and show up in
  // the list below.
  runUntil([] { return false; }, 200);
  QStringList symbols;
  // The symbol is the text between the first equals sign and the following ampersand. The list is
  // sorted afterwards because the order of arrival is not fixed.
  for (const QByteArray& request : server.requests())
    symbols << QString::fromLatin1(request.split('=').at(1)).section('&', 0, 0);
  symbols.sort();
  EXPECT_EQ(symbols, (QStringList{"FORTY", "FORTY", "NEVER", "NEVER"}));
}

TEST_F(StockRefreshTest, TheTimerAsksForQuotesAndClosingSilencesDownloads) {
  // An update dated now and an opening delay of one hour leave the timer as the only source of a
  // request.
  online(QStringLiteral("ABC"))->setLast_update(KvHelper::actual_Kv_date());
  // The server accepts the request but does not answer, which keeps the download running while the
  // database closes.
  server.beSilent();
  stocks->setRefreshIntervals(1h, 50ms);
  stocks->databaseWillBeClosed();  // drops the timer made at opening
  stocks->onOpenDatabase();
  ASSERT_TRUE(runUntil([&] { return server.requestCount() >= 1; }));
  gui.calls.clear();
  // The manager goes with the database while its download still runs: nothing calls back.
  stocks->removeStockGuiController(&gui);
  RecordingStockGui late;
  stocks->addStockGuiController(&late);
  db->closeDatabase();
  db.reset();
  // The pointer would dangle from here on, and TearDown skips the manager when it is null.
  stocks = nullptr;
  // Gives a late callback from the abandoned download 300 ms to appear before the calls are
  // checked.
  runUntil([] { return false; }, 300);
  EXPECT_EQ(late.calls, QStringList{"dealloc"});
}

// History values checked against an independent reading of the same answer.
TEST_F(StockRefreshTest, ImportedHistoryEqualsThePythonReading) {
  const QString fixture = QStringLiteral(KV_TEST_DATA_DIR "/fixtures/history_vod_l.csv");
  QFile file(fixture);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray body = file.readAll();
  QProcess python;
  // The script reads the same file that the server sends below, so a difference can only come from
  // how the two sides interpret it.
  python.start(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral(KV_TEST_DATA_DIR "/expected_history.py"), fixture, QStringLiteral("VOD.L")});
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QList<QByteArray> expected = python.readAllStandardOutput().trimmed().split('\n');

  KvCDStock* s = online(QStringLiteral("VOD.L"));
  server.answer(QuoteServer::http("200 OK", body));
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(s, day(2026, 1, 1),
                                                                   day(2026, 1, 31));
  ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1 && !stocks->isLoadingStock(s); }));
  QStringList actual;
  for (KvCDStockEntry* e : entriesOf(s)) {
    QStringList fields{e->date().toUTC().date().toString(Qt::ISODate)};
    // The order of the keys has to match the columns the script prints, as whole lines are
    // compared.
    for (const char* key : {"open_amount", "high_amount", "low_amount", "close_amount", "volume",
                            "adj_close_amount"}) {
      const kvp::Decimal v = storedDecimal(e, key);
      // A missing value becomes a dash, and normalizing removes trailing zeros, so 1.50 and 1.5
      // give the same text.
      fields << (v.isNaN() ? QStringLiteral("-") : v.normalized().toString());
    }
    actual << fields.join(u',');
  }
  QStringList wanted;
  for (const QByteArray& line : expected) wanted << QString::fromLatin1(line);
  EXPECT_EQ(actual, wanted);
}

}  // namespace
