/*
 * Drives the exchange-rate manager end to end against a local quote server and an SQLite store in
 * a temporary folder, and checks results through the manager, the sqlite3 shell and the files on
 * disk. A look-up takes its rate from the cache, the service or the store, and each test arranges
 * which of these can answer. A new session is imitated by destroying one manager and making
 * another on the same path, so whatever the second one finds must have come from disk. The service
 * address and the test date are process-wide settings, so they have to be cleared when a test
 * ends. The last test needs no store or server and calls the static answer parser directly.
 */
#include "KvCCurrencyManager.h"
#include "KvCDExchangeRate.h"
#include "KvCExchangeRateManager.h"
#include "KvHelper.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "QuoteServer.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using kvp::Decimal;

namespace {

// Returns a plain pointer after the temporary handle is gone, so it relies on the currency manager
// keeping its currencies alive.
const KvCCurrency* currency(const char* code) {
  return KvCCurrencyManager::sharedCurrencyForIsoCode(QString::fromLatin1(code)).get();
}

// Rates are built from text so that expected values never pass through a binary double and pick up
// rounding.
Decimal dec(const char* text) { return Decimal::fromString(QString::fromLatin1(text)); }

// Keeps two outcomes apart in the expectations: "none" is an absent value, while "0" is the answer
// the manager gives when it knows no rate.
QString text(const std::optional<Decimal>& value) {
  return value ? value->normalized().toString() : QStringLiteral("none");
}

// Runs the sqlite3 command-line shell (Debian's sqlite3) on a file.
QString sqlite3(const QString& file, const QString& sql) {
  QProcess process;
  // The arguments go as a list and no command shell is involved, so the SQL needs no quoting.
  process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
  // Both waits are bounded, so a missing or stuck shell yields a marker text that fails the
  // comparison instead of hanging the run.
  if (!process.waitForStarted(10000) || !process.waitForFinished(30000))
    return QStringLiteral("<sqlite3 failed>");
  // Error output is appended to the result, so an SQL error shows up in the failed comparison
  // rather than looking like an empty answer.
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed() +
         QString::fromUtf8(process.readAllStandardError()).trimmed();
}

// Gives each test its own package folder and quote server. Managers are made on request, because
// many tests need to close one and open another on the same files.
class KvCExchangeRateManagerTest : public testing::Test {
 protected:
  // The service is on by default; tests about stored rates switch it off first, so that no
  // download can supply the answer.
  void SetUp() override {
    ASSERT_TRUE(m_package.isValid());
    useService(true);
  }
  // The defaults outlive the fixture, so the key is removed here; otherwise later tests would see
  // the address of a server that is gone.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
  }

  void useService(bool on) {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    if (on)
      defaults.setObjectForKey(m_server.address(), QStringLiteral("KvQuoteServiceURLKey"));
    else
      defaults.removeObjectForKey(QStringLiteral("KvQuoteServiceURLKey"));
  }

  QString storePath() const { return m_package.filePath(KvCExchangeRateManager::kStoreFileName); }
  QString encryptedFolder() const { return m_package.filePath(QStringLiteral("Encrypted")); }
  // The name of the copy is spelled out, unlike the store name, which comes from the class
  // constant. A change of the copy's name in the manager therefore makes the restore tests fail.
  QString copyPath() const { return encryptedFolder() + QStringLiteral("/erData.kverdata.crypt"); }

  // Does not open the store: that happens when a test first uses the manager's data. The callbacks
  // capture the fixture, so a manager must not outlive the test that made it.
  std::unique_ptr<KvCExchangeRateManager> makeManager(bool passwordProtected = true) {
    auto manager = std::make_unique<KvCExchangeRateManager>(storePath());
    KvCExchangeRateManager::DatabaseAccess access;
    access.encryptedFilesFolderPath = encryptedFolder();
    // Reads m_password at the time of the call, so a test can change or clear the password under
    // an existing manager. Any other resource type gets an empty string.
    access.passwordForResourceType = [this](const QString& type) {
      return type == KvCExchangeRateManager::kPasswordResourceType ? m_password : QString();
    };
    // Captured by value because the callback is called long after this function has returned.
    access.isPasswordProtected = [passwordProtected] { return passwordProtected; };
    access.presentError = [this](const KvErrorPtr& error) { m_presented.append(error); };
    manager->setDatabaseAccess(access);
    // A bound that only guards against a hang; the tests of silence shorten it themselves.
    manager->setDownloadTimeout(60000ms);
    return manager;
  }

  // Builds a one-line CSV answer with the symbol in quotes and the rate bare. A comma inside the
  // rate therefore splits it: "1,089.30" turns the three fields into four.
  static QByteArray quote(const QByteArray& symbol, const QByteArray& rate) {
    return QuoteServer::http("200 OK", "\"" + symbol + "\"," + rate + ",\"12/13/2026\"\r\n");
  }

  QTemporaryDir m_package;
  // Its request count runs on through the whole test, so checks either expect the running total or
  // compare with a count taken before.
  QuoteServer m_server;
  QString m_password = QStringLiteral("key-file entry");
  QList<KvErrorPtr> m_presented;
};

// The order matters: the first look-up downloads, and everything after it must be answered without
// a second request. The last look-up passes false to forbid the fallback to the current rate, so
// its value can only come from the stored record.
TEST_F(KvCExchangeRateManagerTest, OneDownloadServesBothDirections) {
  m_server.answer(quote("EURUSD=X", "1.0893"));
  auto manager = makeManager();
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "1.0893");
  // The reverse direction is 1 divided by the cached rate, 1 / 1.0893 or about 0.918. It is
  // compared unrounded, so the manager must do the same single division.
  const auto back = manager->currentExchangeRateFromTo(currency("USD"), currency("EUR"));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Decimal(1) / dec("1.0893"));
  EXPECT_EQ(m_server.requestCount(), 1);
  EXPECT_EQ(m_server.requests().value(0), "GET /d/quotes.csv?s=EURUSD=X&f=sl1d1&e=.csv HTTP/1.1");
  // Day look-ups without a stored rate fall back to the cached current rate.
  EXPECT_EQ(manager->exchangeRateForDayFromTo(QDateTime::currentDateTimeUtc(), currency("USD"),
                                              currency("EUR")),
            back);
  EXPECT_EQ(m_server.requestCount(), 1);
  // The downloaded rate is kept as today's fetched record.
  EXPECT_EQ(manager->exchangeRateForDayFromToFallbackToCurrentCurrency(
                QDateTime::currentDateTimeUtc(), currency("USD"), currency("EUR"), false),
            back);
}

// Each answer of the service against the rate it gives: anything but a clean quote gives no
// rate, nothing cached (the next look-up asks again).
TEST_F(KvCExchangeRateManagerTest, AnswersAreReadStrictly) {
  // The grouping cases fail for different reasons: quoted, "1,089.30" is one field that is no
  // plain number; unquoted, it makes a fourth field. The too small and too large cases lie just
  // outside the limits 0.000000001 and 1000000000, which the parser test below accepts. The 2 KB
  // case is well formed apart from its length. The 18 significant digits of the second case would
  // not reliably survive a double.
  struct Case {
    const char* name;
    QByteArray raw;
    const char* expected;  // the current rate EUR→USD ("0": none)
  } const cases[] = {
      {"good", quote("EURUSD=X", "1.0893"), "1.0893"},
      {"unquoted symbol, no line break",
       QuoteServer::http("200 OK", "EURUSD=X,0.000123456789012345678,12/13/2026"),
       "0.000123456789012345678"},
      {"N/A", quote("EURUSD=X", "N/A"), "0"},
      {"zero", quote("EURUSD=X", "0"), "0"},
      {"negative", quote("EURUSD=X", "-1.2"), "0"},
      {"grouping", QuoteServer::http("200 OK", "\"EURUSD=X\",\"1,089.30\",\"12/13/2026\"\r\n"),
       "0"},
      {"grouping unquoted", quote("EURUSD=X", "1,089.30"), "0"},
      {"exponent", quote("EURUSD=X", "1e3"), "0"},
      {"space", quote("EURUSD=X", " 1.08"), "0"},
      {"expression", quote("EURUSD=X", "1+2"), "0"},
      {"two points", quote("EURUSD=X", "1.0.8"), "0"},
      {"too small", quote("EURUSD=X", "0.0000000009"), "0"},
      {"too large", quote("EURUSD=X", "1000000001"), "0"},
      {"wrong symbol", quote("GBPUSD=X", "1.27"), "0"},
      {"two lines",
       QuoteServer::http("200 OK",
                         "\"EURUSD=X\",1.0893,\"12/13/2026\"\r\n\"EURUSD=X\",1.1,\"x\"\r\n"),
       "0"},
      {"two fields", QuoteServer::http("200 OK", "\"EURUSD=X\",1.0893\r\n"), "0"},
      {"HTML page", QuoteServer::http("200 OK", "<html><body>Service moved</body></html>"), "0"},
      {"not ASCII", QuoteServer::http("200 OK", "\"EURUSD=X\",1.0893,\"13.12.2026 \xc3\xa4\"\r\n"),
       "0"},
      {"404", QuoteServer::http("404 Not Found", "\"EURUSD=X\",1.0893,\"12/13/2026\"\r\n"), "0"},
      {"302", QuoteServer::http("302 Found", "", "Location: /d/quotes.csv?s=EURUSD=X\r\n"), "0"},
      {"2 KB", QuoteServer::http("200 OK", "\"EURUSD=X\",1.0893,\"" + QByteArray(2048, 'x') + "\""),
       "0"},
      {"empty", QuoteServer::http("200 OK", ""), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on its own store: a good answer is kept and would answer the later ones.
    QFile::remove(storePath());
    m_server.answer(c.raw);
    auto manager = makeManager();
    // The counter is not reset between cases, so each case measures only its own requests.
    const int before = m_server.requestCount();
    EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))),
              c.expected);
    EXPECT_EQ(m_server.requestCount(), before + 1);  // redirects are not followed
    // Asks the other way round to reveal whether the first answer was cached. After a good quote
    // the total stays at one request; after a refused one the service is asked again, which makes
    // two.
    manager->currentExchangeRateFromTo(currency("USD"), currency("EUR"));
    // The expected text is wrapped in QByteArray because comparing two const char pointers would
    // compare addresses, not characters.
    EXPECT_EQ(m_server.requestCount(), before + (QByteArray(c.expected) == "0" ? 2 : 1));
  }
}

// Puts two kinds of failure, an unusable answer and a timeout, between look-ups of a pair that is
// already cached, and expects 1.0893 each time.
TEST_F(KvCExchangeRateManagerTest, AFailureNeverReplacesACachedRate) {
  m_server.answer(quote("EURUSD=X", "1.0893"));
  auto manager = makeManager();
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "1.0893");
  m_server.answer(quote("EURUSD=X", "N/A"));
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("GBP"), currency("USD"))), "0");
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "1.0893");
  m_server.beSilent();
  // Shortened from the fixture's 60 seconds, because this look-up is meant to run into the limit.
  manager->setDownloadTimeout(2000ms);
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("GBP"))), "0");
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "1.0893");
  // Two answered requests plus the silent one. The repeated EUR to USD look-ups add nothing, since
  // they come from the cache.
  EXPECT_EQ(m_server.requestCount(), 2 + 1);
}

TEST_F(KvCExchangeRateManagerTest, SilenceEndsAtTheTimeOutWithoutRunningTheEventLoop) {
  m_server.beSilent();
  auto manager = makeManager();
  // Long enough for the server thread to take the request on a loaded machine.
  manager->setDownloadTimeout(2000ms);
  bool fired = false;
  // A zero timer is due at once but can fire only when this thread's event loop runs. If it fired
  // during the look-up, the manager would be processing events while it waits, and other code
  // could re-enter it half-way.
  QTimer::singleShot(0, [&fired] { fired = true; });
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("CHF"))), "0");
  EXPECT_FALSE(fired);
  // Shows that the timer was really armed, so the check before it was not passed by a timer that
  // could never fire.
  QCoreApplication::processEvents();
  EXPECT_TRUE(fired);
  // One request in all: a timeout is not followed by a retry.
  EXPECT_EQ(m_server.requestCount(), 1);
}

TEST_F(KvCExchangeRateManagerTest, RefusedConnectionAndNoServiceGiveNoRate) {
  // The inner scope destroys the server again, which leaves a port number that was valid a moment
  // ago but has no listener, so the connection is refused rather than left unanswered.
  int closedPort = 0;
  {
    QuoteServer gone;
    closedPort = gone.port();
  }
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("https://127.0.0.1:%1").arg(closedPort),
      QStringLiteral("KvQuoteServiceURLKey"));
  auto manager = makeManager();
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "0");
  // The live server under a plain http address: nothing is sent in clear.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()),
      QStringLiteral("KvQuoteServiceURLKey"));
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "0");
  // An empty address counts as no service, and other schemes or malformed text give no rate
  // either, instead of a crash or a wait.
  for (const char* address : {"", "ftp://127.0.0.1/", "file:///tmp/quotes", "not an address"}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QString::fromLatin1(address), QStringLiteral("KvQuoteServiceURLKey"));
    EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "0")
        << address;
  }
  // The live server's port was used in the http address above, so a count of zero proves that no
  // request reached it.
  EXPECT_EQ(m_server.requestCount(), 0);
  // Without a stored rate and without the service a day look-up gives 0 both ways.
  const QDateTime day = QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC);
  EXPECT_EQ(text(manager->exchangeRateForDayFromTo(day, currency("EUR"), currency("USD"))), "0");
  EXPECT_EQ(text(manager->exchangeRateForDayFromTo(day, currency("USD"), currency("EUR"))), "0");
  // Equal currencies give 1 with neither a store record nor a service. A null currency gives no
  // value at all, which callers must tell apart from 0, the answer for an unknown rate.
  EXPECT_EQ(text(manager->exchangeRateForDayFromTo(day, currency("USD"), currency("USD"))), "1");
  EXPECT_EQ(text(manager->exchangeRateForDayFromTo(day, nullptr, currency("USD"))), "none");
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("USD"), nullptr)), "none");
}

// A pair has one record per day and source, held in one direction whichever way the rate was
// given. Here 0.8 for USD to EUR is stored as EUR to USD, 1 / 0.8 = 1.25, and the other direction
// is worked out when read.
TEST_F(KvCExchangeRateManagerTest, UserRatesAreStoredOnceInCanonicalOrder) {
  useService(false);
  const QDateTime morning = QDateTime(QDate(2026, 3, 3), QTime(7, 30), Qt::UTC);
  {
    auto manager = makeManager();
    manager->setUserExchangeRateFromToForDate(dec("0.8"), currency("USD"), currency("EUR"),
                                              morning);
    // Ten hours later is 17:30 on the same day: the calendar day decides, not the time at which
    // the rate was set.
    EXPECT_EQ(text(manager->exchangeRateForDayFromTo(morning.addSecs(3600 * 10), currency("EUR"),
                                                     currency("USD"))),
              "1.25");
    EXPECT_EQ(text(manager->exchangeRateForDayFromTo(morning, currency("USD"), currency("EUR"))),
              "0.8");
    // A rate counts until a newer one exists, never before its day.
    EXPECT_EQ(text(manager->exchangeRateForDayFromTo(morning.addDays(1), currency("USD"),
                                                     currency("EUR"))),
              "0.8");
    EXPECT_EQ(text(manager->exchangeRateForDayFromTo(morning.addDays(-1), currency("USD"),
                                                     currency("EUR"))),
              "0");
    // Not stored: zero, equal currencies, a missing argument.
    manager->setUserExchangeRateFromToForDate(dec("0"), currency("GBP"), currency("EUR"), morning);
    // A negative rate is refused like zero, and the invalid date further down like a missing
    // argument. The single record counted after this block shows that none of these five calls
    // stored anything.
    manager->setUserExchangeRateFromToForDate(dec("-2"), currency("GBP"), currency("EUR"), morning);
    manager->setUserExchangeRateFromToForDate(dec("2"), currency("EUR"), currency("EUR"), morning);
    manager->setUserExchangeRateFromToForDate(dec("2"), nullptr, currency("EUR"), morning);
    manager->setUserExchangeRateFromToForDate(dec("2"), currency("GBP"), currency("EUR"),
                                              QDateTime());
    // The same day again updates the record.
    manager->setUserExchangeRateFromToForDate(dec("1.3"), currency("EUR"), currency("USD"),
                                              morning.addSecs(3600));
  }
  EXPECT_EQ(sqlite3(storePath(), QStringLiteral("SELECT COUNT(*) FROM TE_EXCHANGERATE;")), "1");
  // Joins sender currency, target currency and source into one word. The trailing 1 is the source
  // value of a rate given by the user; downloaded rates carry 0.
  EXPECT_EQ(sqlite3(storePath(),
                    QStringLiteral(
                        "SELECT ZFROM_CURRENCY || ZTO_CURRENCY || ZSOURCE FROM TE_EXCHANGERATE;")),
            "EURUSD1");
  // A new manager has no cache from before, so 1.3 must come from the file.
  auto reopened = makeManager();
  EXPECT_EQ(text(reopened->exchangeRateForDayFromTo(morning, currency("EUR"), currency("USD"))),
            "1.3");
  kvp::ManagedObject* record =
      reopened->fetchForExchangeRateFromToForExactDate("EUR", "USD", morning);
  ASSERT_TRUE(record);
  // Records are dated at noon UTC of their day, whatever time was passed in: 07:30 becomes 12:00.
  // That is why the look-up for an exact date finds the record when given the morning time.
  EXPECT_EQ(record->dateValue(QStringLiteral("date")),
            QDateTime(QDate(2026, 3, 3), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(record->integerValue(QStringLiteral("source")), 1);
}

// A rate the user gave, or the last one the service sent, serves while no newer one exists:
// for later days, and as the current rate while the service is unset or unreachable.
TEST_F(KvCExchangeRateManagerTest, TheLatestStoredRateServesUntilANewerOneExists) {
  const QDateTime today = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
  // Fixes the current date at 15 June 2026, so that what counts as today, and which stored rate is
  // the newest, does not depend on when the test runs.
  KvHelper::setCurrentDateProviderForTesting([today] { return today; });
  // The date provider is process-wide. Clearing it in a destructor restores the real clock however
  // the test is left.
  struct ResetDate {
    ~ResetDate() { KvHelper::setCurrentDateProviderForTesting({}); }
  } resetDate;
  const auto onDay = [](int month, int day) {
    return QDateTime(QDate(2026, month, day), QTime(9, 0), Qt::UTC);
  };
  useService(false);
  {
    auto manager = makeManager();
    EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "0");
    manager->setUserExchangeRateFromToForDate(dec("1.1"), currency("EUR"), currency("USD"),
                                              onDay(3, 3));
    // Given in the opposite direction on purpose: 0.8 for USD to EUR must replace 1.1 for EUR to
    // USD as 1.25, so age is judged per pair and not per direction.
    manager->setUserExchangeRateFromToForDate(dec("0.8"), currency("USD"), currency("EUR"),
                                              onDay(5, 1));
    // Walks the edges of each rate's reach: nothing on 2 March, 1.1 from 3 March up to 30 April,
    // and 1.25 from 1 May on, even for September, which lies after the fixed current date.
    struct Look {
      QDateTime day;
      const char* eurToUsd;
    } const looks[] = {{onDay(3, 2), "0"},    {onDay(3, 3), "1.1"},   {onDay(4, 30), "1.1"},
                       {onDay(5, 1), "1.25"}, {onDay(6, 15), "1.25"}, {onDay(9, 1), "1.25"}};
    for (const Look& look : looks)
      EXPECT_EQ(text(manager->exchangeRateForDayFromTo(look.day, currency("EUR"), currency("USD"))),
                look.eurToUsd)
          << look.day.toString(Qt::ISODate).toStdString();
    // Offline the latest rate is the current one, both ways.
    EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "1.25");
    EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("USD"), currency("EUR"))), "0.8");
    // Another pair with the same first currency stays unknown; rates are not borrowed between
    // pairs.
    EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("EUR"), currency("GBP"))), "0");
  }
  // The service's answer is newer than the user's rate of May, and is kept for later sessions.
  useService(true);
  m_server.answer(quote("EURUSD=X", "1.0893"));
  // The manager is a temporary that is gone at the end of this statement, so the downloaded rate
  // must already be on disk for the offline manager below to find it.
  EXPECT_EQ(text(makeManager()->currentExchangeRateFromTo(currency("EUR"), currency("USD"))),
            "1.0893");
  EXPECT_EQ(m_server.requestCount(), 1);
  useService(false);
  {
    auto offline = makeManager();
    // The download is dated 15 June, so it outranks the user's 1.25 of 1 May although it came from
    // the service.
    EXPECT_EQ(text(offline->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "1.0893");
    EXPECT_EQ(text(offline->exchangeRateForDayFromTo(today, currency("EUR"), currency("USD"))),
              "1.0893");
    // A rate the user gives today wins over the one fetched today, at once.
    offline->setUserExchangeRateFromToForDate(dec("1.2"), currency("EUR"), currency("USD"), today);
    EXPECT_EQ(text(offline->currentExchangeRateFromTo(currency("EUR"), currency("USD"))), "1.2");
  }
  // Both records of 15 June remain: the user's 1.2 is added beside the fetched 1.0893 and does not
  // overwrite it. Sorting by source within a day makes the order of the two lines certain.
  EXPECT_EQ(sqlite3(storePath(),
                    QStringLiteral("SELECT ZSOURCE || ':' || ZEXCHANGE_RATE FROM TE_EXCHANGERATE "
                                   "ORDER BY ZDATE, ZSOURCE;"))
                .split(QLatin1Char('\n')),
            QStringList({QStringLiteral("1:1.1"), QStringLiteral("1:1.25"),
                         QStringLiteral("0:1.0893"), QStringLiteral("1:1.2")}));
  EXPECT_EQ(m_server.requestCount(), 1);
}

TEST_F(KvCExchangeRateManagerTest, RecordsReadBackThroughTheirClassAndTheShell) {
  useService(false);
  const QDateTime morning = QDateTime(QDate(2026, 3, 3), QTime(7, 30), Qt::UTC);
  // Stores the rate in a session that ends with this statement, so the checks below read what was
  // saved.
  makeManager()->setUserExchangeRateFromToForDate(dec("0.8"), currency("USD"), currency("EUR"),
                                                  morning);
  auto reopened = makeManager();
  KvCDExchangeRate* record =
      reopened->fetchForExchangeRateFromToForExactDate("EUR", "USD", morning);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->from_currency(), QStringLiteral("EUR"));
  EXPECT_EQ(record->to_currency(), QStringLiteral("USD"));
  EXPECT_EQ(record->exchange_rate(), dec("1.25"));
  EXPECT_EQ(record->source(), 1);
  EXPECT_EQ(record->date(), QDateTime(QDate(2026, 3, 3), QTime(12, 0), Qt::UTC));
  // The columns as the store keeps them: the date in seconds since 1 January 1970 (GMT); python3's
  // datetime(2026, 3, 3, 12, tzinfo=timezone.utc).timestamp() is 1772539200.
  EXPECT_EQ(sqlite3(storePath(),
                    QStringLiteral(
                        "SELECT ZFROM_CURRENCY, ZTO_CURRENCY, ZSOURCE, CAST(ZDATE AS INTEGER), "
                        "ZEXCHANGE_RATE FROM TE_EXCHANGERATE;")),
            QStringLiteral("EUR|USD|1|1772539200|1.25"));
  // Records made through the class are what the manager finds.
  KvCDExchangeRate* made =
      KvCDExchangeRate::insertNewObjectInContext(reopened->managedObjectContext());
  ASSERT_TRUE(made);
  // Set to noon UTC by hand, as the manager does for its own records.
  made->setDate(QDateTime(QDate(2026, 4, 1), QTime(12, 0), Qt::UTC));
  made->setFrom_currency(QStringLiteral("CHF"));
  made->setTo_currency(QStringLiteral("EUR"));
  made->setExchange_rate(dec("0.95"));
  made->setSource(0);
  // Nothing was saved after the record was filled in, so the look-up has to see objects still
  // pending in the context.
  EXPECT_EQ(
      text(reopened->exchangeRateForDayFromTo(made->date(), currency("CHF"), currency("EUR"))),
      "0.95");
}

TEST_F(KvCExchangeRateManagerTest, OfTwoRecordsOfADayALaterUserRecordWins) {
  useService(false);
  const QDateTime day = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
  auto manager = makeManager();
  kvp::ManagedObjectContext* context = manager->managedObjectContext();
  ASSERT_TRUE(context);
  // Inserts a record through the bare context, which allows any source value; the manager's own
  // setter stores user rates only.
  const auto add = [&](const char* rate, qint64 source) {
    kvp::ManagedObject* record =
        context->insertNewObjectForEntityForName(QStringLiteral("ExchangeRate"));
    record->setValueForKey(day, QStringLiteral("date"));
    record->setValueForKey(QStringLiteral("CHF"), QStringLiteral("from_currency"));
    record->setValueForKey(QStringLiteral("EUR"), QStringLiteral("to_currency"));
    // Decimal is not a built-in QVariant type and has to be wrapped explicitly, unlike the
    // strings, the date and the integer.
    record->setValueForKey(QVariant::fromValue(dec(rate)), QStringLiteral("exchange_rate"));
    record->setValueForKey(source, QStringLiteral("source"));
  };
  add("0.9", 0);
  ASSERT_TRUE(manager->saveChanges());
  EXPECT_EQ(text(manager->exchangeRateForDayFromTo(day, currency("CHF"), currency("EUR"))), "0.9");
  // A user rate on a day with a record of another source is a second record.
  manager->setUserExchangeRateFromToForDate(dec("0.95"), currency("CHF"), currency("EUR"), day);
  EXPECT_EQ(text(manager->exchangeRateForDayFromTo(day, currency("CHF"), currency("EUR"))), "0.95");
  // No saveChanges call follows the user rate, so finding both rows in the file shows that the
  // setter writes to disk by itself.
  EXPECT_EQ(sqlite3(storePath(), QStringLiteral("SELECT COUNT(*) FROM TE_EXCHANGERATE;")), "2");
}

TEST_F(KvCExchangeRateManagerTest, StoreIsOnePlainFileInDeleteJournalMode) {
  useService(false);
  auto manager = makeManager();
  manager->setUserExchangeRateFromToForDate(dec("150.5"), currency("EUR"), currency("JPY"),
                                            QDateTime::currentDateTimeUtc());
  // WAL mode is recorded in the database file, so a separate connection would report it here. With
  // delete mode the file alone is the whole store between transactions, and can be copied or moved
  // as one piece.
  EXPECT_EQ(sqlite3(storePath(), QStringLiteral("PRAGMA journal_mode;")), "delete");
  EXPECT_EQ(sqlite3(storePath(), QStringLiteral("SELECT COUNT(*) FROM TE_EXCHANGERATE;")), "1");
  // In delete mode the journal exists only during a transaction; one left behind would mean that a
  // write had not been finished.
  EXPECT_FALSE(QFileInfo::exists(storePath() + QStringLiteral("-journal")));
  EXPECT_FALSE(QFileInfo::exists(storePath() + QStringLiteral("-wal")));
  // Today's stored rate answers a current look-up when the service has none.
  EXPECT_EQ(text(manager->currentExchangeRateFromTo(currency("JPY"), currency("EUR"))),
            (Decimal(1) / dec("150.5")).normalized().toString());
  // With the store ruled out by the false argument the answer is 0. So the rate above came from
  // the database, and using it did not put it in the cache as a downloaded rate.
  EXPECT_EQ(text(manager->currentExchangeRateFromToFallbackToDatabase(currency("JPY"),
                                                                      currency("EUR"), false)),
            "0");
}

TEST_F(KvCExchangeRateManagerTest, AFileThatIsNoStoreIsKeptAside) {
  useService(false);
  {
    QFile junk(storePath());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'j'));
  }
  auto manager = makeManager();
  // Asking for the context opens the store. The unreadable file must be moved away at this point
  // and an empty store put in its place.
  ASSERT_TRUE(manager->managedObjectContext());
  QFile aside(storePath() + QStringLiteral(".unreadable"));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  // Compares every byte: the old file is renamed, not altered, so its content can still be
  // recovered.
  EXPECT_EQ(aside.readAll(), QByteArray(4096, 'j'));
  manager->setUserExchangeRateFromToForDate(dec("2"), currency("EUR"), currency("USD"),
                                            QDateTime::currentDateTimeUtc());
  // The replacement is a working store at the original path, not merely one held in memory.
  EXPECT_EQ(sqlite3(storePath(), QStringLiteral("SELECT COUNT(*) FROM TE_EXCHANGERATE;")), "1");
}

TEST_F(KvCExchangeRateManagerTest, ADeletedStoreIsRestoredFromTheEncryptedCopy) {
  useService(false);
  const QDateTime day = QDateTime(QDate(2026, 6, 30), QTime(9, 0), Qt::UTC);
  {
    auto manager = makeManager();
    manager->setUserExchangeRateFromToForDate(dec("0.86"), currency("EUR"), currency("GBP"), day);
    // Storing a rate sets the mark for unsynced changes, and the save below clears it once the
    // encrypted copy exists.
    EXPECT_TRUE(manager->hasSyncableChanges());
    KvErrorPtr error;
    EXPECT_TRUE(manager->saveForiCloudSync(&error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(manager->hasSyncableChanges());
  }
  ASSERT_TRUE(QFileInfo::exists(copyPath()));
  // Hidden entries are listed too, so a temporary file left over from writing the copy would fail
  // the check.
  EXPECT_EQ(
      QDir(encryptedFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList{QStringLiteral("erData.kverdata.crypt")});
  // Removed only after the first manager is closed. The next manager then finds the encrypted copy
  // but no store, which is what triggers the restore.
  ASSERT_TRUE(QFile::remove(storePath()));
  auto manager = makeManager();
  // The look-up opens the store and so restores it first. The rate is read in reverse, 1 / 0.86 or
  // about 1.163.
  EXPECT_EQ(text(manager->exchangeRateForDayFromTo(day, currency("GBP"), currency("EUR"))),
            (Decimal(1) / dec("0.86")).normalized().toString());
  EXPECT_TRUE(QFileInfo::exists(storePath()));
}

TEST_F(KvCExchangeRateManagerTest, AnUndecryptableCopyIsKeptAside) {
  useService(false);
  {
    auto manager = makeManager();
    manager->setUserExchangeRateFromToForDate(dec("0.86"), currency("EUR"), currency("GBP"),
                                              QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(manager->saveForiCloudSync());
  }
  QFile original(copyPath());
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The bytes are kept in memory because the file itself is about to be moved.
  const QByteArray copy = original.readAll();
  original.close();
  ASSERT_TRUE(QFile::remove(storePath()));
  // Changed before the new manager opens anything, so the existing copy can no longer be
  // decrypted.
  m_password = QStringLiteral("another password");
  auto manager = makeManager();
  ASSERT_TRUE(manager->managedObjectContext());  // an empty store
  // The copy must leave its usual place, or the next save would overwrite data that the old
  // password could still open.
  EXPECT_FALSE(QFileInfo::exists(copyPath()));
  QFile aside(copyPath() + QStringLiteral(".unreadable"));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), copy);
  // The next copy of the new store does not touch the one kept aside.
  manager->setUserExchangeRateFromToForDate(dec("1.1"), currency("EUR"), currency("USD"),
                                            QDateTime::currentDateTimeUtc());
  EXPECT_TRUE(manager->saveForiCloudSync());
  EXPECT_TRUE(QFileInfo::exists(copyPath()));
  EXPECT_TRUE(QFileInfo::exists(copyPath() + QStringLiteral(".unreadable")));
}

TEST_F(KvCExchangeRateManagerTest, SyncableChangesClearOnlyWhenACopyWasWritten) {
  useService(false);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  {
    // Never opened: nothing saved, no error.
    auto manager = makeManager();
    KvErrorPtr error;
    // Returns false yet sets no error: there was nothing to save. A caller must look at the error,
    // not only at the result, to recognise a failure.
    EXPECT_FALSE(manager->saveForiCloudSync(&error));
    EXPECT_FALSE(error);
  }
  {
    // Not password-protected: no copy, the mark stays.
    auto manager = makeManager(false);
    manager->setUserExchangeRateFromToForDate(dec("1.1"), currency("EUR"), currency("USD"), now);
    // Here true means that the store was saved, not that a copy exists. The mark stays set because
    // the changes have not reached an encrypted copy.
    EXPECT_TRUE(manager->saveForiCloudSync());
    EXPECT_TRUE(manager->hasSyncableChanges());
    EXPECT_FALSE(QFileInfo::exists(copyPath()));
  }
  auto manager = makeManager();
  manager->setUserExchangeRateFromToForDate(dec("1.2"), currency("EUR"), currency("USD"), now);
  ASSERT_TRUE(manager->saveForiCloudSync());
  QFile written(copyPath());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Kept to show later that a failed save leaves the previous copy as it was.
  const QByteArray firstCopy = written.readAll();
  written.close();

  // A missing password: no copy, an error, the mark stays and the old copy is untouched.
  manager->setUserExchangeRateFromToForDate(dec("1.3"), currency("EUR"), currency("USD"), now);
  // An empty password is treated as a missing one: the save fails and never writes a copy under an
  // empty key.
  m_password.clear();
  KvErrorPtr error;
  EXPECT_FALSE(manager->saveForiCloudSync(&error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(manager->hasSyncableChanges());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), firstCopy);
  written.close();

  // A file where the encrypted folder should be: the folder cannot be made.
  m_password = QStringLiteral("key-file entry");
  auto blocked = std::make_unique<KvCExchangeRateManager>(storePath());
  KvCExchangeRateManager::DatabaseAccess access;
  // The path runs through the store, which is a regular file, so no folder can be created there.
  access.encryptedFilesFolderPath = storePath() + QStringLiteral("/Encrypted");
  access.passwordForResourceType = [](const QString&) { return QStringLiteral("pw"); };
  access.isPasswordProtected = [] { return true; };
  // Lets go of the first manager before the blocked one opens the same store.
  manager.reset();
  blocked->setDatabaseAccess(access);
  blocked->setUserExchangeRateFromToForDate(dec("1.4"), currency("EUR"), currency("USD"), now);
  // Still holds the error of the missing password; without the reset the check below would pass
  // even if this save reported nothing.
  error.reset();
  EXPECT_FALSE(blocked->saveForiCloudSync(&error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(blocked->hasSyncableChanges());

  // After the password came back the next save writes the copy and clears the mark.
  blocked->setDatabaseAccess(std::nullopt);
  auto again = makeManager();
  // The mark is set by hand, so this step does not depend on one set by the earlier managers.
  again->setHasSyncableChanges();
  // The store must be open before saving, since a manager that was never opened saves nothing and
  // returns false.
  ASSERT_TRUE(again->managedObjectContext());
  EXPECT_TRUE(again->saveForiCloudSync());
  EXPECT_FALSE(again->hasSyncableChanges());
}

// Checks the parser without network or store. Both limits are accepted themselves, .5 reads as
// 0.5, and one final line break may be present or missing, but a second one is refused. The symbol
// must match in case, and only status 200 counts, so even 201 gives no rate.
TEST(KvCExchangeRateQuoteAnswer, ReadsTheRateExactly) {
  struct Case {
    int status;
    QByteArray body;
    const char* expected;
  } const cases[] = {
      {200, "\"EURUSD=X\",1.0893,\"12/13/2026\"\r\n", "1.0893"},
      {200, "EURUSD=X,1.08934567891234,12/13/2026\n", "1.08934567891234"},
      {200, "\"EURUSD=X\",1000000000,x", "1000000000"},
      {200, "\"EURUSD=X\",0.000000001,x", "0.000000001"},
      {200, "\"EURUSD=X\",.5,x", "0.5"},
      {200, "\"EURUSD=X\",1.0893,x\n\n", "none"},
      {200, "\"EURUSD=X,1.0893,x", "none"},
      {200, "\"EURUSD=X\",1.0893,x,y", "none"},
      {200, "\"EURUSD=X\",,x", "none"},
      {200, "\"EURUSD=X\",.,x", "none"},
      {200, "\"EURUSD=X\",1.0893\t,x", "none"},
      {200, "\"EURUSD=X\",123456789012345678901234567890.123456789,x", "none"},
      {200, "\"eurusd=X\",1.0893,x", "none"},
      {201, "\"EURUSD=X\",1.0893,x", "none"},
  };
  for (const Case& c : cases) {
    QString reason;
    // Takes the bare pair EURUSD, while the answer must name it with the suffix, as EURUSD=X.
    const auto rate = KvCExchangeRateManager::rateFromQuoteAnswer(
        c.status, c.body, QStringLiteral("EURUSD"), &reason);
    EXPECT_EQ(text(rate), QString::fromLatin1(c.expected)) << c.body.toStdString();
    // A reason is given exactly when there is no rate, so a caller can rely on either one to tell
    // the outcome.
    EXPECT_EQ(reason.isEmpty(), bool(rate)) << c.body.toStdString();
  }
}

}  // namespace
