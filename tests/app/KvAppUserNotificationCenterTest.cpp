// The desktop notification of new online transactions on a private D-Bus bus of the test's own
// dbus-daemon: without a notification service nothing is sent; with one, Notify carries the
// title, the escaped text and the default sound.

#include "KvAppUserNotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>
#include <gtest/gtest.h>

namespace {

// Answers Notify as a notification server would and keeps the calls.
class NotificationServerDouble : public QDBusVirtualObject {
 public:
  // No interface description is offered; calls still arrive through handleMessage.
  QString introspect(const QString&) const override { return {}; }
  // Takes every message to the path, whatever its method. The reply's id is the number of calls so
  // far, so the first gets 1. Returning true tells Qt that the message was handled.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    calls << message;
    connection.send(message.createReply(QVariantList{quint32(calls.size())}));
    return true;
  }
  QList<QDBusMessage> calls;
};

class AppUserNotificationCenterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Staying in the foreground keeps the daemon this object's own child, which TearDown can end.
    // It prints its address to standard output.
    daemon.start("dbus-daemon",
                 {"--session", "--nofork", "--print-address=1", "--address=unix:tmpdir=/tmp"});
    if (!daemon.waitForStarted(10000)) GTEST_SKIP() << "no dbus-daemon";
    // Waits up to ten seconds for a complete line, so the address is never read half written.
    QDeadlineTimer deadline(10000);
    while (!daemon.canReadLine() && !deadline.hasExpired()) daemon.waitForReadyRead(100);
    address = QString::fromUtf8(daemon.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty());
  }
  // Runs after a skipped or failed start too, hence the state check. Both connections go before
  // the daemon does.
  void TearDown() override {
    QDBusConnection::disconnectFromBus("kv-notify-client");
    QDBusConnection::disconnectFromBus("kv-notify-server");
    if (daemon.state() != QProcess::NotRunning) {
      daemon.terminate();
      if (!daemon.waitForFinished(5000)) daemon.kill();
    }
  }
  QProcess daemon;
  QString address;
};

TEST_F(AppUserNotificationCenterTest, NotifyGoesToTheServiceOnlyWhenOneAnswers) {
  QDBusConnection client = QDBusConnection::connectToBus(address, "kv-notify-client");
  ASSERT_TRUE(client.isConnected());
  KvAppUserNotificationCenter center(client);
  EXPECT_FALSE(center.isAvailable());
  center.deliverNotificationWithTitleInformativeText("New transactions", "ignored");

  QDBusConnection server = QDBusConnection::connectToBus(address, "kv-notify-server");
  NotificationServerDouble double_;
  // The object is registered before the name, so a caller that finds the service also finds the
  // object.
  ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/Notifications", &double_));
  ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
  // The same center said no before, so the answer must follow the bus and not be fixed at
  // construction.
  EXPECT_TRUE(center.isAvailable());
  center.deliverNotificationWithTitleInformativeText("New transactions",
                                                     "One new transaction in <b>A&B</b>.");
  QDeadlineTimer deadline(10000);
  // Client and server share this thread, so the call arrives only while events are processed.
  while (double_.calls.isEmpty() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(double_.calls.size(), 1);
  const QDBusMessage call = double_.calls.first();
  EXPECT_EQ(call.member(), "Notify");
  EXPECT_EQ(call.interface(), "org.freedesktop.Notifications");
  const QVariantList args = call.arguments();
  // Counted from zero, argument 3 is the summary, 4 the body and 7 the timeout, where -1 leaves
  // the duration to the server.
  ASSERT_EQ(args.size(), 8);
  EXPECT_EQ(args.at(3).toString(), "New transactions");
  // Servers may read the body as markup. Each special character is escaped exactly once, so the
  // user sees the tags and the ampersand as typed.
  EXPECT_EQ(args.at(4).toString(), "One new transaction in &lt;b&gt;A&amp;B&lt;/b&gt;.");
  EXPECT_EQ(args.at(7).toInt(), -1);

  // A bus that is not connected shows nothing.
  KvAppUserNotificationCenter nowhere(QDBusConnection(QStringLiteral("kv-notify-none")));
  EXPECT_FALSE(nowhere.isAvailable());
  nowhere.deliverNotificationWithTitleInformativeText("x", "y");
}

}  // namespace
