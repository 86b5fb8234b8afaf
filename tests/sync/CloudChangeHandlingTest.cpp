/*
 * Checks when a local database takes over the version in its cloud copy. Each test writes a local
 * package whose iCloud ID names the copy "C1 - Home.kvdb", lets the device settle so that the copy
 * counts as arrived, and then asks for a decision. Dates decide in the first test, a conflict file
 * overrides them in the second, and a data model that is too new blocks the update in the third.
 */
#include "CloudTestSupport.h"
#include "KvCDatabaseUpdateAndReplaceManager.h"

using cloudtest::Device;
using cloudtest::makePackage;
using cloudtest::PackageContents;

TEST(CloudChangeHandlingTest, WhenALocalDatabaseIsUpdated) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Case {
    const char* what;
    QDateTime local;
    QDateTime cloud;
    bool update;
  };
  // The copy wins only if it is newer and its date is plausible. A copy 200 s in the future is
  // still accepted, one 301 s ahead is not. Five years of 365 days are 157680000 s, so the last
  // copy is 10 s too old although it is 90 s newer than the local package.
  const Case cases[] = {
      {"copy newer", now.addSecs(-100), now.addSecs(-10), true},
      {"copy older", now.addSecs(-10), now.addSecs(-100), false},
      {"same date", now.addSecs(-10), now.addSecs(-10), false},
      {"local without date", QDateTime(), now.addSecs(-10), true},
      {"neither dated", QDateTime(), QDateTime(), false},
      {"copy 200 s ahead", now.addSecs(-10), now.addSecs(200), true},
      {"copy 301 s ahead", now.addSecs(-10), now.addSecs(301), false},
      {"local 301 s ahead", now.addSecs(301), now.addSecs(302), false},
      {"copy over five years old", now.addSecs(-157680100), now.addSecs(-157680010), false},
  };
  Device device;
  for (const Case& c : cases) {
    const QString local = device.databases() + "/L1 - Home.kvdb";
    const QString copy = device.documents() + "/C1 - Home.kvdb";
    // Both packages are rebuilt for each case, so no date from the case before remains.
    QDir(local).removeRecursively();
    QDir(copy).removeRecursively();
    makePackage(local, {.lastModified = c.local, .iCloudID = "C1"});
    makePackage(copy, {.lastModified = c.cloud});
    device.settle();
    EXPECT_EQ(
        device.manager().shouldWeUpdateLocalDatabaseWithiCloudDatabase(QUrl::fromLocalFile(local)),
        c.update)
        << c.what;
  }
}

TEST(CloudChangeHandlingTest, ConflictsAndArrivalDecideBeforeDates) {
  Device device;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QString local = device.databases() + "/L1 - Home.kvdb";
  const QString copy = device.documents() + "/C1 - Home.kvdb";
  makePackage(local, {.lastModified = now, .iCloudID = "C1"});
  makePackage(copy, {.lastModified = now.addSecs(-60)});
  // Only rescans instead of settling: the copy has been seen but does not count as complete yet.
  device.cloud().watch().rescan();
  EXPECT_FALSE(
      device.cloud().shouldWeUpdateLocalDatabaseWithiCloudDatabase(QUrl::fromLocalFile(local)))
      << "a copy still arriving waits";
  device.settle();
  // Written after settling and checked at once, so the decision has to notice the file without
  // another scan.
  cloudtest::writeFile(copy + "/store.sync-conflict-20240101-000000-AAA.kvcryptdata", "x");
  EXPECT_TRUE(
      device.cloud().shouldWeUpdateLocalDatabaseWithiCloudDatabase(QUrl::fromLocalFile(local)))
      << "a conflict copy asks for the user even when the local database is newer";
}

TEST(CloudChangeHandlingTest, ANewerModelIsRefusedAndLeftAlone) {
  Device device;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QString local = device.databases() + "/L1 - Home.kvdb";
  makePackage(local, {.lastModified = now.addSecs(-100), .iCloudID = "C1"});
  // The copy is 100 s newer, so by date alone it would be taken; the model version has to stop it.
  makePackage(device.documents() + "/C1 - Home.kvdb", {.lastModified = now, .modelVersion = 4});
  device.settle();
  const QString before = cloudtest::treeDigest(local);
  QVariantMap metadata;
  EXPECT_FALSE(
      device.cloud()
          .isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
              QUrl::fromLocalFile(local), &metadata));
  // The metadata is filled in even though the answer is no, so a caller can tell which version
  // wrote the copy.
  EXPECT_EQ(metadata.value("lastWritingAppVersion").toString(), "9.9");
  EXPECT_FALSE(device.cloud().updateLocalDatabaseWithiCloudVersionFor(QUrl::fromLocalFile(local),
                                                                      QString(), false));
  // The refusal has to come before any run starts; the digest below shows that the local package
  // was not touched.
  EXPECT_EQ(device.cloud().countOfRunningRuns(), 0);
  EXPECT_EQ(cloudtest::treeDigest(local), before);
}
