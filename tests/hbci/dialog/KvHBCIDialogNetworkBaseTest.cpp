#include "KvHBCIAuthenticationChallengeProtocol.h"
#include "KvHBCIDialogNetworkBase.h"
#include "TlsFinTSServer.h"

#include "KvCTransportSettings.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

template <typename Done>
bool netRunUntil(Done done, int ms = 60000) {
  return kvtest::waitUntil(done, std::chrono::milliseconds(ms));
}

// The test certificates, made once for all tests of this program.
class FinTSTestCertificates {
 public:
  static const FinTSTestCertificates& shared() {
    static const FinTSTestCertificates certificates;
    return certificates;
  }
  QString file(const QString& name) const { return m_dir.filePath(name); }
  bool made() const { return m_made; }
  KvCTransportSettings trusting() const {
    return KvCTransportSettings::trustingOnly(
        QSslCertificate::fromPath(file(QStringLiteral("ca.pem"))));
  }

 private:
  FinTSTestCertificates() {
    QProcess script;
    script.start(QStringLiteral("/bin/bash"),
                 {QStringLiteral("tests/support/make_test_certs.sh"), m_dir.path()});
    m_made = script.waitForFinished(60000) && script.exitCode() == 0;
  }
  QTemporaryDir m_dir;
  bool m_made = false;
};

class CountingChallengeDelegate : public KvHBCIAuthenticationChallengeProtocol {
 public:
  bool acceptAuthenticationChallenge(const QString&) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

// Records what the transport hands to its hooks; `lost` counts the errors that came after the
// message went out.
class RecordingTransport : public KvHBCIDialogNetworkBase {
 public:
  using KvHBCIDialogNetworkBase::KvHBCIDialogNetworkBase;
  QList<QByteArray> answers;
  QList<KvHBCIErrorPtr> errors;
  int lost = 0;
  bool ended() const { return !answers.isEmpty() || !errors.isEmpty(); }

 protected:
  void analyseAnswer(const QByteArray& answer) override { answers.append(answer); }
  void handleError(const KvHBCIErrorPtr& error) override { errors.append(error); }
  void handleAnswerLost(const KvHBCIErrorPtr& error) override {
    ++lost;
    errors.append(error);
  }
};

QByteArray finTSMessage(qsizetype length) {
  QByteArray head = "HNHBK:1:3+" + QByteArray::number(length).rightJustified(12, '0') + "+300+0+1'";
  return head + QByteArray(length - head.size(), 'x');
}

class KvHBCITransportTlsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QSslSocket::supportsSsl());
    ASSERT_TRUE(FinTSTestCertificates::shared().made());
  }
  static QString cert(const char* name) {
    return FinTSTestCertificates::shared().file(QString::fromLatin1(name));
  }
};

TEST_F(KvHBCITransportTlsTest, ATrustedServerAnswersThePost) {
  TlsFinTSServer server(cert("server.pem"), cert("server.key"));
  ASSERT_TRUE(server.ready());
  server.answer("SE5IQks6MTozKzAwMDAwMDAwMDA=");
  RecordingTransport transport(FinTSTestCertificates::shared().trusting());
  CountingChallengeDelegate delegate;
  transport.setAuthenticationChallengeDelegate(&delegate);
  transport.sendDataHTTPToHostUseBase64(
      "SE5IQks=", QStringLiteral("https://localhost:%1/fints").arg(server.port()), true);
  EXPECT_TRUE(transport.httpRequestRunning());
  ASSERT_TRUE(netRunUntil([&] { return transport.ended(); }));
  ASSERT_EQ(transport.answers.size(), 1);
  EXPECT_TRUE(transport.errors.isEmpty());
  EXPECT_EQ(transport.answers.first(), "SE5IQks6MTozKzAwMDAwMDAwMDA=");
  EXPECT_FALSE(transport.httpRequestRunning());
  ASSERT_EQ(server.requests().size(), 1);
  const QByteArray request = server.requests().first();
  EXPECT_TRUE(request.startsWith("POST /fints HTTP/1.1\r\n"));
  EXPECT_TRUE(request.toLower().contains("content-type: application/x-www-form-urlencoded\r\n"));
  EXPECT_TRUE(request.endsWith("\r\n\r\nSE5IQks="));
  EXPECT_EQ(delegate.asked, 0);
}

TEST_F(KvHBCITransportTlsTest, EachBadCertificateEndsWithAnErrorAndNoBody) {
  struct Case {
    const char* name;
    const char* host;
    bool trustTestAuthority;
  } cases[] = {
      {"expired", "localhost", true},
      {"otherhost", "localhost", true},
      {"selfsigned", "localhost", true},
      {"server", "localhost", false},  // the system does not know the test authority
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsFinTSServer server(cert(c.name) + QStringLiteral(".pem"),
                          cert(c.name) + QStringLiteral(".key"));
    ASSERT_TRUE(server.ready());
    server.answer("must not arrive");
    RecordingTransport transport(c.trustTestAuthority ? FinTSTestCertificates::shared().trusting()
                                                      : KvCTransportSettings());
    CountingChallengeDelegate delegate;
    transport.setAuthenticationChallengeDelegate(&delegate);
    transport.sendDataHTTPToHostUseBase64(
        "secret-body",
        QStringLiteral("https://%1:%2/").arg(QString::fromLatin1(c.host)).arg(server.port()), true);
    ASSERT_TRUE(netRunUntil([&] { return transport.ended(); }));
    EXPECT_TRUE(transport.answers.isEmpty());
    ASSERT_EQ(transport.errors.size(), 1);
    EXPECT_FALSE(transport.errors.first()->error_description().isEmpty());
    EXPECT_EQ(delegate.asked, 0);
    EXPECT_TRUE(server.requests().isEmpty());
  }
}

// Settings that name no authorities trust the system's store: here the store OpenSSL is pointed at
// through SSL_CERT_FILE, holding the test authority. Without it the same server is refused above.
TEST_F(KvHBCITransportTlsTest, SettingsWithoutAuthoritiesTrustTheSystemStore) {
  TlsFinTSServer server(cert("server.pem"), cert("server.key"));
  ASSERT_TRUE(server.ready());
  server.answer("SE5IQks=");
  const QByteArray before = qgetenv("SSL_CERT_FILE");
  qputenv("SSL_CERT_FILE", cert("ca.pem").toLocal8Bit());
  RecordingTransport transport{KvCTransportSettings()};
  transport.sendDataHTTPToHostUseBase64(
      "SE5IQks=", QStringLiteral("https://localhost:%1/fints").arg(server.port()), true);
  const bool ended = netRunUntil([&] { return transport.ended(); });
  if (before.isNull()) {
    qunsetenv("SSL_CERT_FILE");
  } else {
    qputenv("SSL_CERT_FILE", before);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(transport.errors.isEmpty())
      << transport.errors.first()->error_description().toStdString();
  EXPECT_EQ(transport.answers, QList<QByteArray>{"SE5IQks="});
}

// A transport ended or destroyed while its message is out hears nothing more (under the sanitizer
// a late call into a gone transport fails).
TEST_F(KvHBCITransportTlsTest, AnEndedOrDestroyedTransportHearsNothingMore) {
  TlsFinTSServer server(cert("server.pem"), cert("server.key"));
  ASSERT_TRUE(server.ready());
  server.answer("SE5IQks=");
  const QString url = QStringLiteral("https://localhost:%1/fints").arg(server.port());
  const auto settle = [] { netRunUntil([] { return false; }, 300); };

  RecordingTransport cancelled(FinTSTestCertificates::shared().trusting());
  cancelled.sendDataHTTPToHostUseBase64("SE5IQks=", url, true);
  cancelled.cancelDialog();
  settle();
  EXPECT_FALSE(cancelled.ended());
  EXPECT_FALSE(cancelled.httpRequestRunning());

  auto destroyed = std::make_unique<RecordingTransport>(FinTSTestCertificates::shared().trusting());
  destroyed->sendDataHTTPToHostUseBase64("SE5IQks=", url, true);
  ASSERT_TRUE(netRunUntil([&] { return !server.requests().isEmpty(); }));
  destroyed.reset();
  settle();
}

TEST_F(KvHBCITransportTlsTest, PlainOrHostlessAddressesAreRefusedBeforeConnecting) {
  TlsFinTSServer server(cert("server.pem"), cert("server.key"));
  for (const QString& url :
       {QStringLiteral("http://localhost:%1/").arg(server.port()), QStringLiteral("https:///x"),
        QStringLiteral("localhost:%1").arg(server.port()), QString()}) {
    RecordingTransport transport(FinTSTestCertificates::shared().trusting());
    transport.sendDataHTTPToHostUseBase64("PIN inside", url, true);
    EXPECT_EQ(transport.errors.size(), 1) << url.toStdString();
    EXPECT_EQ(transport.lost, 0);
    EXPECT_FALSE(transport.httpRequestRunning());
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(KvHBCITransportTlsTest, AShortenedTimeoutAndAnEmptyAnswerAreErrors) {
  TlsFinTSServer silent(cert("server.pem"), cert("server.key"));
  silent.setSilent(true);
  RecordingTransport waiting(FinTSTestCertificates::shared().trusting());
  // Long enough for the handshake on a busy machine, which the silent bank does finish.
  waiting.setTransferTimeout(3000ms);
  waiting.sendDataHTTPToHostUseBase64(
      "x", QStringLiteral("https://localhost:%1/").arg(silent.port()), true);
  ASSERT_TRUE(netRunUntil([&] { return waiting.ended(); }));
  ASSERT_EQ(waiting.errors.size(), 1);
  // The user learns that the bank did not answer in time, not that something was "canceled".
  EXPECT_EQ(waiting.errors.first()->error_description(),
            QStringLiteral("The bank did not answer within 3 seconds."));
  // The message went out: what the bank did with it is not known.
  EXPECT_EQ(waiting.lost, 1);

  // A server that takes the connection but never answers the TLS handshake.
  QTcpServer mute;
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
  RecordingTransport handshake(FinTSTestCertificates::shared().trusting());
  handshake.setTransferTimeout(300ms);
  handshake.sendDataHTTPToHostUseBase64(
      "x", QStringLiteral("https://127.0.0.1:%1/").arg(mute.serverPort()), true);
  ASSERT_TRUE(netRunUntil([&] { return handshake.ended(); }));
  ASSERT_EQ(handshake.errors.size(), 1);
  EXPECT_EQ(handshake.errors.first()->error_description(),
            QStringLiteral("The bank did not set up the secure connection within 0.3 seconds."));
  EXPECT_EQ(handshake.lost, 0);

  TlsFinTSServer empty(cert("server.pem"), cert("server.key"));
  empty.answer(QByteArray());
  RecordingTransport transport(FinTSTestCertificates::shared().trusting());
  transport.sendDataHTTPToHostUseBase64(
      "x", QStringLiteral("https://localhost:%1/").arg(empty.port()), true);
  ASSERT_TRUE(netRunUntil([&] { return transport.ended(); }));
  EXPECT_TRUE(transport.answers.isEmpty());
  ASSERT_EQ(transport.errors.size(), 1);
  EXPECT_EQ(transport.errors.first()->error_description(),
            QStringLiteral("The bank sent an empty answer."));
  EXPECT_EQ(transport.lost, 1);
}

// An HTTP status other than 2xx is named with its reason phrase; it came after the message went
// out and is not the bank's answer to it (a gateway may send it for a message the bank carried
// out): a lost answer.
TEST_F(KvHBCITransportTlsTest, AnErrorStatusIsNamedAndALostAnswer) {
  TlsLoopbackServer server(cert("server.pem"), cert("server.key"));
  server.answer("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy");
  RecordingTransport transport(FinTSTestCertificates::shared().trusting());
  transport.sendDataHTTPToHostUseBase64(
      "x", QStringLiteral("https://localhost:%1/").arg(server.port()), true);
  ASSERT_TRUE(netRunUntil([&] { return transport.ended(); }));
  ASSERT_EQ(transport.errors.size(), 1);
  EXPECT_EQ(
      transport.errors.first()->error_description(),
      QStringLiteral("The bank's server answered with HTTP status 503 (Service Unavailable)."));
  EXPECT_EQ(transport.lost, 1);
}

// A bank on the test's own thread that keeps the connection open after its first answer and
// answers nothing on it afterwards (a bank gone silent after the handshake of an earlier
// message).
class KeepAliveThenSilentServer : public QTcpServer {
 public:
  // `closeWhenIdle`: every request is answered, and the bank closes each connection after its
  // first answer, though the answer said it would keep it.
  KeepAliveThenSilentServer(const QString& certificate, const QString& key,
                            bool closeWhenIdle = false)
      : closeWhenIdle_(closeWhenIdle) {
    configuration_ = QSslConfiguration::defaultConfiguration();
    configuration_.setLocalCertificateChain(QSslCertificate::fromPath(certificate));
    QFile keyFile(key);
    if (keyFile.open(QIODevice::ReadOnly))
      configuration_.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    listen(QHostAddress::LocalHost);
  }
  int connections = 0;
  int requests = 0;
  int closed = 0;

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) return;
    ++connections;
    socket->setSslConfiguration(configuration_);
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
      buffer_ += socket->readAll();
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = buffer_.left(end).toLower();
      const qsizetype at = head.indexOf("content-length:");
      const qsizetype length =
          at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
      if (buffer_.size() < end + 4 + length) return;
      buffer_.remove(0, end + 4 + length);
      if (++requests == 1 || closeWhenIdle_)
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
            "Connection: keep-alive\r\n\r\nHNHBK");
      if (closeWhenIdle_) socket->disconnectFromHost();
    });
    QObject::connect(socket, &QSslSocket::disconnected, socket, [this] { ++closed; });
    socket->startServerEncryption();
  }

 private:
  QSslConfiguration configuration_;
  QByteArray buffer_;
  bool closeWhenIdle_ = false;
};

// The second message over the kept connection: no new handshake, so the time-out says that the
// bank did not answer, not that it did not secure the connection.
TEST_F(KvHBCITransportTlsTest, ASilentBankOnAKeptConnectionDidNotAnswer) {
  KeepAliveThenSilentServer server(cert("server.pem"), cert("server.key"));
  ASSERT_TRUE(server.isListening());
  RecordingTransport transport(FinTSTestCertificates::shared().trusting());
  const QString url = QStringLiteral("https://localhost:%1/").arg(server.serverPort());
  transport.sendDataHTTPToHostUseBase64("first", url, true);
  ASSERT_TRUE(netRunUntil([&] { return transport.ended(); }));
  ASSERT_EQ(transport.answers.size(), 1);
  transport.answers.clear();
  // Shortened only for the message that is never answered: the answered one keeps the shipped
  // time-out, which no busy machine reaches.
  transport.setTransferTimeout(1500ms);
  transport.sendDataHTTPToHostUseBase64("second", url, true);
  ASSERT_TRUE(netRunUntil([&] { return transport.ended(); }));
  EXPECT_EQ(server.connections, 1);  // the same connection carried both
  EXPECT_EQ(server.requests, 2);
  ASSERT_EQ(transport.errors.size(), 1);
  EXPECT_EQ(transport.errors.first()->error_description(),
            QStringLiteral("The bank did not answer within 1.5 seconds."));
}

// A bank that closes a kept connection while nothing is asked: the next message goes over a new
// connection and is answered, not lost on the closed one.
TEST_F(KvHBCITransportTlsTest, AConnectionTheBankClosedWhileIdleIsNotUsedAgain) {
  KeepAliveThenSilentServer server(cert("server.pem"), cert("server.key"), true);
  ASSERT_TRUE(server.isListening());
  RecordingTransport transport(FinTSTestCertificates::shared().trusting());
  const QString url = QStringLiteral("https://localhost:%1/").arg(server.serverPort());
  transport.sendDataHTTPToHostUseBase64("first", url, true);
  ASSERT_TRUE(netRunUntil([&] { return transport.ended() && server.closed == 1; }));
  netRunUntil([] { return false; }, 100);  // the close reaches the transport
  transport.sendDataHTTPToHostUseBase64("second", url, true);
  ASSERT_TRUE(
      netRunUntil([&] { return transport.answers.size() == 2 || !transport.errors.isEmpty(); }));
  EXPECT_TRUE(transport.errors.isEmpty())
      << transport.errors.first()->error_description().toStdString();
  EXPECT_EQ(server.connections, 2);
  EXPECT_EQ(server.requests, 2);
}

TEST(KvHBCITransportFramingTest, CompletenessOfHeaders) {
  struct Case {
    QByteArray bytes;
    bool prefix;
    bool complete;
  } cases[] = {
      {finTSMessage(150), true, true},
      {finTSMessage(150).left(149), true, false},
      {finTSMessage(150) + "HNHBK:extra", true, true},
      {"HNHBK:1:3", true, false},               // no "+"
      {"HNHBK:1:3+00000000001", true, false},   // 12 bytes from "+" on: too short
      {"HNHBK:1:3+000000000015'", true, true},  // 23 bytes ≥ 15
      {"HNHBK", true, false},
      {"HNHB", false, false},
      {"Error 500 text", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KvHBCIDialogNetworkBase::isHBCIMessagePrefix(c.bytes), c.prefix) << c.bytes.data();
    EXPECT_EQ(KvHBCIDialogNetworkBase::isHBCIMessageComplete(c.bytes), c.complete)
        << c.bytes.data();
  }
}

// A chip-card bank on loopback TCP: sends the scripted pieces, with the event loop in between.
class TcpBankFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      peer = server.nextPendingConnection();
      QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
    });
    transport.setTcpPort(server.serverPort());
  }
  void sendPieces(const QList<QByteArray>& pieces, qsizetype answersBefore) {
    for (const QByteArray& piece : pieces) {
      peer->write(piece);
      peer->flush();
      // Each piece is read on its own before the next arrives.
      ASSERT_TRUE(netRunUntil(
          [&] { return transport.answers.size() > answersBefore || peer->bytesToWrite() == 0; }));
      QElapsedTimer settle;
      settle.start();
      while (settle.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  QTcpServer server;
  QTcpSocket* peer = nullptr;
  QByteArray received;
  RecordingTransport transport;
};

TEST_F(TcpBankFixture, SplitAnswersAreHandedOnWholeOnce) {
  const QByteArray message = finTSMessage(3000);
  transport.sendDataTCPToHostUseBase64(message, QStringLiteral("127.0.0.1"), false);
  ASSERT_TRUE(netRunUntil([&] { return received.size() == message.size(); }));
  EXPECT_EQ(received, message);
  const QByteArray answer = finTSMessage(150) + "extra";
  sendPieces({answer.left(20), answer.mid(20, 100), answer.mid(120)}, 0);
  ASSERT_TRUE(netRunUntil([&] { return !transport.answers.isEmpty(); }));
  netRunUntil([] { return false; }, 50);
  ASSERT_EQ(transport.answers.size(), 1);
  EXPECT_EQ(transport.answers.first(), answer);
  EXPECT_TRUE(transport.errors.isEmpty());
}

TEST_F(TcpBankFixture, TextThatIsNoMessageIsHandedOnAfterEachRead) {
  transport.sendDataTCPToHostUseBase64(finTSMessage(40), QStringLiteral("127.0.0.1"), false);
  ASSERT_TRUE(netRunUntil([&] { return peer && received.size() == 40; }));
  sendPieces({"Error", " text"}, 0);
  ASSERT_TRUE(netRunUntil([&] { return transport.answers.size() >= 2; }));
  EXPECT_EQ(transport.answers.first(), "Error");
  EXPECT_EQ(transport.answers.last(), "Error text");
}

TEST_F(TcpBankFixture, AClosingPeerIsAnError) {
  transport.sendDataTCPToHostUseBase64(finTSMessage(40), QStringLiteral("127.0.0.1"), false);
  ASSERT_TRUE(netRunUntil([&] { return peer && received.size() == 40; }));
  peer->write(finTSMessage(150).left(60));
  peer->disconnectFromHost();
  ASSERT_TRUE(netRunUntil([&] { return !transport.errors.isEmpty(); }));
  EXPECT_TRUE(transport.answers.isEmpty());
  EXPECT_EQ(transport.errors.first()->error_description(),
            QStringLiteral("The bank closed the connection."));
  EXPECT_EQ(transport.lost, 1);
  // After a cancelled dialog nothing more is reported.
  RecordingTransport cancelled;
  cancelled.setTcpPort(server.serverPort());
  cancelled.sendDataTCPToHostUseBase64("x", QStringLiteral("127.0.0.1"), false);
  cancelled.cancelDialog();
  EXPECT_TRUE(cancelled.dialogIsFinished());
  netRunUntil([] { return false; }, 100);
  EXPECT_TRUE(cancelled.errors.isEmpty());
}

TEST(KvHBCITransportTcpTest, NoListenerIsAnError) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  RecordingTransport transport;
  transport.setTcpPort(port);
  transport.sendDataTCPToHostUseBase64("x", QStringLiteral("127.0.0.1"), false);
  ASSERT_TRUE(netRunUntil([&] { return !transport.errors.isEmpty(); }));
  EXPECT_EQ(transport.errors.first()->title(), QStringLiteral("Network error"));
  // Nothing reached a bank.
  EXPECT_EQ(transport.lost, 0);
}

}  // namespace
