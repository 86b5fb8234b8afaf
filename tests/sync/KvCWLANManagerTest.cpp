/*
 * Checks WLAN synchronisation, first with tables of cases on peer objects and static functions,
 * then with whole handshakes between two or three simulated devices in one process. The devices
 * find each other through a directory file they share; one manager starts a run, the test waits
 * for an alert on the other host, presses a button and compares errors, open databases and held
 * URLs. Progress is asynchronous, so a condition is awaited before the next step or check relies
 * on it. The user defaults are shared by the devices, so the fixture clears the stored permissions
 * around each test. The last two tests supply a merge engine maker, and there the files really
 * travel.
 */
#include "KvCWLANManager.h"

#include "KvCDatabaseManagerWLAN.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvDatabaseMergeDelegateProtocol.h"
#include "KvCWLANMessageObject.h"
#include "KvCWLANSessionManager.h"
#include "KvCWiFiSyncManager.h"
#include "SyncTestSupport.h"
#include "UserDefaults.h"
#include "WLANTestHost.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <gtest/gtest.h>

namespace {

using synctest::WLANDevice;
using synctest::WLANTestHost;

// Databases on different devices count as copies of one another through this identifier, not
// through their file names: the tests give it to "A1 - Club.kvdb" and "B7 - Club.kvdb" alike.
const QString kIdentifier = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

// The rows imply local versions of 3 for "ddmv" and 5 for "dwsv". "ddmv" is judged first: {4, 4}
// gives error type 1 with the local device lower (3 < 4), although its "dwsv" of 4 alone would
// give type 2 with the local device higher. A missing "ddmv" counts as a lower version on the
// peer, and numbers are accepted as text or as integers.
TEST(WLANPeerObjectTest, TheVersionsADeviceAnnouncesDecideWhetherItCanSynchronise) {
  struct Case {
    QVariantMap info;
    // 1 means the peer can synchronise and 0 that it cannot; -1, checked separately below, is the
    // state before any information has arrived.
    int state;
    // An invalid QVariant is what value() returns for a key that is not there, so the compatible
    // rows expect no error type at all instead of a zero.
    QVariant errorType;
    // True when this device has the lower version, false when the peer has: a peer with "dwsv" 6
    // against the local 5 gives true, one with 4 gives false.
    QVariant localLower;
  } const cases[] = {
      {{{"ddmv", "3"}, {"dwsv", "5"}}, 1, QVariant(), QVariant()},
      {{{"ddmv", 3}, {"dwsv", 5}}, 1, QVariant(), QVariant()},
      {{{"ddmv", "3"}, {"dwsv", "4"}}, 0, 2, false},
      {{{"ddmv", "3"}, {"dwsv", "6"}}, 0, 2, true},
      {{{"ddmv", "4"}, {"dwsv", "4"}}, 0, 1, true},
      {{{"ddmv", "2"}, {"dwsv", "5"}}, 0, 1, false},
      {{{"dwsv", "5"}}, 0, 1, false},
      {{{"dn", "x"}}, 0, 1, false},
  };
  for (const Case& c : cases) {
    KvCWLANPeerObject peer("P");
    peer.addAdditionalInfo(c.info);
    EXPECT_EQ(peer.synchronizeableState(), c.state)
        << c.info.value("ddmv").toString().toStdString();
    const QVariantMap info = peer.informationDict();
    EXPECT_EQ(info.value("sync_possible").toBool(), c.state == 1);
    EXPECT_EQ(info.value("sync_error_type"), c.errorType);
    EXPECT_EQ(info.value("sync_error_local_device"), c.localLower);
  }
  // Without any announcement the state stays undecided. The last row of the table differs from
  // this: information that merely lacks both versions is already evaluated, and refused.
  KvCWLANPeerObject empty("E");
  EXPECT_EQ(empty.synchronizeableState(), -1);
  // New sync information evaluates again.
  KvCWLANPeerObject later("L");
  later.addAdditionalInfo({{"ddmv", "3"}, {"dwsv", "4"}});
  EXPECT_EQ(later.synchronizeableState(), 0);
  // Only "dwsv" is sent here, so reaching state 1 depends on the "ddmv" of 3 from the first call
  // being kept. Were the old information replaced, the missing "ddmv" would give state 0 with
  // error type 1.
  later.updateSyncInformationForPeerWithInformation({{"dwsv", "5"}});
  EXPECT_TRUE(later.receivedSyncInformation());
  EXPECT_EQ(later.synchronizeableState(), 1);
  // A changed verdict has to take the earlier error with it, otherwise a peer that can now
  // synchronise would still carry the reason for its refusal.
  EXPECT_FALSE(later.informationDict().contains("sync_error_type"));
}

// Session modes 1 to 3 travel as short texts. Anything outside the mapping gives an empty text in
// one direction and mode 0 in the other, so 0 must not be used for a real mode.
TEST(WLANSessionManagerTest, ContextsAndNames) {
  EXPECT_EQ(KvCWLANSessionManager::sessionInfoDataForSessionMode(1), "i_sess");
  EXPECT_EQ(KvCWLANSessionManager::sessionInfoDataForSessionMode(2), "pd_sess");
  EXPECT_EQ(KvCWLANSessionManager::sessionInfoDataForSessionMode(3), "d_sess");
  EXPECT_TRUE(KvCWLANSessionManager::sessionInfoDataForSessionMode(4).isEmpty());
  EXPECT_EQ(KvCWLANSessionManager::sessionModeForSessionInfoData("d_sess"), 3u);
  EXPECT_EQ(KvCWLANSessionManager::sessionModeForSessionInfoData("x"), 0u);
  // These two bytes can never occur in valid UTF-8. They must end as mode 0 like any other unknown
  // text; the explicit length hands over exactly both bytes.
  EXPECT_EQ(KvCWLANSessionManager::sessionModeForSessionInfoData(QByteArray("\xff\xfe", 2)), 0u);
  // The order of comparison matters for the model names: "MacBookPro11,1" and "MacBookAir7,2" also
  // begin with "MacBook", so the longer names have to be recognised before the short one. A model
  // that is not recognised leaves the device name without an addition.
  struct Name {
    const char* model;
    const char* service;
  } const names[] = {{"iMac18,3", "Anna (iMac)"},
                     {"Macmini8,1", "Anna (Mac mini)"},
                     {"MacBookPro11,1", "Anna (MacBook Pro)"},
                     {"MacBookAir7,2", "Anna (MacBook Air)"},
                     {"MacBook10,1", "Anna (MacBook)"},
                     {"ThinkPad X1", "Anna"}};
  for (const Name& n : names)
    EXPECT_EQ(KvCWLANManager::serviceNameForDeviceNameModel("Anna", n.model), n.service) << n.model;
}

// Memory decides first, then cores, then battery: 8 with 4 cores loses to 16 with 2. A battery
// value of -1 ranks above the charges tried, so -1 beats 0.9 while 0.1 loses to -1. Equal values
// fall to the local device, and so does a remote side that is absent, empty or has "RunningIos"
// set.
TEST(WLANElectionTest, TheDeviceWithMoreMemoryCoresOrChargeMerges) {
  // Memory and cores are stored as quint64 variants, the battery as a double, so each row needs
  // only its numbers. The flag for iOS is left out wherever it does not matter.
  auto info = [](quint64 memory, quint64 cores, double battery, bool ios = false) {
    return QVariantMap{{"AvailableMemory", QVariant::fromValue(memory)},
                       {"Processors", QVariant::fromValue(cores)},
                       {"BatteryState", battery},
                       {"RunningIos", ios}};
  };
  struct Case {
    QVariantMap local;
    // nullopt means that no information about the remote device exists, which is a different input
    // from the empty map in the last row; both let the local device merge.
    std::optional<QVariantMap> remote;
    bool merges;
  } const cases[] = {
      {info(8, 4, -1), std::nullopt, true},     {info(8, 4, -1), info(8, 4, -1, true), true},
      {info(8, 4, -1), info(16, 2, -1), false}, {info(16, 2, -1), info(8, 4, -1), true},
      {info(8, 2, -1), info(8, 4, -1), false},  {info(8, 4, 0.5), info(8, 4, 0.7), false},
      {info(8, 4, 0.7), info(8, 4, 0.5), true}, {info(8, 4, 0.5), info(8, 4, 0.5), true},
      {info(8, 4, -1), info(8, 4, 0.9), true},  {info(8, 4, 0.1), info(8, 4, -1), false},
      {info(8, 4, -1), QVariantMap(), true},
  };
  int row = 0;
  for (const Case& c : cases)
    EXPECT_EQ(KvCWLANManager::shouldLocalDeviceActAsMergeServerWithRemoteSystemInformation(
                  c.local, c.remote),
              c.merges)
        << row++;
}

// Gives each test a fresh folder and no remembered permissions. Devices built from the same
// directory() see each other, while resources() gives each one a place of its own for received
// files.
class WLANManagerTest : public testing::Test {
 protected:
  // Synchronisation must be switched on for the devices to announce themselves. A permission left
  // over from another test would let a device skip the question that most tests here wait for.
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, "WiFiSyncActiveKey");
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("DevicesWiFiSyncAlwaysAllowed");
  }
  // The defaults outlive the fixture, so a test that pressed "always allow" would otherwise leave
  // its entry behind for whatever runs next.
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("DevicesWiFiSyncAlwaysAllowed");
  }
  // Holds the shared directory file, the resource folders and the databases of a test, and deletes
  // them when the fixture is destroyed.
  QTemporaryDir folder;
  QString directory() const { return folder.filePath("directory.json"); }
  QString resources(const QString& name) const { return folder.filePath(name); }

  // A and B found each other; returns B as A sees it.
  std::shared_ptr<KvCWLANPeerObject> meet(WLANDevice& a, WLANDevice& b) {
    // Discovery runs separately in each direction, so both are awaited: A may list B while B does
    // not know A yet. EXPECT is used because an ASSERT cannot stand in a function that returns a
    // value; after a timeout the result may therefore be null.
    std::shared_ptr<KvCWLANPeerObject> peer;
    EXPECT_TRUE(kvtest::waitUntil([&] {
      peer = a.peerNamed(b.host.name);
      return peer && b.peerNamed(a.host.name);
    }));
    return peer;
  }
  // Waits until neither device negotiates any more.
  bool idle(WLANDevice& a, WLANDevice& b) {
    // The held URL is checked besides canSynchronize() because a run has to release both. Two
    // devices that have not begun look just like two that have finished, so callers first wait for
    // a sign of the run, such as an alert or an error, before they call this.
    return kvtest::waitUntil([&] {
      return a.manager->canSynchronize() && b.manager->canSynchronize() &&
             a.manager->databaseURLToSynchronize().isEmpty() &&
             b.manager->databaseURLToSynchronize().isEmpty();
    });
  }
};

TEST_F(WLANManagerTest, DevicesAreListedWithTheirAnnouncementButNeverThisOne) {
  WLANDevice a("Anna", directory(), resources("a"));
  // A device of an older protocol, announced by hand.
  kvp::NearbyLoopbackDirectory old(directory());
  // Only the announcement exists, with no manager behind it. Its "ddmv" of 3 matches and its
  // "dwsv" of 4 is one too low, so the entry must be listed but marked with error type 2, not
  // hidden.
  old.startAdvertising({"Old (iMac)", {{"dn", "Old"}, {"ddmv", "3"}, {"dwsv", "4"}}, {}, 9});
  WLANDevice b("Ben", directory(), resources("b"));
  // Exactly two entries are expected, Ben and the old device. A device that also listed itself
  // would reach three and never satisfy this.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const auto peers = a.manager->availableWLANServices();
    return peers && peers->size() == 2;
  }));
  const auto ben = a.peerNamed("Ben");
  ASSERT_TRUE(ben);
  EXPECT_EQ(ben->synchronizeableState(), 1);
  const QVariantMap info = ben->informationDict();
  for (const char* key : {"kv4av", "si", "dn", "dm", "ddmv", "dwsv"})
    EXPECT_TRUE(info.contains(key)) << key;
  EXPECT_EQ(info.value("dn").toString(), "Ben");
  EXPECT_EQ(info.value("dwsv").toString(), "5");
  // Nothing in the announcement tells the operating system or its version.
  EXPECT_EQ(info.value("si").toString(), "");
  // Iterating the map yields its values, and each is searched for the names Qt reports for this
  // system. Empty names have to be skipped because every string contains the empty one; "unknown"
  // is Qt's placeholder for a value it could not determine.
  for (const QString& value : a.manager->deviceInfoDictionary())
    for (const QString& system :
         {QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelVersion(),
          QSysInfo::prettyProductName(), QStringLiteral("OS X"), QStringLiteral("Linux")})
      if (!system.isEmpty() && system != "unknown")
        EXPECT_FALSE(value.contains(system, Qt::CaseInsensitive))
            << value.toStdString() << " / " << system.toStdString();
  const auto older = a.peerNamed("Old");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->synchronizeableState(), 0);
  EXPECT_EQ(older->informationDict().value("sync_error_type").toInt(), 2);
  EXPECT_FALSE(a.peerNamed("Anna"));
  // The six entries are the keys checked above on Ben's side. A new key in the announcement fails
  // here, which makes adding one a deliberate step.
  EXPECT_EQ(a.manager->deviceInfoDictionary().size(), 6);

  // Switched off: nothing listed, this device not announced.
  a.manager->wifiSyncEnabledChanged(false);
  // Switched off, the manager returns no list at all, which is distinct from an empty list of a
  // device that is alone on the network.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !a.manager->availableWLANServices(); }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !b.peerNamed("Anna"); }));
  a.manager->wifiSyncEnabledChanged(true);
  // Switching on again has to restore both directions with the same manager: A announces itself
  // anew and also resumes looking for others.
  ASSERT_TRUE(kvtest::waitUntil([&] { return b.peerNamed("Anna") && a.peerNamed("Ben"); }));
}

TEST_F(WLANManagerTest, AnAllowedHandshakeClosesBothDatabasesAndReachesPrepareForSync) {
  WLANDevice a("Anna", directory(), resources("a"));
  WLANDevice b("Ben", directory(), resources("b"));
  // The last argument opens the database on its host, so the handshake has a database to close on
  // each side and the test can see it come back.
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Household.kvdb"), kIdentifier, true);
  const QUrl bDatabase = b.addDatabase(folder.filePath("B7 - Household.kvdb"), kIdentifier, true);
  const auto ben = meet(a, b);
  ASSERT_TRUE(ben);

  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  // Both sides count as busy from the moment the question is shown, before anyone has allowed
  // anything. This is what makes a third device get a refusal in the meantime.
  EXPECT_FALSE(a.manager->canSynchronize());
  EXPECT_FALSE(b.manager->canSynchronize());
  EXPECT_EQ(a.manager->databaseURLToSynchronize(), aDatabase);
  auto* question = b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE");
  EXPECT_TRUE(question->error->error_description().contains("Household"));
  EXPECT_TRUE(question->error->error_description().contains("Anna"));
  // The waiting alert on A is awaited before the answer is given, because its closing is checked
  // after the run and it must exist by then.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return a.host.alertTitled("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE"); }));
  // Both users paired first and saw the same code.
  EXPECT_EQ(a.trust.codesShown.size(), 1);
  EXPECT_EQ(a.trust.codesShown, b.trust.codesShown);

  WLANTestHost::press(question, "_WLAN_ALLOW_SYNC_TITLE");
  // The run: both databases closed, the data session up, "PrepareForSync" answered, then the
  // initiating device ends the run (the exchange of files is not built) and all is as before.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return a.host.hasErrorTitled("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE"); }));
  EXPECT_TRUE(a.host.alertTitled("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE")->closed);
  ASSERT_TRUE(idle(a, b));
  // Both reopen: A because it started, B because its database was open before.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return a.host.open.contains(aDatabase) && b.host.open.contains(bDatabase); }));
  // The lists record each reopening, so comparing with a single entry also rules out that a
  // database was opened twice.
  EXPECT_EQ(a.host.opened, QList<QUrl>{aDatabase});
  EXPECT_EQ(b.host.opened, QList<QUrl>{bDatabase});
  // The cancellation is reported once, on the device that started; the other user sees nothing,
  // since for B the run simply ends.
  EXPECT_EQ(a.host.errors.size(), 1);
  EXPECT_TRUE(b.host.errors.isEmpty());
  // Nothing stored as always allowed.
  EXPECT_TRUE(kvp::UserDefaults::standardUserDefaults()
                  .dictionaryForKey("DevicesWiFiSyncAlwaysAllowed")
                  .isEmpty());
}

TEST_F(WLANManagerTest, AlwaysAllowIsHonouredOnlyForTheCertificateItWasGivenTo) {
  WLANDevice a("Anna", directory(), resources("a"));
  WLANDevice b("Ben", directory(), resources("b"));
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Club.kvdb"), kIdentifier, false);
  b.addDatabase(folder.filePath("B7 - Club.kvdb"), kIdentifier, false);
  auto ben = meet(a, b);
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                      "_WLAN_ALWAYS_ALLOW_SYNC_TITLE");
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return a.host.hasErrorTitled("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE"); }));
  ASSERT_TRUE(idle(a, b));
  // The entry is stored under the identifier of the asking device, but that identifier is only
  // what the device says of itself. The SHA-256 digest of its certificate, 32 bytes long, is
  // stored along with it and ties the permission to one certificate.
  const QVariantMap allowed =
      kvp::UserDefaults::standardUserDefaults().dictionaryForKey("DevicesWiFiSyncAlwaysAllowed");
  ASSERT_EQ(allowed.size(), 1);
  const QVariantMap entry = allowed.value(a.host.uuid).toMap();
  EXPECT_EQ(entry.value("PeerName").toString(), "Anna");
  EXPECT_EQ(entry.value("PeerDeviceType").toString(), "MacBookPro11,1");
  EXPECT_TRUE(entry.value("PeerAcceptDate").toDateTime().isValid());
  EXPECT_EQ(entry.value("PeerCertificateSHA256").toByteArray().size(), 32);

  // The second time nobody is asked.
  const int questions = b.host.alerts.size();
  // The first run ended with the same error title. Without clearing, the wait below would succeed
  // at once on the old entry and prove nothing about the second run.
  a.host.errors.clear();
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return a.host.hasErrorTitled("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE");
  })) << a.host.seen()
      << " | " << b.host.seen();
  ASSERT_TRUE(idle(a, b));
  EXPECT_EQ(b.host.alerts.size(), questions);

  // A third device claiming Anna's identifier has another certificate: it is asked.
  WLANDevice c("Carl", directory(), resources("c"));
  c.host.uuid = a.host.uuid;
  const QUrl cDatabase = c.addDatabase(folder.filePath("C1 - Club.kvdb"), kIdentifier, false);
  const auto benForC = meet(c, b);
  c.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(benForC, cDatabase);
  // Waiting for the title alone would be met by Anna's answered question, which is still in the
  // list. Only a larger count shows that Carl's start led to a question of its own.
  ASSERT_TRUE(kvtest::waitUntil([&] { return b.host.alerts.size() > questions; }));
  auto* asked = b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE");
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->error->error_description().contains("Carl"));
  WLANTestHost::press(asked, "_CANCEL");
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return c.host.hasErrorTitled("_WLAN_SYNC_CANCELED_TITLE"); }));
}

TEST_F(WLANManagerTest, TheOtherUserCancelsOrThisOneAborts) {
  WLANDevice a("Anna", directory(), resources("a"));
  WLANDevice b("Ben", directory(), resources("b"));
  // B needs no database here: its user cancels, or the question is withdrawn, before any database
  // of B would be needed.
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Club.kvdb"), kIdentifier, true);
  auto ben = meet(a, b);

  // B's user cancels: A hears "cancelled", both keep their databases open.
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"), "_CANCEL");
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return a.host.hasErrorTitled("_WLAN_SYNC_CANCELED_TITLE"); }));
  ASSERT_TRUE(idle(a, b));
  EXPECT_TRUE(a.host.open.contains(aDatabase));

  // A's user aborts while B's question is open: B's question closes, nobody sees an error.
  a.host.errors.clear();
  b.host.alerts.clear();
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  // A can only abort through its own waiting alert, so the test needs that alert as well as B's
  // question before it presses cancel.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return a.host.alertTitled("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE"); }));
  WLANTestHost::press(a.host.alertTitled("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE"),
                      "_CANCEL");
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE")->closed; }));
  ASSERT_TRUE(idle(a, b));
  // The condition never holds, so this merely lets 300 ms pass. An error that arrives late then
  // still shows up in the two checks for none.
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(a.host.errors.isEmpty());
  EXPECT_TRUE(b.host.errors.isEmpty());
}

// The limit is inclusive and applies in both directions: 600 seconds apart is accepted, 601 is
// refused, and so is -601.
TEST_F(WLANManagerTest, ClocksMustAgreeWithinTenMinutes) {
  struct Case {
    qint64 offset;
    bool refused;
  } const cases[] = {{601, true}, {-601, true}, {600, false}};
  for (const Case& c : cases) {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("DevicesWiFiSyncAlwaysAllowed");
    // Each row gets its own folder and directory file, because SetUp runs once for the test and
    // not per row; the devices of one row thus never meet announcements of another.
    QTemporaryDir run;
    WLANDevice a("Anna", run.filePath("dir.json"), run.filePath("a"));
    WLANDevice b("Ben", run.filePath("dir.json"), run.filePath("b"), c.offset);
    const QUrl aDatabase = a.addDatabase(run.filePath("A1 - Club.kvdb"), kIdentifier, false);
    auto ben = meet(a, b);
    a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
    if (c.refused) {
      ASSERT_TRUE(kvtest::waitUntil([&] {
        return a.host.hasErrorTitled("_WLAN_WRONG_DEVICE_TIME_SETTINGS_TITLE");
      })) << c.offset;
      // The refusal must come before B's user is involved, so no question may have been shown.
      EXPECT_FALSE(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"));
    } else {
      ASSERT_TRUE(kvtest::waitUntil([&] {
        return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE");
      })) << c.offset;
      WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"), "_CANCEL");
    }
    ASSERT_TRUE(idle(a, b)) << c.offset;
  }
}

TEST_F(WLANManagerTest, ADeviceBusyWithAnotherIsRefusedWithTypeFive) {
  WLANDevice a("Anna", directory(), resources("a"));
  WLANDevice b("Ben", directory(), resources("b"));
  WLANDevice c("Carl", directory(), resources("c"));
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Club.kvdb"), kIdentifier, false);
  const QUrl cDatabase = c.addDatabase(folder.filePath("C1 - Club.kvdb"), kIdentifier, false);
  auto ben = meet(a, b);
  auto benForC = meet(c, b);
  // B has to be occupied before Carl starts. Waiting for the question fixes that order; otherwise
  // either of the two might reach B first.
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  c.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(benForC, cDatabase);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return c.host.hasErrorTitled("_WLAN_SYNC_REJECTED_PEER_ALREADY_SYNCHRONIZING_TITLE");
  }));
  EXPECT_TRUE(kvtest::waitUntil([&] { return c.manager->canSynchronize(); }));
  // Turning Carl away must not disturb the negotiation in progress: Anna's question is still there
  // to be answered, and the cancel ends it in the normal way.
  WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"), "_CANCEL");
  ASSERT_TRUE(idle(a, b));
}

// The other device ended the session while this one was closing: the run's end, queued for the
// main thread, comes after this device's manager and its thread are gone and must reach neither
// (a report posted to the ended thread is never run nor freed).
TEST_F(WLANManagerTest, ARunThatEndsAfterItsManagerIsGoneReportsToNothing) {
  // Declared outside the block so that the run outlives the device, whose manager it was given as
  // a plain pointer.
  std::shared_ptr<KvCWiFiSyncManager> run;
  {
    WLANDevice a("Anna", directory(), resources("a"));
    run = std::make_shared<KvCWiFiSyncManager>(std::make_shared<KvCWLANPeerObject>("Ben"),
                                               a.manager.get());
  }
  run->wlanManagerDidCloseSession(nullptr);
  EXPECT_TRUE(run->hasFinished());
  // Delivers what the call above queued for the main thread while the run still exists. The run is
  // released only afterwards, so both steps happen with the manager already gone.
  QCoreApplication::processEvents();
  run.reset();
}

TEST_F(WLANManagerTest, AnUnansweredInvitationIsResetWithTypeSix) {
  // The pairing question unanswered is bounded by the connection's time for it.
  WLANDevice a("Anna", directory(), resources("a"), 0, /*inviteCancelMs=*/800, {},
               [](KvCWLANManager::Setup& setup) { setup.settings.pairingTimeoutMs = 800; });
  WLANDevice b("Ben", directory(), resources("b"));
  // With no prepared answer the trust object keeps the question open instead of confirming it, so
  // only a time limit can end the connection attempt.
  b.trust.confirmAnswer.reset();  // B's user never answers the pairing question
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Club.kvdb"), kIdentifier, false);
  auto ben = meet(a, b);
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return a.host.hasErrorTitled("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE"); }));
  // After the timeout the device must be free for a new attempt and no longer hold the database,
  // although the other side never replied.
  EXPECT_TRUE(a.manager->canSynchronize());
  EXPECT_TRUE(a.manager->databaseURLToSynchronize().isEmpty());
}

TEST_F(WLANManagerTest, TheTimeTheUsersTakeToCompareThePairingCodeIsNotTheInvitations) {
  // Only the limit for the invitation is shortened; the one for pairing keeps its default. If the
  // invitation's 800 ms already ran during the comparison of codes, the 2000 ms spent below would
  // exceed them.
  WLANDevice a("Anna", directory(), resources("a"), 0, /*inviteCancelMs=*/800);
  WLANDevice b("Ben", directory(), resources("b"));
  b.trust.confirmAnswer.reset();  // B's user looks at the code for a while
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Club.kvdb"), kIdentifier, false);
  auto ben = meet(a, b);
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(kvtest::waitUntil([&] { return bool(b.trust.waiting); }));
  QElapsedTimer looking;
  looking.start();
  // Ends after two seconds, or early if the timeout error appears. The result is ignored because
  // the check that follows tells the two cases apart.
  kvtest::waitUntil([&] {
    return looking.elapsed() > 2000 ||
           a.host.hasErrorTitled("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE");
  });
  EXPECT_FALSE(a.host.hasErrorTitled("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE")) << a.host.seen();
  // Takes the stored callback out before calling it with true, so the pairing question is answered
  // exactly once and nothing stale remains in the field.
  std::exchange(b.trust.waiting, nullptr)(true);
  // The invitation goes out now and is accepted in its time: B's user is asked to allow.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE");
  })) << a.host.seen()
      << b.host.seen();
  EXPECT_FALSE(a.host.hasErrorTitled("_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE"));
  WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"), "_CANCEL");
  ASSERT_TRUE(idle(a, b));
}

TEST_F(WLANManagerTest, ADatabaseThatCannotBeClosedEndsTheHandshakeWithTypeOne) {
  WLANDevice a("Anna", directory(), resources("a"));
  WLANDevice b("Ben", directory(), resources("b"));
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Club.kvdb"), kIdentifier, true);
  // The refusal takes effect only after B's user has allowed the run, since databases are not
  // closed earlier. The question on B therefore still appears first.
  a.host.refuseToClose.insert(aDatabase);
  auto ben = meet(a, b);
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                      "_WLAN_ALLOW_SYNC_TITLE");
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return a.host.hasErrorTitled("_WLAN_ERROR_SYNC_DATABASES_COULDNT_BE_CLOSED_REMOTE_TITLE");
  }));
  ASSERT_TRUE(idle(a, b));
  // No longer held by a synchronisation.
  EXPECT_TRUE(a.manager->databaseURLToSynchronize().isEmpty());
}

// Two packages of the responding device carry the identifier (a copy made in a file manager):
// neither is picked. Its user learns which they are, the initiating device why nothing runs,
// and no database is closed or held; the start on a device whose chosen package has a copy is
// refused before anything is sent.
TEST_F(WLANManagerTest, PackagesSharingAnIdentityAreNeverPickedOne) {
  WLANDevice a("Anna", directory(), resources("a"));
  WLANDevice b("Ben", directory(), resources("b"));
  const QUrl aDatabase = a.addDatabase(folder.filePath("A1 - Club.kvdb"), kIdentifier, true);
  const QUrl bDatabase = b.addDatabase(folder.filePath("B7 - Club.kvdb"), kIdentifier, true);
  // The copy is registered but not open, whereas the original is. A choice of the open one would
  // look plausible, and it must not be made either.
  const QUrl bCopy = b.addDatabase(folder.filePath("B7 - Club (Copy).kvdb"), kIdentifier, false);
  auto ben = meet(a, b);
  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                      "_WLAN_ALLOW_SYNC_TITLE");
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return a.host.hasErrorTitled("_WLAN_ERROR_SYNC_IDENTITY_SHARED_REMOTE_TITLE");
  })) << a.host.seen();
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return b.host.hasErrorTitled("_WLAN_SYNC_SHARED_IDENTITY_TITLE");
  })) << b.host.seen();
  // "Club (Copy)" itself contains "Club", so the second search includes the quotation marks; only
  // the full name of the other package in quotes can satisfy it.
  const QString told = b.host.errors.last()->error_description();
  EXPECT_TRUE(told.contains("Club (Copy)") && told.contains("“Club”")) << told.toStdString();
  ASSERT_TRUE(idle(a, b));
  EXPECT_TRUE(b.host.open.contains(bDatabase));
  EXPECT_TRUE(a.manager->databaseURLToSynchronize().isEmpty());
  EXPECT_TRUE(b.manager->databaseURLToSynchronize().isEmpty());

  // The same copies as the device that starts: refused with the reason at once.
  auto anna = b.peerNamed("Anna");
  ASSERT_TRUE(anna);
  // Creates the chosen package on disk, so that the refusal below is due to the shared identity
  // and not to a missing folder.
  ASSERT_TRUE(QDir().mkpath(bCopy.toLocalFile()));
  KvErrorPtr error;
  // This entry point reports directly through its return value and the error argument, without an
  // alert or a wait. The message names the other package, since the user has already chosen this
  // one.
  EXPECT_FALSE(b.manager->startSyncWithPeerObjectWithDatabaseAtURL(anna, bCopy, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->error_description().contains("“Club”"))
      << error->error_description().toStdString();
  EXPECT_TRUE(b.manager->canSynchronize());
}

// Files of a package by relative path, with their bytes.
QMap<QString, QByteArray> filesOfPackage(const QString& package) {
  QMap<QString, QByteArray> files;
  // Hidden files are included, so a stray one also makes two packages differ. Folders are not
  // listed, which means an empty folder goes unnoticed in a comparison.
  QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Paths relative to the package, such as "Encrypted/temp.kvk", make copies in different places
    // and under different names comparable.
    const QString relative = QDir(package).relativeFilePath(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) files.insert(relative, file.readAll());
  }
  return files;
}

TEST_F(WLANManagerTest, WithAMergeEngineMakerTheRunGoesOnAndGivesTheOtherDeviceThePackage) {
  // Each device's received files land in its own "TempSync"; its databases live beside it.
  KvCWLANManager::Setup::SyncHooks hooks;
  int enginesMade = 0;
  // Supplying a maker is what lets the run continue past its preparation. This one only counts its
  // calls and returns no engine, which suffices because an initial sync is expected never to ask
  // for one.
  hooks.newDatabaseMergeManager = [&enginesMade](const QUrl&, const QUrl&) {
    ++enginesMade;
    return std::shared_ptr<KvCDatabaseMergeEngineInterface>();
  };
  WLANDevice a("Anna", directory(), resources("a/TempSync/Received"), 0, 20000, hooks);
  WLANDevice b("Ben", directory(), resources("b/TempSync/Received"), 0, 20000, hooks);
  const QString package = folder.filePath("a/Kavaro4/ID1 - Home.kvdb");
  ASSERT_TRUE(QDir().mkpath(package));
  ASSERT_TRUE(synctest::writeFile(QDir(package).filePath("store.kvcryptdata"), "the store"));
  ASSERT_TRUE(QDir().mkpath(QDir(package).filePath("Encrypted")));
  ASSERT_TRUE(synctest::writeFile(QDir(package).filePath("Encrypted/temp.kvk"), "the key"));
  // The media folder is asked from the production code instead of being spelled out, so the
  // receipt lies where the run itself looks for it.
  const QString media =
      KvCWiFiSyncManager::resourceFolderURLForDatabaseAtURL(
          QUrl::fromLocalFile(package), KvCWLANMessageObject::kResourceMediaObjects,
          KvCWLANMessageObject::kCryptEncrypted, true)
          .toLocalFile();
  ASSERT_FALSE(media.isEmpty());
  ASSERT_TRUE(synctest::writeFile(QDir(media).filePath("receipt.pdf"), QByteArray(300000, 'r')));
  const QUrl aDatabase = a.addDatabase(package, kIdentifier, true);
  const auto ben = meet(a, b);
  ASSERT_TRUE(ben);

  a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"); }));
  WLANTestHost::press(b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                      "_WLAN_ALLOW_SYNC_TITLE");

  // B held no copy: an initial sync over the real sessions puts the package into its databases.
  const QDir bDatabases(folder.filePath("b/Kavaro4"));
  // The package appearing in B's folder is only the first sign. The contents are compared after
  // both devices are idle.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return !bDatabases.entryList({"*.kvdb"}, QDir::Dirs).isEmpty();
  })) << a.host.seen()
      << " / " << b.host.seen();
  ASSERT_TRUE(idle(a, b)) << a.host.seen() << " / " << b.host.seen();
  const QStringList received = bDatabases.entryList({"*.kvdb"}, QDir::Dirs);
  ASSERT_EQ(received.size(), 1);
  // The descriptive part of the name is kept while the prefix changes: "ID1 - Home.kvdb" arrives
  // as another prefix followed by " - Home.kvdb".
  EXPECT_TRUE(received[0].endsWith(" - Home.kvdb")) << received[0].toStdString();
  EXPECT_FALSE(received[0].startsWith("ID1 - "));
  const QString copy = bDatabases.filePath(received[0]);
  // Three files were written by the test; the fourth, the sync metadata, comes from the run and
  // must be the same in the source package as in the copy.
  EXPECT_EQ(filesOfPackage(copy), filesOfPackage(package));
  // Store, key file, the receipt and the sync metadata.
  EXPECT_EQ(filesOfPackage(copy).size(), 4);
  EXPECT_EQ(KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(copy)),
            KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(aDatabase));
  // No merge in an initial sync, no cancellation, nothing left in the temporary folders.
  EXPECT_EQ(enginesMade, 0);
  EXPECT_FALSE(a.host.hasErrorTitled("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE")) << a.host.seen();
  EXPECT_TRUE(QDir(folder.filePath("b/TempSync")).entryList({"*.kvdb"}, QDir::Dirs).isEmpty());
  // A reopens the database it synchronised.
  ASSERT_TRUE(kvtest::waitUntil([&] { return a.host.open.contains(aDatabase); }));
}

// A merge engine whose merge hands back a fixed store a moment later, on the main thread, as the
// real engine reports from its thread through the main thread.
class FixedStoreEngine : public KvCDatabaseMergeEngineInterface {
 public:
  FixedStoreEngine(QUrl a, QUrl b, QString store) : a(std::move(a)), b(std::move(b)) {
    mergedStore = QUrl::fromLocalFile(std::move(store));
  }
  QUrl a, b, mergedStore;
  // Not owned. The run sets it through setMergeDelegate(), and it is null until then.
  KvDatabaseMergeDelegateProtocol* delegate = nullptr;
  QVariantMap cache;
  QUrl databaseAURL() const override { return a; }
  QUrl databaseBURL() const override { return b; }
  void setMergeDelegate(KvDatabaseMergeDelegateProtocol* d) override { delegate = d; }
  KvDatabaseMergeDelegateProtocol* mergeDelegate() const override { return delegate; }
  void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool) override {}
  bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const override { return false; }
  void setLastSyncDateBetweenDatabases(const QDateTime&) override {}
  QDateTime lastSyncDateBetweenDatabases() const override { return {}; }
  void setExtraDevicesInformation(const std::optional<QVariantMap>&) override {}
  std::optional<QVariantMap> extraDevicesInformation() const override { return std::nullopt; }
  QVariantMap& delegateCacheDict() override { return cache; }
  bool isMergeInProgress() const override { return true; }
  // Returns at once; the result follows 50 ms later through the event loop, with qApp as context
  // so that it runs on the main thread. The lambda holds a plain pointer to the engine, which must
  // still exist when the timer fires; the test's vector keeps it until the end.
  bool startMergeWithError(KvErrorPtr*) override {
    QTimer::singleShot(50, qApp, [this] {
      // The delegate is looked up when the timer fires and not when the merge starts, so one that
      // was detached in between is not called.
      if (delegate)
        delegate->mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(mergedStore, this);
    });
    return true;
  }
  void cancelMerge() override {}
  // The answer methods can stay empty because this engine never puts a question to its delegate.
  void questionFinishedWithAnswer(quint64) override {}
  void fileURLAnswer(const QUrl&) override {}
  void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>&) override {}
  void databasePasswordAnswer(const QString&) override {}
};

TEST_F(WLANManagerTest, TheNextRunIsAMergeWhoseStoreReachesBothDevices) {
  KvCWLANManager::Setup::SyncHooks hooks;
  std::vector<std::shared_ptr<FixedStoreEngine>> engines;
  const QString merged = folder.filePath("merged/store.kvcryptdata");
  ASSERT_TRUE(QDir().mkpath(folder.filePath("merged")));
  ASSERT_TRUE(synctest::writeFile(merged, "the merged store"));
  // Both devices receive copies of these hooks, but all of them fill the same vector, so its size
  // counts the engines made on either side.
  hooks.newDatabaseMergeManager = [&engines, merged](const QUrl& a, const QUrl& b) {
    engines.push_back(std::make_shared<FixedStoreEngine>(a, b, merged));
    return engines.back();
  };
  WLANDevice a("Anna", directory(), resources("a/TempSync/Received"), 0, 20000, hooks);
  WLANDevice b("Ben", directory(), resources("b/TempSync/Received"), 0, 20000, hooks);
  // Ben merges (the election favours the larger memory).
  b.host.memory = 64ull << 30;
  const QString package = folder.filePath("a/Kavaro4/ID1 - Home.kvdb");
  ASSERT_TRUE(QDir().mkpath(package));
  ASSERT_TRUE(synctest::writeFile(QDir(package).filePath("store.kvcryptdata"), "A's store"));
  const QUrl aDatabase = a.addDatabase(package, kIdentifier, true);
  const auto ben = meet(a, b);
  ASSERT_TRUE(ben);
  // Used twice with the same peer object and database. What the run does, initial sync or merge,
  // depends only on what Ben holds at that time.
  const auto runSync = [&] {
    a.manager->startConnectingToPeerObjectToSyncDatabaseAtURL(ben, aDatabase);
    // Each run asks Ben anew.
    const auto question = [&] {
      auto* alert = b.host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE");
      // The answered question of the first run is still in the list, so closed alerts are passed
      // over. Without this the second run could press a button on the old one.
      return alert && !alert->closed ? alert : nullptr;
    };
    ASSERT_TRUE(kvtest::waitUntil([&] { return question() != nullptr; }));
    WLANTestHost::press(question(), "_WLAN_ALLOW_SYNC_TITLE");
    ASSERT_TRUE(idle(a, b)) << a.host.seen() << " / " << b.host.seen();
  };

  runSync();
  const QDir bDatabases(folder.filePath("b/Kavaro4"));
  const QStringList received = bDatabases.entryList({"*.kvdb"}, QDir::Dirs);
  ASSERT_EQ(received.size(), 1) << a.host.seen() << " / " << b.host.seen();
  const QString copy = bDatabases.filePath(received[0]);
  EXPECT_TRUE(engines.empty());
  // Ben now holds the database under the same sync identifier: the next run merges.
  b.addDatabase(copy, KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(aDatabase), false);
  runSync();
  // Exactly one engine shows that only the elected device merges; the other one receives the
  // result.
  ASSERT_EQ(engines.size(), 1u) << a.host.seen() << " / " << b.host.seen() << " / "
                                << bDatabases.entryList({"*.kvdb"}, QDir::Dirs).size();
  // Ben's engine merged its own copy (A) with the one Anna sent (B, named after Anna's).
  EXPECT_EQ(engines[0]->a, QUrl::fromLocalFile(copy));
  EXPECT_EQ(QFileInfo(engines[0]->b.toLocalFile()).fileName(), "ID1 - Home.kvdb");
  // Both packages are read anew in each round until the merged text has replaced "A's store" in
  // both, since the result reaches the two devices at different moments.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return filesOfPackage(package).value("store.kvcryptdata") == "the merged store" &&
           filesOfPackage(copy).value("store.kvcryptdata") == "the merged store";
  })) << a.host.seen()
      << " / " << b.host.seen();
  EXPECT_EQ(filesOfPackage(package).value("syncMetadata.kvmetadata"),
            filesOfPackage(copy).value("syncMetadata.kvmetadata"));
  EXPECT_FALSE(a.host.hasErrorTitled("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE")) << a.host.seen();
  // The merge needs a temporary copy of Anna's package, so both temporary folders are checked to
  // be free of packages once the result is in place.
  for (const char* side : {"a/TempSync", "b/TempSync"})
    EXPECT_TRUE(QDir(folder.filePath(side)).entryList({"*.kvdb"}, QDir::Dirs).isEmpty()) << side;
}

}  // namespace
