/*
 * Runs the chipwarden program as a child process and checks what it answers over a socket pair,
 * one end of which it inherits by descriptor number. RunningService starts the program and
 * collects its messages; the tests send maps, wait until enough answers are there and compare
 * them. Silence cannot be waited for, so a marker request with a known answer follows the requests
 * that should be ignored.
 */
#include "KvServiceLink.h"
#include "KvServiceLinkCodec.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The chipwarden program beside the application in the build tree.
QString chipwardenPath() {
  // Resolved from the test executable's folder, so the working directory does not matter.
  return QDir(QCoreApplication::applicationDirPath())
      .absoluteFilePath(QStringLiteral("../../src/app/chipwarden"));
}

// A running service with the application's end of its link; records what it sends.
class RunningService {
 public:
  // If no socket pair can be made, link stays null and nothing is started; the tests therefore
  // check link before they use it.
  RunningService() {
    int fds[2];
    if (!KvServiceLink::makeSocketPair(fds)) return;
    const int childEnd = fds[1];
    process.setProgram(chipwardenPath());
    process.setArguments({"--ipc-fd", QString::number(childEnd)});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs in the child before the program is executed. Clearing the close-on-exec flag there
    // keeps the descriptor open under the number given in the arguments.
    process.setChildProcessModifier([childEnd] { ::fcntl(childEnd, F_SETFD, 0); });
    // The child has its own copy after the start. The copy here must be closed, or this side would
    // not see the link end when the service exits.
    process.start();
    ::close(childEnd);
    link = std::make_unique<KvServiceLink>(fds[0]);
    link->setHandler([this](const QVariantMap& message) { received.append(message); });
  }
  ~RunningService() {
    // Closing the link lets the service end by itself; it is killed only if it still runs after
    // five seconds.
    if (link) link->close();
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(5000)) process.kill();
  }
  // The exit status is checked as well, because the exit code means nothing after a crash.
  bool exitedWithZero() {
    return kvtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  QProcess process;
  std::unique_ptr<KvServiceLink> link;
  QList<QVariantMap> received;
};

const QVariantMap kMarker{{"xpcCommGetSequenceCounter", "marker-card"}};
// The answer names the card and repeats the request that failed.
const QVariantMap kMarkerAnswer{{"xpcCommCardRequestFailed", "marker-card"},
                                {"request", "xpcCommGetSequenceCounter"}};

TEST(ChipwardenProtocol, RefusesAMissingOrBadDescriptor) {
  // No option, no number, the standard output instead of a socket, and a number this test opens
  // nothing on.
  for (const QStringList& arguments :
       {QStringList{}, QStringList{"--ipc-fd", "x"}, QStringList{"--ipc-fd", "1"},
        QStringList{"--ipc-fd", "99"}}) {
    QProcess process;
    process.start(chipwardenPath(), arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
  }
}

// Requests that the service ignores produce nothing before the answer to a later request; the
// answers keep the order of the requests.
TEST(ChipwardenProtocol, RequestsAreExaminedInOrder) {
  RunningService service;
  ASSERT_TRUE(service.link && service.link->isOpen());
  const QList<QVariantMap> silent = {
      {{"action", "start"}},
      {{"action", "keepAlive"}},
      // A connect request is handled as such only, even with a card request beside it.
      {{"xpcCommConnectCardInReader", "No reader"},
       {"action", "xpcCommGetDDVKeyAndMAC"},
       {"xpcCommCardID", "c"},
       {"hash", QByteArray(20, 'h')}},
      {{"xpcCommDisconnectCardInReader", "No reader"}},
      {{"action", "xpcCommGetDDVKeyAndMAC"}, {"xpcCommCardID", "c"}},      // no hash
      {{"action", "xpcCommDecryptDDVKey"}, {"key", QByteArray(16, 'k')}},  // no card ID
      {{"something", "else"}},
  };
  for (const QVariantMap& message : silent) service.link->send(message);
  service.link->send(kMarker);
  service.link->send({{"xpcCommDDVStartPinVerification", "c2"}});
  service.link->send({{"xpcCommWriteDDVBankRecords", QVariantList{}}, {"xpcCommCardID", "c3"}});
  ASSERT_TRUE(kvtest::waitUntil([&] { return service.received.size() >= 3; }));
  // The marker's answer in first place shows that none of the seven requests before it was
  // answered.
  EXPECT_EQ(service.received.at(0), kMarkerAnswer);
  // A PIN verification that cannot take place is reported as canceled, with the card ID sent
  // along.
  EXPECT_EQ(service.received.at(1), (QVariantMap{{"xpcCommCanceledDDVPinVerification", "c2"}}));
  // A failed write answers the empty text, not an empty array.
  EXPECT_EQ(service.received.at(2),
            (QVariantMap{{"xpcCommReturnDDVBankRecords", ""}, {"xpcCommCardID", "c3"}}));
  service.link->send({{"action", "connectionWillBeClosed"}});
  EXPECT_TRUE(service.exitedWithZero());
}

TEST(ChipwardenProtocol, TheServiceEndsWithStatusZero) {
  const struct {
    const char* name;
    std::function<void(RunningService&)> ending;
  } rows[] = {
      {"closing request",
       [](RunningService& s) {
         s.link->send({{"action", "connectionWillBeClosed"}});
       }},
      {"ERROR key",
       [](RunningService& s) {
         s.link->send({{"ERROR", 1}});
       }},
      {"link closed", [](RunningService& s) { s.link->close(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunningService service;
    ASSERT_TRUE(service.link && service.link->isOpen());
    // An answer to the marker proves that the service is up and reading, so the ending meets a
    // running service and not one still starting.
    service.link->send(kMarker);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !service.received.isEmpty(); }));
    row.ending(service);
    EXPECT_TRUE(service.exitedWithZero());
  }
}

}  // namespace
