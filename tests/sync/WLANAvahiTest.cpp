// DNS-SD through a real avahi daemon: these run inside tests/support/with_private_avahi.sh
// (a private daemon on a loopback-only network) and are skipped elsewhere.
#include "KvCWLANManager.h"

#include "SyncTestSupport.h"
#include "UserDefaults.h"
#include "WLANTestHost.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using synctest::WLANDevice;

class WLANAvahiTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp() also keeps the test body from running, so no device is created without
    // the private daemon.
    if (qEnvironmentVariableIsEmpty("KV_PRIVATE_AVAHI"))
      GTEST_SKIP() << "runs inside tests/support/with_private_avahi.sh";
    // Set before a test body builds its devices. The defaults object is shared by the process, so
    // each test sets the value anew.
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, "WiFiSyncActiveKey");
  }
  // Belongs to the fixture, so it outlives the devices, which are locals of the test bodies.
  QTemporaryDir folder;

  // avahi-browse's resolved lines for the service type.
  static QStringList browse() {
    QProcess process;
    // The t option makes the tool exit after listing what it knows; without it the wait below
    // would run its full 20 seconds.
    process.start("avahi-browse", {"-rpt", "_kavaro4-sync._tcp"});
    process.waitForFinished(20000);
    QStringList resolved;
    // In this parsable format "=" marks a resolved service, while lines with other marks carry no
    // TXT values. One service may give several lines, for instance one per interface or protocol.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
      if (line.startsWith('=')) resolved << line;
    return resolved;
  }
  // Looks the service up with a second, independent DNS-SD implementation. Output that is not JSON
  // gives an empty object, which then fails the comparison of the keys.
  static QJsonObject zeroconfFind(const QString& name) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {kvtest::fixturePath("oracle/zeroconf_peer.py"), "find", name});
    python.waitForFinished(30000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  }
};

TEST_F(WLANAvahiTest, TheAnnouncementCarriesExactlyTheSixValuesAndOldDevicesAreListedAsSuch) {
  WLANDevice a("Anna", QString(), folder.filePath("a"));
  // zeroconfFind() is called once and not repeated, so the announcement has to be up first.
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.manager->isAdvertising(); }));
  const QString name = a.manager->serviceName();

  const QJsonObject found = zeroconfFind(name);
  const QJsonObject txt = found.value("txt").toObject();
  // QJsonObject returns its keys sorted, hence the alphabetical list; a missing key and an extra
  // one both fail.
  EXPECT_EQ(txt.keys(), (QStringList{"ddmv", "dm", "dn", "dwsv", "kv4av", "si"}))
      << QJsonDocument(found).toJson().toStdString();
  EXPECT_EQ(txt.value("dn").toString(), "Anna");
  EXPECT_EQ(txt.value("si").toString(), "");  // no operating system, no version
  EXPECT_EQ(txt.value("dwsv").toString(), "5");
  EXPECT_EQ(txt.value("ddmv").toString(), "3");
  // Kept outside the lambda so that the check below sees the very list that ended the wait.
  QStringList lines;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    lines = browse();
    return !lines.isEmpty();
  }));
  // The tool puts each TXT entry in quotes; matching them too means that "dwsv=50" would not pass.
  EXPECT_TRUE(lines.first().contains("\"dwsv=5\"")) << lines.first().toStdString();

  // A device of an older protocol, announced by python3-zeroconf.
  QProcess old;
  old.start("/usr/bin/python3",
            {kvtest::fixturePath("oracle/zeroconf_peer.py"), "announce", "Old Mac"});
  // The script's first output serves as the sign that it is running.
  ASSERT_TRUE(old.waitForReadyRead(30000));
  std::shared_ptr<KvCWLANPeerObject> peer;
  // The assignment inside the condition keeps the peer that ended the wait for the checks below.
  ASSERT_TRUE(kvtest::waitUntil([&] { return bool(peer = a.peerNamed("Old Mac")); }));
  EXPECT_EQ(peer->synchronizeableState(), 0);
  EXPECT_EQ(peer->informationDict().value("sync_error_type").toInt(), 2);
  EXPECT_FALSE(a.peerNamed(name));  // never itself
  // Closing its input is all that is done to end the announcer; the peer must then leave the list.
  old.closeWriteChannel();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !a.peerNamed("Old Mac"); }));
  old.waitForFinished(10000);

  // Switched off: nobody sees this device any more.
  a.manager->wifiSyncEnabledChanged(false);
  // browse() does not filter by name, so this also needs "Old Mac" to be gone, which is why it was
  // ended first.
  ASSERT_TRUE(kvtest::waitUntil([&] { return browse().isEmpty(); }));
}

TEST_F(WLANAvahiTest, TwoDevicesFindEachOtherAndPairOverDNSSD) {
  WLANDevice a("Anna", QString(), folder.filePath("a"));
  WLANDevice b("Ben", QString(), folder.filePath("b"));
  std::shared_ptr<KvCWLANPeerObject> ben;
  // Waits for both directions, as one device may see the other earlier. `ben` is assigned anew in
  // each round and is set once the wait succeeds.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return bool(ben = a.peerNamed("Ben")) && b.peerNamed("Anna"); }));
  EXPECT_EQ(ben->synchronizeableState(), 1);
  const QUrl database = a.addDatabase(folder.filePath("A1 - Club.kvdb"),
                                      "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", false);
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, database);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  // Compares whole lists, so both sides must have shown the same codes in the same order.
  EXPECT_EQ(a.trust.codesShown, b.trust.codesShown);
  // The refusal is given on b but expected as an error on a, so it has to travel back over the
  // connection.
  synctest::WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"), "_CANCEL");
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return a.host.hasErrorTitled("_WLAN_SYNC_CANCELED_TITLE"); }));
}

}  // namespace
