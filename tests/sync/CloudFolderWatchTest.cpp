/*
 * Checks how CloudFolderWatch turns a folder filled by a sync client into snapshots of database
 * packages. The static name rules are tested without a watch. The scanning tests build packages in
 * a temporary folder, call rescan() themselves and read snapshot() right after, while the last one
 * lets file system notices drive the scans. A package becomes current once its required files are
 * there and a later scan, at least the quiet interval on, finds it unchanged, so the number and
 * order of rescan() calls matter.
 */
#include "CloudTestSupport.h"

using cloudtest::makePackage;
using cloudtest::PackageContents;
using cloudtest::writeFile;
using kvp::CloudFolderWatch;

TEST(CloudFolderWatchTest, SyncClientFilesAreNeverItems) {
  struct Case {
    const char* name;
    bool client;
    const char* original;
  };
  // For a conflict copy the marker is cut out and the extension after it kept: "A -
  // Home.sync-conflict-20240101-101010-ABCDEF.kvdb" gives "A - Home.kvdb". With no extension after
  // the marker, only "notes" remains.
  const Case cases[] = {
      {"A - Home.kvdb", false, ""},
      {".stfolder", true, ""},
      {"store.kvcryptdata.tmp", true, ""},
      {"big.part", true, ""},
      {"store.sync-conflict-20240101-101010-ABCDEF.kvcryptdata", true, "store.kvcryptdata"},
      {"A - Home.sync-conflict-20240101-101010-ABCDEF.kvdb", true, "A - Home.kvdb"},
      {"store (conflicted copy 2024-01-01).kvcryptdata", true, "store.kvcryptdata"},
      {"notes.sync-conflict-20240101-101010-XY", true, "notes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CloudFolderWatch::isClientFileName(c.name), c.client) << c.name;
    EXPECT_EQ(CloudFolderWatch::originalNameOfConflictCopy(c.name), QString(c.original)) << c.name;
  }
}

TEST(CloudFolderWatchTest, APackageIsCurrentOnlyWhenCompleteAndQuiet) {
  QTemporaryDir dir;
  CloudFolderWatch watch;
  watch.setFolder(dir.path());
  // Zero removes the wait, not the second scan: the first one has nothing to compare with.
  watch.setQuietIntervalMs(0);
  watch.setRequiredPackageFiles({"store.kvcryptdata", "externalMetadata.kvmetadata"});
  const QString complete = dir.path() + "/A - One.kvdb";
  const QString partial = dir.path() + "/B - Two.kvdb";
  makePackage(complete, {});
  writeFile(partial + "/store.kvcryptdata", "half");
  writeFile(dir.path() + "/.hidden", "x");
  writeFile(dir.path() + "/C - Three.kvdb.part", "x");
  // The link leads to a complete package, so only its being a link can keep it out of the items.
  QFile::link(complete, dir.path() + "/D - Link.kvdb");

  watch.rescan();
  auto first = watch.snapshot();
  ASSERT_TRUE(first);
  // The partial package is listed too; missing files hold back its current flag, not its place in
  // the snapshot.
  EXPECT_EQ(first->items.keys(), QStringList({complete, partial}));
  EXPECT_FALSE(first->items[complete].current) << "one scan cannot tell it is quiet";

  watch.rescan();
  auto second = watch.snapshot();
  EXPECT_TRUE(second->items[complete].current);
  EXPECT_FALSE(second->items[partial].current) << "the external metadata has not arrived";
  EXPECT_TRUE(first->items.contains(complete)) << "an old snapshot stays as it was";
  // The size takes in subfolders and files that are not required, such as Encrypted/temp.kvk.
  EXPECT_EQ(second->items[complete].size,
            QFileInfo(complete + "/store.kvcryptdata").size() +
                QFileInfo(complete + "/Encrypted/temp.kvk").size() +
                QFileInfo(complete + "/externalMetadata.kvmetadata").size());

  // A file still growing makes the package unsettled again until a quiet scan.
  writeFile(complete + "/store.kvcryptdata", "store-v1 and more");
  watch.rescan();
  EXPECT_FALSE(watch.snapshot()->items[complete].current);
  watch.rescan();
  EXPECT_TRUE(watch.snapshot()->items[complete].current);
}

TEST(CloudFolderWatchTest, QuietIntervalMustPassBetweenScans) {
  QTemporaryDir dir;
  CloudFolderWatch watch;
  watch.setFolder(dir.path());
  // Two scans back to back would settle the package at interval 0; here they fall far short of the
  // 60 seconds.
  watch.setQuietIntervalMs(60000);
  makePackage(dir.path() + "/A - One.kvdb", {});
  watch.rescan();
  watch.rescan();
  EXPECT_FALSE(watch.snapshot()->items.first().current);
}

TEST(CloudFolderWatchTest, ConflictCopiesOfAPackageAndItsFiles) {
  QTemporaryDir dir;
  const QString package = dir.path() + "/A - One.kvdb";
  makePackage(package, {});
  writeFile(package + "/store.sync-conflict-20240101-000000-AAA.kvcryptdata", "other");
  writeFile(package + "/Encrypted/temp.sync-conflict-20240101-000000-AAA.kvk", "other key");
  writeFile(dir.path() + "/A - One.sync-conflict-20240101-000000-BBB.kvdb/store.kvcryptdata", "x");
  // A conflict copy of another package, which must stay out of the result for "A - One.kvdb".
  writeFile(dir.path() + "/B - Two.sync-conflict-20240101-000000-BBB.kvdb/store.kvcryptdata", "x");
  const QStringList copies = CloudFolderWatch::conflictCopiesOfItem(package);
  EXPECT_EQ(copies.join("\n").toStdString(),
            QStringList({package + "/Encrypted/temp.sync-conflict-20240101-000000-AAA.kvk",
                         package + "/store.sync-conflict-20240101-000000-AAA.kvcryptdata",
                         dir.path() + "/A - One.sync-conflict-20240101-000000-BBB.kvdb"})
                .join("\n")
                .toStdString());
}

TEST(CloudFolderWatchTest, WatchingNoticesChangesThroughTheFileSystem) {
  QTemporaryDir dir;
  CloudFolderWatch watch;
  watch.setFolder(dir.path());
  watch.setQuietIntervalMs(0);
  watch.setBatchIntervalMs(0);
  int updates = 0;
  QObject::connect(&watch, &CloudFolderWatch::updated, [&](bool) { ++updates; });
  watch.start();
  // start() has scanned and reported before it returns, as no event loop has turned yet.
  EXPECT_EQ(updates, 1);
  makePackage(dir.path() + "/A - One.kvdb", {});
  EXPECT_TRUE(cloudtest::spinUntil([&] {
    const auto snapshot = watch.snapshot();
    return snapshot->items.size() == 1 && snapshot->items.first().current;
  }));
  watch.stop();
  // Read after stop(), so updates counted while spinning do not blur the comparison.
  const int before = updates;
  QDir(dir.path() + "/A - One.kvdb").removeRecursively();
  // Gives notices of the removal a chance to arrive; otherwise the count could stay equal merely
  // because nothing was delivered.
  QCoreApplication::processEvents();
  EXPECT_EQ(updates, before) << "a stopped watch does not scan";
  EXPECT_EQ(watch.snapshot()->items.size(), 1) << "and keeps its last snapshot";
}
