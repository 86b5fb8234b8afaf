#include "KvCFileSetReplacement.h"

#include "CryptStoreFileSwap.h"
#include "ForeignFileName.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <cstdio>
#include <optional>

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

// What a journal says. Only a whole journal whose every path stays in the package is acted on:
// one cut short or changed by anyone but this class could name files anywhere, and following it
// could remove or move a user's files or the only old copies of the package's own.
struct Journal {
  bool whole = false;
  QString package;  // empty when not even the package could be read
  QList<Kept> kept;
};

// "<header><TAB><package name>", one "<kept name or -><TAB><path inside the package>" line per
// target, then the closing line "end<TAB><checksum of all before it>": names in the file
// system's encoding. Every name is relative, and is joined to the aside folder, the package or
// the packages folder as a name from outside. The checksum is a plain SHA-256 without a key: it
// finds a journal cut short or damaged, not one forged by whoever can write the aside folder, so
// the names of a sealed journal are checked as strictly as those of any other file: a path
// inside the package must stay there with every link in the package resolved.
const QByteArray kJournalHeader = QByteArrayLiteral("kavaro-set-aside-1");
const QByteArray kJournalEnd = QByteArrayLiteral("end");

QByteArray checksumOf(const QByteArray& text) {
  return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// QSaveFile writes a temporary file, syncs it and renames it into place; the folder follows.
bool writeJournal(const QString& aside, const QString& package, const QList<Kept>& kept) {
  QSaveFile journal(QDir(aside).filePath(kJournalName));
  if (!journal.open(QIODevice::WriteOnly)) return false;
  QByteArray text = kJournalHeader + '\t' + QFile::encodeName(QFileInfo(package).fileName()) + '\n';
  for (const Kept& entry : kept)
    text +=
        (entry.keep.isEmpty() ? kNoOldFile : QFile::encodeName(QFileInfo(entry.keep).fileName())) +
        '\t' + QFile::encodeName(QDir(package).relativeFilePath(entry.target)) + '\n';
  text += kJournalEnd + '\t' + checksumOf(text) + '\n';
  if (journal.write(text) != text.size() || !journal.commit()) return false;
  return CryptStoreFileSwap::syncPath(aside);
}

Journal readJournal(const QByteArray& text, const QString& aside, const QString& packagesFolder) {
  Journal journal;
  // A whole journal ends with its closing line and the line break after it; the checksum finds
  // a journal damaged after it was written (not one rewritten with a new checksum).
  const qsizetype closing = text.lastIndexOf(kJournalEnd + '\t');
  const bool sealed =
      closing >= 0 && (closing == 0 || text.at(closing - 1) == '\n') && text.endsWith('\n') &&
      text.mid(closing + kJournalEnd.size() + 1).chopped(1) == checksumOf(text.left(closing));
  QList<QByteArray> lines = text.left(sealed ? closing : text.size()).split('\n');
  if (lines.isEmpty()) return journal;
  const QList<QByteArray> header = lines.takeFirst().split('\t');
  if (header.size() != 2 || header.at(0) != kJournalHeader) return journal;
  journal.package = kvp::ForeignFileName::joined(QDir::cleanPath(packagesFolder),
                                                 QFile::decodeName(header.at(1)));
  if (journal.package.isEmpty()) return journal;
  if (!sealed || !lines.takeLast().isEmpty()) return journal;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 2) return journal;
    // The path inside the package is written relative; an absolute one was not written here.
    if (fields.at(1).startsWith('/')) return journal;
    // A link in the package (to an outside folder) must not carry a removal or rename out of
    // it; a link named by the line itself is removed or replaced as the link it is.
    Kept entry{
        kvp::ForeignFileName::joinedPathInside(journal.package, QFile::decodeName(fields.at(1))),
        {}};
    if (fields.at(0) != kNoOldFile) {
      entry.keep = kvp::ForeignFileName::joined(aside, QFile::decodeName(fields.at(0)));
      if (entry.keep.isEmpty() || entry.keep == QDir(aside).filePath(kJournalName)) return journal;
    }
    if (entry.target.isEmpty()) return journal;
    journal.kept << entry;
  }
  journal.whole = true;
  return journal;
}

std::optional<Journal> journalIn(const QString& aside, const QString& packagesFolder) {
  QFile file(QDir(aside).filePath(kJournalName));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) return Journal{};
  return readJournal(file.readAll(), aside, packagesFolder);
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
                                    const QString& aside, const QString& package, bool moveSources,
                                    const std::function<bool(const QString&)>& failsToTakeOver) {
  // A journal left by an earlier run goes back first: its old files are the ones to keep, and
  // while they cannot go back their journal must not be overwritten.
  const QString packagesFolder = QFileInfo(package).absolutePath();
  if (!rollBackInterrupted(aside, packagesFolder)) return false;
  // The journal names each target by its place in the package: a target elsewhere could not be
  // put back, nor one reached through a link in the package that leads out of it.
  const QString packagePath = QDir::cleanPath(QFileInfo(package).absoluteFilePath());
  for (const auto& move : moves)
    if (kvp::ForeignFileName::joinedPathInside(packagePath,
                                               QDir(packagePath).relativeFilePath(move.second)) !=
        QDir::cleanPath(QFileInfo(move.second).absoluteFilePath()))
      return false;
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
  ok = ok && writeJournal(aside, packagePath, kept);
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

bool KvCFileSetReplacement::rollBackInterrupted(const QString& aside,
                                                const QString& packagesFolder) {
  if (!QFileInfo(aside).isDir()) return true;
  if (const std::optional<Journal> journal = journalIn(aside, packagesFolder)) {
    // A damaged journal is left as it is, with every old copy beside it.
    if (!journal->whole) return false;
    const bool back = putBack(journal->kept);
    syncTargetFolders(journal->kept);
    // Kept for the next attempt while any old file is still only in the aside folder.
    if (!back || !QFile::remove(QDir(aside).filePath(kJournalName))) return false;
    CryptStoreFileSwap::syncPath(aside);
  }
  QDir(aside).removeRecursively();
  return true;
}

KvCFileSetReplacement::Interrupted KvCFileSetReplacement::interrupted(
    const QString& aside, const QString& packagesFolder) {
  const std::optional<Journal> journal = journalIn(aside, packagesFolder);
  if (!journal) return {};
  return {true, !journal->whole, journal->package};
}
