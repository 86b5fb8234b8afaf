// Two devices on one machine: each has its own base folder and cloud folder, and the committed
// folder client (tests/sync/folder_client.py) plays the sync client between the two folders,
// step by step.
#include "CloudTestSupport.h"
#include "KvCDatabaseUpdateAndReplaceManager.h"

using cloudtest::Device;
using cloudtest::makePackage;
using cloudtest::readFile;
using cloudtest::spinUntil;
using cloudtest::writeArchive;
using cloudtest::writeFile;

namespace {

// One Link serves a whole test: its state folder lives as long as the object, so a later mirror()
// in the same direction finds the state file the earlier one used.
class Link {
 public:
  // Mirrors `from`'s cloud folder into `to`'s; `limit` files at most (-1: all).
  QStringList mirror(Device& from, Device& to, int limit = -1) {
    // The state file belongs to the source, so each direction has its own. Its name is the last 40
    // hex digits of the path, that is its last 20 bytes: ten for "/Documents" and ten for the end
    // of the temporary folder's name, which holds the random part. Comparing addresses gives a
    // source the same label, D1 or D2, on every call for one pair.
    QStringList args{"tests/sync/folder_client.py",
                     "mirror",
                     from.documents(),
                     to.documents(),
                     "--state",
                     state_.filePath(from.documents().toUtf8().toHex().right(40) + ".json"),
                     "--device",
                     "D" + QString::number(&from < &to ? 1 : 2)};
    // Zero is passed on as a real limit; only a negative value means no limit.
    if (limit >= 0) args << "--limit" << QString::number(limit);
    QProcess client;
    client.start("/usr/bin/python3", args);
    client.waitForFinished(30000);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    // Each output line becomes one entry, so an empty list means the client reported nothing to
    // carry over; the rename test relies on that.
    return QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  }

 private:
  QTemporaryDir state_;
};

struct Shared {
  QString local;
  QUrl url() const { return QUrl::fromLocalFile(local); }
};

// A database on `device` connected to the copy "C1 - Home.kvdb" of its cloud folder.
Shared sharedDatabase(Device& device, const QString& localID, const QDateTime& modified,
                      const QString& store) {
  Shared shared{device.databases() + "/" + localID + " - Home.kvdb"};
  makePackage(shared.local, {.store = store, .lastModified = modified, .iCloudID = "C1"});
  // Only the copy's empty folder is made here; save() has its files sent there later. Reloading
  // comes after both folders exist, so that the manager finds them together.
  QDir().mkpath(device.documents() + "/C1 - Home.kvdb");
  device.manager().reloadAvailableDatabases();
  device.cloud().setRunIntervalsMs(0, 0, 0, 0);
  return shared;
}

void save(Device& device, const Shared& shared, const QString& store, const QDateTime& when) {
  writeFile(shared.local + "/store.kvcryptdata", store.toUtf8());
  writeArchive(shared.local + "/externalMetadata.kvmetadata", {{"lastModified", when}});
  device.settle();
  QList<QUrl> files;
  for (const QString& name :
       {"store.kvcryptdata", "Encrypted/temp.kvk", "externalMetadata.kvmetadata"})
    files << QUrl::fromLocalFile(shared.local + "/" + name);
  // A false result counts as success. When the assertion fails it leaves only save(); the calling
  // test goes on.
  ASSERT_FALSE(device.manager().updateFilesToiCloudForDatabase(files, shared.url()));
}

}  // namespace

TEST(CloudTwoDevicesTest, SavingOnOneDeviceUpdatesTheOther) {
  for (int direction = 0; direction < 2; ++direction) {
    Device first;
    Device second;
    Device& from = direction == 0 ? first : second;
    Device& to = direction == 0 ? second : first;
    Link link;
    // A start 100 seconds back keeps the save at +50 in the past and still later than both
    // packages' dates.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-100);
    const Shared source = sharedDatabase(from, "A1", start, "v1");
    const Shared target = sharedDatabase(to, "B1", start, "v1");
    save(from, source, "v2", start.addSecs(50));
    link.mirror(from, to);
    to.settle();
    ASSERT_TRUE(to.manager().shouldWeUpdateLocalDatabaseWithiCloudDatabase(target.url()))
        << "direction " << direction;
    EXPECT_TRUE(to.cloud().manageiCloudChangesForDatabase(target.url()));
    // The update runs on the event loop, so the store may be read only after the count of runs is
    // back to zero.
    ASSERT_TRUE(spinUntil([&] { return to.cloud().countOfRunningRuns() == 0; }));
    EXPECT_EQ(readFile(target.local + "/store.kvcryptdata"), "v2") << "direction " << direction;
    EXPECT_FALSE(to.manager().shouldWeUpdateLocalDatabaseWithiCloudDatabase(target.url()))
        << "updated once";
    QDir(KvCDatabaseUpdateAndReplaceManager::backupFolderPath()).removeRecursively();
  }
}

TEST(CloudTwoDevicesTest, ACopyStillArrivingWaits) {
  Device first;
  Device second;
  Link link;
  // Five files make up this package: store, key file, metadata and two media files. A limit of 2
  // therefore leaves three of them to come.
  makePackage(first.documents() + "/C5 - New.kvdb",
              {.lastModified = QDateTime::currentDateTimeUtc(),
               .extra = {{"MediaObjects/a.jpg", "a"}, {"MediaObjects/b.jpg", "b"}}});
  const QString arriving = second.documents() + "/C5 - New.kvdb";
  EXPECT_EQ(link.mirror(first, second, 2).size(), 2) << "stopped in the middle of the package";
  second.settle();
  const QUrl copy = QUrl::fromLocalFile(arriving);
  EXPECT_TRUE(second.cloud().isDatabaseAvailableOniCloud(copy));
  EXPECT_FALSE(second.cloud().isiCloudDatabaseCompeletlyDownloaded(copy));
  EXPECT_TRUE(second.cloud().isiCloudDatabaseDownloading(copy));
  const auto infos = second.cloud().availableDatabasesOniCloud();
  ASSERT_EQ(infos.size(), 1);
  EXPECT_TRUE(infos[0].value("isDownloading").toBool());

  // Importing it waits until the rest has come.
  second.cloud().setRunIntervalsMs(0, 0, 0, 0);
  ASSERT_FALSE(second.cloud().importiCloudDatabaseAtiCloudURL(copy));
  // The condition is never met, so this runs the event loop for about 30 ms and gives the import
  // the chance to go ahead too early.
  spinUntil([] { return false; }, 30);
  EXPECT_EQ(second.cloud().countOfRunningRuns(), 1);
  link.mirror(first, second);
  second.settle();
  ASSERT_TRUE(spinUntil([&] { return second.cloud().countOfRunningRuns() == 0; }));
  // The import gives the package a local ID the test cannot know, hence the pattern.
  QStringList made = QDir(second.databases()).entryList({"* - New.kvdb"}, QDir::Dirs);
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(readFile(second.databases() + "/" + made[0] + "/MediaObjects/b.jpg"), "b");
}

TEST(CloudTwoDevicesTest, ARemoteRenameIsAdoptedOnceAndNotEchoed) {
  Device first;
  Device second;
  Link link;
  const QDateTime when = QDateTime::currentDateTimeUtc();
  const Shared a = sharedDatabase(first, "A1", when, "v1");
  const Shared b = sharedDatabase(second, "B1", when, "v1");
  // Same store text and same date as before: this save only fills the copy, so the rename is the
  // one real change that follows.
  save(first, a, "v1", when);
  link.mirror(first, second);
  second.settle();
  KvErrorPtr error;
  ASSERT_TRUE(first.manager().renameDatabaseAtURLNewNameError(a.url(), "Savings", &error));
  first.settle();
  link.mirror(first, second);
  second.settle();
  second.cloud().checkForRenamediCloudDatabases();
  EXPECT_TRUE(QFileInfo(second.databases() + "/B1 - Savings.kvdb").isDir());
  EXPECT_EQ(QDir(second.documents()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{"C1 - Savings.kvdb"});
  // Nothing goes back: the other device's folder does not change.
  EXPECT_TRUE(link.mirror(second, first).isEmpty());
  first.settle();
  first.cloud().checkForRenamediCloudDatabases();
  EXPECT_TRUE(QFileInfo(first.databases() + "/A1 - Savings.kvdb").isDir());
}

TEST(CloudTwoDevicesTest, BothSidesChangingAFileLeavesAConflictCopy) {
  Device first;
  Device second;
  Link link;
  const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-100);
  const Shared a = sharedDatabase(first, "A1", when, "v1");
  const Shared b = sharedDatabase(second, "B1", when, "v1");
  save(first, a, "v1", when);
  // Mirroring both ways gives the two folders a common state; the saves after it are then changes
  // on both sides of the same file.
  link.mirror(first, second);
  link.mirror(second, first);
  save(first, a, "first's", when.addSecs(10));
  save(second, b, "second's", when.addSecs(20));
  const QStringList done = link.mirror(first, second);
  EXPECT_TRUE(done.contains("conflict C1 - Home.kvdb/store.kvcryptdata"));
  second.settle();
  const QUrl copy = QUrl::fromLocalFile(second.documents() + "/C1 - Home.kvdb");
  EXPECT_TRUE(second.cloud().areThereiCloudConflictsOfDatabaseAtURL(copy));
  EXPECT_EQ(readFile(copy.toLocalFile() + "/store.kvcryptdata"), "second's");
  // The plain store is already this device's own, yet with the conflict present an update is still
  // called for.
  EXPECT_TRUE(second.manager().shouldWeUpdateLocalDatabaseWithiCloudDatabase(b.url()));
}
