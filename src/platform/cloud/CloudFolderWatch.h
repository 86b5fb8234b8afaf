#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace kvp {

// One entry directly inside the watched folder (a database package or a stray file).
struct CloudItem {
  QString path;                 // full path, the snapshot's key
  bool isPackage = false;       // a folder
  qint64 size = 0;              // bytes of every regular file in it
  QDateTime contentChangeDate;  // newest modification time of a file in it (UTC)
  // Settled: every required file is there and nothing changed size or time over the quiet
  // interval. Otherwise the sync client is still bringing it in ("downloading").
  bool current = false;
};

// What the watch saw at its last scan; never changed once made, so any thread may keep one.
struct CloudSnapshot {
  QMap<QString, CloudItem> items;  // by full path, in path order
  QDateTime madeAt;
};

// Watches a folder that a sync client of the user's choice keeps in step between devices.
// The entries directly inside it are the items; a change anywhere below is noticed through
// QFileSystemWatcher and answered by a rescan, batched (1.0 s by default). An item becomes
// current once it holds the required files and two scans at least the quiet interval apart
// (2.0 s by default) found the same sizes and times; while an item is not current the watch
// scans again after the quiet interval. Files of the sync client (hidden names, partial
// downloads, conflict copies) are never items and never count.
//
// The watch lives on the main thread; `snapshot()` may be called from any thread (the snapshot
// is swapped under a mutex).
class CloudFolderWatch : public QObject {
  Q_OBJECT

 public:
  explicit CloudFolderWatch(QObject* parent = nullptr);
  ~CloudFolderWatch() override;

  // The folder whose entries are the items; takes effect with the next start or rescan.
  void setFolder(const QString& path);
  QString folder() const { return folder_; }
  // Names a folder must hold before it can be current (relative to the folder).
  void setRequiredPackageFiles(const QStringList& names) { requiredFiles_ = names; }
  void setBatchIntervalMs(int ms);
  void setQuietIntervalMs(int ms) { quietMs_ = ms; }

  // Start: watch and scan at once. Stop: no more scans; the last snapshot stays.
  void start();
  void stop();
  bool isWatching() const { return watching_; }

  // Scans now (also when not watching) and reports `updated`.
  void rescan();
  std::shared_ptr<const CloudSnapshot> snapshot() const;
  // Whether a scan has delivered a snapshot.
  bool hasSnapshot() const;

  // The sync client's own files: hidden names, ".tmp", ".part", "*.sync-conflict-*",
  // "* (conflicted copy*". None of them is an item or copied.
  static bool isClientFileName(const QString& name);
  // The conflict copies among the client files.
  static bool isConflictCopyName(const QString& name);
  // The name a conflict copy stands for ("a.sync-conflict-X-Y.txt" → "a.txt",
  // "a (conflicted copy 2).txt" → "a.txt"); empty for other names.
  static QString originalNameOfConflictCopy(const QString& name);
  // Every conflict copy of the item at `path` or of a file inside it, in path order.
  static QStringList conflictCopiesOfItem(const QString& path);

 signals:
  // After each scan; `changed` when an item came, went or changed.
  void updated(bool changed);

 private:
  struct Seen {
    quint64 fingerprint = 0;
    qint64 sinceMs = 0;  // monotonic time this fingerprint was first seen
  };
  void noticeChange();
  void rewatch(const QStringList& directories);

  QString folder_;
  QStringList requiredFiles_;
  int quietMs_ = 2000;
  bool watching_ = false;
  std::unique_ptr<QFileSystemWatcher> watcher_;
  QTimer* batchTimer_ = nullptr;  // children of this object
  QTimer* quietTimer_ = nullptr;
  QHash<QString, Seen> seen_;
  mutable QMutex mutex_;
  std::shared_ptr<const CloudSnapshot> snapshot_;
};

}  // namespace kvp
