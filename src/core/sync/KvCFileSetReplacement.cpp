#include "KvCFileSetReplacement.h"

#include "CryptStoreFileSwap.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cstdio>

#include <unistd.h>

const QString KvCFileSetReplacement::kAsideFolderName = QStringLiteral("SetAside");

namespace {

const QString kJournalName = QStringLiteral("journal");
// A journal line for a target that had no file before the replacement.
const QByteArray kNoOldFile = QByteArrayLiteral("-");

bool renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A copy whose data is on the disk: a rename that publishes it must never outlive its content.
bool copySynced(const QString& from, const QString& to) {
  if (QFile::copy(from, to) && CryptStoreFileSwap::syncPath(to)) return true;
  QFile::remove(to);
  return false;
}

// Puts `from` in the place of `to` with one rename (over an existing file): moved, or copied to
// `staging` (on the same file system, outside the package) first. The file's data is on the disk
// before the rename, so that the committed target is never empty or partial after a power cut.
bool replaceInOneStep(const QString& from, const QString& to, bool move, const QString& staging) {
  QString source = from;
  if (!move) {
    source = staging;
    QFile::remove(source);
    if (!copySynced(from, source)) return false;
  } else if (!CryptStoreFileSwap::syncPath(source)) {
    return false;
  }
  if (renameOver(source, to)) return true;
  if (!move) QFile::remove(source);
  return false;
}

struct Kept {
  QString target;
  QString keep;  // empty: the target had no file
};

// Tab-separated "keep<TAB>target" lines, the paths in the file system's encoding. QSaveFile
// writes a temporary file, syncs it and renames it into place; the folder follows.
bool writeJournal(const QString& aside, const QList<Kept>& kept) {
  QSaveFile journal(QDir(aside).filePath(kJournalName));
  if (!journal.open(QIODevice::WriteOnly)) return false;
  QByteArray text;
  for (const Kept& entry : kept)
    text += (entry.keep.isEmpty() ? kNoOldFile : QFile::encodeName(entry.keep)) + '\t' +
            QFile::encodeName(entry.target) + '\n';
  if (journal.write(text) != text.size() || !journal.commit()) return false;
  return CryptStoreFileSwap::syncPath(aside);
}

QList<Kept> readJournal(QFile& journal) {
  QList<Kept> kept;
  for (const QByteArray& line : journal.readAll().split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0) continue;
    const QByteArray keep = line.left(tab);
    kept << Kept{QFile::decodeName(line.mid(tab + 1)),
                 keep == kNoOldFile ? QString() : QFile::decodeName(keep)};
  }
  return kept;
}

// True when every target is its old self again. A kept file already gone was put back by an
// earlier attempt, which left it at its target.
bool putBack(const QList<Kept>& kept) {
  bool ok = true;
  for (const Kept& entry : kept) {
    const QFileInfo target(entry.target);
    if (entry.keep.isEmpty()) {
      if (target.exists() || target.isSymLink()) ok = QFile::remove(entry.target) && ok;
    } else if (QFileInfo::exists(entry.keep)) {
      ok = renameOver(entry.keep, entry.target) && ok;
    } else {
      ok = target.isFile() && ok;
    }
  }
  return ok;
}

void syncTargetFolders(const QList<Kept>& kept) {
  QStringList folders;
  for (const Kept& entry : kept) {
    const QString folder = QFileInfo(entry.target).path();
    if (!folders.contains(folder)) folders << folder;
  }
  for (const QString& folder : folders) CryptStoreFileSwap::syncPath(folder);
}

}  // namespace

bool KvCFileSetReplacement::replace(const QList<QPair<QString, QString>>& moves,
                                    const QString& aside, bool moveSources,
                                    const std::function<bool(const QString&)>& failsToTakeOver) {
  // A journal left by an earlier run goes back first: its old files are the ones to keep, and
  // while they cannot go back their journal must not be overwritten.
  if (!rollBackInterrupted(aside)) return false;
  if (!QDir().mkpath(aside)) return false;
  CryptStoreFileSwap::syncPath(QFileInfo(aside).path());
  QList<Kept> kept;
  bool ok = true;
  int n = 0;
  for (const auto& [source, target] : moves) {
    Kept entry{target, {}};
    if (QFileInfo::exists(target)) {
      entry.keep = QDir(aside).filePath(QString::number(n++));
      if (::link(QFile::encodeName(target).constData(),
                 QFile::encodeName(entry.keep).constData()) != 0 &&
          !copySynced(target, entry.keep)) {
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
  const QString journal = QDir(aside).filePath(kJournalName);
  if (ok) {
    syncTargetFolders(kept);
    // The commit point.
    ok = QFile::remove(journal);
  }
  if (!ok && QFileInfo::exists(journal)) {
    const bool back = putBack(kept);
    syncTargetFolders(kept);
    // An old file that did not go back has its only copy in the aside folder: the journal and
    // the folder stay for the next start to try again.
    if (!back || !QFile::remove(journal)) return false;
  }
  CryptStoreFileSwap::syncPath(aside);
  QDir(aside).removeRecursively();
  return ok;
}

bool KvCFileSetReplacement::rollBackInterrupted(const QString& aside) {
  if (!QFileInfo(aside).isDir()) return true;
  QFile journal(QDir(aside).filePath(kJournalName));
  if (journal.open(QIODevice::ReadOnly)) {
    const QList<Kept> kept = readJournal(journal);
    journal.close();
    const bool back = putBack(kept);
    syncTargetFolders(kept);
    // Kept for the next attempt while any old file is still only in the aside folder.
    if (!back || !journal.remove()) return false;
    CryptStoreFileSwap::syncPath(aside);
  } else if (journal.exists()) {
    return false;
  }
  QDir(aside).removeRecursively();
  return true;
}

QStringList KvCFileSetReplacement::interruptedTargets(const QString& aside) {
  QFile journal(QDir(aside).filePath(kJournalName));
  QStringList targets;
  if (!journal.open(QIODevice::ReadOnly)) return targets;
  for (const Kept& entry : readJournal(journal)) targets << entry.target;
  return targets;
}
