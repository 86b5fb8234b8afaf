/*
 * Scans a synced folder and decides which of its entries have stopped changing. start() creates
 * the watcher and scans; a watcher signal reaches noticeChange(), whose batch timer leads to
 * rescan(), which in turn arms the quiet timer while an item is unsettled. Each scan reduces an
 * item's files to a fingerprint and compares it with the one `seen_` kept from the scan before.
 * The result is published as a new snapshot under `mutex_`, and `updated` follows once the lock is
 * released. The static functions at the end classify names and find conflict copies without
 * touching this state.
 */
#include "CloudFolderWatch.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QMutexLocker>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace kvp {

namespace {

// Counts from the first call and does not follow the wall clock, so a corrected system time cannot
// make an item look quiet.
qint64 monotonicMs() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

// Spreads a change of few bits over the whole word, so that sums and XORs of mixed values rarely
// cancel. Unsigned overflow wraps and is part of the calculation.
quint64 mix(quint64 value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ULL;
  value ^= value >> 33;
  return value;
}

// The cast to quint8 keeps bytes from 0x80 up from being sign-extended into the upper bits of the
// hash.
quint64 nameHash(const char* name) {
  quint64 hash = 1469598103934665603ULL;
  for (const char* c = name; *c; ++c) hash = (hash ^ quint8(*c)) * 1099511628211ULL;
  return hash;
}

// Totals of one walk below an item.
struct Walk {
  quint64 fingerprint = 0;
  qint64 size = 0;
  qint64 newestNs = 0;
  QStringList directories;
  QStringList presentRelative;  // only the names asked for
};

bool isClientName(const char* name) {
  return CloudFolderWatch::isClientFileName(QFile::decodeName(name));
}

// Walks the folder open at `fd` (taken over) without following symbolic links, skipping the
// sync client's files and folders.
void walk(int fd, const QString& path, const QString& relative, const QStringList& wanted,
          Walk* out) {
  // From here `dir` owns `fd` and closedir() releases both; only a failed fdopendir() leaves the
  // descriptor to be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  out->directories.append(path);
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (name[0] == '.' || isClientName(name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QString childRelative = relative.isEmpty()
                                      ? QFile::decodeName(name)
                                      : relative + QLatin1Char('/') + QFile::decodeName(name);
    if (S_ISDIR(st.st_mode)) {
      // Opening relative to the directory handle with O_NOFOLLOW fails if the entry was swapped
      // for a symbolic link after fstatat().
      const int child =
          ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0)
        walk(child, path + QLatin1Char('/') + QFile::decodeName(name), childRelative, wanted, out);
    } else if (S_ISREG(st.st_mode)) {
      const qint64 ns = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
      out->size += st.st_size;
      out->newestNs = std::max(out->newestNs, ns);
      // Added up, so the order in which readdir() delivers files does not matter. The + 7 keeps
      // equal size and time numbers from cancelling in the XOR.
      out->fingerprint += mix(nameHash(name) ^ mix(quint64(st.st_size)) ^ mix(quint64(ns) + 7));
      if (!wanted.isEmpty() && wanted.contains(childRelative))
        out->presentRelative.append(childRelative);
    }
  }
  ::closedir(dir);
}

// Groups 1 and 2 belong to the first form, 3 and 4 to the second. The stamp ends at the first dot,
// so "a.sync-conflict-1-2.tar.gz" gives "a" and ".tar.gz".
const QRegularExpression& conflictPattern() {
  // "NAME.sync-conflict-STAMP-ID.EXT" or "NAME.sync-conflict-STAMP-ID" / "NAME (conflicted copy
  // …)…".
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(.+?)\.sync-conflict-[^.]*(\..*)?$|^(.+?) \(conflicted copy[^)]*\)(.*)$)"));
  return pattern;
}

}  // namespace

CloudFolderWatch::CloudFolderWatch(QObject* parent) : QObject(parent) {
  batchTimer_ = new QTimer(this);
  batchTimer_->setSingleShot(true);
  batchTimer_->setInterval(1000);
  connect(batchTimer_, &QTimer::timeout, this, &CloudFolderWatch::rescan);
  quietTimer_ = new QTimer(this);
  quietTimer_->setSingleShot(true);
  connect(quietTimer_, &QTimer::timeout, this, &CloudFolderWatch::rescan);
}

// Defined here because the header only forward-declares QFileSystemWatcher, and unique_ptr needs
// the full type to delete it.
CloudFolderWatch::~CloudFolderWatch() = default;

void CloudFolderWatch::setFolder(const QString& path) { folder_ = path; }

void CloudFolderWatch::setBatchIntervalMs(int ms) { batchTimer_->setInterval(ms); }

void CloudFolderWatch::start() {
  if (watching_) return;
  // Set before rescan(), which registers directories and arms the quiet timer only while watching.
  watching_ = true;
  watcher_ = std::make_unique<QFileSystemWatcher>();
  connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this,
          &CloudFolderWatch::noticeChange);
  connect(watcher_.get(), &QFileSystemWatcher::fileChanged, this, &CloudFolderWatch::noticeChange);
  rescan();
}

void CloudFolderWatch::stop() {
  watching_ = false;
  batchTimer_->stop();
  quietTimer_->stop();
  watcher_.reset();
}

// A running timer is not restarted: with 1000 ms, changes at 0, 300 and 900 ms lead to one scan at
// about 1000 ms, and a steady stream cannot put it off.
void CloudFolderWatch::noticeChange() {
  // Batched: the first change of a burst arms the timer, later ones ride along.
  if (watching_ && !batchTimer_->isActive()) batchTimer_->start();
}

// Applies only the differences, leaving watches on unchanged folders in place. The empty checks
// are there because Qt warns about empty path lists.
void CloudFolderWatch::rewatch(const QStringList& directories) {
  if (!watcher_) return;
  const QStringList old = watcher_->directories();
  QStringList gone;
  for (const QString& dir : old)
    if (!directories.contains(dir)) gone.append(dir);
  if (!gone.isEmpty()) watcher_->removePaths(gone);
  QStringList added;
  for (const QString& dir : directories)
    if (!old.contains(dir)) added.append(dir);
  if (!added.isEmpty()) watcher_->addPaths(added);
}

void CloudFolderWatch::rescan() {
  auto next = std::make_shared<CloudSnapshot>();
  next->madeAt = QDateTime::currentDateTimeUtc();
  const qint64 now = monotonicMs();
  QHash<QString, Seen> seen;
  QStringList directories;
  bool unsettled = false;

  // A folder that is unset or cannot be opened yields an empty snapshot, not an error. Without
  // O_NOFOLLOW the folder itself may be a symbolic link.
  const int fd = folder_.isEmpty() ? -1
                                   : ::open(QFile::encodeName(folder_).constData(),
                                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    directories.append(folder_);
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    while (dir) {
      dirent* entry = ::readdir(dir);
      if (!entry) break;
      const char* name = entry->d_name;
      if (name[0] == '.' || isClientName(name)) continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      CloudItem item;
      item.path = folder_ + QLatin1Char('/') + QFile::decodeName(name);
      Walk result;
      if (S_ISDIR(st.st_mode)) {
        item.isPackage = true;
        const int child =
            ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) walk(child, item.path, QString(), requiredFiles_, &result);
      } else if (S_ISREG(st.st_mode)) {
        result.size = st.st_size;
        result.newestNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        result.fingerprint = mix(quint64(st.st_size)) ^ mix(quint64(result.newestNs));
      } else {
        continue;  // links and special files are never items
      }
      item.size = result.size;
      if (result.newestNs > 0)
        item.contentChangeDate =
            QDateTime::fromMSecsSinceEpoch(result.newestNs / 1000000, QTimeZone::utc());
      directories += result.directories;

      // The start time carries over while the fingerprint stays the same. With a quiet interval of
      // 2000, a fingerprint first seen at 10000 and found again at 12000 is quiet; had a scan at
      // 11000 found a change, the difference would be 1000 and the item would wait.
      Seen mark{result.fingerprint, now};
      const auto before = seen_.constFind(item.path);
      if (before != seen_.constEnd() && before->fingerprint == result.fingerprint)
        mark.sinceMs = before->sinceMs;
      // Compares counts: walk() records each matching file once, so the required names must be
      // distinct and not be ones it skips.
      const bool complete =
          !item.isPackage || result.presentRelative.size() == requiredFiles_.size();
      // Quiet: the same sizes and times at two scans at least the quiet interval apart.
      const bool quiet = before != seen_.constEnd() && before->fingerprint == result.fingerprint &&
                         now - mark.sinceMs >= quietMs_;
      item.current = complete && quiet;
      if (!item.current) unsettled = true;
      seen.insert(item.path, mark);
      next->items.insert(item.path, item);
    }
    if (dir) ::closedir(dir);
  }

  bool changed = false;
  {
    QMutexLocker lock(&mutex_);
    if (!snapshot_) {
      changed = true;
    } else if (snapshot_->items.size() != next->items.size()) {
      changed = true;
    } else {
      // With equal counts, finding each new key in the old map shows that both hold the same
      // paths.
      for (auto it = next->items.cbegin(); it != next->items.cend() && !changed; ++it) {
        const auto old = snapshot_->items.constFind(it.key());
        changed = old == snapshot_->items.cend() || old->current != it->current ||
                  old->size != it->size || old->contentChangeDate != it->contentChangeDate;
      }
    }
    snapshot_ = next;
  }
  seen_ = std::move(seen);
  if (watching_) {
    rewatch(directories);
    // The minimum of 1 ms keeps a quiet interval of 0 from rescanning on every turn of the event
    // loop. An item that lacks a required file keeps these scans coming.
    if (unsettled) quietTimer_->start(std::max(quietMs_, 1));
  }
  // Emitted outside the lock: a directly connected slot that calls snapshot() would otherwise
  // deadlock on the non-recursive mutex.
  emit updated(changed);
}

// Null until the first scan; the returned pointer keeps its snapshot alive after a later scan
// replaces it.
std::shared_ptr<const CloudSnapshot> CloudFolderWatch::snapshot() const {
  QMutexLocker lock(&mutex_);
  return snapshot_;
}

bool CloudFolderWatch::hasSnapshot() const {
  QMutexLocker lock(&mutex_);
  return snapshot_ != nullptr;
}

bool CloudFolderWatch::isClientFileName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return true;
  if (name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive) ||
      name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive))
    return true;
  return isConflictCopyName(name);
}

bool CloudFolderWatch::isConflictCopyName(const QString& name) {
  return name.contains(QLatin1String(".sync-conflict-")) ||
         name.contains(QLatin1String(" (conflicted copy"));
}

QString CloudFolderWatch::originalNameOfConflictCopy(const QString& name) {
  const QRegularExpressionMatch match = conflictPattern().match(name);
  if (!match.hasMatch()) return QString();
  // capturedStart() is -1 for a group that took no part, which tells the two forms apart; a
  // missing extension adds an empty string.
  if (match.capturedStart(1) >= 0) return match.captured(1) + match.captured(2);
  return match.captured(3) + match.captured(4);
}

QStringList CloudFolderWatch::conflictCopiesOfItem(const QString& path) {
  QStringList copies;
  const QFileInfo info(path);
  const QString name = info.fileName();
  const QDir parent = info.dir();
  for (const QString& sibling :
       parent.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (isConflictCopyName(sibling) && originalNameOfConflictCopy(sibling) == name)
      copies.append(parent.filePath(sibling));
  // Links are not followed, so a link to a parent folder cannot make the search endless.
  if (info.isDir() && !info.isSymLink()) {
    QStringList pending{path};
    while (!pending.isEmpty()) {
      const QDir dir(pending.takeFirst());
      for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        // A folder that is itself a conflict copy is listed as one entry and not searched.
        if (isConflictCopyName(entry.fileName()))
          copies.append(entry.filePath());
        else if (entry.isDir() && !entry.isSymLink())
          pending.append(entry.filePath());
      }
    }
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

}  // namespace kvp
