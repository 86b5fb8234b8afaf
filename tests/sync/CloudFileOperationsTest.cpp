/*
 * Exercises the file work between local packages and their copies in the cloud folder: connecting,
 * uploading, copying back, renaming and removing. Most tests build a pair with connectedPair,
 * change files on one side, call the manager or its cloud part, and inspect the folders
 * afterwards. A copy is found by the ID at the start of its folder name, which the local package
 * stores as its iCloud ID. After changing which packages lie in the cloud folder, the tests settle
 * the device so that the change is known.
 */
#include "CloudTestSupport.h"

using cloudtest::Device;
using cloudtest::makePackage;
using cloudtest::PackageContents;
using cloudtest::readFile;
using cloudtest::treeDigest;
using cloudtest::writeFile;

namespace {

// Both sides of a connection: the package in the databases folder and its copy in the cloud
// documents folder.
struct Connected {
  QUrl local;
  QUrl copy;
};

// A local package connected to its copy ("C1 - Home.kvdb" in the cloud folder).
Connected connectedPair(Device& device, const PackageContents& localContents,
                        const PackageContents& copyContents) {
  Connected pair;
  const QString local = device.databases() + "/L1 - Home.kvdb";
  PackageContents withID = localContents;
  // Replaces an ID the caller may have set, since it has to match the "C1" in the copy's folder
  // name.
  withID.iCloudID = "C1";
  makePackage(local, withID);
  const QString copy = device.documents() + "/C1 - Home.kvdb";
  makePackage(copy, copyContents);
  // Settling makes the copy known and complete, and the reload then lets the manager list the new
  // local package.
  device.settle();
  device.manager().reloadAvailableDatabases();
  pair.local = QUrl::fromLocalFile(local);
  pair.copy = QUrl::fromLocalFile(copy);
  return pair;
}

}  // namespace

TEST(CloudFileOperationsTest, AvailabilityFollowsTheChosenFolder) {
  Device device;
  EXPECT_TRUE(device.cloud().iCloudAvailable());
  EXPECT_TRUE(QFileInfo(device.documents()).isDir());
  EXPECT_TRUE(device.cloud().firstiCloudQuerySucceeded());

  // The path is stored before the notification goes out, so whoever reacts to it already reads the
  // new folder.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      device.cloudFolder() + "/missing", KvCDatabaseManagerInterface::cloudFolderPathKey());
  kvp::NotificationCenter::defaultCenter().post(
      KvCDatabaseManagerInterface::cloudFolderPathChangedNotification());
  EXPECT_FALSE(device.cloud().iCloudAvailable());
  EXPECT_FALSE(device.manager().iCloudAvailable());
  // With the folder missing there must be no URL either, so nothing can be written to a path that
  // does not exist.
  EXPECT_TRUE(device.cloud().urlToDatabasesFolderInUbiquityContainer().isEmpty());
}

TEST(CloudFileOperationsTest, ConnectionLookupsAndTheGridList) {
  Device device;
  const Connected pair = connectedPair(device, {}, {});
  // A copy no local package is connected to; it still counts, which makes two below.
  makePackage(device.documents() + "/X9 - Other.kvdb", {});
  device.settle();
  EXPECT_TRUE(device.manager().isDatabaseMarkedToSyncWithiCloud(pair.local));
  EXPECT_EQ(device.manager().urlToUbiquityDatabaseFor(pair.local), pair.copy);
  EXPECT_TRUE(device.cloud().isiCloudDatabaseCompeletlyDownloaded(pair.copy));
  EXPECT_EQ(device.cloud().countOfAvailableDatabasesOniCloud(), 2u);
  const auto infos = device.cloud().availableDatabasesOniCloud();
  ASSERT_EQ(infos.size(), 2);
  EXPECT_EQ(infos[0].value("filePathOfiCloudDatabase").toString(), pair.copy.toLocalFile());
  EXPECT_FALSE(infos[0].contains("isDownloading"));
  EXPECT_FALSE(device.cloud().isThereAMultibleDatabaseIDiCloudConflict());

  // Without "iCloud" entry: not connected, yet a copy with the local ID counts as present.
  const QUrl loose = QUrl::fromLocalFile(device.databases() + "/X9 - Other.kvdb");
  makePackage(loose.toLocalFile(), {});
  EXPECT_FALSE(device.manager().isDatabaseMarkedToSyncWithiCloud(loose));
  EXPECT_TRUE(device.manager().urlToUbiquityDatabaseFor(loose).isEmpty());
  EXPECT_TRUE(device.manager().isDatabaseAvailableOniCloud(loose));

  // A second folder with the ID C1 makes it unclear which copy belongs to the database, and that
  // is the conflict reported here.
  makePackage(device.documents() + "/C1 - Home 2.kvdb", {});
  device.settle();
  EXPECT_TRUE(device.cloud().isThereAMultibleDatabaseIDiCloudConflict());
}

TEST(CloudFileOperationsTest, UploadReplacesEachFileWholeAndKeepsTheOldOneOnFailure) {
  Device device;
  const Connected pair = connectedPair(device, {.store = "new store"}, {.store = "old store"});
  const QString local = pair.local.toLocalFile();
  const QString copy = pair.copy.toLocalFile();
  // Kept for comparison: the key is not among the files to send, so the copy's key must stay as it
  // is.
  const QByteArray oldKey = readFile(copy + "/Encrypted/temp.kvk");
  writeFile(local + "/MediaObjects/a.jpg", "picture");
  // Two of the four entries cannot be sent: one does not exist and one lies outside the package.
  // The picture comes after the missing file, so it only arrives if the upload goes on after a
  // failure.
  QList<QUrl> files{QUrl::fromLocalFile(local + "/store.kvcryptdata"),
                    QUrl::fromLocalFile(local + "/Encrypted/missing.kvk"),
                    QUrl::fromLocalFile(local + "/MediaObjects/a.jpg"),
                    QUrl::fromLocalFile("/etc/hostname")};
  // The result is an error pointer, so true means that at least one file failed, not that nothing
  // was sent.
  const KvErrorPtr error = device.manager().updateFilesToiCloudForDatabase(files, pair.local);
  ASSERT_TRUE(error) << "a file that cannot be sent is reported";
  EXPECT_EQ(readFile(copy + "/store.kvcryptdata"), "new store");
  EXPECT_EQ(readFile(copy + "/MediaObjects/a.jpg"), "picture");
  EXPECT_EQ(readFile(copy + "/Encrypted/temp.kvk"), oldKey);
  EXPECT_FALSE(QFileInfo::exists(copy + "/hostname"));
  // Hidden files are listed too, so a temporary file with a leading dot would be found. Only the
  // top folder of the copy is searched.
  const QStringList leftovers =
      QDir(copy).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : leftovers) EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();

  // A target that cannot be replaced (a folder in the file's place): the old item stays and
  // the other files still go.
  QFile::remove(copy + "/Encrypted/temp.kvk");
  // The folder has content, so a file cannot simply be moved over it.
  ASSERT_TRUE(QDir().mkpath(copy + "/Encrypted/temp.kvk/inside"));
  writeFile(local + "/Encrypted/temp.kvk", "new key");
  EXPECT_TRUE(device.manager().updateFilesToiCloudForDatabase(
      {QUrl::fromLocalFile(local + "/Encrypted/temp.kvk"),
       QUrl::fromLocalFile(local + "/store.kvcryptdata")},
      pair.local));
  EXPECT_TRUE(QFileInfo(copy + "/Encrypted/temp.kvk/inside").isDir());
  EXPECT_EQ(readFile(copy + "/store.kvcryptdata"), "new store");
}

TEST(CloudFileOperationsTest, UploadNeverWritesThroughALinkInTheCopy) {
  Device device;
  const Connected pair = connectedPair(device, {}, {});
  QTemporaryDir outside;
  const QString copy = pair.copy.toLocalFile();
  // The real folder has to go first, because QFile::link does not replace an existing entry.
  QDir(copy + "/Encrypted").removeRecursively();
  ASSERT_TRUE(QFile::link(outside.path(), copy + "/Encrypted"));
  const QString local = pair.local.toLocalFile();
  EXPECT_TRUE(device.manager().updateFilesToiCloudForDatabase(
      {QUrl::fromLocalFile(local + "/Encrypted/temp.kvk")}, pair.local));
  // An error alone would not be enough: the key must not have been written through the link before
  // the failure was noticed.
  EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// A copy that is itself a link (the copy moved elsewhere, a link left in its place) is no copy of
// ours: nothing is uploaded into, or removed from, what it points to.
TEST(CloudFileOperationsTest, UploadNeverWritesIntoACopyThatIsALink) {
  Device device;
  const Connected pair = connectedPair(device, {.store = "new store"}, {});
  QTemporaryDir outside;
  const QString copy = pair.copy.toLocalFile();
  ASSERT_TRUE(QDir().rename(copy, outside.path() + "/moved"));
  ASSERT_TRUE(QFile::link(outside.path() + "/moved", copy));
  device.settle();
  // Taken after the move and the settling, so a difference at the end can only come from the
  // upload or the removal.
  const QString before = treeDigest(outside.path() + "/moved");
  const QString local = pair.local.toLocalFile();
  EXPECT_TRUE(device.manager().updateFilesToiCloudForDatabase(
      {QUrl::fromLocalFile(local + "/store.kvcryptdata"),
       QUrl::fromLocalFile(local + "/Encrypted/temp.kvk")},
      pair.local));
  // The result is not looked at; the digest below shows whether the key was removed behind the
  // link.
  device.manager().removeFilesFromiCloudForDatabase(
      {QUrl::fromLocalFile(local + "/Encrypted/temp.kvk")}, pair.local);
  EXPECT_EQ(treeDigest(outside.path() + "/moved"), before);
}

TEST(CloudFileOperationsTest, CopyingBackTakesOnlyRegularFilesAndFolders) {
  Device device;
  QTemporaryDir outside;
  const QString canary = outside.path() + "/canary";
  writeFile(canary, "secret of another user");
  const QString copy = device.documents() + "/C7 - Shared.kvdb";
  makePackage(copy, {});
  QFile::remove(copy + "/store.kvcryptdata");
  // One link takes the place of a file and the next that of a folder, since both kinds must be
  // left out when copying back.
  ASSERT_TRUE(QFile::link(canary, copy + "/store.kvcryptdata"));
  ASSERT_TRUE(QFile::link(outside.path(), copy + "/MediaObjects"));
  writeFile(copy + "/Encrypted/temp.sync-conflict-1-2.kvk", "conflict");
  writeFile(copy + "/.hidden", "client");
  device.settle();
  const QUrl local = QUrl::fromLocalFile(device.databases() + "/N1 - Shared.kvdb");
  // False means no error: entries that are left out do not make the copying fail.
  EXPECT_FALSE(
      device.cloud().moveDatabaseFromiCloudURLToLocalDatabseURL(QUrl::fromLocalFile(copy), local));
  const QString path = local.toLocalFile();
  EXPECT_FALSE(QFileInfo::exists(path + "/store.kvcryptdata"));
  // exists() follows links and is false for one whose target is gone, so a copied link needs a
  // check of its own.
  EXPECT_FALSE(QFileInfo(path + "/store.kvcryptdata").isSymLink());
  EXPECT_FALSE(QFileInfo::exists(path + "/MediaObjects"));
  EXPECT_FALSE(QFileInfo::exists(path + "/Encrypted/temp.sync-conflict-1-2.kvk"));
  EXPECT_FALSE(QFileInfo::exists(path + "/.hidden"));
  EXPECT_TRUE(QFileInfo::exists(path + "/Encrypted/temp.kvk"));
  // The new package has its own ID N1 and must remember C7, the ID in the copy's name, to stay
  // connected.
  EXPECT_EQ(device.cloud().iCloudDatabaseIDForLocalDatabaseURL(local), "C7");
  // Onto an existing package nothing is copied.
  EXPECT_TRUE(
      device.cloud().moveDatabaseFromiCloudURLToLocalDatabseURL(QUrl::fromLocalFile(copy), local));
}

TEST(CloudFileOperationsTest, MakingACopyAndRenamingIt) {
  Device device;
  const QString local = device.databases() + "/L2 - Budget.kvdb";
  makePackage(local, {.iCloudID = "C2"});
  // False means success. The copy is named after the iCloud ID C2, not after the local ID L2.
  EXPECT_FALSE(device.manager().moveDatabaseAtURLToiCloud(QUrl::fromLocalFile(local)));
  EXPECT_TRUE(QFileInfo(device.documents() + "/C2 - Budget.kvdb").isDir());
  // Makes the new copy known, so that the second attempt is refused with an error naming the
  // database.
  device.settle();
  const KvErrorPtr again = device.manager().moveDatabaseAtURLToiCloud(QUrl::fromLocalFile(local));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->error_description().contains("Budget"));

  device.manager().reloadAvailableDatabases();
  KvErrorPtr error;
  ASSERT_TRUE(device.manager().renameDatabaseAtURLNewNameError(QUrl::fromLocalFile(local), "Money",
                                                               &error));
  // Renaming the local package renames its copy as well, and the ID in front of the name stays C2.
  EXPECT_TRUE(QFileInfo(device.documents() + "/C2 - Money.kvdb").isDir());
  // The entry is stored under the local ID and holds the name before the change, "Budget" and not
  // "Money".
  EXPECT_EQ(device.manager().iCloudRenamingDict().value("L2"), "Budget");
}

TEST(CloudFileOperationsTest, ARemoteRenameIsAdoptedOnceAndNotEchoed) {
  Device device;
  const Connected pair = connectedPair(device, {}, {});
  // Renames the folder directly, as a sync client would after a rename on another device.
  ASSERT_TRUE(QDir().rename(pair.copy.toLocalFile(), device.documents() + "/C1 - Savings.kvdb"));
  device.settle();
  device.cloud().checkForRenamediCloudDatabases();
  EXPECT_TRUE(QFileInfo(device.databases() + "/L1 - Savings.kvdb").isDir());
  EXPECT_TRUE(QFileInfo(device.documents() + "/C1 - Savings.kvdb").isDir());
  // A single folder shows that adopting the name did not create a second copy under the old or the
  // new name.
  EXPECT_EQ(QDir(device.documents()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
  // Both names agree by now, so a repeated check must change nothing.
  device.cloud().checkForRenamediCloudDatabases();
  EXPECT_TRUE(QFileInfo(device.databases() + "/L1 - Savings.kvdb").isDir());
}

TEST(CloudFileOperationsTest, RemovingFromTheDeviceKeepsWorkTheCopyLacks) {
  Device device;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const Connected older =
      connectedPair(device, {.lastModified = now}, {.lastModified = now.addSecs(-60)});
  // The local package is 60 s newer than its copy, so removing it would lose changes. Here the
  // result says whether the package was removed; it is not an error.
  EXPECT_FALSE(device.manager().removeiCloudDatabaseFromDevice(older.local));
  EXPECT_TRUE(QFileInfo(older.local.toLocalFile()).isDir());

  // Gives the copy the same date as the local package. Equal dates are enough for the removal, and
  // the new date has to count without settling again.
  cloudtest::writeArchive(older.copy.toLocalFile() + "/externalMetadata.kvmetadata",
                          {{"lastModified", now}});
  EXPECT_TRUE(device.manager().removeiCloudDatabaseFromDevice(older.local));
  EXPECT_FALSE(QFileInfo::exists(older.local.toLocalFile()));
  // Only the local package goes; the copy has to stay, as it now holds the remaining data.
  EXPECT_TRUE(QFileInfo(older.copy.toLocalFile()).isDir());
}
