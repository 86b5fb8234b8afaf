/*
 * Tests the nearby connection layer from the bottom up: splitting a byte stream into frames,
 * certificates with their keys, the pairing code, and then whole sessions between two devices in
 * one process. Devices find each other through a directory file. One invites through its browser,
 * both confirm a code unless they already know each other's certificate, and the invited side then
 * answers through a handler, passing a session of its own. Later tests replace one side with a
 * bare TLS client, the openssl tool or a relay, and check that no invitation arrives and no
 * pairing is stored.
 */
#include "NearbyTestSupport.h"
#include "SyncTestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <gtest/gtest.h>

namespace {

using kvp::NearbyFrame;
using kvp::NearbySession;
using synctest::Device;

TEST(NearbyFrameTest, TheReaderSplitsTheStreamAndRefusesWhatBreaksTheRules) {
  // The second frame has an empty payload, so the reader must also deliver a frame that consists
  // of nothing but its header.
  const QByteArray two = NearbyFrame::encode(NearbyFrame::kData, "hello") +
                         NearbyFrame::encode(NearbyFrame::kHeartbeat, QByteArray());
  // Byte by byte gives the same frames as all at once.
  kvp::NearbyFrameReader slow(64);
  // append() has to return true for an incomplete frame as well; false is kept for a stream that
  // breaks the rules.
  for (char c : two) ASSERT_TRUE(slow.append(QByteArray(1, c)));
  const auto frames = slow.takeFrames();
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(frames[0].kind, NearbyFrame::kData);
  EXPECT_EQ(frames[0].payload, "hello");
  EXPECT_EQ(frames[1].kind, NearbyFrame::kHeartbeat);
  // No bytes of the last frame may stay behind, or the next frame would be read from the wrong
  // position.
  EXPECT_EQ(slow.pendingBytes(), 0);

  // The payload of 65 is one byte over the reader's limit of 64. The announced length 7fffffff is
  // 2147483647 with a single byte behind it, so it must be refused from the length alone, without
  // waiting for the rest. A length of zero is refused although a heartbeat without payload passes,
  // so the length counts more than the payload.
  struct Case {
    const char* what;
    QByteArray bytes;
  } const hostile[] = {
      {"oversized", NearbyFrame::encode(NearbyFrame::kData, QByteArray(65, 'x'))},
      {"announced beyond the bound", QByteArray::fromHex("7fffffff0d")},
      {"empty", QByteArray::fromHex("00000000")},
      {"unknown kind", NearbyFrame::encode(99, "x")},
      {"kind zero", NearbyFrame::encode(0, "x")},
  };
  for (const Case& c : hostile) {
    kvp::NearbyFrameReader reader(64);
    // A valid frame comes first in the same call, and append() must still report the bad one
    // behind it.
    EXPECT_FALSE(reader.append(NearbyFrame::encode(NearbyFrame::kData, "ok") + c.bytes)) << c.what;
    EXPECT_TRUE(reader.failed()) << c.what;
    // Failure is permanent. With length prefixes there is no reliable place to pick up the stream
    // again after a bad frame, so even a valid frame is turned away.
    EXPECT_FALSE(reader.append(NearbyFrame::encode(NearbyFrame::kData, "later"))) << c.what;
  }
  // Exactly at the bound passes.
  kvp::NearbyFrameReader bound(64);
  // Together with the refused 65 bytes this shows that the limit of 64 applies to the payload,
  // without the header bytes.
  EXPECT_TRUE(bound.append(NearbyFrame::encode(NearbyFrame::kData, QByteArray(64, 'x'))));
  EXPECT_EQ(bound.takeFrames().size(), 1);
}

TEST(NearbyIdentityTest, AnIdentityIsAnECDSAP256CertificateWithItsKey) {
  QString error;
  const auto identity = kvp::NearbyIdentity::generate("Anna's Laptop (MacBook)", &error);
  ASSERT_TRUE(identity) << error.toStdString();
  // 32 bytes is the length of a SHA-256 digest, which the openssl check further down compares byte
  // for byte.
  EXPECT_EQ(identity->fingerprint().size(), 32);
  const auto again =
      kvp::NearbyIdentity::fromPem(identity->certificatePem(), identity->privateKeyPem());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->fingerprint(), identity->fingerprint());
  const auto other = kvp::NearbyIdentity::generate("Other");
  ASSERT_TRUE(other);
  EXPECT_NE(other->fingerprint(), identity->fingerprint());
  // Both halves are valid PEM on their own; what must be noticed is that the key does not belong
  // to the certificate.
  EXPECT_FALSE(kvp::NearbyIdentity::fromPem(identity->certificatePem(), other->privateKeyPem()));
  EXPECT_FALSE(kvp::NearbyIdentity::fromPem("garbage", identity->privateKeyPem()));

  // The independent view.
  QTemporaryDir folder;
  const QString path = folder.filePath("cert.pem");
  ASSERT_TRUE(synctest::writeFile(path, identity->certificatePem()));
  QProcess openssl;
  openssl.start("openssl", {"x509", "-in", path, "-noout", "-text", "-fingerprint", "-sha256"});
  // Also returns false when openssl could not be started, so a missing tool fails here and not at
  // the text checks.
  ASSERT_TRUE(openssl.waitForFinished(30000));
  const QString text = QString::fromUtf8(openssl.readAllStandardOutput());
  // prime256v1 is the name OpenSSL prints for the P-256 curve.
  EXPECT_TRUE(text.contains("prime256v1")) << text.toStdString();
  EXPECT_TRUE(text.contains("ecdsa-with-SHA256")) << text.toStdString();
  // Brings the digest into the form that openssl prints, upper case pairs joined by colons such as
  // 0A:1B:2C.
  const QString hex = identity->fingerprint().toHex(':').toUpper();
  EXPECT_TRUE(text.contains(hex)) << text.toStdString();
}

TEST(NearbyPairingCodeTest, TheCodeIsRecomputedFromTheTranscriptByPython) {
  // 64 hex digits make 32 bytes, here all 0xAA, and 0xBB for the other side. The four inputs all
  // differ, so leaving one out or swapping two would change the digest.
  const QByteArray inviter = QByteArray::fromHex(QByteArray(64, 'a'));
  const QByteArray invitee = QByteArray::fromHex(QByteArray(64, 'b'));
  const QByteArray na(32, '\x01'), nb(32, '\x02');
  const QString code = kvp::NearbyConnection::pairingCodeFor(inviter, invitee, na, nb);
  QProcess python;
  // Computes the code a second time: SHA-256 over a fixed prefix and the four inputs, the first
  // four digest bytes read as a big-endian number, and its remainder modulo 1000000 padded to six
  // digits. Digest bytes 00 0F 42 45 are 1000005 and give 000005, so the leading zeros are part of
  // the code.
  python.start(
      "/usr/bin/python3",
      {"-c",
       "import hashlib,sys\n"
       "d=hashlib.sha256(b'kavaro-pair'+bytes.fromhex(sys.argv[1])+bytes.fromhex(sys.argv[2])"
       "+bytes.fromhex(sys.argv[3])+bytes.fromhex(sys.argv[4])).digest()\n"
       "print('%06d' % (int.from_bytes(d[:4],'big') % 1000000))",
       inviter.toHex(), invitee.toHex(), na.toHex(), nb.toHex()});
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), code);
  EXPECT_EQ(code.size(), 6);
  // Swapping the roles gives another code.
  EXPECT_NE(kvp::NearbyConnection::pairingCodeFor(invitee, inviter, na, nb), code);
}

// Each test gets a fresh temporary folder, so no directory entry or received file carries over
// from another test. Devices given the same directory file can find each other.
class NearbySessionTest : public testing::Test {
 protected:
  QTemporaryDir folder;
  QString directoryFile() const { return folder.filePath("directory.json"); }
  QString resources(const QString& name) const { return folder.filePath(name + "-resources"); }

  // A invites B (found through the directory); B accepts when `accept`. Returns A's session.
  std::unique_ptr<NearbySession> invite(Device& a, Device& b,
                                        std::unique_ptr<NearbySession>& bSession,
                                        bool accept = true, int timeoutSeconds = 15) {
    EXPECT_TRUE(kvtest::waitUntil([&] { return a.found.contains(kvp::NearbyPeerID(b.name)); }));
    auto session = a.newSession();
    // B may still hold invitations from an earlier call, so a new one is recognised by the growing
    // count and not by the list being non-empty.
    const int before = b.invitations.size();
    EXPECT_TRUE(a.browser->invitePeerToSessionWithContextTimeout(
        kvp::NearbyPeerID(b.name), session.get(), "pd_sess", timeoutSeconds));
    // Also ends when A's session closes, because a refused or cancelled pairing never brings an
    // invitation and the wait would otherwise run to its limit.
    if (!kvtest::waitUntil([&] {
          return b.invitations.size() > before || session->state() == NearbySession::NotConnected;
        }))
      return session;
    // bSession stays null when no invitation came or `accept` is false, so callers that need it
    // must check it first.
    if (b.invitations.size() > before && accept) {
      bSession = b.newSession();
      // The handler gets a raw pointer while the caller's unique_ptr keeps ownership, so the
      // session has to stay alive for as long as it is in use.
      b.invitations.last().handler(true, bSession.get());
    }
    return session;
  }
};

TEST_F(NearbySessionTest, TwoDevicesPairOnceThenCarryDataAndResources) {
  Device a("Anna (MacBook)", directoryFile(), resources("a"));
  Device b("Ben (iMac)", directoryFile(), resources("b"));
  a.start();
  b.start();
  // Waiting for exactly one peer on each side also means that neither device may list itself next
  // to the other.
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.found.size() == 1 && b.found.size() == 1; }));
  EXPECT_EQ(a.found.first().displayName(), b.name);  // never itself

  std::unique_ptr<NearbySession> bSession;
  auto aSession = invite(a, b, bSession);
  ASSERT_TRUE(bSession);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return aSession->state() == NearbySession::Connected &&
           bSession->state() == NearbySession::Connected;
  }));
  EXPECT_EQ(b.invitations.last().context, "pd_sess");
  EXPECT_EQ(b.invitations.last().peer.displayName(), a.name);
  // Both users saw the same code; each stored the other's certificate.
  ASSERT_EQ(a.trust.codesShown.size(), 1);
  EXPECT_EQ(a.trust.codesShown, b.trust.codesShown);
  // Pairing is stored under the peer's display name with the fingerprint of its certificate; later
  // connections are checked against this entry.
  EXPECT_EQ(a.trust.paired.value(b.name), b.identity.fingerprint());
  EXPECT_EQ(b.trust.paired.value(a.name), a.identity.fingerprint());

  QList<QByteArray> atB;
  QObject::connect(bSession.get(), &NearbySession::dataReceived,
                   [&](const QByteArray& data) { atB << data; });
  // Two messages in a row show that the order is kept and that they are not merged into one.
  ASSERT_TRUE(aSession->sendData("first"));
  ASSERT_TRUE(aSession->sendData("second"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return atB.size() == 2; }));
  EXPECT_EQ(atB, (QList<QByteArray>{"first", "second"}));

  // A file of a few chunks, named by the sender, stored under our own name.
  QByteArray content(700 * 1024, Qt::Uninitialized);
  // The factor 7 is odd, so the low byte runs through all 256 values before it repeats. Lost,
  // doubled or shifted pieces therefore show up in the comparison, unless they are whole multiples
  // of 256 bytes.
  for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 7);
  const QString source = folder.filePath("store.kvcryptdata");
  ASSERT_TRUE(synctest::writeFile(source, content));
  // An empty error means success, so the start value has to be something else to tell "not
  // finished" from "finished without error".
  QString sentError = "pending", receivedName, receivedPath;
  QObject::connect(bSession.get(), &NearbySession::resourceFinished,
                   [&](const QString& name, const QString& path, const QString&) {
                     receivedName = name;
                     receivedPath = path;
                   });
  // The name tries to climb out of the receiving folder. It must arrive unchanged as text but have
  // no influence on where the file is stored.
  ASSERT_TRUE(aSession->sendResource(source, "../../store.kvcryptdata",
                                     [&](const QString& error) { sentError = error; }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return sentError != "pending"; }));
  EXPECT_TRUE(sentError.isEmpty());
  // Read right after the sender's callback, without another wait. This relies on the sender
  // hearing of success only after the receiver has announced the file.
  EXPECT_EQ(receivedName, "../../store.kvcryptdata");
  EXPECT_EQ(QFileInfo(receivedPath).absolutePath(), QFileInfo(resources("b")).absoluteFilePath());
  QFile received(receivedPath);
  ASSERT_TRUE(received.open(QIODevice::ReadOnly));
  EXPECT_EQ(received.readAll(), content);
  // Received files must be closed to the group and to others, so both read bits have to be zero.
  EXPECT_EQ(received.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

  // A second session asks nobody again.
  aSession->disconnectSession();
  // B has to notice the end first, so that the second invitation does not meet a session that B
  // still takes for connected.
  ASSERT_TRUE(kvtest::waitUntil([&] { return bSession->state() == NearbySession::NotConnected; }));
  std::unique_ptr<NearbySession> bSecond;
  auto aSecond = invite(a, b, bSecond);
  ASSERT_TRUE(bSecond);
  ASSERT_TRUE(kvtest::waitUntil([&] { return aSecond->state() == NearbySession::Connected; }));
  // Still one code from the first session: the stored certificates were enough and no user was
  // asked again.
  EXPECT_EQ(a.trust.codesShown.size(), 1);
  EXPECT_EQ(b.trust.codesShown.size(), 1);
}

TEST_F(NearbySessionTest, EitherSideCancellingPairingStoresNothing) {
  // Both devices are created anew for each round, so the second round starts without any stored
  // pairing.
  for (const bool inviterCancels : {true, false}) {
    Device a("A", directoryFile(), resources("a"));
    Device b("B", directoryFile(), resources("b"));
    (inviterCancels ? a : b).trust.confirmAnswer = false;
    a.start();
    b.start();
    std::unique_ptr<NearbySession> bSession;
    auto aSession = invite(a, b, bSession);
    ASSERT_TRUE(kvtest::waitUntil([&] { return aSession->state() == NearbySession::NotConnected; }))
        << inviterCancels;
    // An invitation is passed on only after both sides have confirmed the code, whichever of them
    // cancels.
    EXPECT_TRUE(b.invitations.isEmpty());
    EXPECT_TRUE(a.trust.paired.isEmpty());
    EXPECT_TRUE(b.trust.paired.isEmpty());
  }
}

// Each side beats and times silence by its own settings: a device that beats seldom (an
// installation's default) and one that tolerates little silence stay connected while their users
// compare the code and while the session idles.
TEST_F(NearbySessionTest, DevicesWithOtherHeartbeatsStayConnectedWhileTheUsersLookAndIdle) {
  // A beats every 5000 ms while B gives up after 600 ms of silence. A's own beat would come more
  // than eight times too late, so B stays connected only if A also sends something in between.
  Device a("A", directoryFile(), resources("a"), std::nullopt, [](kvp::NearbySettings& settings) {
    settings.heartbeatMs = 5000;
    settings.silenceMs = 30000;
  });
  Device b("B", directoryFile(), resources("b"), std::nullopt, [](kvp::NearbySettings& settings) {
    settings.heartbeatMs = 100;
    settings.silenceMs = 600;
  });
  // Without a preset answer the callback is kept in `waiting` until the test calls it, which
  // leaves the pairing open for as long as the test likes.
  a.trust.confirmAnswer.reset();
  b.trust.confirmAnswer.reset();
  a.start();
  b.start();
  // Both invite in turn: each is once the side that must keep the other hearing it.
  for (Device* inviter : {&a, &b}) {
    Device& invitee = inviter == &a ? b : a;
    SCOPED_TRACE(inviter->name.toStdString());
    std::unique_ptr<NearbySession> inviteeSession;
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return inviter->found.contains(kvp::NearbyPeerID(invitee.name)); }));
    auto session = inviter->newSession();
    ASSERT_TRUE(inviter->browser->invitePeerToSessionWithContextTimeout(
        kvp::NearbyPeerID(invitee.name), session.get(), "pd_sess", 15));
    // Only the first round shows codes. By the second, each device has stored the other's
    // certificate, so B's invitation reaches A without a question.
    if (inviter == &a) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return a.trust.waiting && b.trust.waiting; }));
      // The users look at their codes for three times B's patience.
      const auto lapse = [&](int ms) {
        QElapsedTimer clock;
        clock.start();
        // Ends early if the session closes. The result can be ignored because the state is
        // asserted right after each call.
        kvtest::waitUntil([&] {
          return clock.elapsed() > ms || session->state() == NearbySession::NotConnected;
        });
      };
      lapse(1800);
      ASSERT_EQ(session->state(), NearbySession::Connecting);
      // Empties `waiting` before the callback runs, so the slot never keeps a callback that has
      // already been used.
      std::exchange(b.trust.waiting, nullptr)(true);
      lapse(1800);
      // B has confirmed but A has not; one confirmation must not be enough to leave Connecting,
      // and the wait for the second must not break the connection.
      ASSERT_EQ(session->state(), NearbySession::Connecting);
      std::exchange(a.trust.waiting, nullptr)(true);
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return invitee.invitations.size() == 1; }));
    inviteeSession = invitee.newSession();
    // Takes the invitation off the list while answering it, so an answered one is not left to be
    // counted again.
    invitee.invitations.takeLast().handler(true, inviteeSession.get());
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return session->state() == NearbySession::Connected &&
             inviteeSession->state() == NearbySession::Connected;
    }));
    // Idle for three times B's patience.
    QElapsedTimer clock;
    clock.start();
    // Stops as soon as either side leaves Connected, so a lost connection is reported at once and
    // not after the full time.
    kvtest::waitUntil([&] {
      return clock.elapsed() > 1800 || session->state() != NearbySession::Connected ||
             inviteeSession->state() != NearbySession::Connected;
    });
    EXPECT_EQ(session->state(), NearbySession::Connected);
    EXPECT_EQ(inviteeSession->state(), NearbySession::Connected);
    session->disconnectSession();
    // The next round uses the same two devices in swapped roles, so this side must have finished
    // first.
    ASSERT_TRUE(
        kvtest::waitUntil([&] { return inviteeSession->state() == NearbySession::NotConnected; }));
  }
  EXPECT_EQ(a.trust.paired.value("B"), b.identity.fingerprint());
}

TEST_F(NearbySessionTest, AKnownNameWithAnotherCertificateIsRefused) {
  Device a("A", directoryFile(), resources("a"));
  Device b("B", directoryFile(), resources("b"));
  // A paired "B" before, with another certificate.
  a.trust.paired.insert("B", kvp::NearbyIdentity::generate("B")->fingerprint());
  // B's entry for A is correct, so the refusal can only come from A finding another certificate
  // than the one it stored for "B".
  b.trust.paired.insert("A", a.identity.fingerprint());
  a.start();
  b.start();
  std::unique_ptr<NearbySession> bSession;
  auto aSession = invite(a, b, bSession);
  ASSERT_TRUE(kvtest::waitUntil([&] { return aSession->state() == NearbySession::NotConnected; }));
  EXPECT_TRUE(b.invitations.isEmpty());
  // A mismatch must not lead to a new pairing. No code is shown, so the user is never asked to
  // confirm the unknown certificate.
  EXPECT_TRUE(a.trust.codesShown.isEmpty());
}

TEST_F(NearbySessionTest, AnInvitationNotAcceptedInTimeEndsTheConnection) {
  Device a("A", directoryFile(), resources("a"));
  Device b("B", directoryFile(), resources("b"));
  a.start();
  b.start();
  std::unique_ptr<NearbySession> bSession;
  // With `accept` false the helper returns as soon as B has the invitation, leaving it unanswered
  // while the limit of one second runs.
  auto aSession = invite(a, b, bSession, /*accept=*/false, /*timeoutSeconds=*/1);
  ASSERT_EQ(b.invitations.size(), 1);
  EXPECT_EQ(aSession->state(), NearbySession::Connecting);
  ASSERT_TRUE(kvtest::waitUntil([&] { return aSession->state() == NearbySession::NotConnected; }));
  // A late answer joins nothing that lasts.
  bSession = b.newSession();
  // The handler can still be called after its connection has ended. The session passed in must
  // then settle at NotConnected and not hang in Connecting.
  b.invitations.last().handler(true, bSession.get());
  EXPECT_TRUE(kvtest::waitUntil([&] { return bSession->state() == NearbySession::NotConnected; }));
}

// A client of our own making, speaking TLS and frames directly.
struct RawClient {
  QSslSocket socket;
  QByteArray received;
  // Without an identity no certificate is configured, so the client appears anonymous in the
  // handshake.
  explicit RawClient(const std::optional<kvp::NearbyIdentity>& identity) {
    QSslConfiguration config = socket.sslConfiguration();
    config.setProtocol(QSsl::TlsV1_3);
    // B's certificate is generated on the spot and signed by no authority; with normal
    // verification this client would break off before it could send its frames.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (identity) {
      config.setLocalCertificate(identity->certificate());
      config.setPrivateKey(identity->privateKey());
    }
    // sslConfiguration() returns a copy, so the changes take effect only once it is set back, and
    // that has to happen before connecting.
    socket.setSslConfiguration(config);
    QObject::connect(&socket, &QSslSocket::readyRead, [this] { received += socket.readAll(); });
  }
};

TEST_F(NearbySessionTest, UnpairedOrHostileClientsGetNoSession) {
  Device b("B", directoryFile(), resources("b"));
  b.start();
  const quint16 port = b.advertiser->port();
  ASSERT_NE(port, 0);
  struct Case {
    const char* what;
    bool withCertificate;
    // Written in a single call right after the handshake, so the later frames arrive without
    // waiting for an answer to the hello.
    QByteArray frames;
  } const cases[] = {
      {"no certificate, invitation", false,
       NearbyFrame::encode(NearbyFrame::kHello, "X") +
           NearbyFrame::encode(NearbyFrame::kInvitation, "pd_sess")},
      {"unpaired, skips pairing", true,
       NearbyFrame::encode(NearbyFrame::kHello, "X") +
           NearbyFrame::encode(NearbyFrame::kInvitation, "pd_sess")},
      {"unpaired, data", true,
       NearbyFrame::encode(NearbyFrame::kHello, "X") +
           NearbyFrame::encode(NearbyFrame::kData, "x")},
      {"oversized", true,
       NearbyFrame::encode(NearbyFrame::kHello, "X") + QByteArray::fromHex("7fffffff0d")},
      {"no hello", true, NearbyFrame::encode(NearbyFrame::kInvitation, "pd_sess")},
  };
  // All cases run against the same device, so the checks for empty lists also cover what earlier
  // clients might have left behind.
  for (const Case& c : cases) {
    RawClient client(c.withCertificate ? kvp::NearbyIdentity::generate("X") : std::nullopt);
    client.socket.connectToHostEncrypted("127.0.0.1", port);
    // A client without a certificate may be dropped during the handshake, so a closed socket has
    // to end this wait as well.
    const bool secured = kvtest::waitUntil([&] {
      return client.socket.isEncrypted() ||
             client.socket.state() == QAbstractSocket::UnconnectedState;
    });
    // In TLS 1.3 a client can finish its handshake before the server has judged its certificate.
    // Being encrypted does not mean being accepted, which is why only the final state is asserted.
    if (secured && client.socket.isEncrypted()) client.socket.write(c.frames);
    kvtest::waitUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(client.socket.state(), QAbstractSocket::UnconnectedState) << c.what;
    EXPECT_TRUE(b.invitations.isEmpty()) << c.what;
    EXPECT_TRUE(b.trust.paired.isEmpty()) << c.what;
  }
}

}  // namespace

namespace {

// openssl s_client as the independent client: it speaks TLS 1.3 but none of our frames.
TEST_F(NearbySessionTest, OpenSSLClientsWithOrWithoutCertificateHearNoFrame) {
  Device b("B", directoryFile(), resources("b"));
  b.start();
  const quint16 port = b.advertiser->port();
  ASSERT_NE(port, 0);
  const auto unpaired = kvp::NearbyIdentity::generate("X");
  ASSERT_TRUE(unpaired);
  const QString cert = folder.filePath("x.pem"), key = folder.filePath("x.key");
  ASSERT_TRUE(synctest::writeFile(cert, unpaired->certificatePem()));
  ASSERT_TRUE(synctest::writeFile(key, unpaired->privateKeyPem()));
  for (const bool withCertificate : {false, true}) {
    // With -quiet, s_client leaves out its session and certificate report, so its standard output
    // holds only what the device sent.
    QStringList arguments{"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port),
                          "-tls1_3", "-quiet"};
    if (withCertificate) arguments << "-cert" << cert << "-key" << key;
    QProcess client;
    client.start("openssl", arguments);
    ASSERT_TRUE(client.waitForStarted(10000));
    // It says nothing for a while, then an invitation without our hello.
    kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(800));
    client.write(NearbyFrame::encode(NearbyFrame::kInvitation, "pd_sess"));
    kvtest::waitUntil([&] { return client.state() == QProcess::NotRunning; });
    // Whether the tool exits by itself is not what is tested, so it is ended here if needed. The
    // wait that follows lets it stop before its output is read and the QProcess is destroyed.
    if (client.state() != QProcess::NotRunning) client.kill();
    client.waitForFinished(5000);
    const QByteArray heard = client.readAllStandardOutput();
    // Printed as hex because frame bytes need not be readable text.
    EXPECT_TRUE(heard.isEmpty()) << withCertificate << " " << heard.toHex().toStdString();
    EXPECT_TRUE(b.invitations.isEmpty()) << withCertificate;
    EXPECT_TRUE(b.trust.paired.isEmpty()) << withCertificate;
  }
}

}  // namespace

namespace {

// A listener that hands each connection's descriptor on untouched.
class DescriptorServer : public QTcpServer {
 public:
  // Must be set before the first connection arrives, since calling an empty std::function throws.
  std::function<void(qintptr)> incoming;

 protected:
  // The base version would wrap the descriptor in a QTcpSocket. Skipping it leaves the descriptor
  // free for a QSslSocket to take over.
  void incomingConnection(qintptr descriptor) override { incoming(descriptor); }
};

// A relay that ends both TLS sessions: to A it is "B", to B it is "A", with a certificate of its
// own. Each side pairs with the relay, so the two users see different codes and, comparing them,
// cancel: nothing is stored.
TEST_F(NearbySessionTest, ARelayInTheMiddleShowsTwoDifferentCodesAndNothingIsStored) {
  // Two separate directory files keep the devices apart: A sees only the entry announced by the
  // relay, and the real B is listed only where the relay looks.
  const QString toA = folder.filePath("seen-by-a.json");
  const QString toB = folder.filePath("seen-by-b.json");
  Device a("A", toA, resources("a"));
  Device b("B", toB, resources("b"));
  a.trust.confirmAnswer.reset();  // the users look at their codes first
  b.trust.confirmAnswer.reset();
  b.advertiser->startAdvertisingPeer();

  // The relay: a listener announced as "B" where A looks, connecting on to the real B.
  const auto relayIdentity = kvp::NearbyIdentity::generate("relay");
  ASSERT_TRUE(relayIdentity);
  synctest::MemoryTrust relayTrust;
  DescriptorServer relay;
  ASSERT_TRUE(relay.listen(QHostAddress::LocalHost));
  kvp::NearbyLoopbackDirectory announced(toA);
  ASSERT_TRUE(announced.startAdvertising({"B", {}, {}, relay.serverPort()}));
  kvp::NearbyLoopbackDirectory lookup(toB);
  std::optional<kvp::NearbyServiceRecord> realB;
  QObject::connect(&lookup, &kvp::NearbyDirectory::serviceFound,
                   [&](const kvp::NearbyServiceRecord& record) { realB = record; });
  lookup.startBrowsing();
  // Has to come before A invites, because the relay reads the address of the real B as soon as a
  // connection comes in.
  ASSERT_TRUE(kvtest::waitUntil([&] { return realB.has_value(); }));
  // Owns both connections of the relay until the test ends; if they were destroyed when the
  // callback returned, neither side would get as far as showing a code.
  std::vector<std::unique_ptr<kvp::NearbyConnection>> legs;
  // One incoming connection creates two legs. Towards A the relay is the invited side, towards B
  // the inviting one. Both use the relay's single identity, so neither device ever sees the
  // other's certificate.
  relay.incoming = [&](qintptr descriptor) {
    auto inbound = std::make_unique<QSslSocket>();
    inbound->setSocketDescriptor(descriptor);
    legs.push_back(std::make_unique<kvp::NearbyConnection>(
        std::move(inbound), kvp::NearbyConnection::Role::Invitee, "B", *relayIdentity, &relayTrust,
        a.settings));
    auto outbound = std::make_unique<QSslSocket>();
    // Connecting is asynchronous, so the connection object receives a socket that may not be
    // connected yet.
    outbound->connectToHost(realB->host, realB->port);
    legs.push_back(std::make_unique<kvp::NearbyConnection>(
        std::move(outbound), kvp::NearbyConnection::Role::Inviter, "A", *relayIdentity, &relayTrust,
        a.settings));
  };

  a.browser->startBrowsingForPeers();
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.found.contains(kvp::NearbyPeerID("B")); }));
  auto session = a.newSession();
  ASSERT_TRUE(a.browser->invitePeerToSessionWithContextTimeout(kvp::NearbyPeerID("B"),
                                                               session.get(), "pd_sess", 15));
  // Both codes must be there before they are compared, and before the stored callbacks are called
  // below.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return a.trust.codesShown.size() == 1 && b.trust.codesShown.size() == 1; }));
  EXPECT_NE(a.trust.codesShown.first(), b.trust.codesShown.first());
  // Both users see different numbers and cancel.
  a.trust.waiting(false);
  b.trust.waiting(false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return session->state() == NearbySession::NotConnected; }));
  // The checks that follow expect nothing to have happened. The pause gives a late invitation or a
  // late stored pairing 300 ms to show up first.
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(a.trust.paired.isEmpty());
  EXPECT_TRUE(b.trust.paired.isEmpty());
  EXPECT_TRUE(b.invitations.isEmpty());
}

}  // namespace
