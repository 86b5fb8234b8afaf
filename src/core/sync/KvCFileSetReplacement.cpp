#include "KvCFileSetReplacement.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

const QString KvCFileSetReplacement::kAsideFolderName = QStringLiteral("SetAside");

namespace {

const QString kJournalName = QStringLiteral("journal");
// A journal line for a target that had no file before the replacement.
const QByteArray kNoOldFile = QByteArrayLiteral("-");

bool renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void syncFolder(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts `from` in the place of `to` with one rename (over an existing file): moved, or copied to
// `staging` (on the same file system, outside the package) first.
bool replaceInOneStep(const QString& from, const QString& to, bool move, const QString& staging) {
  QString source = from;
  if (!move) {
    source = staging;
    QFile::remove(source);
    if (!QFile::copy(from, source)) return false;
  }
  if (renameOver(source, to)) return true;
  if (!move) QFile::remove(source);
  return false;
}

struct Kept {
  QString target;
  QString keep;  // empty: the target had no file
};

// Tab-separated "keep<TAB>target" lines, the paths in the file system's encoding.
bool writeJournal(const QString& aside, const QList<Kept>& kept) {
  QSaveFile journal(QDir(aside).filePath(kJournalName));
  if (!journal.open(QIODevice::WriteOnly)) return false;
  QByteArray text;
  for (const Kept& entry : kept)
    text += (entry.keep.isEmpty() ? kNoOldFile : QFile::encodeName(entry.keep)) + '\t' +
            QFile::encodeName(entry.target) + '\n';
  if (journal.write(text) != text.size() || !journal.commit()) return false;
  syncFolder(aside);
  return true;
}

void putBack(const QList<Kept>& kept) {
  for (const Kept& entry : kept) {
    if (entry.keep.isEmpty())
      QFile::remove(entry.target);
    else if (QFileInfo::exists(entry.keep))
      renameOver(entry.keep, entry.target);
  }
}

void syncTargetFolders(const QList<Kept>& kept) {
  QStringList folders;
  for (const Kept& entry : kept) {
    const QString folder = QFileInfo(entry.target).path();
    if (!folders.contains(folder)) folders << folder;
  }
  for (const QString& folder : folders) syncFolder(folder);
}

}  // namespace

bool KvCFileSetReplacement::replace(const QList<QPair<QString, QString>>& moves,
                                    const QString& aside, bool moveSources,
                                    const std::function<bool(const QString&)>& failsToTakeOver) {
  // A journal left by an earlier run goes back first: its old files are the ones to keep.
  rollBackInterrupted(aside);
  if (!QDir().mkpath(aside)) return false;
  QList<Kept> kept;
  bool ok = true;
  int n = 0;
  for (const auto& [source, target] : moves) {
    Kept entry{target, {}};
    if (QFileInfo::exists(target)) {
      entry.keep = QDir(aside).filePath(QString::number(n++));
      if (::link(QFile::encodeName(target).constData(),
                 QFile::encodeName(entry.keep).constData()) != 0 &&
          !QFile::copy(target, entry.keep)) {
        ok = false;
        break;
      }
    }
    kept << entry;
  }
  ok = ok && writeJournal(aside, kept);
  for (int i = 0; ok && i < moves.size(); ++i) {
    const auto& [source, target] = moves.at(i);
    QDir().mkpath(QFileInfo(target).path());
    ok = !(failsToTakeOver && failsToTakeOver(QFileInfo(target).fileName())) &&
         replaceInOneStep(source, target, moveSources,
                          QDir(aside).filePath(QStringLiteral("incoming-%1").arg(n++)));
  }
  if (!ok && QFileInfo::exists(QDir(aside).filePath(kJournalName))) putBack(kept);
  syncTargetFolders(kept);
  // The commit point (or the end of the rollback).
  QFile::remove(QDir(aside).filePath(kJournalName));
  syncFolder(aside);
  QDir(aside).removeRecursively();
  return ok;
}

bool KvCFileSetReplacement::rollBackInterrupted(const QString& aside) {
  if (!QFileInfo(aside).isDir()) return true;
  QFile journal(QDir(aside).filePath(kJournalName));
  bool ok = true;
  if (journal.open(QIODevice::ReadOnly)) {
    QList<Kept> kept;
    for (const QByteArray& line : journal.readAll().split('\n')) {
      const qsizetype tab = line.indexOf('\t');
      if (tab <= 0) continue;
      const QByteArray keep = line.left(tab);
      kept << Kept{QFile::decodeName(line.mid(tab + 1)),
                   keep == kNoOldFile ? QString() : QFile::decodeName(keep)};
    }
    journal.close();
    putBack(kept);
    syncTargetFolders(kept);
    for (const Kept& entry : kept)
      ok = ok && (entry.keep.isEmpty() || QFileInfo::exists(entry.target));
    QFile::remove(journal.fileName());
  }
  QDir(aside).removeRecursively();
  return ok;
}
