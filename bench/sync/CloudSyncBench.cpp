// The cloud folder: rebuilding the watch's snapshot beside a plain walk with stat of the same
// tree (goal: within 2x), and sending a 50 MB store to the copy beside QFile::copy of it (goal:
// within 1.5x).
#include <benchmark/benchmark.h>

#include "CloudFolderWatch.h"
#include "KeyedArchiver.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCDatabaseManagerInterface.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

// Measures two pairs, each on test data of its own: the snapshot and the plain walk read the tree
// of `packageTree`, the upload and the plain copy send the store of `UploadSetup`. Both sets of
// data are function-local statics, built on first use ahead of the timed loop and kept for the
// rest of the run. `writeFile` creates missing parent folders, so the builders only name paths.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(data);
}

// 200 packages of 50 files each (store, metadata, resources in three folders).
QString packageTree() {
  static QTemporaryDir dir;
  static const bool made = [] {
    for (int p = 0; p < 200; ++p) {
      // `arg` replaces both "%1" markers: package 7 is "ID7 - Database 7.kvdb".
      const QString package = dir.path() + QString("/ID%1 - Database %1.kvdb").arg(p);
      writeFile(package + "/store.kvcryptdata", QByteArray(4096, 's'));
      writeFile(package + "/externalMetadata.kvmetadata", QByteArray(200, 'm'));
      // The 48 resources and the two files above make 50 per package, 10,000 in all. `f % 3` deals
      // them out evenly, 16 to a folder: file 4 goes to "MediaObjects".
      for (int f = 0; f < 48; ++f)
        writeFile(
            package + QString("/Encrypted/%1/file%2.crypt")
                          .arg(QStringList{"ContactImages", "MediaObjects", "AccountImages"}[f % 3])
                          .arg(f),
            QByteArray(512, 'r'));
    }
    return true;
  }();
  (void)made;
  return dir.path();
}

void BM_SnapshotRebuild_200x50(benchmark::State& state) {
  kvp::CloudFolderWatch watch;
  watch.setFolder(packageTree());
  // `packageTree` writes both of these into every package, so none lacks a required file.
  watch.setRequiredPackageFiles({"store.kvcryptdata", "externalMetadata.kvmetadata"});
  for (auto _ : state) {
    watch.rescan();
    benchmark::DoNotOptimize(watch.snapshot());
  }
}
BENCHMARK(BM_SnapshotRebuild_200x50)->Unit(benchmark::kMillisecond);

void BM_DirIteratorStatWalk_200x50(benchmark::State& state) {
  const QString root = packageTree();
  for (auto _ : state) {
    qint64 total = 0;
    // Without `Subdirectories` the walk would see only the 200 package folders and none of their
    // files.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      const QFileInfo info = it.fileInfo();
      // QFileInfo may fetch metadata lazily; asking for size and time makes sure each entry is
      // really looked up.
      total += info.size() + info.lastModified().toMSecsSinceEpoch();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_DirIteratorStatWalk_200x50)->Unit(benchmark::kMillisecond);

// The folder setting and the cloud factory are in place before the manager is made. The temporary
// folders are declared before `manager`, so they are removed only after it is gone.
struct UploadSetup {
  QTemporaryDir base;
  QTemporaryDir cloud;
  std::unique_ptr<KvCDatabaseManager> manager;
  QString local;
  UploadSetup() {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        cloud.path(), KvCDatabaseManagerInterface::cloudFolderPathKey());
    KvCDatabaseManager::installCloudFactory(
        [](KvCDatabaseManager* m) -> std::unique_ptr<KvCDatabaseCloudInterface> {
          return std::make_unique<KvCDatabaseManagerICloud>(m);
        });
    manager = std::make_unique<KvCDatabaseManager>(base.path(), nullptr);
    local = manager->databasesFolderURL().toLocalFile() + "/L1 - Big.kvdb";
    writeFile(local + "/store.kvcryptdata", QByteArray(50 * 1024 * 1024, 'x'));
    // The package is "L1" locally and "C1" in the cloud folder; this archived map holds the cloud
    // side's ID, matching the folder made below.
    writeFile(local + "/syncIDs.kvsync",
              kvp::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"iCloud", "C1"}}));
    QDir().mkpath(cloud.path() + "/Documents/C1 - Big.kvdb");
  }
};

UploadSetup& uploadSetup() {
  static UploadSetup setup;
  return setup;
}

void BM_Upload50MBStore(benchmark::State& state) {
  UploadSetup& setup = uploadSetup();
  // Only the store is listed, so the small sync file is not among the files to send.
  const QList<QUrl> files{QUrl::fromLocalFile(setup.local + "/store.kvcryptdata")};
  const QUrl url = QUrl::fromLocalFile(setup.local);
  for (auto _ : state)
    benchmark::DoNotOptimize(setup.manager->updateFilesToiCloudForDatabase(files, url));
}
BENCHMARK(BM_Upload50MBStore)->Unit(benchmark::kMillisecond);

void BM_QFileCopy50MBStore(benchmark::State& state) {
  UploadSetup& setup = uploadSetup();
  // Beside the "Documents" folder but in the same temporary folder, so both benchmarks write to
  // the same file system.
  const QString target = setup.cloud.path() + "/plain-copy.kvcryptdata";
  for (auto _ : state) {
    // `QFile::copy` refuses to overwrite: without the removal, each iteration after the first
    // would fail at once and copy nothing.
    QFile::remove(target);
    benchmark::DoNotOptimize(QFile::copy(setup.local + "/store.kvcryptdata", target));
  }
}
BENCHMARK(BM_QFileCopy50MBStore)->Unit(benchmark::kMillisecond);

}  // namespace
