/*
 * Downloads stock quotes and history over https from a loopback server and checks which server
 * certificates let a price through. Each server test scripts a raw answer, stores the server's
 * address in the user defaults, hands over the transport settings and runs the event loop until
 * the stock has stopped loading. An accepted connection must change the stock, while a refused one
 * must leave it as SetUp() made it. The last test needs no server and checks that the settings
 * object itself keeps peer verification on.
 */
#include "StockTestSupport.h"

#include "../currency/QuoteServer.h"
#include "TlsLoopbackServer.h"

#include "KvCTransportSettings.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslSocket>

using namespace ledgertest;
using namespace stocktest;

namespace {

// The test certificates, made once for all tests of this program.
class TestCertificates {
 public:
  // The function-local static is built on the first call and destroyed at program exit, so the
  // folder outlives every test that reads from it.
  static const TestCertificates& shared() {
    static const TestCertificates certificates;
    return certificates;
  }
  QString file(const QString& name) const { return m_dir.filePath(name); }
  bool made() const { return m_made; }
  QList<QSslCertificate> authority() const {
    return QSslCertificate::fromPath(file(QStringLiteral("ca.pem")));
  }

 private:
  TestCertificates() : m_made(kvtest::copyTestCertificates(m_dir.path())) {}
  // Must stay declared before m_made: members are initialised in declaration order, and the
  // initialiser of m_made copies into this folder.
  QTemporaryDir m_dir;
  bool m_made = false;
};

class StockTlsTest : public StockFixture {
 protected:
  void SetUp() override {
    StockFixture::SetUp();
    stocks->databaseWillBeClosed();  // no refresh of its own while a test drives the event loop
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no handshake is tried
    // without TLS support or certificates.
    ASSERT_TRUE(QSslSocket::supportsSsl());
    ASSERT_TRUE(TestCertificates::shared().made());
    s = stocks->addNewStockToStockList(nullptr);
    s->setDatasource(1);  // the service is set only for each request
    s->setSymbol(QStringLiteral("ABC"));
    // The starting price tells the outcomes apart: 1 means untouched, 12.5 means that the scripted
    // quote was stored.
    s->setLast_stock_rate(dec("1"));
  }
  void TearDown() override {
    // The address names the port of a server that is gone by now, so it must not stay behind for
    // later tests.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("KvQuoteServiceURLKey"));
    StockFixture::TearDown();
  }
  // Asks `server` for the latest quote over https with `settings`; true when the download ended.
  bool askQuote(const TlsLoopbackServer& server, const KvCTransportSettings& settings) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        QStringLiteral("https://127.0.0.1:%1").arg(server.port()),
        QStringLiteral("KvQuoteServiceURLKey"));
    stocks->setTransportSettings(settings);
    stocks->refreshRecentStockDataFromDataSource(s);
    // Without this check a download that never began would pass as finished, because the wait
    // below would succeed at once.
    if (!stocks->isLoadingStock(s)) return false;
    // True says only that loading ended, whether by an answer or by a refusal. Callers look at the
    // stock to tell which.
    return runUntil([&] { return !stocks->isLoadingStock(s); });
  }
  static QString cert(const char* name) {
    return TestCertificates::shared().file(QString::fromLatin1(name) + QStringLiteral(".pem"));
  }
  static QString key(const char* name) {
    return TestCertificates::shared().file(QString::fromLatin1(name) + QStringLiteral(".key"));
  }
  KvCDStock* s = nullptr;
};

TEST_F(StockTlsTest, QuotesArriveOverHttpsFromATrustedServer) {
  TlsLoopbackServer server(cert("server"), key("server"));
  ASSERT_TRUE(server.ready());
  server.answer(QuoteServer::http("200 OK", "ABC,12.5,6/30/2015,4:00pm\n"));
  ASSERT_TRUE(
      askQuote(server, KvCTransportSettings::trustingOnly(TestCertificates::shared().authority())));
  // Comparing the whole list also catches a second request or a retry.
  EXPECT_EQ(server.requestLines(),
            QList<QByteArray>{"GET /d/quotes.csv?s=ABC&f=sl1d1t1c1ohgv&e=.csv HTTP/1.1"});
  EXPECT_EQ(s->last_stock_rate(), dec("12.5"));

  // History over the same connection kind.
  server.answer(QuoteServer::http("200 OK", "Date,Open,Close\n2026-03-02,1,6\n"));
  stocks->refreshHistoricalStockDataFromDataSourceStartDateEndDate(s, day(2026, 3, 1),
                                                                   day(2026, 3, 3));
  ASSERT_TRUE(runUntil([&] { return !stocks->isLoadingStock(s); }));
  ASSERT_EQ(stocks->getEntriesOfStockFromTo(s, day(2026, 1, 1), day(2026, 4, 1)).size(), 1);
}

// Every certificate the check must refuse: the stock keeps its price and nothing is asked.
TEST_F(StockTlsTest, UntrustedCertificatesAreRefused) {
  // Differs from the trusted configuration only in the switched-off check. If the settings kept
  // that mode, the self-signed certificate of the last case would be accepted.
  QSslConfiguration unchecked =
      KvCTransportSettings::trustingOnly(TestCertificates::shared().authority()).sslConfiguration();
  unchecked.setPeerVerifyMode(QSslSocket::VerifyNone);
  struct Case {
    const char* what;
    const char* certificate;
    KvCTransportSettings settings;
  };
  const KvCTransportSettings testAuthority =
      KvCTransportSettings::trustingOnly(TestCertificates::shared().authority());
  const Case cases[] = {
      {"expired", "expired", testAuthority},
      {"issued for another host", "otherhost", testAuthority},
      {"self-signed", "selfsigned", testAuthority},
      {"test authority unknown to the system store", "server", KvCTransportSettings()},
      {"a configuration that would skip the check", "selfsigned", KvCTransportSettings(unchecked)},
  };
  // All cases share one stock, which works because each must leave it unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsLoopbackServer server(cert(c.certificate), key(c.certificate));
    ASSERT_TRUE(server.ready());
    // A valid quote, so that a connection accepted by mistake would show as a price of 12.5.
    server.answer(QuoteServer::http("200 OK", "ABC,12.5,6/30/2015,4:00pm\n"));
    ASSERT_TRUE(askQuote(server, c.settings));
    // Refused at the handshake: the request itself never went out.
    EXPECT_TRUE(runUntil([&] { return server.refusedHandshakes() >= 1; }));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(s->last_stock_rate(), dec("1"));
    EXPECT_FALSE(s->last_update().isValid());
  }
}

TEST(KvCTransportSettingsTest, ThePeerIsAlwaysChecked) {
  EXPECT_EQ(KvCTransportSettings().sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
  QSslConfiguration off = QSslConfiguration::defaultConfiguration();
  off.setPeerVerifyMode(QSslSocket::VerifyNone);
  KvCTransportSettings settings(off);
  EXPECT_EQ(settings.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
  settings.setSslConfiguration(off);
  EXPECT_EQ(settings.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
  // The system store by default; only the given authority when asked.
  EXPECT_EQ(KvCTransportSettings().sslConfiguration().caCertificates(),
            QSslConfiguration::defaultConfiguration().caCertificates());
  // An empty authority list must mean trusting nobody, not falling back to the system store.
  const QList<QSslCertificate> none;
  EXPECT_TRUE(
      KvCTransportSettings::trustingOnly(none).sslConfiguration().caCertificates().isEmpty());
}

}  // namespace
