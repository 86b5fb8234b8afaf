#include "KvCFileSetReplacement.h"
#include "SetAsideJournalTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// What the file-system calls of a replacement did, in order: "sync <path>", "rename <from> <to>".
// Recorded only while a test sets it; `refuseLinks` makes link(2) fail as on a file system
// without hard links.
struct Recording {
  QStringList events;
  bool refuseLinks = false;
};
Recording* recording = nullptr;

QString pathOfDescriptor(int fd) {
  return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

}  // namespace

// The test program's own definitions come before the C library's, also for calls made inside
// the libraries under test.
extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (recording) recording->events << QStringLiteral("sync ") + pathOfDescriptor(fd);
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real =
      reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  if (recording)
    recording->events
        << QStringLiteral("rename %1 %2").arg(QFile::decodeName(from), QFile::decodeName(to));
  return real(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  static const auto real =
      reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(RTLD_NEXT, "renameat"));
  if (recording) {
    const auto pathOf = [](int folder, const char* name) {
      const QString decoded = QFile::decodeName(name);
      if (folder == AT_FDCWD || decoded.startsWith('/')) return decoded;
      return pathOfDescriptor(folder) + '/' + decoded;
    };
    recording->events
        << QStringLiteral("rename %1 %2").arg(pathOf(fromFolder, from), pathOf(toFolder, to));
  }
  return real(fromFolder, from, toFolder, to);
}

extern "C" int link(const char* from, const char* to) noexcept {
  static const auto real =
      reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
  if (recording && recording->refuseLinks) {
    errno = EPERM;
    return -1;
  }
  return real(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to,
                      int flags) noexcept {
  static const auto real = reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(
      dlsym(RTLD_NEXT, "linkat"));
  if (recording && recording->refuseLinks) {
    errno = EPERM;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

namespace {

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// A package with a key file, a store and (new only) sync metadata.
struct Fixture {
  QTemporaryDir dir;
  QString package = dir.filePath("db.kvdb");
  QString incoming = dir.filePath("incoming");
  QString aside = dir.filePath("TempSync/SetAside");
  QStringList names{"Encrypted/temp.kvk", "store.kvcryptdata", "syncMetadata.kvmetadata"};
  QList<QPair<QString, QString>> moves;

  Fixture() {
    for (const QString& name : names) {
      write(QDir(incoming).filePath(name), "new " + name.toUtf8());
      moves << qMakePair(QDir(incoming).filePath(name), QDir(package).filePath(name));
    }
    // The old package has no sync metadata yet.
    write(QDir(package).filePath(names[0]), "old key");
    write(QDir(package).filePath(names[1]), "old store");
  }
  bool allOld() const {
    return contentOf(QDir(package).filePath(names[0])) == "old key" &&
           contentOf(QDir(package).filePath(names[1])) == "old store" &&
           !QFileInfo::exists(QDir(package).filePath(names[2]));
  }
  bool allNew() const {
    for (const QString& name : names)
      if (contentOf(QDir(package).filePath(name)) != "new " + name.toUtf8()) return false;
    return true;
  }
};

}  // namespace

// The targets are all old or all new, whether the replacement fails, succeeds or the process
// ends at any of its targets (the next start rolls back what was left).
TEST(KvCFileSetReplacementTest, TargetsAreAllOldOrAllNew) {
  for (const bool moveSources : {true, false}) {
    SCOPED_TRACE(moveSources ? "moved" : "copied");
    {
      Fixture f;
      EXPECT_TRUE(KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources));
      EXPECT_TRUE(f.allNew());
      EXPECT_FALSE(QFileInfo::exists(f.aside));
    }
    for (int failing = 0; failing < 3; ++failing) {
      Fixture f;
      const QString name = QFileInfo(f.names[failing]).fileName();
      EXPECT_FALSE(
          KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources,
                                         [&](const QString& target) { return target == name; }));
      EXPECT_TRUE(f.allOld()) << failing;
      EXPECT_FALSE(QFileInfo::exists(f.aside));
    }
    for (int ending = 0; ending < 3; ++ending) {
      Fixture f;
      const QString name = QFileInfo(f.names[ending]).fileName();
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources,
                                       [&](const QString& target) {
                                         if (target == name) _exit(86);
                                         return false;
                                       });
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_EQ(WEXITSTATUS(status), 86);
      EXPECT_FALSE(f.allOld() && ending > 0) << "the process ended before any take-over";
      EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
      EXPECT_TRUE(f.allOld()) << ending;
      EXPECT_FALSE(QFileInfo::exists(f.aside));
    }
  }
}

// An aside folder without a journal (the process ended while keeping the old files) changes
// nothing when it is cleared.
TEST(KvCFileSetReplacementTest, AsideWithoutJournalLeavesTargets) {
  Fixture f;
  write(QDir(f.aside).filePath("0"), "stray");
  EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
  EXPECT_TRUE(f.allOld());
  EXPECT_FALSE(QFileInfo::exists(f.aside));
  EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
}

// Every file a target is renamed from, and every copy of an old file, has its data on the disk
// before the rename that publishes it or the journal that names it: else a power cut after the
// commit point could leave an empty store or key file with the old one gone.
TEST(KvCFileSetReplacementTest, FilesAreOnTheDiskBeforeTheyAreRenamedOrJournaled) {
  for (const bool moveSources : {true, false}) {
    for (const bool refuseLinks : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1, links %2")
                       .arg(moveSources ? "moved" : "copied", refuseLinks ? "refused" : "made")
                       .toStdString());
      Fixture f;
      Recording record;
      record.refuseLinks = refuseLinks;
      recording = &record;
      const bool replaced =
          KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources);
      recording = nullptr;
      ASSERT_TRUE(replaced);
      EXPECT_TRUE(f.allNew());
      // The aside folder is synced once its journal is written, before any take-over.
      const qsizetype journalAt = record.events.indexOf("sync " + f.aside);
      ASSERT_GE(journalAt, 0) << record.events.join('\n').toStdString();
      int takenOver = 0;
      for (qsizetype i = 0; i < record.events.size(); ++i) {
        const QStringList parts = record.events.at(i).split(' ');
        if (parts.size() != 3 || parts[0] != "rename") continue;
        if (std::none_of(f.moves.begin(), f.moves.end(),
                         [&](const auto& move) { return move.second == parts[2]; }))
          continue;
        ++takenOver;
        EXPECT_TRUE(record.events.mid(0, i).contains("sync " + parts[1]))
            << parts[1].toStdString() << " renamed onto " << parts[2].toStdString() << " unsynced";
      }
      EXPECT_EQ(takenOver, 3);
      // Copies of the old key file and store, made where links are refused.
      if (refuseLinks) {
        for (const QString& keep : {QString("0"), QString("1")})
          EXPECT_TRUE(
              record.events.mid(0, journalAt).contains("sync " + QDir(f.aside).filePath(keep)))
              << keep.toStdString();
      }
    }
  }
}

// An old file that cannot go back (a folder took its target's place) keeps its only copy: the
// journal and the aside folder stay, the call fails, and a later attempt, once the obstacle is
// gone, puts every old file back.
TEST(KvCFileSetReplacementTest, AFailedPutBackKeepsTheOldFilesForTheNextAttempt) {
  const auto blockTarget = [](const QString& path) {
    QFile::remove(path);
    write(QDir(path).filePath("obstacle"), "x");
  };
  const auto unblockTarget = [](const QString& path) { QDir(path).removeRecursively(); };
  for (const bool moveSources : {true, false}) {
    SCOPED_TRACE(moveSources ? "moved" : "copied");
    {
      // The take-over fails at the store, after the key file was taken over.
      Fixture f;
      const QString key = QDir(f.package).filePath(f.names[0]);
      EXPECT_FALSE(KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources,
                                                  [&](const QString& target) {
                                                    if (target != "store.kvcryptdata") return false;
                                                    blockTarget(key);
                                                    return true;
                                                  }));
      EXPECT_TRUE(QFileInfo::exists(QDir(f.aside).filePath("journal")));
      EXPECT_EQ(contentOf(QDir(f.aside).filePath("0")), "old key");
      EXPECT_TRUE(KvCFileSetReplacement::interrupted(f.aside, f.dir.path()).pending);
      // Neither a new replacement nor a second rollback overwrites what is kept.
      EXPECT_FALSE(KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources));
      EXPECT_FALSE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
      EXPECT_EQ(contentOf(QDir(f.aside).filePath("0")), "old key");
      unblockTarget(key);
      EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
      EXPECT_TRUE(f.allOld());
      EXPECT_FALSE(QFileInfo::exists(f.aside));
      EXPECT_FALSE(KvCFileSetReplacement::interrupted(f.aside, f.dir.path()).pending);
    }
    {
      // The process ended at the sync metadata; the next start finds the store blocked.
      Fixture f;
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources,
                                       [&](const QString& target) {
                                         if (target == "syncMetadata.kvmetadata") _exit(86);
                                         return false;
                                       });
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_EQ(WEXITSTATUS(status), 86);
      const QString store = QDir(f.package).filePath(f.names[1]);
      blockTarget(store);
      EXPECT_FALSE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
      EXPECT_TRUE(QFileInfo::exists(QDir(f.aside).filePath("journal")));
      EXPECT_EQ(contentOf(QDir(f.aside).filePath("1")), "old store");
      unblockTarget(store);
      EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
      EXPECT_TRUE(f.allOld());
      EXPECT_FALSE(QFileInfo::exists(f.aside));
    }
  }
}

namespace {

// Every file under `root` with its content, and every folder, by its path relative to `root`.
QMap<QString, QByteArray> treeOf(const QString& root) {
  QMap<QString, QByteArray> tree;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    tree.insert(QDir(root).relativeFilePath(entry.filePath()),
                entry.isDir() ? QByteArray("<folder>") : contentOf(entry.filePath()));
  }
  return tree;
}

// A fixture whose replacement ended with the process at the store: the key file is new, the
// store and the sync metadata old, the journal and the old key file and store are in the aside
// folder. Beside it, files a journal must never reach: one in the working folder and one in a
// folder outside the package.
struct Interrupted : Fixture {
  QString work = dir.filePath("work");
  QString outside = dir.filePath("outside");
  QByteArray journal;

  bool interrupt() {
    write(QDir(work).filePath("victim"), "victim");
    write(QDir(outside).filePath("secret"), "secret");
    write(QDir(outside).filePath("0"), "outside 0");
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      KvCFileSetReplacement::replace(moves, aside, package, true, [&](const QString& target) {
        if (target == "store.kvcryptdata") _exit(86);
        return false;
      });
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || WEXITSTATUS(status) != 86) return false;
    journal = contentOf(QDir(aside).filePath("journal"));
    return contentOf(QDir(aside).filePath("0")) == "old key" &&
           contentOf(QDir(aside).filePath("1")) == "old store";
  }
  // The same state as `original`'s after its interruption, without running one again.
  bool copyOf(const Interrupted& original) {
    QDir(dir.path()).removeRecursively();
    QDirIterator it(original.dir.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString from = it.next();
      const QString to =
          QDir(dir.path()).filePath(QDir(original.dir.path()).relativeFilePath(from));
      if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to)) return false;
    }
    journal = original.journal;
    return true;
  }
};

}  // namespace

// A journal that was cut short, changed, or never written by a replacement is not followed: the
// roll-back touches nothing (no file outside the package, not the package, not the old copies
// in the aside folder), reports failure, and the journal says it is damaged. A whole journal
// still puts every old file back.
TEST(KvCFileSetReplacementTest, ADamagedJournalTouchesNothing) {
  const QString previousWorkingFolder = QDir::currentPath();
  struct Case {
    std::string name;
    std::function<QByteArray(const Interrupted&)> journal;
  };
  // Hostile lines under a whole header and a right checksum, as only someone who wrote the
  // journal on purpose could make them.
  const auto sealed = [](const QByteArray& body) {
    const QByteArray text = "kavaro-set-aside-1\tdb.kvdb\n" + body;
    return text + "end\t" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() +
           '\n';
  };
  std::vector<Case> cases{
      {"a line removing a file in the working folder",
       [](const Interrupted&) { return QByteArray("-\tvictim\n"); }},
      {"the same under a whole header",
       [&](const Interrupted&) { return sealed("-\tvictim\n-\t../work/victim\n"); }},
      {"a line moving an outside folder's file in",
       [&](const Interrupted& f) {
         return sealed(QFile::encodeName(f.outside) + "/secret\tstore.kvcryptdata\n");
       }},
      {"a line moving a kept file out",
       [&](const Interrupted& f) {
         return sealed("1\t" + QFile::encodeName(f.outside) + "/store\n");
       }},
      {"a line moving a kept file out of the package",
       [&](const Interrupted&) { return sealed("1\t../outside/store\n"); }},
      {"a package outside the packages folder",
       [](const Interrupted&) {
         QByteArray text("kavaro-set-aside-1\t..\n0\toutside/secret\n");
         return text + "end\t" +
                QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() + '\n';
       }},
      {"a journal of the earlier layout",
       [](const Interrupted& f) {
         return QFile::encodeName(QDir(f.aside).filePath("1")) + '\t' +
                QFile::encodeName(QDir(f.package).filePath("store.kvcryptdata")) + '\n';
       }},
      {"an empty journal", [](const Interrupted&) { return QByteArray(); }},
  };
  Interrupted original;
  ASSERT_TRUE(original.interrupt());
  {
    // Every cut of the real journal: before its first tab, inside its last path, before its
    // closing line.
    const QByteArray real = original.journal;
    ASSERT_GT(real.indexOf('\t'), 0);
    for (qsizetype cut = 0; cut < real.size(); ++cut)
      cases.push_back({"cut after " + std::to_string(cut) + " bytes",
                       [cut](const Interrupted& f) { return f.journal.left(cut); }});
    // And changed bytes, the same ones in every run.
    std::mt19937 random(135);
    for (int i = 0; i < 60; ++i) {
      const auto at = qsizetype(random() % real.size());
      const char replacement = "\t\n/.-0a"[random() % 7];
      cases.push_back({"byte " + std::to_string(at) + " changed to " + std::to_string(replacement),
                       [at, replacement](const Interrupted& f) {
                         QByteArray changed = f.journal;
                         changed[at] = replacement;
                         return changed;
                       }});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Interrupted f;
    ASSERT_TRUE(f.copyOf(original));
    const QByteArray journal = c.journal(f);
    write(QDir(f.aside).filePath("journal"), journal);
    ASSERT_TRUE(QDir::setCurrent(f.work));
    const QMap<QString, QByteArray> before = treeOf(f.dir.path());
    const bool rolledBack = KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path());
    const auto state = KvCFileSetReplacement::interrupted(f.aside, f.dir.path());
    ASSERT_TRUE(QDir::setCurrent(previousWorkingFolder));
    if (rolledBack) {
      // Only a journal that says what a replacement wrote, or one made on purpose, is followed,
      // and never outside the package.
      if (journal == f.journal) {
        EXPECT_TRUE(f.allOld());
      } else {
        EXPECT_TRUE(c.name.find("under a whole header") != std::string::npos) << journal.data();
      }
      EXPECT_FALSE(state.pending);
      QMap<QString, QByteArray> after = treeOf(f.dir.path());
      for (auto* tree : {&after, const_cast<QMap<QString, QByteArray>*>(&before)})
        tree->removeIf([](const auto& entry) {
          return entry.key().startsWith("db.kvdb") || entry.key().startsWith("TempSync");
        });
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(treeOf(f.dir.path()), before);
      EXPECT_TRUE(state.pending);
      EXPECT_TRUE(state.damaged);
      // A second start finds the same and leaves it.
      EXPECT_FALSE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
      EXPECT_EQ(treeOf(f.dir.path()), before);
    }
  }
  // The real journal itself is followed.
  Interrupted f;
  ASSERT_TRUE(f.copyOf(original));
  EXPECT_EQ(KvCFileSetReplacement::interrupted(f.aside, f.dir.path()).package, f.package);
  EXPECT_FALSE(KvCFileSetReplacement::interrupted(f.aside, f.dir.path()).damaged);
  EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
  EXPECT_TRUE(f.allOld());
  EXPECT_EQ(contentOf(QDir(f.work).filePath("victim")), "victim");
  EXPECT_EQ(contentOf(QDir(f.outside).filePath("secret")), "secret");
}

// A package may hold links (a copy, a package from another device). A journal line whose path
// leads out of the package through a link in it is refused with the whole journal, even under a
// right checksum (it has no key, so anyone who can write the journal can seal it): the file
// outside stays, and nothing in the package or the aside folder moves. A line naming the link
// itself removes or replaces the link, never what it points to.
TEST(KvCFileSetReplacementTest, ALinkInThePackageLeadsNoJournalOutside) {
  const auto sealed = [](const QByteArray& body) {
    const QByteArray text = "kavaro-set-aside-1\tdb.kvdb\n" + body;
    return text + "end\t" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() +
           '\n';
  };
  Interrupted original;
  ASSERT_TRUE(original.interrupt());
  // The real journal's lines, which alone would put the old files back.
  QByteArray realLines = original.journal.mid(original.journal.indexOf('\n') + 1);
  realLines.truncate(realLines.lastIndexOf("end\t"));
  ASSERT_FALSE(realLines.isEmpty());
  const struct {
    const char* name;
    QByteArray body;
  } refused[] = {
      {"a removal through a link to an outside folder", "-\tlink/victim.txt\n"},
      {"a rename over an outside file through the link", "0\tlink/victim.txt\n"},
      {"a rename into a new name in the outside folder", "1\tlink/store.kvcryptdata\n"},
      {"a removal in a folder below the link", "-\tlink/sub/deep.txt\n"},
      {"a removal through a link to the packages folder", "-\tup/outside/victim.txt\n"},
      {"a removal through a link that leads nowhere", "-\tnowhere/victim.txt\n"},
      {"the real lines and one through the link", realLines + "-\tlink/victim.txt\n"},
  };
  // Every file and folder under the fixture, and where each link points.
  const auto stateOf = [](const Interrupted& f) {
    QMap<QString, QByteArray> state = treeOf(f.dir.path());
    QDirIterator it(f.dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo entry(it.next());
      if (entry.isSymLink())
        state.insert(QDir(f.dir.path()).relativeFilePath(entry.filePath()) + " ->",
                     QFile::encodeName(entry.symLinkTarget()));
    }
    return state;
  };
  const auto prepare = [&](Interrupted& f, const QByteArray& journal) {
    if (!f.copyOf(original)) return false;
    write(QDir(f.outside).filePath("victim.txt"), "victim");
    write(QDir(f.outside).filePath("sub/deep.txt"), "deep");
    write(QDir(f.aside).filePath("journal"), journal);
    return QFile::link(f.outside, QDir(f.package).filePath("link")) &&
           QFile::link("..", QDir(f.package).filePath("up")) &&
           QFile::link(f.dir.filePath("gone"), QDir(f.package).filePath("nowhere")) &&
           QFile::link(QDir(f.outside).filePath("victim.txt"), QDir(f.package).filePath("file"));
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    Interrupted f;
    ASSERT_TRUE(prepare(f, sealed(c.body)));
    const QMap<QString, QByteArray> before = stateOf(f);
    EXPECT_FALSE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
    EXPECT_EQ(contentOf(QDir(f.outside).filePath("victim.txt")), "victim");
    EXPECT_EQ(contentOf(QDir(f.outside).filePath("sub/deep.txt")), "deep");
    EXPECT_FALSE(QFileInfo::exists(QDir(f.outside).filePath("store.kvcryptdata")));
    EXPECT_EQ(stateOf(f), before);
    const auto state = KvCFileSetReplacement::interrupted(f.aside, f.dir.path());
    EXPECT_TRUE(state.pending);
    EXPECT_TRUE(state.damaged);
  }
  // A link to an outside file named by the line itself: the link goes or is replaced, the file
  // it points to stays.
  for (const QByteArray& line : {QByteArray("-\tfile\n"), QByteArray("0\tfile\n")}) {
    SCOPED_TRACE(line.toStdString());
    Interrupted f;
    ASSERT_TRUE(prepare(f, sealed(line)));
    EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
    EXPECT_EQ(contentOf(QDir(f.outside).filePath("victim.txt")), "victim");
    const QFileInfo file(QDir(f.package).filePath("file"));
    if (line.startsWith('-')) {
      EXPECT_FALSE(file.exists() || file.isSymLink());
    } else {
      EXPECT_FALSE(file.isSymLink());
      EXPECT_EQ(contentOf(file.filePath()), "old key");
    }
  }
  // The real journal is still followed in a package with links.
  Interrupted f;
  ASSERT_TRUE(prepare(f, original.journal));
  EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
  EXPECT_TRUE(f.allOld());
  EXPECT_EQ(contentOf(QDir(f.outside).filePath("victim.txt")), "victim");
}

// A target outside the package is refused before anything is kept or replaced.
TEST(KvCFileSetReplacementTest, ATargetOutsideThePackageIsRefused) {
  Fixture f;
  const QString outside = f.dir.filePath("outside.kvcryptdata");
  write(outside, "outside");
  QList<QPair<QString, QString>> moves = f.moves;
  moves << qMakePair(f.moves.first().first, outside);
  EXPECT_FALSE(KvCFileSetReplacement::replace(moves, f.aside, f.package, false));
  EXPECT_TRUE(f.allOld());
  EXPECT_EQ(contentOf(outside), "outside");
  EXPECT_FALSE(QFileInfo::exists(f.aside));
}

// A target reached through a link in the package that leads out of it is outside too: the
// replacement would write there, and its journal could not put the old file back.
TEST(KvCFileSetReplacementTest, ATargetBehindALinkOutOfThePackageIsRefused) {
  Fixture f;
  const QString outside = f.dir.filePath("outside");
  write(QDir(outside).filePath("temp.kvk"), "outside key");
  const QString encrypted = QDir(f.package).filePath("Encrypted");
  ASSERT_TRUE(QDir(encrypted).removeRecursively());
  ASSERT_TRUE(QFile::link(outside, encrypted));
  for (const bool moveSources : {true, false}) {
    EXPECT_FALSE(KvCFileSetReplacement::replace(f.moves, f.aside, f.package, moveSources));
    EXPECT_EQ(contentOf(QDir(outside).filePath("temp.kvk")), "outside key");
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"temp.kvk"});
    EXPECT_EQ(contentOf(QDir(f.package).filePath(f.names[1])), "old store");
    EXPECT_FALSE(QFileInfo::exists(QDir(f.package).filePath(f.names[2])));
    EXPECT_FALSE(QFileInfo::exists(f.aside));
  }
}

namespace {

// A folder outside the data folder with files a link must never let the replacement reach.
struct Outside {
  QTemporaryDir dir;
  QStringList names{"letter.txt",   "SetAside/0", "SetAside/kept.txt",
                    "sub/deep.txt", "0",          "journal"};
  Outside() {
    for (const QString& name : names) write(dir.filePath(name), "outside " + name.toUtf8());
  }
  bool untouched() const {
    for (const QString& name : names)
      if (contentOf(dir.filePath(name)) != "outside " + name.toUtf8()) return false;
    return true;
  }
};

}  // namespace

// A link at the aside folder, or at the folder that holds it, leads the clearing of the aside
// folder nowhere: the folder it points to keeps every file, at a start (roll-back) and at a
// replacement. A link at the aside folder goes itself; a replacement then works in a real one.
// Through a link at the holding folder nothing is done, and a replacement is refused.
TEST(KvCFileSetReplacementTest, ALinkAtTheAsideFolderOrItsHolderEmptiesNothing) {
  for (const bool atHolder : {false, true}) {
    SCOPED_TRACE(atHolder ? "TempSync is a link" : "SetAside is a link");
    Fixture f;
    Outside outside;
    const QString linked = atHolder ? QFileInfo(f.aside).path() : f.aside;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(linked).path()));
    ASSERT_TRUE(
        QFile::link(atHolder ? outside.dir.path() : outside.dir.filePath("SetAside"), linked));
    EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
    EXPECT_TRUE(outside.untouched());
    EXPECT_FALSE(KvCFileSetReplacement::interrupted(f.aside, f.dir.path()).pending);
    EXPECT_EQ(QFileInfo(linked).isSymLink(), atHolder);
    EXPECT_EQ(KvCFileSetReplacement::replace(f.moves, f.aside, f.package, false), !atHolder);
    EXPECT_TRUE(outside.untouched());
    EXPECT_TRUE(atHolder ? f.allOld() : f.allNew());
  }
}

// A kept copy in the aside folder that is a link (to an outside file) is never renamed into the
// package: the journal counts as damaged and nothing moves, so the store does not become a link.
TEST(KvCFileSetReplacementTest, AKeptCopyThatIsALinkIsNeverMovedIn) {
  Interrupted f;
  ASSERT_TRUE(f.interrupt());
  Outside outside;
  const QString kept = QDir(f.aside).filePath("1");
  ASSERT_TRUE(QFile::remove(kept));
  ASSERT_TRUE(QFile::link(outside.dir.filePath("letter.txt"), kept));
  const QString store = QDir(f.package).filePath("store.kvcryptdata");
  EXPECT_FALSE(KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path()));
  EXPECT_FALSE(QFileInfo(store).isSymLink());
  EXPECT_TRUE(QFileInfo(kept).isSymLink());
  EXPECT_TRUE(outside.untouched());
  const auto state = KvCFileSetReplacement::interrupted(f.aside, f.dir.path());
  EXPECT_TRUE(state.pending);
  EXPECT_TRUE(state.damaged);
}

// A package that is itself a link to an outside folder is not the package a journal was written
// for: a sealed journal naming a path in it removes nothing there, and no replacement writes
// into it.
TEST(KvCFileSetReplacementTest, APackageThatIsALinkIsNotTouched) {
  QTemporaryDir dir;
  Outside outside;
  write(outside.dir.filePath("dir/inner"), "inner");
  const QString package = dir.filePath("Z.kvdb");
  ASSERT_TRUE(QFile::link(outside.dir.path(), package));
  const QString aside = dir.filePath("TempSync/SetAside");
  write(QDir(aside).filePath("journal"),
        kvtest::sealedSetAsideJournal("Z.kvdb", "-\tdir/inner\n-\tletter.txt\n0\tsub/deep.txt\n"));
  write(QDir(aside).filePath("0"), "kept");
  EXPECT_FALSE(KvCFileSetReplacement::rollBackInterrupted(aside, dir.path()));
  EXPECT_EQ(contentOf(outside.dir.filePath("dir/inner")), "inner");
  EXPECT_TRUE(outside.untouched());
  EXPECT_TRUE(KvCFileSetReplacement::interrupted(aside, dir.path()).damaged);

  ASSERT_TRUE(QDir(aside).removeRecursively());
  write(dir.filePath("incoming"), "new");
  EXPECT_FALSE(KvCFileSetReplacement::replace(
      {qMakePair(dir.filePath("incoming"), QDir(package).filePath("letter.txt"))}, aside, package,
      false));
  EXPECT_TRUE(outside.untouched());
}

// A folder checked and then swapped for a link before the act (by another program, between two
// steps) carries nothing outside: the roll-back and the take-over act through the folders they
// opened at the check. Swapped: the package, a folder inside it, the aside folder.
TEST(KvCFileSetReplacementTest, AFolderSwappedForALinkBetweenCheckAndActLeadsNowhere) {
  struct Swap {
    const char* name;
    bool atRollBack;
    std::function<QString(const Interrupted&)> folder;
  };
  const Swap swaps[] = {
      {"the package at the roll-back", true, [](const Interrupted& f) { return f.package; }},
      {"a folder in the package at the roll-back", true,
       [](const Interrupted& f) { return QDir(f.package).filePath("Encrypted"); }},
      {"the aside folder at the roll-back", true, [](const Interrupted& f) { return f.aside; }},
      {"the package at the take-over", false, [](const Interrupted& f) { return f.package; }},
      {"a folder in the package at the take-over", false,
       [](const Interrupted& f) { return QDir(f.package).filePath("Encrypted"); }},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.name);
    Interrupted f;
    if (swap.atRollBack) ASSERT_TRUE(f.interrupt());
    // The outside folder looks like what it replaces, so that any step through the link would
    // find its names.
    Outside outside;
    for (const QString& name :
         {QString("Encrypted/temp.kvk"), QString("temp.kvk"), QString("store.kvcryptdata"),
          QString("syncMetadata.kvmetadata"), QString("1"), QString("journal")})
      write(outside.dir.filePath(name), "outside " + name.toUtf8());
    const QMap<QString, QByteArray> before = treeOf(outside.dir.path());
    const QString swapped = swap.folder(f);
    KvCFileSetReplacement::setBetweenCheckAndActForTesting([&] {
      ASSERT_TRUE(QDir().rename(swapped, swapped + ".moved"));
      ASSERT_TRUE(QFile::link(outside.dir.path(), swapped));
    });
    if (swap.atRollBack)
      KvCFileSetReplacement::rollBackInterrupted(f.aside, f.dir.path());
    else
      KvCFileSetReplacement::replace(f.moves, f.aside, f.package, false);
    KvCFileSetReplacement::setBetweenCheckAndActForTesting({});
    EXPECT_EQ(treeOf(outside.dir.path()), before);
    EXPECT_TRUE(outside.untouched());
  }
}
