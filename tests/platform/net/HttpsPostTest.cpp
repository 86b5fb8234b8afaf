#include "HttpsPost.h"
#include "HttpsProxy.h"

#include "ConnectProxy.h"
#include "ProxyEnvironment.h"
#include "TestEnvironment.h"
#include "TlsLoopbackServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using kvp::HttpsPost;
using kvp::HttpsProxy;
using Failure = HttpsPost::Failure;
using Ending = TlsLoopbackServer::Ending;

QString certificates() {
  static const QString folder = [] {
    const QString dir = kvtest::temporaryHome() + QStringLiteral("/https-certs");
    return kvtest::copyTestCertificates(dir) ? dir : QString();
  }();
  return folder;
}

QString cert(const QString& name) { return QDir(certificates()).filePath(name); }

class HttpsPostTest : public testing::Test {
 protected:
  static HttpsPost::Result timedOut() {
    HttpsPost::Result result;
    result.failure = Failure::TimedOut;
    return result;
  }
  void SetUp() override { ASSERT_FALSE(certificates().isEmpty()); }

  static std::unique_ptr<HttpsPost> poster() {
    auto post = std::make_unique<HttpsPost>(
        QSslCertificate::fromPath(cert(QStringLiteral("ca.pem"))), false);
    post->setTimeout(std::chrono::seconds(60));
    return post;
  }
  // Posts and waits for the result.
  static HttpsPost::Result postAndWait(HttpsPost& post, const QString& url,
                                       const QByteArray& body = "request") {
    std::optional<HttpsPost::Result> result;
    post.post(QUrl(url), {}, body, [&](HttpsPost::Result r) { result = std::move(r); });
    EXPECT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
    return result.value_or(timedOut());
  }
  // Posts twice to `url`, the second right when the first is answered, as a dialogue does; the
  // second may be repeated as `repeat` says.
  static std::pair<HttpsPost::Result, HttpsPost::Result> postTwice(
      HttpsPost& post, const QString& url, HttpsPost::Repeat repeat = HttpsPost::Repeat::Never) {
    std::optional<HttpsPost::Result> first;
    std::optional<HttpsPost::Result> second;
    post.post(QUrl(url), {}, "first", [&](HttpsPost::Result r) {
      first = std::move(r);
      post.post(
          QUrl(url), {}, "second", [&](HttpsPost::Result r) { second = std::move(r); }, repeat);
    });
    EXPECT_TRUE(kvtest::waitUntil([&] { return second.has_value(); }));
    return {first.value_or(timedOut()), second.value_or(timedOut())};
  }
  static QString url(const TlsLoopbackServer& server, const char* host = "localhost") {
    return QStringLiteral("https://%1:%2/fints").arg(QLatin1String(host)).arg(server.port());
  }
};

// A server that answers without "Connection: close" and then ends the connection, with or
// without close_notify, the end right behind the answer: the next request goes over a new
// connection and is answered. (An end that comes only after the next request went out fails
// that request, which is never sent again.)
TEST_F(HttpsPostTest, AKeptConnectionTheServerEndedAfterItsAnswerIsNotUsedAgain) {
  for (const Ending ending : {Ending::CloseNotify, Ending::Fin}) {
    SCOPED_TRACE(int(ending));
    TlsLoopbackServer server(cert(QStringLiteral("server.pem")),
                             cert(QStringLiteral("server.key")));
    ASSERT_TRUE(server.ready());
    server.answer(TlsLoopbackServer::httpKeptOk("answer"));
    server.setEnding(ending);
    auto post = poster();
    const auto [first, second] = postTwice(*post, url(server));
    EXPECT_EQ(first.failure, Failure::None) << first.description.toStdString();
    EXPECT_EQ(first.body, "answer");
    EXPECT_EQ(second.failure, Failure::None) << second.description.toStdString();
    EXPECT_EQ(second.body, "answer");
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.requests().size(), 2);
  }
}

// A second answer sent as a record of its own right behind a complete one is never taken for the
// next request's answer: the connection that holds it is not used again.
TEST_F(HttpsPostTest, AnAnswerNobodyAskedForIsNeverTakenForTheNextOne) {
  TlsLoopbackServer server(cert(QStringLiteral("server.pem")), cert(QStringLiteral("server.key")));
  ASSERT_TRUE(server.ready());
  server.answer(TlsLoopbackServer::httpKeptOk("answer"));
  server.setExtraRecord(TlsLoopbackServer::httpKeptOk("stray"));
  server.setEnding(Ending::KeepOpen);
  auto post = poster();
  const auto [first, second] = postTwice(*post, url(server));
  EXPECT_EQ(first.body, "answer");
  EXPECT_EQ(second.failure, Failure::None) << second.description.toStdString();
  EXPECT_EQ(second.body, "answer");
  EXPECT_EQ(server.connections(), 2);
}

// A kept connection that stays sound carries the next request (the checks above drop only what
// is readable while idle).
TEST_F(HttpsPostTest, ASoundKeptConnectionCarriesTheNextRequest) {
  TlsLoopbackServer server(cert(QStringLiteral("server.pem")), cert(QStringLiteral("server.key")));
  ASSERT_TRUE(server.ready());
  server.answer(TlsLoopbackServer::httpKeptOk("answer"));
  server.setEnding(Ending::KeepOpen);
  auto post = poster();
  const auto [first, second] = postTwice(*post, url(server));
  EXPECT_EQ(first.body, "answer");
  EXPECT_EQ(second.body, "answer");
  EXPECT_EQ(server.connections(), 1);
}

// An answer framed by the connection's end is whole only after the server's close_notify; a bare
// FIN or a reset inside it is a cut, reported as one, and the request did go out.
TEST_F(HttpsPostTest, AnAnswerFramedByTheEndIsWholeOnlyAfterCloseNotify) {
  for (const Ending ending : {Ending::CloseNotify, Ending::Fin, Ending::Reset}) {
    SCOPED_TRACE(int(ending));
    TlsLoopbackServer server(cert(QStringLiteral("server.pem")),
                             cert(QStringLiteral("server.key")));
    ASSERT_TRUE(server.ready());
    server.answer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nentry 1, entry 2");
    server.setEnding(ending);
    auto post = poster();
    const HttpsPost::Result result = postAndWait(*post, url(server));
    EXPECT_TRUE(result.requestSent);
    if (ending == Ending::CloseNotify) {
      EXPECT_EQ(result.failure, Failure::None) << result.description.toStdString();
      EXPECT_EQ(result.body, "entry 1, entry 2");
    } else {
      EXPECT_EQ(result.failure, Failure::ConnectionLost);
      EXPECT_TRUE(result.body.isEmpty());
    }
  }
}

// The name or address check is never skipped: at an IPv6 address with a zone the server must
// still prove the address, and a certificate for another name is refused before the request.
TEST_F(HttpsPostTest, AZonedAddressIsStillChecked) {
  for (const char* name : {"otherhost", "server"}) {
    SCOPED_TRACE(name);
    const QString base = QString::fromLatin1(name);
    TlsLoopbackServer server(cert(base + QStringLiteral(".pem")),
                             cert(base + QStringLiteral(".key")), true);
    if (!server.ready()) GTEST_SKIP() << "no IPv6 loopback";
    server.answer(TlsLoopbackServer::httpOk("answer"));
    auto post = poster();
    const HttpsPost::Result result =
        postAndWait(*post, QStringLiteral("https://[::1%25lo]:%1/fints").arg(server.port()));
    if (base == u"otherhost") {
      EXPECT_EQ(result.failure, Failure::Untrusted) << result.description.toStdString();
      EXPECT_FALSE(result.requestSent);
      EXPECT_TRUE(server.requests().isEmpty());
    } else {
      EXPECT_EQ(result.failure, Failure::None) << result.description.toStdString();
      EXPECT_EQ(result.body, "answer");
    }
  }
}

// A kept connection the server ends as the next request comes on it (its idle limit closed it
// while the request was on its way), before any byte of an answer: a request that may be repeated
// goes once more over a new connection and is answered, as curl does for a reused connection;
// any other fails and is never sent again, nor is one whose answer had begun.
TEST_F(HttpsPostTest, ARequestAKeptConnectionLostGoesAgainOnlyWhenItMayBeRepeated) {
  using Repeat = HttpsPost::Repeat;
  struct Case {
    const char* name;
    QByteArray partial;  // what the server sends of the second answer before the end
    Ending ending;
    Repeat repeat;
    Failure failure;
    QList<QByteArray> bodies;  // the request bodies the server received, in order
  };
  const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
  const QList<Case> cases{
      {"fin, a query",
       {},
       Ending::Fin,
       Repeat::OnKeptConnectionEnd,
       Failure::None,
       {"first", "second", "second"}},
      {"close_notify, a query",
       {},
       Ending::CloseNotify,
       Repeat::OnKeptConnectionEnd,
       Failure::None,
       {"first", "second", "second"}},
      {"reset, a query",
       {},
       Ending::Reset,
       Repeat::OnKeptConnectionEnd,
       Failure::None,
       {"first", "second", "second"}},
      {"fin, an order",
       {},
       Ending::Fin,
       Repeat::Never,
       Failure::ClosedWithoutAnswer,
       {"first", "second"}},
      {"reset, an order",
       {},
       Ending::Reset,
       Repeat::Never,
       Failure::ClosedWithoutAnswer,
       {"first", "second"}},
      {"an interim answer came, a query",
       interim,
       Ending::Fin,
       Repeat::OnKeptConnectionEnd,
       Failure::ConnectionLost,
       {"first", "second"}},
      {"half a head came, a query",
       "HTTP/1.1 2",
       Ending::Fin,
       Repeat::OnKeptConnectionEnd,
       Failure::ConnectionLost,
       {"first", "second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsLoopbackServer server(cert(QStringLiteral("server.pem")),
                             cert(QStringLiteral("server.key")));
    ASSERT_TRUE(server.ready());
    server.answer(TlsLoopbackServer::httpKeptOk("answer"));
    server.setEnding(Ending::KeepOpen);
    server.setOnReuse(c.partial, c.ending);
    auto post = poster();
    const auto [first, second] = postTwice(*post, url(server), c.repeat);
    EXPECT_EQ(first.body, "answer");
    EXPECT_EQ(second.failure, c.failure) << second.description.toStdString();
    EXPECT_TRUE(second.requestSent);
    EXPECT_EQ(second.body, c.failure == Failure::None ? QByteArray("answer") : QByteArray());
    EXPECT_EQ(server.requestBodies(), c.bodies);
    EXPECT_EQ(server.connections(), c.bodies.size() == 3 ? 2 : 1);
    if (c.repeat == Repeat::OnKeptConnectionEnd && c.partial.isEmpty() &&
        QFile::exists(QStringLiteral("/usr/bin/curl"))) {
      // curl, the same two requests over one connection, does the same.
      TlsLoopbackServer oracle(cert(QStringLiteral("server.pem")),
                               cert(QStringLiteral("server.key")));
      ASSERT_TRUE(oracle.ready());
      oracle.answer(TlsLoopbackServer::httpKeptOk("answer"));
      oracle.setEnding(Ending::KeepOpen);
      oracle.setOnReuse(c.partial, c.ending);
      QProcess curl;
      const QString ca = cert(QStringLiteral("ca.pem"));
      curl.start(QStringLiteral("/usr/bin/curl"),
                 {QStringLiteral("-sS"), QStringLiteral("--cacert"), ca, QStringLiteral("-d"),
                  QStringLiteral("first"), url(oracle), QStringLiteral("--next"),
                  QStringLiteral("--cacert"), ca, QStringLiteral("-d"), QStringLiteral("second"),
                  url(oracle)});
      ASSERT_TRUE(curl.waitForFinished(30000));
      EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
      EXPECT_EQ(curl.readAllStandardOutput(), "answeranswer");
      EXPECT_EQ(oracle.requestBodies(), c.bodies);
      EXPECT_EQ(oracle.connections(), 2);
    }
  }
  // Only a kept connection: a request on a new one that ends unanswered is not sent again.
  TlsLoopbackServer server(cert(QStringLiteral("server.pem")), cert(QStringLiteral("server.key")));
  ASSERT_TRUE(server.ready());
  server.answer(QByteArray());
  server.setEnding(Ending::Fin);
  auto post = poster();
  std::optional<HttpsPost::Result> result;
  post->post(
      QUrl(url(server)), {}, "only", [&](HttpsPost::Result r) { result = std::move(r); },
      Repeat::OnKeptConnectionEnd);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->failure, Failure::ClosedWithoutAnswer);
  EXPECT_EQ(server.requestBodies(), QList<QByteArray>{"only"});
  EXPECT_EQ(server.connections(), 1);
}

// However steadily its bytes come, an answer not whole within the deadline after the request
// went out fails, and the request counts as sent: one byte at a time, or one interim answer
// after another.
TEST_F(HttpsPostTest, AnAnswerNotWholeWithinTheDeadlineFails) {
  QByteArray interims;
  for (int i = 0; i < 100; ++i) interims += "HTTP/1.1 100 Continue\r\n\r\n";
  const QByteArray whole = TlsLoopbackServer::httpOk(QByteArray(80, 'x'));
  struct Case {
    const char* name;
    QByteArray answer;
    qsizetype piece;
  };
  const QList<Case> cases{{"a byte at a time", whole, 1},
                          {"interim answers", interims + whole, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsLoopbackServer server(cert(QStringLiteral("server.pem")),
                             cert(QStringLiteral("server.key")));
    ASSERT_TRUE(server.ready());
    server.answer(c.answer);
    // About five seconds for the whole answer, each piece well within the idle time-out.
    server.setTrickle(std::chrono::milliseconds(50), c.piece);
    auto post = poster();
    // Half the trickle's time: a busy machine only makes the answer slower.
    post->setAnswerDeadline(std::chrono::milliseconds(2500));
    const HttpsPost::Result result = postAndWait(*post, url(server));
    EXPECT_EQ(result.failure, Failure::AnswerTooSlow) << result.description.toStdString();
    EXPECT_TRUE(result.requestSent);
    EXPECT_TRUE(result.body.isEmpty());
  }
  // The same answer at once is well within it.
  TlsLoopbackServer server(cert(QStringLiteral("server.pem")), cert(QStringLiteral("server.key")));
  ASSERT_TRUE(server.ready());
  server.answer(interims + whole);
  auto post = poster();
  // A deadline that only guards against a hang: a short one fired on a busy machine.
  post->setAnswerDeadline(std::chrono::seconds(60));
  const HttpsPost::Result result = postAndWait(*post, url(server));
  EXPECT_EQ(result.failure, Failure::None) << result.description.toStdString();
  EXPECT_EQ(result.body, QByteArray(80, 'x'));
}

// A link-local address needs its zone, which the address carries as "%25" and the name of the
// interface: the request goes out through that interface; the Host field names the address
// without the zone, as curl writes it, and the server must still prove the address. Runs where
// tests/support/with_link_local_address.sh made such an address.
TEST_F(HttpsPostTest, AZonedLinkLocalAddressIsReached) {
  const QString address = qEnvironmentVariable("KV_LINK_LOCAL_ADDRESS");
  const QString zone = qEnvironmentVariable("KV_LINK_LOCAL_ZONE");
  if (address.isEmpty() || zone.isEmpty())
    GTEST_SKIP() << "no link-local address (see tests/support/with_link_local_address.sh)";
  for (const char* name : {"server", "otherhost"}) {
    SCOPED_TRACE(name);
    const QString base = QString::fromLatin1(name);
    TlsLoopbackServer server(cert(base + QStringLiteral(".pem")),
                             cert(base + QStringLiteral(".key")), address, zone);
    ASSERT_TRUE(server.ready());
    server.answer(TlsLoopbackServer::httpOk("answer"));
    auto post = poster();
    const HttpsPost::Result result = postAndWait(
        *post, QStringLiteral("https://[%1%25%2]:%3/fints").arg(address, zone).arg(server.port()));
    if (base == u"server") {
      EXPECT_EQ(result.failure, Failure::None) << result.description.toStdString();
      EXPECT_EQ(result.body, "answer");
      ASSERT_EQ(server.requests().size(), 1);
      EXPECT_TRUE(server.requests().first().contains(
          "\r\nHost: [" + address.toLatin1() + "]:" + QByteArray::number(server.port()) + "\r\n"))
          << server.requests().first().toStdString();
    } else {
      EXPECT_EQ(result.failure, Failure::Untrusted) << result.description.toStdString();
      EXPECT_TRUE(server.requests().isEmpty());
    }
  }
}

// The proxy of the environment carries the request through a CONNECT tunnel, with TLS end to end
// (the server's certificate is checked for the name asked for, which only the proxy resolves).
TEST_F(HttpsPostTest, TheEnvironmentsProxyCarriesTheRequest) {
  TlsLoopbackServer server(cert(QStringLiteral("server.pem")), cert(QStringLiteral("server.key")));
  ASSERT_TRUE(server.ready());
  server.answer(TlsLoopbackServer::httpOk("answer"));
  ConnectProxy proxy;
  const QString target = QStringLiteral("proxied.invalid:%1").arg(server.port());
  struct Case {
    const char* name;
    std::map<const char*, QString> environment;
    bool throughProxy;
  } cases[] = {
      {"https_proxy", {{"https_proxy", proxy.url()}}, true},
      {"HTTPS_PROXY without scheme",
       {{"HTTPS_PROXY", QStringLiteral("127.0.0.1:%1").arg(proxy.port())}},
       true},
      {"all_proxy", {{"all_proxy", proxy.url()}}, true},
      {"http_proxy only", {{"http_proxy", proxy.url()}}, false},
      {"no_proxy names the host",
       {{"https_proxy", proxy.url()}, {"no_proxy", "proxied.invalid"}},
       false},
      {"no_proxy names the domain",
       {{"https_proxy", proxy.url()}, {"NO_PROXY", "example.com, .invalid"}},
       false},
      {"no_proxy names another host",
       {{"https_proxy", proxy.url()}, {"no_proxy", "invalid.proxied"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = proxy.heads().size();
    const ProxyEnvironment environment(c.environment);
    auto post = poster();
    // Without the proxy the name is looked up, and not found (or not in time, where the system's
    // resolver waits for a name server it cannot reach).
    // A request through the proxy has a bound that only guards against a hang.
    post->setTimeout(c.throughProxy ? std::chrono::seconds(60) : std::chrono::seconds(3));
    const HttpsPost::Result result =
        postAndWait(*post, QStringLiteral("https://%1/fints").arg(target));
    if (c.throughProxy) {
      EXPECT_EQ(result.failure, Failure::None) << result.description.toStdString();
      EXPECT_EQ(result.body, "answer");
      ASSERT_EQ(proxy.heads().size(), before + 1);
      EXPECT_EQ(proxy.requestLines().last(), "CONNECT " + target.toLatin1() + " HTTP/1.1");
      EXPECT_FALSE(proxy.heads().last().contains("Proxy-Authorization"));
    } else {
      EXPECT_TRUE(result.failure == Failure::HostNotFound || result.failure == Failure::TimedOut)
          << result.description.toStdString();
      EXPECT_EQ(proxy.heads().size(), before);
    }
  }
  // Loopback goes direct.
  const ProxyEnvironment environment({{"https_proxy", proxy.url()}});
  const qsizetype before = proxy.heads().size();
  auto post = poster();
  const HttpsPost::Result direct = postAndWait(*post, url(server));
  EXPECT_EQ(direct.failure, Failure::None) << direct.description.toStdString();
  EXPECT_EQ(proxy.heads().size(), before);
}

TEST_F(HttpsPostTest, AProxysCredentialsGoAsBasicAuthorizationAndItsRefusalIsNamed) {
  TlsLoopbackServer server(cert(QStringLiteral("server.pem")), cert(QStringLiteral("server.key")));
  ASSERT_TRUE(server.ready());
  server.answer(TlsLoopbackServer::httpOk("answer"));
  ConnectProxy proxy;
  const QString address = QStringLiteral("https://proxied.invalid:%1/fints").arg(server.port());
  {
    const ProxyEnvironment environment(
        {{"https_proxy", QStringLiteral("http://user:p%40ss@127.0.0.1:%1/").arg(proxy.port())}});
    auto post = poster();
    const HttpsPost::Result result = postAndWait(*post, address);
    EXPECT_EQ(result.failure, Failure::None) << result.description.toStdString();
    ASSERT_EQ(proxy.heads().size(), 1);
    // printf 'user:p@ss' | base64
    EXPECT_TRUE(proxy.heads().first().contains("\r\nProxy-Authorization: Basic dXNlcjpwQHNz"))
        << proxy.heads().first().data();
    EXPECT_FALSE(result.description.contains(QStringLiteral("p@ss")));
  }
  proxy.refuse("HTTP/1.1 407 Proxy Authentication Required");
  const QString name = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
  for (const QString& value :
       {proxy.url(), QStringLiteral("http://user:secret@127.0.0.1:%1").arg(proxy.port()),
        QStringLiteral("socks5://127.0.0.1:%1").arg(proxy.port()),
        QStringLiteral("http://user:secret@127.0.0.1:%1:x").arg(proxy.port())}) {
    SCOPED_TRACE(value.toStdString());
    const ProxyEnvironment environment({{"https_proxy", value}});
    auto post = poster();
    const HttpsPost::Result result = postAndWait(*post, address);
    EXPECT_EQ(result.failure, Failure::CannotConnect);
    if (!value.endsWith(u'x'))
      EXPECT_TRUE(result.description.contains(name)) << result.description.toStdString();
    EXPECT_FALSE(result.description.contains(QStringLiteral("secret")));
    EXPECT_FALSE(result.requestSent);
  }
  // A proxy that is not there.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 gone = probe.serverPort();
  probe.close();
  const ProxyEnvironment environment({{"https_proxy", QStringLiteral("127.0.0.1:%1").arg(gone)}});
  auto post = poster();
  const HttpsPost::Result result = postAndWait(*post, address);
  EXPECT_EQ(result.failure, Failure::CannotConnect);
  EXPECT_TRUE(result.description.contains(QStringLiteral("127.0.0.1:%1").arg(gone)))
      << result.description.toStdString();
  EXPECT_EQ(server.requests().size(), 1);
}

// The rules of "no_proxy", as curl reads them.
TEST(HttpsProxyTest, NoProxyListsHostsAsCurlReadsThem) {
  struct Case {
    const char* list;
    const char* host;
    bool listed;
  } cases[] = {
      {"*", "bank.example", true},
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {".example.com", "www.example.com", true},
      {".example.com", "example.com", true},
      {"example.com", "notexample.com", false},
      {"example.com", "example.com.org", false},
      {"EXAMPLE.com", "www.Example.COM.", true},
      {"other, example.com", "www.example.com", true},
      {"other example.com", "www.example.com", true},
      {"other,,", "www.example.com", false},
      {"example.com:443", "example.com", false},    // a port in the list matches nothing
      {"*.example.com", "www.example.com", false},  // "*" alone is the only wildcard
      {"192.168.1.7", "192.168.1.7", true},
      {"192.168.0.0/16", "192.168.1.7", true},
      {"192.168.0.0/16", "192.169.1.7", false},
      {"::1", "[::1]", true},
      {"", "example.com", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HttpsProxy::listed(QString::fromLatin1(c.list), QString::fromLatin1(c.host)),
              c.listed)
        << c.list << " / " << c.host;
  // Loopback never goes through a proxy; the port defaults to curl's.
  EXPECT_FALSE(HttpsProxy::forHost(QStringLiteral("localhost"), QStringLiteral("proxy"), {}));
  EXPECT_FALSE(HttpsProxy::forHost(QStringLiteral("127.0.0.9"), QStringLiteral("proxy"), {}));
  EXPECT_FALSE(HttpsProxy::forHost(QStringLiteral("::1"), QStringLiteral("proxy"), {}));
  const auto chosen =
      HttpsProxy::forHost(QStringLiteral("bank.example"), QStringLiteral("proxy.example"), {});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->name(), QStringLiteral("proxy.example:1080"));
}

}  // namespace
