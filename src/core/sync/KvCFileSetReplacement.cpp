#include "KvCFileSetReplacement.h"

#include "ForeignFileName.h"
#include "OpenedFolder.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString KvCFileSetReplacement::kAsideFolderName = QStringLiteral("SetAside");

namespace {

using kvp::OpenedFolder;

const QString kJournalName = QStringLiteral("journal");
const QString kJournalDraftName = QStringLiteral("journal.new");
// A journal line for a target that had no file before the replacement.
const QByteArray kNoOldFile = QByteArrayLiteral("-");
// Far more than any journal of a package's few files.
constexpr qint64 kLongestJournal = 1 << 20;

std::function<void()>& betweenCheckAndAct() {
  static std::function<void()> hook;
  return hook;
}

// Every folder of a replacement is reached through descriptors, each step opened without
// following a link: the aside folder and the one holding it (in the user's data folder), the
// package (in the databases folder) and each folder inside it. A name checked first and used
// later by path could meanwhile be a link to anywhere; a descriptor stays on the folder checked.

// The folder holding the aside folder (the data folder's "TempSync"); invalid when it is a
// link or no folder, or (without `create`) missing.
OpenedFolder asideHolder(const QString& aside, bool create) {
  const QFileInfo holder(QFileInfo(aside).path());
  return OpenedFolder::atPath(holder.path()).folder(holder.fileName(), create);
}

QString asideName(const QString& aside) { return QFileInfo(aside).fileName(); }

// The descriptor of a regular file `name` in `folder`, never a link; -1 otherwise.
int openRegularFile(const OpenedFolder& folder, const QString& name, struct stat* st) {
  const int fd = ::openat(folder.descriptor(), QFile::encodeName(name).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool writeAll(int fd, const char* data, qint64 size) {
  for (qint64 done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size_t(size - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

// Copies the open file `in` to the new name `name` in `folder` (owner-only), its data synced
// before it can be renamed anywhere: a rename that publishes it must never outlive its content.
// Nothing is left behind on failure.
bool copySynced(int in, const OpenedFolder& folder, const QString& name) {
  const QByteArray native = QFile::encodeName(name);
  const int out = ::openat(folder.descriptor(), native.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return false;
  bool ok = ::lseek(in, 0, SEEK_SET) == 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = writeAll(out, buffer, got);
  }
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  if (!ok) ::unlinkat(folder.descriptor(), native.constData(), 0);
  return ok;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A target: the folder that holds it, by its path inside the package, and its name there.
struct Target {
  QString folder;  // "" for the package itself
  QString name;
};

Target targetOf(const QString& relativePath) {
  const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
  return {slash < 0 ? QString() : relativePath.left(slash), relativePath.mid(slash + 1)};
}

// Moves the regular file `name` of `from` onto `target` in `targetFolder` in one step. The file
// moved must be the one checked: had a link taken its name meanwhile, the link that arrived is
// removed again and the move fails (an old target comes back with the journal).
bool moveRegularFile(const OpenedFolder& from, const QString& name,
                     const OpenedFolder& targetFolder, const QString& target) {
  struct stat checked {};
  const int fd = openRegularFile(from, name, &checked);
  if (fd < 0) return false;
  ::close(fd);
  if (!OpenedFolder::rename(from, name, targetFolder, target)) return false;
  struct stat arrived {};
  if (targetFolder.statOf(target, &arrived) && sameFile(arrived, checked)) return true;
  if (S_ISLNK(arrived.st_mode)) targetFolder.removeFile(target);
  return false;
}

struct Kept {
  QString target;  // the path inside the package, '/'-separated
  QString keep;    // the kept copy's name in the aside folder; empty: the target had no file
};

// What a journal says. Only a whole journal whose every path stays in the package is acted on:
// one cut short or changed by anyone but this class could name files anywhere, and following it
// could remove or move a user's files or the only old copies of the package's own.
struct Journal {
  bool whole = false;
  QString package;  // empty when not even the package could be read
  OpenedFolder packageFolder;
  QList<Kept> kept;
};

// "<header><TAB><package name>", one "<kept name or -><TAB><path inside the package>" line per
// target, then the closing line "end<TAB><checksum of all before it>": names in the file
// system's encoding. Every name is relative, and is joined to the aside folder, the package or
// the packages folder as a name from outside. The checksum is a plain SHA-256 without a key: it
// finds a journal cut short or damaged, not one forged by whoever can write the aside folder, so
// the names of a sealed journal are checked as strictly as those of any other file: the package
// is a folder in the packages folder, not a link; every folder on a target's path inside it is a
// real folder, not a link; a kept copy is a plain file, not a link.
const QByteArray kJournalHeader = QByteArrayLiteral("kavaro-set-aside-1");
const QByteArray kJournalEnd = QByteArrayLiteral("end");

QByteArray checksumOf(const QByteArray& text) {
  return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// Written beside, synced and renamed into place; the folder follows.
bool writeJournal(const OpenedFolder& aside, const QString& package, const QList<Kept>& kept) {
  QByteArray text = kJournalHeader + '\t' + QFile::encodeName(QFileInfo(package).fileName()) + '\n';
  for (const Kept& entry : kept)
    text += (entry.keep.isEmpty() ? kNoOldFile : QFile::encodeName(entry.keep)) + '\t' +
            QFile::encodeName(entry.target) + '\n';
  text += kJournalEnd + '\t' + checksumOf(text) + '\n';
  const QByteArray draft = QFile::encodeName(kJournalDraftName);
  ::unlinkat(aside.descriptor(), draft.constData(), 0);
  const int fd = ::openat(aside.descriptor(), draft.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, text.constData(), text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && OpenedFolder::rename(aside, kJournalDraftName, aside, kJournalName);
  return ok && aside.sync();
}

Journal readJournal(const QByteArray& text, const OpenedFolder& aside,
                    const QString& packagesFolder) {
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
  const QString packageName = QFile::decodeName(header.at(1));
  journal.package = kvp::ForeignFileName::joined(QDir::cleanPath(packagesFolder), packageName);
  if (journal.package.isEmpty()) return journal;
  if (!sealed || !lines.takeLast().isEmpty()) return journal;
  // A package that is a link (to a folder outside) is not the package the journal was written
  // for: nothing in it is touched.
  journal.packageFolder = OpenedFolder::atPath(packagesFolder).folder(packageName);
  if (!journal.packageFolder.isValid()) return journal;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 2) return journal;
    // The path inside the package is written relative; an absolute one was not written here.
    if (fields.at(1).startsWith('/')) return journal;
    const QString relative = QFile::decodeName(fields.at(1));
    // Plain components only, each folder on the way a real one (no link, not even one that
    // stays inside); a link named by the line itself is removed or replaced as the link it is.
    if (kvp::ForeignFileName::joinedPath(journal.package, relative).isEmpty()) return journal;
    Kept entry{QStringList(relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)).join('/'), {}};
    if (!journal.packageFolder.folderAtPath(targetOf(entry.target).folder).isValid())
      return journal;
    if (fields.at(0) != kNoOldFile) {
      entry.keep = QFile::decodeName(fields.at(0));
      if (!kvp::ForeignFileName::isAcceptable(entry.keep) || entry.keep == kJournalName ||
          entry.keep == kJournalDraftName)
        return journal;
      // A kept copy is a file this class made (or already put back): a link there would bring
      // an outside file into the package.
      const OpenedFolder::Kind kind = aside.kindOf(entry.keep);
      if (kind != OpenedFolder::Kind::File && kind != OpenedFolder::Kind::Missing) return journal;
    }
    journal.kept << entry;
  }
  journal.whole = true;
  return journal;
}

std::optional<Journal> journalIn(const OpenedFolder& aside, const QString& packagesFolder) {
  struct stat st {};
  const int fd = openRegularFile(aside, kJournalName, &st);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return Journal{};  // a link or a folder in its place: damaged
  }
  if (st.st_size > kLongestJournal) {
    ::close(fd);
    return Journal{};
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return Journal{};
  }
  return readJournal(file.readAll(), aside, packagesFolder);
}

// True when every target is its old self again. A kept file already gone was put back by an
// earlier attempt, which left it at its target. Each folder on a target's path is opened anew
// from the package's descriptor, never through a link.
bool putBack(const OpenedFolder& aside, const Journal& journal) {
  bool ok = true;
  for (const Kept& entry : journal.kept) {
    const Target target = targetOf(entry.target);
    const OpenedFolder folder = journal.packageFolder.folderAtPath(target.folder);
    if (!folder.isValid()) {
      ok = false;
    } else if (entry.keep.isEmpty()) {
      ok = folder.removeFile(target.name) && ok;
    } else if (aside.kindOf(entry.keep) != OpenedFolder::Kind::Missing) {
      ok = moveRegularFile(aside, entry.keep, folder, target.name) && ok;
    } else {
      ok = folder.kindOf(target.name) == OpenedFolder::Kind::File && ok;
    }
  }
  return ok;
}

void syncTargetFolders(const Journal& journal) {
  QStringList folders;
  for (const Kept& entry : journal.kept) {
    const QString folder = targetOf(entry.target).folder;
    if (!folders.contains(folder)) folders << folder;
  }
  for (const QString& folder : folders) journal.packageFolder.folderAtPath(folder).sync();
}

// Removes the aside folder with everything in it: through its descriptor, then its name (which
// is removed as the link it may have become, never followed).
void removeAside(const OpenedFolder& holder, const QString& name, const OpenedFolder& aside) {
  if (aside.isValid()) aside.removeContents();
  holder.removeTree(name);
}

}  // namespace

void KvCFileSetReplacement::setBetweenCheckAndActForTesting(std::function<void()> hook) {
  betweenCheckAndAct() = std::move(hook);
}

bool KvCFileSetReplacement::replace(const QList<QPair<QString, QString>>& moves,
                                    const QString& aside, const QString& package, bool moveSources,
                                    const std::function<bool(const QString&)>& failsToTakeOver) {
  // A journal left by an earlier run goes back first: its old files are the ones to keep, and
  // while they cannot go back their journal must not be overwritten.
  const QString packagesFolder = QFileInfo(package).absolutePath();
  if (!rollBackInterrupted(aside, packagesFolder)) return false;
  // The package is a folder, not a link. The journal names each target by its place in it: a
  // target elsewhere could not be put back, nor one reached through a link in the package.
  const QString packagePath = QDir::cleanPath(QFileInfo(package).absoluteFilePath());
  Journal journal;
  journal.package = packagePath;
  journal.packageFolder =
      OpenedFolder::atPath(packagesFolder).folder(QFileInfo(packagePath).fileName());
  if (!journal.packageFolder.isValid()) return false;
  QList<Target> targets;
  for (const auto& move : moves) {
    const QString relative = QDir(packagePath).relativeFilePath(move.second);
    if (kvp::ForeignFileName::joinedPath(packagePath, relative) !=
        QDir::cleanPath(QFileInfo(move.second).absoluteFilePath()))
      return false;
    const Target target = targetOf(relative);
    // A folder missing on the way is made at the take-over; one that is a link is refused.
    const OpenedFolder folder = journal.packageFolder.folderAtPath(target.folder);
    if (!folder.isValid() && errno != ENOENT) return false;
    if (folder.isValid()) {
      const OpenedFolder::Kind kind = folder.kindOf(target.name);
      if (kind != OpenedFolder::Kind::File && kind != OpenedFolder::Kind::Missing) return false;
    }
    targets << target;
  }
  const OpenedFolder holder = asideHolder(aside, true);
  const OpenedFolder asideFolder = holder.folder(asideName(aside), true);
  if (!asideFolder.isValid()) return false;
  holder.sync();
  bool ok = true;
  int n = 0;
  for (const Target& target : targets) {
    Kept entry{target.folder.isEmpty() ? target.name : target.folder + '/' + target.name, {}};
    const OpenedFolder folder = journal.packageFolder.folderAtPath(target.folder);
    if (folder.isValid() && folder.kindOf(target.name) != OpenedFolder::Kind::Missing) {
      entry.keep = QString::number(n++);
      // A second name for the old file, else a copy of it (a file system without hard links).
      struct stat st {};
      const int old = openRegularFile(folder, target.name, &st);
      ok = old >= 0 &&
           (::linkat(folder.descriptor(), QFile::encodeName(target.name).constData(),
                     asideFolder.descriptor(), QFile::encodeName(entry.keep).constData(), 0) == 0 ||
            copySynced(old, asideFolder, entry.keep));
      if (old >= 0) ::close(old);
      // The name kept must be the file checked, not a link put in its place meanwhile.
      struct stat kept {};
      ok = ok && asideFolder.statOf(entry.keep, &kept) && S_ISREG(kept.st_mode);
      if (!ok) break;
    }
    journal.kept << entry;
  }
  ok = ok && writeJournal(asideFolder, packagePath, journal.kept);
  if (ok && betweenCheckAndAct()) betweenCheckAndAct()();
  for (int i = 0; ok && i < moves.size(); ++i) {
    const QString& source = moves.at(i).first;
    const Target& target = targets.at(i);
    const OpenedFolder folder = journal.packageFolder.folderAtPath(target.folder, true);
    ok = folder.isValid() && !(failsToTakeOver && failsToTakeOver(target.name));
    if (!ok) break;
    // The source's data is on the disk before the rename that puts it in place, so that the
    // committed target is never empty or partial after a power cut. A copy goes to the aside
    // folder (on the same file system, outside the package) first.
    const OpenedFolder sourceFolder = OpenedFolder::atPath(QFileInfo(source).absolutePath());
    const QString sourceName = QFileInfo(source).fileName();
    struct stat st {};
    const int in = openRegularFile(sourceFolder, sourceName, &st);
    ok = in >= 0 && ::fsync(in) == 0;
    if (ok && moveSources) {
      ok = moveRegularFile(sourceFolder, sourceName, folder, target.name);
    } else if (ok) {
      const QString staging = QStringLiteral("incoming-%1").arg(n++);
      asideFolder.removeFile(staging);
      ok = copySynced(in, asideFolder, staging) &&
           moveRegularFile(asideFolder, staging, folder, target.name);
      if (!ok) asideFolder.removeFile(staging);
    }
    if (in >= 0) ::close(in);
  }
  if (ok) {
    syncTargetFolders(journal);
    // The commit point.
    ok = asideFolder.removeFile(kJournalName);
  }
  if (!ok && asideFolder.kindOf(kJournalName) != OpenedFolder::Kind::Missing) {
    const bool back = putBack(asideFolder, journal);
    syncTargetFolders(journal);
    // An old file that did not go back has its only copy in the aside folder: the journal and
    // the folder stay for the next start to try again.
    if (!back || !asideFolder.removeFile(kJournalName)) return false;
  }
  asideFolder.sync();
  removeAside(holder, asideName(aside), asideFolder);
  return ok;
}

bool KvCFileSetReplacement::rollBackInterrupted(const QString& aside,
                                                const QString& packagesFolder) {
  // A link in place of the folder that holds the aside folder leads elsewhere: nothing of a
  // replacement was ever kept through it, and nothing there is touched.
  const OpenedFolder holder = asideHolder(aside, false);
  if (!holder.isValid()) return true;
  const QString name = asideName(aside);
  const OpenedFolder asideFolder = holder.folder(name);
  if (!asideFolder.isValid()) {
    // Missing, or not a folder: a link there goes as the link it is.
    if (errno != ENOENT) holder.removeTree(name);
    return true;
  }
  if (std::optional<Journal> journal = journalIn(asideFolder, packagesFolder)) {
    // A damaged journal is left as it is, with every old copy beside it.
    if (!journal->whole) return false;
    if (betweenCheckAndAct()) betweenCheckAndAct()();
    const bool back = putBack(asideFolder, *journal);
    syncTargetFolders(*journal);
    // Kept for the next attempt while any old file is still only in the aside folder.
    if (!back || !asideFolder.removeFile(kJournalName)) return false;
    asideFolder.sync();
  }
  removeAside(holder, name, asideFolder);
  return true;
}

KvCFileSetReplacement::Interrupted KvCFileSetReplacement::interrupted(
    const QString& aside, const QString& packagesFolder) {
  const OpenedFolder asideFolder = asideHolder(aside, false).folder(asideName(aside));
  if (!asideFolder.isValid()) return {};
  const std::optional<Journal> journal = journalIn(asideFolder, packagesFolder);
  if (!journal) return {};
  return {true, !journal->whole, journal->package};
}
