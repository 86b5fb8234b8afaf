#pragma once

#include "CloudFolderWatch.h"
#include "KeyedArchiver.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerICloud.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace cloudtest {

inline void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(data);
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeArchive(const QString& path, const QVariantMap& dict) {
  writeFile(path, kvp::KeyedArchiver::archivedDataWithRootObject(dict));
}

// A package with a store, a key file, the external metadata and the connection to the copy.
struct PackageContents {
  QString store = QStringLiteral("store-v1");
  QDateTime lastModified;
  QVariant modelVersion;
  QString iCloudID;                 // "iCloud" entry of the sync IDs; none when empty
  QMap<QString, QByteArray> extra;  // relative path → content
};

inline void makePackage(const QString& path, const PackageContents& contents) {
  QDir().mkpath(path);
  writeFile(path + "/store.kvcryptdata", contents.store.toUtf8());
  writeFile(path + "/Encrypted/temp.kvk", "key-" + contents.store.toUtf8());
  QVariantMap metadata;
  if (contents.lastModified.isValid()) metadata.insert("lastModified", contents.lastModified);
  if (contents.modelVersion.isValid())
    metadata.insert("databaseModelVersion", contents.modelVersion);
  metadata.insert("lastWritingAppVersion", "9.9");
  writeArchive(path + "/externalMetadata.kvmetadata", metadata);
  if (!contents.iCloudID.isEmpty())
    writeArchive(path + "/syncIDs.kvsync", {{"iCloud", contents.iCloudID}});
  for (auto it = contents.extra.cbegin(); it != contents.extra.cend(); ++it)
    writeFile(path + "/" + it.key(), it.value());
}

// Every file below `root` with its SHA-256, computed by sha256sum (the oracle).
inline QString treeDigest(const QString& root) {
  if (!QFileInfo(root).isDir()) return QStringLiteral("<missing>");
  QProcess process;
  process.setWorkingDirectory(root);
  process.start("/bin/sh",
                {"-c", "find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum"});
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Runs the event loop until `done` (timers of 0 ms make every step come at once).
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// One device: its base folder (with the databases folder "Kavaro4") and its cloud folder, and a
// database manager with the cloud part installed; the watch's quiet interval and batching are
// zero, so two scans without change settle a package.
class Device {
 public:
  explicit Device(const QString& cloudFolder = QString()) {
    // The backup folder belongs to the process's base folder: each device starts without one.
    QDir(KvCMainAppManager::backupFolderURL().toLocalFile()).removeRecursively();
    cloud_ = cloudFolder.isEmpty() ? cloudDir_.path() : cloudFolder;
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        cloud_, KvCDatabaseManagerInterface::cloudFolderPathKey());
    KvCDatabaseManager::installCloudFactory([](KvCDatabaseManager* manager) {
      auto cloud = std::make_unique<KvCDatabaseManagerICloud>(manager);
      cloud->watch().setQuietIntervalMs(0);
      cloud->watch().setBatchIntervalMs(0);
      cloud->setDelayedUpdateIntervalMs(0);
      return cloud;
    });
    manager_ = std::make_unique<KvCDatabaseManager>(baseDir_.path(), nullptr);
    KvCDatabaseManager::installCloudFactory(nullptr);
  }
  ~Device() {
    manager_.reset();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManagerInterface::cloudFolderPathKey());
  }
  KvCDatabaseManager& manager() { return *manager_; }
  KvCDatabaseManagerICloud& cloud() {
    return *static_cast<KvCDatabaseManagerICloud*>(manager_->cloud());
  }
  QString cloudFolder() const { return cloud_; }
  QString documents() const { return cloud_ + "/Documents"; }
  QString databases() const { return manager_->databasesFolderURL().toLocalFile(); }
  // Two scans: what the sync client wrote is settled.
  void settle() {
    cloud().watch().rescan();
    cloud().watch().rescan();
  }

 private:
  QTemporaryDir baseDir_;
  QTemporaryDir cloudDir_;
  QString cloud_;
  std::unique_ptr<KvCDatabaseManager> manager_;
};

}  // namespace cloudtest
