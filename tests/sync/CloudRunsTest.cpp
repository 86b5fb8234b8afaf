#include "CloudTestSupport.h"
#include "KvCDatabaseUpdateAndReplaceManager.h"
#include "KvCFileEncryptDecrypt.h"
#include "LogCapture.h"
#include "PlantedLinks.h"

#include <QtCore/QUuid>

using cloudtest::Device;
using cloudtest::makePackage;
using cloudtest::PackageContents;
using cloudtest::readFile;
using cloudtest::spinUntil;
using cloudtest::treeDigest;

namespace {

struct Pair {
  QString local;
  QString copy;
  QUrl localURL() const { return QUrl::fromLocalFile(local); }
};

// A local database and its newer copy; the copy has a contact image the local one lacks.
Pair newerCopy(Device& device, bool settled = true) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  Pair pair{device.databases() + "/L1 - Home.kvdb", device.documents() + "/C1 - Home.kvdb"};
  makePackage(pair.local, {.store = "old store",
                           .lastModified = now.addSecs(-100),
                           .iCloudID = "C1",
                           .extra = {{"erData.kverdata", "rates"},
                                     {"Encrypted/ContactImages/both.crypt", "local image"}}});
  makePackage(pair.copy, {.store = "new store",
                          .lastModified = now.addSecs(-10),
                          .extra = {{"Encrypted/ContactImages/both.crypt", "copy image"},
                                    {"Encrypted/ContactImages/new.crypt", "new image"}}});
  device.cloud().setRunIntervalsMs(0, 0, 0, 0);
  if (settled)
    device.settle();
  else {
    // Seen once, never quiet: the copy is still arriving.
    device.cloud().watch().setQuietIntervalMs(600000);
    device.cloud().watch().rescan();
  }
  device.manager().reloadAvailableDatabases();
  return pair;
}

bool runEnds(Device& device) {
  return spinUntil([&] { return device.cloud().countOfRunningRuns() == 0; });
}

}  // namespace

TEST(CloudRunsTest, AnUpdateExchangesTheMainFilesAndBringsInNewResources) {
  Device device;
  const Pair pair = newerCopy(device);
  // The local store holds orders in doubt.
  cloudtest::writeFile(pair.local + "/ordersInDoubt.flag", "");
  ASSERT_FALSE(
      device.cloud().updateLocalDatabaseWithiCloudVersionFor(pair.localURL(), QString(), false));
  EXPECT_TRUE(device.manager().workingOniCloudChangesFor(pair.localURL()));
  EXPECT_FALSE(device.manager().openDatabaseAtURLWithPassword(pair.localURL(), "pw"))
      << "a database a run works on does not open";
  ASSERT_TRUE(runEnds(device));
  EXPECT_EQ(readFile(pair.local + "/store.kvcryptdata"), "new store");
  EXPECT_EQ(readFile(pair.local + "/externalMetadata.kvmetadata"),
            readFile(pair.copy + "/externalMetadata.kvmetadata"));
  EXPECT_EQ(readFile(pair.local + "/Encrypted/temp.kvk"), "key-new store");
  EXPECT_EQ(readFile(pair.local + "/Encrypted/ContactImages/new.crypt"), "new image");
  EXPECT_EQ(readFile(pair.local + "/Encrypted/ContactImages/both.crypt"), "local image");
  EXPECT_FALSE(QFileInfo::exists(pair.local + "/erData.kverdata")) << "set aside, not taken";
  // The store replaced waits beside the new one: the next opening takes this device's orders in
  // doubt from it.
  EXPECT_EQ(readFile(pair.local + "/store_replaced.db"), "old store");
  const QStringList backups = QDir(KvCDatabaseUpdateAndReplaceManager::backupFolderPath())
                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(backups.size(), 1);
  EXPECT_TRUE(backups[0].startsWith("L1 - Home#") && backups[0].endsWith("_parts.kvdb"));
  const QString backup = KvCDatabaseUpdateAndReplaceManager::backupFolderPath() + "/" + backups[0];
  EXPECT_EQ(readFile(backup + "/store.kvcryptdata"), "old store");
  EXPECT_EQ(readFile(backup + "/erData.kverdata"), "rates");
  QDir(KvCDatabaseUpdateAndReplaceManager::backupFolderPath()).removeRecursively();
}

// The copy arrives through the sync client and may hold links. A link at each of the copy's
// folders and files (the places taken from the copy's own tree) never carries an outside file
// into the local database, by an update or a replace, and the user is told which link was left
// out: in the warning at the end, or in the failure when the store or its metadata is a link.
TEST(CloudRunsTest, ALinkInTheCopyNeverCarriesAnOutsideFileIn) {
  const auto prepared = [](Device& device) {
    const Pair pair = newerCopy(device);
    cloudtest::writeFile(pair.copy + "/Encrypted/MediaObjects/new.pdf.crypt", "new attachment");
    device.settle();
    return pair;
  };
  QStringList places;
  {
    Device device;
    places = plantedlinks::treeEntries(prepared(device).copy);
  }
  ASSERT_TRUE(places.contains("Encrypted/MediaObjects")) << places.join(",").toStdString();
  for (const int mode :
       {KvCDatabaseUpdateAndReplaceManager::Update, KvCDatabaseUpdateAndReplaceManager::Replace}) {
    for (const QString& place : std::as_const(places)) {
      SCOPED_TRACE((QString::number(mode) + " " + place).toStdString());
      Device device;
      const Pair pair = prepared(device);
      QTemporaryDir outside;
      const QByteArray marker = "outside-" + QUuid::createUuid().toByteArray(QUuid::Id128);
      ASSERT_TRUE(plantedlinks::plantLink(pair.copy, place, outside.path(), marker));
      LogCapture log;
      if (mode == KvCDatabaseUpdateAndReplaceManager::Update)
        device.cloud().updateLocalDatabaseWithiCloudVersionFor(pair.localURL(), QString(), false);
      else
        device.cloud().replaceLocalDatabaseWithiCloudVersionFor(pair.localURL());
      ASSERT_TRUE(runEnds(device));
      EXPECT_EQ(plantedlinks::filesHolding(device.databases(), marker), QStringList());
      EXPECT_EQ(plantedlinks::filesHolding(KvCDatabaseUpdateAndReplaceManager::backupFolderPath(),
                                           marker),
                QStringList());
      EXPECT_TRUE(log.contains(pair.copy + "/" + place)) << log.lines().join("\n").toStdString();
      QDir(KvCDatabaseUpdateAndReplaceManager::backupFolderPath()).removeRecursively();
    }
  }
}

TEST(CloudRunsTest, AReplaceMakesANewPackageAndKeepsTheOldOneAsBackup) {
  Device device;
  const Pair pair = newerCopy(device);
  // The local store holds orders in doubt.
  cloudtest::writeFile(pair.local + "/ordersInDoubt.flag", "");
  const QString before = treeDigest(pair.local);
  ASSERT_FALSE(device.cloud().replaceLocalDatabaseWithiCloudVersionFor(pair.localURL()));
  ASSERT_TRUE(runEnds(device));
  EXPECT_FALSE(QFileInfo::exists(pair.local));
  QStringList made = QDir(device.databases()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  made.removeAll(QString());
  QString fresh;
  for (const QString& name : made)
    if (name.endsWith(" - Home.kvdb")) fresh = device.databases() + "/" + name;
  ASSERT_FALSE(fresh.isEmpty());
  EXPECT_NE(QFileInfo(fresh).fileName(), "L1 - Home.kvdb") << "a new database ID";
  EXPECT_EQ(readFile(fresh + "/store.kvcryptdata"), "new store");
  // The store replaced waits beside the new one for this device's orders in doubt.
  EXPECT_EQ(readFile(fresh + "/store_replaced.db"), "old store");
  EXPECT_EQ(device.cloud().iCloudDatabaseIDForLocalDatabaseURL(QUrl::fromLocalFile(fresh)), "C1");
  const QDir backups(KvCDatabaseUpdateAndReplaceManager::backupFolderPath());
  const QStringList complete = backups.entryList({"L1 - Home#*_full.kvdb"}, QDir::Dirs);
  ASSERT_EQ(complete.size(), 1);
  EXPECT_EQ(treeDigest(backups.filePath(complete[0])), before);
  QDir(backups).removeRecursively();
}

// The failure and cancel table: every ending leaves the local package byte-identical to
// before (SHA-256 of every file by sha256sum) and never without its store.
TEST(CloudRunsTest, NothingIsLostWhenARunFailsOrIsCancelled) {
  struct Case {
    const char* what;
    int mode;
    bool settled;
    std::function<void(Device&, const Pair&)> before;  // before the run starts
    std::function<void(Device&, const Pair&)> during;  // right after start, before any step
    std::function<void(Device&, const Pair&)> after;   // undo the injection
  };
  const QString backupFolder = KvCDatabaseUpdateAndReplaceManager::backupFolderPath();
  auto cancelRun = [](Device& device, const Pair& pair) {
    spinUntil([&] { return false; }, 20);  // a few polls of the wait
    device.cloud().runFor(pair.localURL())->cancel();
  };
  auto copyVanishes = [](Device& device, const Pair& pair) {
    spinUntil([&] { return false; }, 20);
    QDir(pair.copy).removeRecursively();
    device.cloud().watch().rescan();
  };
  auto storeVanishes = [](Device&, const Pair& pair) {
    QFile::remove(pair.copy + "/store.kvcryptdata");
  };
  auto backupFolderIsAFile = [&](Device&, const Pair&) {
    QDir(backupFolder).removeRecursively();
    cloudtest::writeFile(backupFolder, "not a folder");
  };
  auto backupFolderBack = [&](Device&, const Pair&) { QFile::remove(backupFolder); };
  auto copyGoesBetweenSteps = [](Device&, const Pair& pair) {
    QDir(pair.copy).removeRecursively();
  };
  const Case cases[] = {
      {"update: backup folder unusable", 2, true, backupFolderIsAFile, nullptr, backupFolderBack},
      {"update: store of the copy vanishes between steps", 2, true, nullptr, storeVanishes,
       nullptr},
      {"update: a new resource cannot be placed", 2, true,
       [](Device&, const Pair& pair) {
         cloudtest::writeFile(pair.local + "/Encrypted/AccountImages", "a file in the way");
         cloudtest::writeFile(pair.copy + "/Encrypted/AccountImages/new.crypt", "image");
         QFile::remove(pair.copy + "/Encrypted/ContactImages/new.crypt");
       },
       nullptr, nullptr},
      {"update: cancelled while the copy arrives", 2, false, nullptr, cancelRun, nullptr},
      {"update: copy vanishes while arriving", 2, false, nullptr, copyVanishes, nullptr},
      {"replace: backup folder unusable", 1, true, backupFolderIsAFile, nullptr, backupFolderBack},
      {"replace: store of the copy vanishes between steps", 1, true, nullptr, storeVanishes,
       nullptr},
      {"replace: copy vanishes between steps", 1, true, nullptr, copyGoesBetweenSteps, nullptr},
      {"replace: cancelled while the copy arrives", 1, false, nullptr, cancelRun, nullptr},
      {"replace: copy vanishes while arriving", 1, false, nullptr, copyVanishes, nullptr},
      {"replace: two copies with one ID nobody settles", 1, true,
       [](Device& device, const Pair&) {
         makePackage(device.documents() + "/C1 - Home 2.kvdb", {});
         device.settle();
       },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Device device;
    const Pair pair = newerCopy(device, c.settled);
    if (c.before) c.before(device, pair);
    const QString before = treeDigest(pair.local);
    if (c.mode == 1)
      device.cloud().replaceLocalDatabaseWithiCloudVersionFor(pair.localURL());
    else
      device.cloud().updateLocalDatabaseWithiCloudVersionFor(pair.localURL(), QString(), false);
    if (c.during) c.during(device, pair);
    EXPECT_TRUE(runEnds(device)) << c.what;
    if (c.after) c.after(device, pair);
    EXPECT_EQ(treeDigest(pair.local).toStdString(), before.toStdString()) << c.what;
    EXPECT_TRUE(QFileInfo(pair.local + "/store.kvcryptdata").isFile()) << c.what;
    // No half-made new package stays behind.
    EXPECT_EQ(QDir(device.databases())
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .join("|")
                  .toStdString(),
              "L1 - Home.kvdb")
        << c.what;
    QDir(backupFolder).removeRecursively();
  }
}

TEST(CloudRunsTest, ASecondUpdateWaitsWhileARunWorks) {
  Device device;
  const Pair pair = newerCopy(device, false);
  const QString other = device.databases() + "/L2 - Other.kvdb";
  makePackage(other,
              {.lastModified = QDateTime::currentDateTimeUtc().addSecs(-50), .iCloudID = "C2"});
  makePackage(device.documents() + "/C2 - Other.kvdb",
              {.store = "other new", .lastModified = QDateTime::currentDateTimeUtc()});
  device.cloud().watch().rescan();
  device.cloud().updateLocalDatabaseWithiCloudVersionFor(pair.localURL(), QString(), false);
  ASSERT_EQ(device.cloud().countOfRunningRuns(), 1);
  device.cloud().updateLocalDatabaseWithiCloudVersionFor(QUrl::fromLocalFile(other), QString(),
                                                         false);
  EXPECT_EQ(device.cloud().countOfRunningRuns(), 1);
  EXPECT_EQ(device.cloud().delayedCloudDatabases(), QList<QUrl>{QUrl::fromLocalFile(other)});
  spinUntil([] { return false; }, 30);
  EXPECT_EQ(readFile(other + "/store.kvcryptdata"), "store-v1") << "still waiting";
  // The first copy settles: its run ends, then the waiting one runs.
  device.cloud().watch().setQuietIntervalMs(0);
  device.settle();
  ASSERT_TRUE(spinUntil([&] { return readFile(other + "/store.kvcryptdata") == "other new"; }));
  EXPECT_EQ(readFile(pair.local + "/store.kvcryptdata"), "new store");
  EXPECT_TRUE(runEnds(device));
  QDir(KvCDatabaseUpdateAndReplaceManager::backupFolderPath()).removeRecursively();
}

// The password step of a run, alone (no run reaches it): the encrypted store of the package is
// decrypted into a temporary folder that the run keeps; a wrong password leaves no folder.
TEST(CloudRunsTest, DecryptingTheCopysStoreWithItsPassword) {
  Device device;
  const QString local = device.databases() + "/L1 - Home.kvdb";
  makePackage(local, {.store = "the clear store"});
  KvCFileEncryptDecrypt crypt;
  ASSERT_TRUE(crypt.encryptFileAtPathIntoFolderPathWithPasswordError(
      local + "/store.kvcryptdata", local + "/Encrypted", "right one"));
  KvCDatabaseUpdateAndReplaceManager run(QUrl::fromLocalFile(local), QUrl(), 2, &device.cloud());
  KvErrorPtr error;
  EXPECT_FALSE(run.tryToDecryptStoreFileFromEncryptedFileWithPassword("wrong one", &error));
  EXPECT_TRUE(run.tempDatabaseURL().isEmpty());
  ASSERT_TRUE(run.tryToDecryptStoreFileFromEncryptedFileWithPassword("right one", &error));
  const QString folder = run.tempDatabaseURL().toLocalFile();
  EXPECT_EQ(readFile(folder + "/store.kvcryptdata"), "the clear store");
  // A second try starts from a new folder.
  ASSERT_TRUE(run.tryToDecryptStoreFileFromEncryptedFileWithPassword("right one", &error));
  EXPECT_NE(run.tempDatabaseURL().toLocalFile(), folder);
}
